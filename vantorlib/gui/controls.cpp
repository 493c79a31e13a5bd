// Buttons, checkboxes, radios and select menus: each registers its shape, reads the frame's mouse state, draws
// itself in screen pixels and returns what happened.
#include "vantorlib/gui/controls.h"

#include <cmath>
#include <cstring>

#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/dialog_draw.h"
#include "vantorlib/gui/knob_mappings.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/zoom.h"

// Sorting after the conversion gives the drawing calls ordered corners whichever way the
// conversion turns the axes.
static rect_t screen_box(rect_t box) { return sort_rect(to_screen_coord_rect(box)); }
// Without a font the fallback of 10 keeps the divisions by line spacing in the layout code
// defined.
static double font_line_vspacing(void) { return font ? font->line_vspacing : 10.; }
static double font_letter_spacing(void) { return font ? font->letter_spacing : 1.5; }

ctrl_button_state_t *ctrl_button_polygon_invis(ctrl_button_state_t *st, const xy_t *points, int count)
{
	// Cleared first, so an empty point list returns a state with no click and no hover.
	memset(st, 0, sizeof(*st));
	if (points == NULL || count < 1) return st;
	// Seeded with the first point rather than the origin, which would otherwise stretch the box.
	// The bounding box is passed along with the outline itself.
	rect_t bb = rect(points[0], points[0]);
	for (int i = 1; i < count; i++)
	{
		bb.p0 = min_xy(bb.p0, points[i]);
		bb.p1 = max_xy(bb.p1, points[i]);
	}
	ctrl_button_invis_box_or_polygon(points, count, st, bb);
	return st;
}

ctrl_button_state_t *ctrl_button_chamf_state(ctrl_button_state_t *st, const char *label, lrgb_t colour, rect_t box)
{
	memset(st, 0, sizeof(*st));
	// Registration comes before the visibility test because it is what fills offscreen and
	// too_small; a button that isn't drawn still returns its state.
	ctrl_button_invis_box_or_polygon(NULL, 0, st, box);
	if (st->offscreen || st->too_small) return st;

	const double i = 0.5 * rect_ctrl_intensity_scale(box), m = rect_min_side(box);
	const rect_t sb = screen_box(box);
	draw_rect_chamfer(colour, cur_blend, drawing_thickness, i, 1. / 12., sb);
	// The inner outline marks hovering and disappears while the button is held down. Its inset is
	// worked out in box units and then scaled to screen pixels.
	if (st->over && !st->down)
	{
		const double inset = m / 24. * zc.scrscale;
		draw_rect_chamfer(colour, cur_blend, drawing_thickness, i, 1. / 16.,
		                  rect_add_margin(sb, set_xy(-inset)));
	}

	const xy_t d = get_rect_dim(box), c = get_rect_centre(box);
	// The side margin is the larger of a tenth of the width and a sixth of the height. A 10 by 4
	// box has a margin of 1, so the label gets 8 by 2.67 units, centred.
	const double hw = d.x / 2. - fmax(d.x / 10., d.y / 6.), hh = d.y / 3.;
	draw_label(label, colour, 1, rect(xy(c.x - hw, c.y - hh), xy(c.x + hw, c.y + hh)));
	return st;
}

int ctrl_button_chamf(const char *label, lrgb_t colour, rect_t box)
{
	ctrl_button_state_t st;
	return ctrl_button_chamf_state(&st, label, colour, box)->clicked;
}

// Half-width a of a checkbox's text span and the x where its label starts.
static void checkbox_span(rect_t box, double *a, double *label_x)
{
	const xy_t d = get_rect_dim(box), c = get_rect_centre(box);
	// m / L is the size of one font unit when a text line is as high as the box's short side. For
	// a 60 by 10 box with the fallback metrics, a is 28 and the label starts 11.5 units from the
	// left edge, past the box glyph.
	const double m = min_of_xy(d), L = font_line_vspacing();
	*a = (d.x - 4. * m / L) / 2.;
	*label_x = c.x - *a + m * (font_letter_spacing() + 8.) / L;
}

