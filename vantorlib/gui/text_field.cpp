// Index: Scale knob; clipping; scroll bars; drawing
// Text field drawing: best fit into the box, or a scrolling region with a "Scale" knob in its corner and scroll
// bars when the text overflows. Text overflowing the region is clipped to it.
#include "vantorlib/gui/text_field.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/polyline.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_wrap.h"
#include "vantorlib/gui/zoom.h"

// ---- Scale knob ----

void textedit_free_with_scale_knob(textedit_t *te)
{
	if (te == NULL) return;
	if (te->zoom_knob)
	{
		textedit_free(&te->zoom_knob->edit);
		free(te->zoom_knob);
		te->zoom_knob = NULL;
	}
	textedit_free(te);
}

// Made on first use: logarithmic from 72 to 720 glyph units across, its default the field's own.
static knob_t *scale_knob(textedit_t *te)
{
	if (te->zoom_knob) return te->zoom_knob;
	knob_t *k = (knob_t *)calloc(1, sizeof(knob_t));
	if (k == NULL) return NULL;
	double d = te->zoom_default;
	if (!(d >= 72.)) d = 72.; // no default: the closest zoom
	if (d > 720.) d = 720.;
	te->zoom_default = d;
	make_knob(k, (char *)"Scale", knobf_log, (char *)"%.2f", d, 72., 720.);
	te->zoom = d;
	te->zoom_knob = k;
	return k;
}

// ---- Clipping ----

// Drawing into a scratch plane the size of the clip rectangle, then added onto the frame: what falls outside is
// dropped. Direct lrgb drawing only; otherwise drawing goes to the frame unclipped.
typedef struct
{
	framebuffer_t sub, *saved;
	recti_t r;
	int active;
} clip_state_t;

static thread_local std::vector<lrgb_t> clip_scratch;

// Starts clipping to the screen rectangle; *shift receives the pixel offset to subtract from coordinates. 0 when
// nothing of the rectangle is on the frame.
static int clip_begin(clip_state_t *c, rect_t screen, xy_t *shift)
{
	memset(c, 0, sizeof(*c));
	*shift = xy(0., 0.);
	framebuffer_t *f = fb;
	screen = sort_rect(screen);
	if (f == NULL || f->r.lrgb == NULL || f->r.use_frgb || f->use_drawq) return 1;
	const double x0 = fmax(0., ceil(screen.p0.x)), y0 = fmax(0., ceil(screen.p0.y));
	const double x1 = fmin(f->w - 1., floor(screen.p1.x)), y1 = fmin(f->h - 1., floor(screen.p1.y));
	if (!(x0 <= x1 && y0 <= y1)) return 0;
	c->r = recti(xyi((int)x0, (int)y0), xyi((int)x1, (int)y1));
	const xyi_t d = get_recti_dim(c->r);
	clip_scratch.assign((size_t)d.x * d.y, lrgb_t{0, 0, 0, 0});
	c->sub = *f;
	c->sub.r.lrgb = clip_scratch.data();
	c->sub.r.as = clip_scratch.size();
	c->sub.w = d.x;
	c->sub.h = d.y;
	c->saved = f;
	c->active = 1;
	fb = &c->sub;
	*shift = xy(x0, y0);
	return 1;
}

static void clip_end(clip_state_t *c)
{
	if (!c->active) return;
	fb = c->saved;
	const xyi_t d = get_recti_dim(c->r);
	for (int y = 0; y < d.y; y++)
	{
		const lrgb_t *src = &clip_scratch[(size_t)y * d.x];
		lrgb_t *dst = &fb->r.lrgb[(size_t)(c->r.p0.y + y) * fb->w + c->r.p0.x];
		for (int x = 0; x < d.x; x++)
			if (src[x].r | src[x].g | src[x].b | src[x].a) blend_add(&dst[x], src[x], 32768);
	}
}

// ---- Scroll bars ----

// Extent of the text in glyph units: the widest line and the line count (empty lines included).
static xy_t text_extent(const char *s)
{
	double widest = 0.;
	int lines = 0;
	while (s && s[0])
	{
		int after = 0;
		const double w = calc_strwidth_firstline(font, s, 0, (int)strlen(s), &after, 1.);
		if (w > widest) widest = w;
		lines++;
		const char *nl = strchr(s, '\n');
		if (nl == NULL) break;
		s = nl + 1;
		if (s[0] == '\0') lines++;
	}
	return xy(widest, (double)lines);
}