int ctrl_checkbox(int *state, const char *label, lrgb_t colour, rect_t box)
{
	ctrl_button_state_t b;
	ctrl_button_invis_box_or_polygon(NULL, 0, &b, box);
	if (b.offscreen || b.too_small) return 0;

	if (b.over && !b.down)
		draw_rect(colour, cur_blend, drawing_thickness, 0.25 * rect_ctrl_intensity_scale(box), screen_box(box));
	// Toggled before the glyph is chosen, so the new state shows in the same frame. Values other
	// than 0 and 1 also end up as 0 or 1 after a click: 2 becomes 1 and 3 becomes 0.
	if (state && b.clicked) *state = (~*state) & 1;

	const char *glyph = "\u2610";
	// A null state draws an empty box and leaves the caller to act on the returned click; a value
	// other than 0 or 1 gets a third glyph.
	if (state) glyph = *state == 1 ? "\u2611" : (*state == 0 ? "\u2610" : "\U000F2612");
	double a, lx;
	checkbox_span(box, &a, &lx);
	const xy_t c = get_rect_centre(box), d = get_rect_dim(box);
	draw_label(glyph, colour, 0, rect(xy(c.x - a, c.y - d.y / 2.), xy(c.x + a, c.y + d.y / 2.)));
	draw_label(label, colour, 0, rect(xy(lx, c.y - d.y / 2.), xy(c.x + a, c.y + d.y / 2.)));
	return b.clicked;
}

ctrl_button_state_t *ctrl_checkbox_pin(ctrl_button_state_t *st, int *state, lrgb_t colour, rect_t box)
{
	ctrl_button_invis_box_or_polygon(NULL, 0, st, box);
	if (st->offscreen || st->too_small) return st;

	const double m = rect_min_side(box);
	if (st->over && !st->down)
		draw_rect(colour, cur_blend, drawing_thickness, 0.25 * ctrl_intensity_curve(m * zc.scrscale / 24.),
		          screen_box(box));
	// state must not be null here, unlike in ctrl_checkbox, and a value other than 1 is drawn as
	// unticked.
	if (st->clicked) *state = (~*state) & 1;

	double a, lx;
	checkbox_span(box, &a, &lx);
	const xy_t c = get_rect_centre(box), d = get_rect_dim(box);
	draw_label(*state == 1 ? "\u2611\u00a0\U0001F4CC" : "\u2610\u00a0\U0001F4CC", colour, 0,
	           rect(xy(c.x - a, c.y - d.y / 2.), xy(c.x + a, c.y + d.y / 2.)));
	return st;
}

// Reports the click but changes no selection: the caller holds the chosen value and passes
// selected for each button, so a click shows its dot once the caller passes the new value.
int ctrl_radio(int selected, const char *label, lrgb_t colour, rect_t box)
{
	ctrl_button_state_t b;
	ctrl_button_invis_box_or_polygon(NULL, 0, &b, box);
	if (b.offscreen || b.too_small) return 0;

	const double I = rect_ctrl_intensity_scale(box), m = rect_min_side(box);
	if (b.over && !b.down) draw_rect(colour, cur_blend, drawing_thickness, 0.25 * I, screen_box(box));

	// The ring sits in the square of side m at the p0 corner: in a 60 by 10 box its centre is 5
	// units in from p0 on both axes.
	const xy_t centre = to_screen_coord_xy(add_xy(box.p0, set_xy(m / 2.)));
	draw_circle(2, colour, cur_blend, centre.x, centre.y, 0.3 * m * zc.scrscale, drawing_thickness, I);
	if (selected)
		draw_circle(0, colour, cur_blend, centre.x, centre.y, 0.175 * m * zc.scrscale, drawing_thickness, 1.);

	if (label)
	{
		double a, lx;
		checkbox_span(box, &a, &lx);
		const xy_t c = get_rect_centre(box), d = get_rect_dim(box);
		draw_label(label, colour, 0, rect(xy(lx, c.y - d.y / 2.), xy(c.x + a, c.y + d.y / 2.)));
	}
	return b.clicked;
}