// One scroll bar along the axis (0 horizontal, 1 vertical) of bar (world, sorted): view is the visible extent
// and extent the text's, *scroll the offset (0 to -(extent - view)). Handles paging and dragging; draws it.
static void scroll_bar(textedit_t *te, ctrl_drag_state_t *h, int axis, rect_t bar, double view, double extent,
                       double *scroll, lrgb_t colour, double u)
{
	const double over = extent - view;
	*scroll = fmin(0., fmax(-over, *scroll));
	const xy_t bd = get_rect_dim(bar);
	const double len = axis ? bd.y : bd.x, hl = len * view / extent;
	// fraction along the bar from its start: the top for the vertical bar, the left for the horizontal one
	const double f = -*scroll / over;
	const xy_t centre = axis ? xy((bar.p0.x + bar.p1.x) / 2., bar.p1.y - hl / 2. - f * (len - hl))
	                         : xy(bar.p0.x + hl / 2. + f * (len - hl), (bar.p0.y + bar.p1.y) / 2.);

	// a press in the bar outside the handle pages
	ctrl_button_state_t b;
	ctrl_button_invis(&b, bar);
	const rect_t hbox = make_rect_centred(centre, axis ? xy(bd.x, hl) : xy(hl, bd.y));
	if (b.pressed && !check_point_within_box(mouse.pos, hbox))
	{
		const int before = axis ? mouse.pos.y > centre.y : mouse.pos.x < centre.x;
		*scroll = fmin(0., fmax(-over, *scroll + (before ? view : -view)));
	}

	if (!h->dragging)
	{
		h->freedom = axis ? xy(0., 1.) : xy(1., 0.);
		h->pos = centre;
	}
	ctrl_drag_set_dim(h, axis ? bd.x : hl, axis ? hl : bd.y);
	const int moved = ctrl_draggable(h);
	if (h->dragging) cur_textedit = te;

	// kept within the bar; a move sets the offset
	xy_t p = h->pos;
	if (axis)
		p.y = fmin(bar.p1.y - hl / 2., fmax(bar.p0.y + hl / 2., p.y));
	else
		p.x = fmin(bar.p1.x - hl / 2., fmax(bar.p0.x + hl / 2., p.x));
	if (moved || p.x != h->pos.x || p.y != h->pos.y)
	{
		h->pos = p;
		const double g =
		    len > hl ? (axis ? (bar.p1.y - hl / 2. - p.y) : (p.x - bar.p0.x - hl / 2.)) / (len - hl) : 0.;
		*scroll = -g * over;
	}

	// the handle with two grip lines across its middle
	const rect_t sh = sort_rect(to_screen_coord_rect(make_rect_centred(h->pos, h->dim)));
	draw_rect(colour, cur_blend, drawing_thickness, u, sh);
	const xy_t sc = get_rect_centre(sh);
	const double side = min_of_xy(get_rect_dim(sh)), hlen = side * 13. / 48., off = side * 13. / 64.;
	for (int k = -1; k <= 1; k += 2)
	{
		const xy_t a = axis ? xy(sc.x - hlen, sc.y + k * off) : xy(sc.x + k * off, sc.y - hlen);
		const xy_t e = axis ? xy(sc.x + hlen, sc.y + k * off) : xy(sc.x + k * off, sc.y + hlen);
		draw_line_thin(a, e, drawing_thickness, colour, blend_add, 0.75 * u);
	}
}

// ---- Drawing ----

static int ulp_far(double a, double b)
{
	const int64_t d = double_diff_ulp(a, b);
	return (d < 0 ? -d : d) >= 1000;
}

static void draw_scrolling(textedit_t *te, lrgb_t colour, rect_t box, double u)
{
	const double s = zc.scrscale, L = font ? font->line_vspacing : 10.;
	const xy_t d = get_rect_dim(box);
	const double m = fmin(max_of_xy(d) / 24., min_of_xy(d) / 8.);

	knob_t *k = scale_knob(te);
	if (k)
		ctrl_knob(&te->zoom, k, colour,
		          make_rect_centred(xy(box.p1.x - m / 2., box.p0.y + m / 2.), set_xy(0.75 * m)));
	if (!(te->zoom > 0.)) te->zoom = 72.;

	const rect_t region = rect_add_margin(box, set_xy(-m));
	const xy_t rd = get_rect_dim(region);
	const double c = rd.x / te->zoom, Wu = te->zoom, Hu = rd.y / c;
	const xy_t ext = text_extent(te->string);
	// the caret of a focused field keeps 16 units of room at the right
	const double tw = fmax(ext.x + 4., cur_textedit == te ? te->caret_u.x + 16. : 0.), th = ext.y * L;

	if (check_point_within_box(mouse.pos, box) && !mouse.zoom_mode) te->scroll_y += mouse.wheel * 3. * L;

	if (th > Hu)
		scroll_bar(te, &te->vbar, 1,
		           rect_add_margin(rect(xy(box.p1.x - m, box.p0.y + m * 10. / 12.), box.p1), set_xy(-m / 6.)),
		           Hu, th, &te->scroll_y, colour, u);
	else
		te->scroll_y = 0.;
	if (tw > Wu)
		scroll_bar(te, &te->hbar, 0,
		           rect_add_margin(rect(box.p0, xy(box.p1.x - m * 10. / 12., box.p0.y + m)), set_xy(-m / 6.)),
		           Wu, tw, &te->scroll_x, colour, u);
	else
		te->scroll_x = 0.;

	// the text, clipped to the region
	const rect_t sr = to_screen_coord_rect(region);
	xy_t origin =
	    to_screen_coord_xy(xy(region.p0.x + (2. + te->scroll_x) * c, region.p1.y - (8. + te->scroll_y) * c));
	clip_state_t clip;
	xy_t shift;
	if (clip_begin(&clip, sr, &shift))
	{
		const xy_t click = te->click;
		te->click = sub_xy(te->click, shift);
		origin = sub_xy(origin, shift);
		draw_string_full(font, te->string, colour, te->mode, -1, 2, origin.x, origin.y, 0., 0., c * s, 1.,
		                 drawing_thickness, 0.2, 0.01, 0, NULL);
		te->click = click;
		clip_end(&clip);
	}

	// the view follows a moved caret
	if (ulp_far(te->caret_u.x, te->prev_caret_u.x) || ulp_far(te->caret_u.y, te->prev_caret_u.y))
	{
		const double cx = te->caret_u.x, cy = te->caret_u.y;
		if (cy + te->scroll_y < 0.) te->scroll_y = -cy;
		if (cx + te->scroll_x < 16.) te->scroll_x = fmin(0., 16. - cx);
		if (cy + te->scroll_y + L > Hu) te->scroll_y = Hu - cy - L;
		if (cx + te->scroll_x > Wu - 16.) te->scroll_x = Wu - cx - 16.;
	}
}

void ctrl_textedit_draw(textedit_t *te, lrgb_t colour, rect_t box)
{
	if (te == NULL) return;
	box = sort_rect(box);
	const double u = rect_ctrl_intensity_scale(box);

	if (te->scroll_mode == 0)
		draw_string_bestfit_asis(font, te->string, colour, te->mode, NULL, 1. / 12.,
		                         rect_min_side(box) * te->max_scale * 0.1 * zc.scrscale, 1., drawing_thickness,
		                         sort_rect(to_screen_coord_rect(box)));
	else
		draw_scrolling(te, colour, box, u);

	if (te->set_sel0_after) te->sel0 = te->curpos;
	if (te->set_sel1_after) te->sel1 = te->curpos;
	if (te->frame_intensity > 0.)
		draw_rect(colour, cur_blend, drawing_thickness, u * te->frame_intensity,
		          sort_rect(to_screen_coord_rect(box)));
}

int ctrl_textedit(textedit_t *te, lrgb_t colour, rect_t box)
{
	const int ret = ctrl_textedit_invis(te, box);
	ctrl_textedit_draw(te, colour, box);
	return ret;
}