// Row i of the list that hangs below the box, or for negative i the area of the first -i rows
// together. With a box from (0, 0) to (40, 12), top is -0.5, row 0 spans y -12.5 to -0.5, row 1
// spans -24.5 to -12.5, and -3 spans -36.5 to -0.5.
rect_t selectmenu_rect(int i, rect_t box)
{
	const xy_t d = get_rect_dim(box);
	const double m = min_of_xy(d), top = box.p0.y - m / 24.;
	if (i < 0) return rect(xy(box.p0.x, top + i * d.y), xy(box.p0.x + d.x, top));
	return rect(xy(box.p0.x, top - (i + 1) * d.y), xy(box.p0.x + d.x, top - i * d.y));
}

// Runs the box and, when open, its list; returns 1 in the frame an entry is clicked, even if it
// was already selected. Labels are left to draw_selectmenu_entry, which relies on the fields set
// here and so must be called afterwards.
int ctrl_selectmenu(ctrl_selectmenu_state_t *menu, lrgb_t colour, rect_t box)
{
	// The list follows the state from before this frame's click, so the click that opens the menu
	// can't also pick an entry.
	menu->was_open = menu->open;
	ctrl_button_state_t b;
	ctrl_button_invis_box_or_polygon(NULL, 0, &b, box);
	// An open menu carries on with its box off screen, since the list below may still be visible.
	if (b.too_small || (!menu->was_open && b.offscreen)) return 0;
	if (b.clicked) menu->open ^= 1;

	const double I = rect_ctrl_intensity_scale(box), m = rect_min_side(box);
	draw_rect(colour, cur_blend, drawing_thickness, I, screen_box(box));
	draw_label("\U000F0100", colour, 1, rect(xy(box.p1.x - m, box.p1.y - m), box.p1));

	menu->hovered = -1;
	int over_any = b.over, result = 0;
	if (menu->was_open)
	{
		const rect_t list = selectmenu_rect(-menu->count, box);
		// Background first, then the outline and row highlights, so that the list covers what was
		// drawn beneath it.
		draw_black_rect(screen_box(list), drawing_thickness, 1.);
		draw_rect(colour, cur_blend, drawing_thickness, I, screen_box(list));
		for (int i = 0; i < menu->count; i++)
		{
			const rect_t r = selectmenu_rect(i, box);
			ctrl_button_state_t e;
			if (ctrl_button_invis_box_or_polygon(NULL, 0, &e, r))
			{
				menu->selected = i;
				// The loop goes on after a choice, and was_open stays set, so the remaining rows
				// and their labels are still handled in this frame.
				menu->open = 0;
				result = 1;
			}
			if (e.over)
			{
				menu->hovered = i;
				over_any = 1;
				draw_rect_full(screen_box(r), drawing_thickness,
				               make_colour_hsl_cw_l(1, 0, 0.16, 0.73, 0.11, 220., 0.5, 0.08), cur_blend,
				               1.);
			}
		}
	}
	// Closes the list on a mouse event outside both the box and the rows. over_any includes the
	// box, whose own click has already toggled open above.
	if (!over_any && !b.down && mouse.lmb == 2) menu->open = 0;
	return result;
}

// Called once per entry after ctrl_selectmenu. The selected entry's label also goes into the box
// itself, open or closed, so the caller must go through the entries even when the list is hidden.
// The row's rectangle is returned in both cases.
rect_t draw_selectmenu_entry(ctrl_selectmenu_state_t *menu, lrgb_t colour, int i, const char *label, rect_t box)
{
	const double m = rect_min_side(box), L = font_line_vspacing();
	if (i == menu->selected)
		draw_label(
		    label, colour, 0,
		    rect(xy(box.p0.x + 3. * m / L, box.p0.y + 2. * m / L), xy(box.p1.x - m, box.p1.y - 2. * m / L)));
	const rect_t r = selectmenu_rect(i, box);
	if (!menu->was_open) return r;
	if (i == menu->selected)
	{
		// The tick is 0.75 m wide and centred at m / 2, so it ends at 0.875 m, short of the label,
		// which starts at m.
		const xy_t c = xy(r.p0.x + m / 2., (r.p0.y + r.p1.y) / 2.);
		draw_label("\u2714", colour, 1, make_rect_centred(c, set_xy(0.75 * m)));
	}
	draw_label(label, colour, 0,
	           rect(xy(r.p0.x + m, r.p0.y + 2. * m / L), xy(r.p1.x - 3. * m / L, r.p1.y - 2. * m / L)));
	return r;
}
