// Layout-placed controls.
// Index: Element data, Editor services.
#include "vantorlib/gui/layout_controls.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/dialog_draw.h"
#include "vantorlib/gui/draggable.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/text_field.h"
#include "vantorlib/gui/zoom.h"

// The identity records saved around an element's own control in edit mode; the stack's storage is never
// saved, only its count, since the control may grow (and move) it in between.
typedef struct
{
	ctrl_id_t owner, candidate, current;
	int32_t owner_seen, owner_matched, rechecking;
	// Count of stack entries at the time of saving; the restore uses it to cut the stack back, not
	// to refill it.
	int64_t stack_count;
} ctrl_id_save_t;
// There is one record for every layout, so each step 1 in edit mode must be followed by its own
// step 2 before another element's step 1 overwrites it.
static ctrl_id_save_t id_save;

// Silent lookup, NULL for an ID the layout doesn't have, so the setters below do nothing on a bad
// ID instead of reporting it.
static layout_elem_t *elem_of(gui_layout_t *layout, int id)
{
	if (!check_elem_id_validity(layout, id, 0)) return NULL;
	return layout->elem[id];
}

// Also checks the type and that data is present; callers rely on both before casting data to the
// type's own struct.
static layout_elem_t *elem_typed(gui_layout_t *layout, int id, int type)
{
	layout_elem_t *e = elem_of(layout, id);
	return (e && e->type == type && e->data) ? e : NULL;
}

static rect_t elem_area(gui_layout_t *layout, int id, xy_t extra)
{
	return gui_layout_elem_comp_area_os(layout, id, extra);
}

// Brightness by the shorter side of the area: a world rect of 0.5 by 2 at a zc.scrscale of 96
// passes 0.5 * 96 / 24 = 2 to size_intensity.
static double frame_intensity(rect_t r)
{
	const xy_t d = get_rect_dim(sort_rect(r));
	return size_intensity(fmin(fabs(d.x), fabs(d.y)) * zc.scrscale / 24.);
}

// Brackets each layout control. Bit 1 of steps runs before the control: it validates the element,
// handles selecting and resizing in edit mode, then saves the identity records. Bit 2 runs after
// it and puts them back. A return of 1 means the element can't be used, and the caller must leave
// without running the control or step 2.
int ctrl_fromlayout_resizing(gui_layout_t *layout, int id, int steps)
{
	if (layout == NULL) return 1;
	ctrl_id_state_t *s = mouse.ctrl_id;
	if (steps & 1)
	{
		// Validity is checked with reporting on here, unlike in elem_of, so a control placed with
		// a bad ID gets reported.
		if (!check_elem_id_validity(layout, id, 1)) return 1;
		layout_elem_t *e = layout->elem[id];
		// The controls of these three types work on data, so an element without it is refused
		// before any cast.
		if ((e->type == gui_type_knob || e->type == gui_type_textedit || e->type == gui_type_selmenu) &&
		    e->data == NULL)
			return 1;
		if (layout->edit)
		{
			rect_t area = elem_area(layout, id, xy(0., 0.));
			if (layout->sel_id == id)
			{
				// The record is allocated zeroed on the first pass after selection and kept
				// between calls. If calloc fails, the test below skips resizing and the control
				// still runs.
				if (e->resize_state == NULL) e->resize_state = calloc(1, sizeof(ctrl_resizing_rect_t));
				// Kept for comparison: position and size are rewritten only when the area really
				// changed, so converting to layout units and back can't make an untouched element
				// drift.
				const rect_t before = area;
				if (e->resize_state &&
				    ctrl_resizing_rect((ctrl_resizing_rect_t *)e->resize_state, &area) &&
				    memcmp(&before, &area, sizeof(area)) != 0 && layout->scale != 0.)
				{
					const double sc = layout->scale;
					const xy_t o = layout->offset;
					// World to layout units, the offset taken off before dividing by scale. With
					// offset 10, scale 2 and an area from 14 to 20 on one axis, p0 is 2, the far
					// side 5 and dim 3.
					const xy_t p0 = div_xy(sub_xy(area.p0, o), set_xy(sc));
					const xy_t dim = sub_xy(div_xy(sub_xy(area.p1, o), set_xy(sc)), p0);
					// The stored position is relative to the link base and refers to the point at
					// ratio off within the element. Continuing with p0 2 and dim 3, an off of 0.5
					// and a base of 1 give 2 + 1.5 - 1 = 2.5.
					const xy_t pos = sub_xy(add_xy(mul_xy(e->off, dim), p0),
					                        gui_layout_get_link_pos(layout, id));
					// Both targets are fetched after pos is computed, so the link base is read
					// before either value changes. A NULL target is skipped and the other still
					// written.
					xy_t *pp = get_elem_posdim_ptr(layout, id, 0),
					     *dp = get_elem_posdim_ptr(layout, id, 1);
					if (dp) *dp = dim;
					if (pp) *pp = pos;
				}
			}
			else
			{
				// An element that isn't selected holds no record; the pointer is cleared so that a
				// later selection starts with a fresh one. A click on its area selects it, and
				// resizing begins at its next step 1.
				free(e->resize_state);
				e->resize_state = NULL;
				if (ctrl_button_invis(NULL, area)) layout->sel_id = id;
			}
			// Saved after the editor's own resizing or selecting has run, so step 2 keeps what
			// that did to the records and undoes just what the element's control did.
			if (s)
				id_save = {s->owner,         s->candidate,  s->current,    s->owner_seen,
				           s->owner_matched, s->rechecking, s->stack_count};
		}
		else
		{
			// Outside edit mode the record is dropped, so returning to it starts resizing from a
			// zeroed record.
			free(e->resize_state);
			e->resize_state = NULL;
		}
	}
	if ((steps & 2) && layout->edit && s)
	{
		s->owner = id_save.owner;
		s->candidate = id_save.candidate;
		s->current = id_save.current;
		s->owner_seen = id_save.owner_seen;
		s->owner_matched = id_save.owner_matched;
		s->rechecking = id_save.rechecking;
		// The count may only go down. If 5 was saved and the control pushed up to 8, it returns to
		// 5; if the stack has since shrunk to 3, it stays 3, as entries 4 and 5 are no longer
		// there.
		if (id_save.stack_count <= s->stack_count) s->stack_count = id_save.stack_count;
	}
	return 0;
}

// The offset moves the button alone. Step 1 works on the element's unshifted area, so in edit mode
// the handles stay there.
int ctrl_button_fromlayout_offset(gui_layout_t *layout, int id, xy_t offset)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return 0;
	layout_elem_t *e = layout->elem[id];
	// The state lives for this call only; clicked is read from it before it goes.
	ctrl_button_state_t st;
	const int ret = ctrl_button_chamf_state(&st, e->label, e->colour, elem_area(layout, id, offset))->clicked;
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_button_fromlayout(gui_layout_t *layout, int id)
{
	return ctrl_button_fromlayout_offset(layout, id, xy(0., 0.));
}

// Without polygon points the element's area is the clickable box. When the element is refused, 0
// is returned and state is left untouched.
int ctrl_button_invis_fromlayout_offset(ctrl_button_state_t *state, gui_layout_t *layout, int id, xy_t offset)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return 0;
	const int ret = ctrl_button_invis_box_or_polygon(NULL, 0, state, elem_area(layout, id, offset));
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_button_invis_fromlayout(ctrl_button_state_t *state, gui_layout_t *layout, int id)
{
	return ctrl_button_invis_fromlayout_offset(state, layout, id, xy(0., 0.));
}

int ctrl_checkbox_fromlayout(int *state, gui_layout_t *layout, int id)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return 0;
	layout_elem_t *e = layout->elem[id];
	const int ret = ctrl_checkbox(state, e->label, e->colour, elem_area(layout, id, xy(0., 0.)));
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_radio_fromlayout_offset(int *state, gui_layout_t *layout, int id, int id_offset, xy_t offset)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return 0;
	layout_elem_t *e = layout->elem[id];
	// The value that stands for this button in *state. With id 20 and id_offset 100 it is 120, so
	// repeated copies of one element can share a state and still differ.
	const int me = id + id_offset;
	const int ret = ctrl_radio(state && *state == me, e->label, e->colour, elem_area(layout, id, offset));
	// With a NULL state the button shows as unselected and a click is returned but not stored.
	if (ret && state) *state = me;
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_radio_fromlayout(int *state, gui_layout_t *layout, int id)
{
	return ctrl_radio_fromlayout_offset(state, layout, id, 0, xy(0., 0.));
}

int ctrl_knob_fromlayout(double *value, gui_layout_t *layout, int id)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return 0;
	layout_elem_t *e = layout->elem[id];
	int ret = 0;
	// Step 1 lets through elements of other types, which may have no data, so the type is tested
	// again before the cast. Step 2 must run even when the control is skipped.
	if (e->type == gui_type_knob && e->data)
		ret = ctrl_knob(value, (knob_t *)e->data, e->colour, elem_area(layout, id, xy(0., 0.)));
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

// Runs the text field in r instead of the element's own area; in edit mode the handles still
// follow the element's area.
int ctrl_textedit_fromlayout_in_rect(gui_layout_t *layout, int id, rect_t r)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return 0;
	layout_elem_t *e = layout->elem[id];
	int ret = 0;
	if (e->type == gui_type_textedit && e->data)
	{
		textedit_t *te = (textedit_t *)e->data;
		// Input is handled before drawing, so the text drawn already includes this call's changes.
		ret = ctrl_textedit_invis(te, r);
		ctrl_textedit_draw(te, e->colour, r);
		// The frame is drawn at a quarter of the usual intensity for its size.
		draw_rect(e->colour, cur_blend, drawing_thickness, 0.25 * frame_intensity(r),
		          sort_rect(to_screen_coord_rect(r)));
	}
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

int ctrl_textedit_fromlayout(gui_layout_t *layout, int id)
{
	// A bad ID is passed on with an empty rect so that step 1 can report it; step 1 then refuses,
	// and the rect is never used.
	if (!check_elem_id_validity(layout, id, 0))
		return ctrl_textedit_fromlayout_in_rect(layout, id, rect(xy(0., 0.), xy(0., 0.)));
	return ctrl_textedit_fromlayout_in_rect(layout, id, elem_area(layout, id, xy(0., 0.)));
}

int ctrl_selmenu_fromlayout(gui_layout_t *layout, int id)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return 0;
	layout_elem_t *e = layout->elem[id];
	int ret = 0;
	if (e->type == gui_type_selmenu && e->data)
		ret = ctrl_selectmenu((ctrl_selectmenu_state_t *)e->data, e->colour, elem_area(layout, id, xy(0., 0.)));
	ctrl_fromlayout_resizing(layout, id, 2);
	return ret;
}

// Draws one entry and is meant to be called per index. It doesn't go through the edit steps, since
// ctrl_selmenu_fromlayout already does so for the element.
void draw_selmenu_entry_fromlayout(int index, const char *text, gui_layout_t *layout, int id)
{
	layout_elem_t *e = elem_typed(layout, id, gui_type_selmenu);
	if (e == NULL) return;
	draw_selectmenu_entry((ctrl_selectmenu_state_t *)e->data, e->colour, index, text,
	                      elem_area(layout, id, xy(0., 0.)));
}

void draw_label_fromlayout_in_rect(gui_layout_t *layout, int id, int mode, rect_t r)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return;
	layout_elem_t *e = layout->elem[id];
	// off-screen text is not laid out at all
	if (check_box_box_intersection(sort_rect(r), zc.visible_margin)) draw_label(e->label, e->colour, mode, r);
	ctrl_fromlayout_resizing(layout, id, 2);
}

void draw_label_fromlayout(gui_layout_t *layout, int id, int mode)
{
	draw_label_fromlayout_in_rect(layout, id, mode, elem_area(layout, id, xy(0., 0.)));
}

// The text comes from the caller; the element supplies its colour and its place in the editor, and
// its label is not used. Step 2 runs even when the block is off-screen.
void draw_text_block_fromlayout_in_rect(gui_layout_t *layout, int id, const char *text, int mode, double threshold,
                                        rect_t r)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return;
	if (check_box_box_intersection(sort_rect(r), zc.visible_margin))
		draw_text_block(text, layout->elem[id]->colour, mode, threshold, r);
	ctrl_fromlayout_resizing(layout, id, 2);
}

void draw_text_block_fromlayout(gui_layout_t *layout, int id, const char *text, int mode, double threshold)
{
	draw_text_block_fromlayout_in_rect(layout, id, text, mode, threshold, elem_area(layout, id, xy(0., 0.)));
}

void draw_text_at_scale_fromlayout_in_rect(gui_layout_t *layout, int id, const char *text, int mode, double scale,
                                           rect_t r)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return;
	draw_text_at_scale(text, layout->elem[id]->colour, mode, scale, r);
	ctrl_fromlayout_resizing(layout, id, 2);
}

void draw_text_at_scale_fromlayout(gui_layout_t *layout, int id, const char *text, int mode, double scale)
{
	draw_text_at_scale_fromlayout_in_rect(layout, id, text, mode, scale, elem_area(layout, id, xy(0., 0.)));
}

// Kind 0 draws an outline dimmed by size, 1 a filled rect, and 2 a black rect that ignores both
// colour and blend. Any other kind draws nothing but still runs the edit steps.
void draw_rect_fromlayout_blending(int kind, blend_func_t blend, gui_layout_t *layout, int id)
{
	if (ctrl_fromlayout_resizing(layout, id, 1)) return;
	layout_elem_t *e = layout->elem[id];
	// Sorted after the conversion to screen coordinates, so the corners are in order whichever way
	// the screen axes run.
	const rect_t area = elem_area(layout, id, xy(0., 0.)), sb = sort_rect(to_screen_coord_rect(area));
	if (kind == 0)
		draw_rect(e->colour, blend, drawing_thickness, frame_intensity(area), sb);
	else if (kind == 1)
		draw_rect_full(sb, drawing_thickness, e->colour, blend, 1.);
	else if (kind == 2)
		draw_black_rect(sb, drawing_thickness, 1.);
	ctrl_fromlayout_resizing(layout, id, 2);
}

void draw_rect_fromlayout(int kind, gui_layout_t *layout, int id)
{
	draw_rect_fromlayout_blending(kind, blend_add, layout, id);
}

// ---- Element data ----

// The label replaced by text (growing by factor, 1 for exact), the knob's name following it.
static int set_label(layout_elem_t *e, const char *text, double factor)
{
	// Length with the terminator. The text must not point into the element's own label, since
	// realloc may move that buffer before the copy.
	const size_t n = strlen(text) + 1;
	if (e->label == NULL || e->label_as < n)
	{
		// For "hello" n is 6, and a factor of 1.25 gives 7 bytes after truncation. The next line
		// keeps a factor below 1 from making the buffer too small.
		size_t as = (size_t)((double)n * factor);
		if (as < n) as = n;
		char *p = (char *)realloc(e->label, as);
		// On failure the old label and its size stay valid, and 0 tells the caller that nothing
		// changed.
		if (p == NULL) return 0;
		e->label = p;
		e->label_as = as;
	}
	memcpy(e->label, text, n);
	// The knob's name shares the label's buffer, so it has to be set again after a realloc or it
	// would point to freed memory.
	if (e->type == gui_type_knob && e->data) ((knob_t *)e->data)->name = e->label;
	return 1;
}

// Formats in two passes, the first only measuring. The measuring pass uses a copy because
// vsnprintf consumes its argument list. Empty output and a formatting error both give an empty
// string.
static std::string vformat(const char *format, va_list ap)
{
	va_list ap2;
	va_copy(ap2, ap);
	const int n = vsnprintf(NULL, 0, format, ap2);
	va_end(ap2);
	if (n <= 0) return std::string();
	std::string s((size_t)n, '\0');
	// The size includes the terminator, which lands on the string's own terminator: for "ab7", n
	// is 3 and 4 bytes are written.
	vsnprintf(&s[0], (size_t)n + 1, format, ap);
	return s;
}

void gui_set_control_label(const char *text, gui_layout_t *layout, int id)
{
	layout_elem_t *e = elem_of(layout, id);
	if (e) set_label(e, text ? text : "", 1.);
}

void gui_printf_to_label(gui_layout_t *layout, int id, int append, const char *format, ...)
{
	layout_elem_t *e = elem_of(layout, id);
	if (e == NULL || format == NULL) return;
	va_list ap;
	va_start(ap, format);
	std::string s = vformat(format, ap);
	va_end(ap);
	// The joined text is built in a separate string before set_label touches the label, so the old
	// label may also be among the arguments.
	if (append && e->label) s = std::string(e->label) + s;
	set_label(e, s.c_str(), 1.);
}

int print_to_layout_label(gui_layout_t *layout, int id, const char *format, ...)
{
	layout_elem_t *e = elem_of(layout, id);
	if (e == NULL || format == NULL) return 0;
	va_list ap;
	va_start(ap, format);
	const std::string s = vformat(format, ap);
	va_end(ap);
	// A quarter of spare room lets a label that is reprinted with slightly longer text keep its
	// buffer.
	return set_label(e, s.c_str(), 1.25);
}

void gui_set_control_colour(lrgb_t colour, gui_layout_t *layout, int id)
{
	layout_elem_t *e = elem_of(layout, id);
	if (e) e->colour = colour;
}

static int textedit_put(textedit_t *te, int clear_history, const char *text)
{
	if (clear_history)
		textedit_clear_then_set_new_text(te, text);
	else
		textedit_set_new_text(te, text);
	// Cleared after the text is set, so a return code from earlier input isn't taken for one
	// belonging to the new text.
	te->return_code = 0;
	return 1;
}

int print_to_layout_textedit(gui_layout_t *layout, int id, int clear_history, const char *format, ...)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	if (te == NULL || format == NULL) return 0;
	va_list ap;
	va_start(ap, format);
	const std::string s = vformat(format, ap);
	va_end(ap);
	return textedit_put(te, clear_history, s.c_str());
}

int print_to_layout_textedit_append(gui_layout_t *layout, int id, int clear_history, const char *format, ...)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	if (te == NULL || format == NULL) return 0;
	va_list ap;
	va_start(ap, format);
	// The current text is copied before the field is changed, and the whole joined text is then
	// set anew. A field without a string counts as empty.
	const std::string s = std::string(te->string ? te->string : "") + vformat(format, ap);
	va_end(ap);
	return textedit_put(te, clear_history, s.c_str());
}

textedit_t *get_textedit_fromlayout(gui_layout_t *layout, int id)
{
	layout_elem_t *e = elem_typed(layout, id, gui_type_textedit);
	return e ? (textedit_t *)e->data : NULL;
}

// Returns the field's own buffer, not a copy, so the pointer should not be kept across changes to
// the text.
char *get_textedit_string_fromlayout(gui_layout_t *layout, int id)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	return te ? te->string : NULL;
}

// A bad ID or another type leaves the current text field as it was.
void set_cur_textedit_fromlayout(gui_layout_t *layout, int id)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	if (te) cur_textedit = te;
}

knob_t *get_knob_data_fromlayout(gui_layout_t *layout, int id)
{
	layout_elem_t *e = elem_typed(layout, id, gui_type_knob);
	return e ? (knob_t *)e->data : NULL;
}

void set_knob_circularity_fromlayout(int circular, gui_layout_t *layout, int id)
{
	knob_t *k = get_knob_data_fromlayout(layout, id);
	if (k) k->circular = circular;
}

static ctrl_selectmenu_state_t *selmenu_of(gui_layout_t *layout, int id)
{
	layout_elem_t *e = elem_typed(layout, id, gui_type_selmenu);
	return e ? (ctrl_selectmenu_state_t *)e->data : NULL;
}

void gui_layout_selmenu_set_open(int open, gui_layout_t *layout, int id)
{
	ctrl_selectmenu_state_t *m = selmenu_of(layout, id);
	if (m) m->open = open;
}

// Leaves the selected entry as it is, even if it lies beyond the new count.
void gui_layout_selmenu_set_count(int count, gui_layout_t *layout, int id)
{
	ctrl_selectmenu_state_t *m = selmenu_of(layout, id);
	if (m) m->count = count;
}

void gui_layout_selmenu_set_entry_id(int entry, gui_layout_t *layout, int id)
{
	ctrl_selectmenu_state_t *m = selmenu_of(layout, id);
	if (m) m->selected = entry;
}

// Returns -1 when the element isn't a usable menu; otherwise the stored entry, which is not
// checked against the count.
int get_selmenu_selid_fromlayout(gui_layout_t *layout, int id)
{
	ctrl_selectmenu_state_t *m = selmenu_of(layout, id);
	return m ? m->selected : -1;
}

void gui_round_elem_posdim(gui_layout_t *layout, int id, double n)
{
	layout_elem_t *e = elem_of(layout, id);
	// Written as a negation so that NaN is refused along with zero and negative n.
	if (e == NULL || !(n > 0.)) return;
	for (int which = 0; which < 2; which++)
	{
		xy_t *p = get_elem_posdim_ptr(layout, id, which);
		// Rounds to steps of 1/n: with n 4, 0.3 becomes 1.2, then 1, then 0.25.
		if (p) *p = xy(nearbyint(p->x * n) / n, nearbyint(p->y * n) / n);
	}
	// The editor's resizing record is brought to the rounded area, so that it doesn't go on with
	// the old corners.
	update_ctrl_resizing_rect_positions((ctrl_resizing_rect_t *)e->resize_state, elem_area(layout, id, xy(0., 0.)));
}

// ---- Editor services ----

void gui_layout_unimplemented_elems(gui_layout_t *layout)
{
	if (layout == NULL) return;
	for (size_t i = 0; i < layout->elem_as; i++)
	{
		const int id = (int)i;
		layout_elem_t *e = elem_of(layout, id);
		// Elements marked used are skipped and keep their mark. Those run below have it cleared
		// afterwards, so a mark set by running them here doesn't last.
		if (e == NULL || e->used) continue;
		switch (e->type)
		{
		case gui_type_label:
			draw_label_fromlayout(layout, id, 8);
			break;
		case gui_type_rect:
		case gui_type_textedit:
			// A text field is shown only as an outline here and takes no input.
			draw_rect_fromlayout_blending(0, blend_add, layout, id);
			break;
		case gui_type_button:
			ctrl_button_fromlayout(layout, id);
			break;
		case gui_type_checkbox:
			// The NULL state, like the NULL passed for radio and knob below, means there is no
			// caller's variable behind the control.
			ctrl_checkbox_fromlayout(NULL, layout, id);
			break;
		case gui_type_radio:
			ctrl_radio_fromlayout(NULL, layout, id);
			break;
		case gui_type_knob:
			ctrl_knob_fromlayout(NULL, layout, id);
			break;
		case gui_type_selmenu:
			ctrl_selmenu_fromlayout(layout, id);
			break;
		default:
			break;
		}
		// a control may have released or replaced the element
		if (check_elem_id_validity(layout, id, 0)) layout->elem[id]->used = 0;
	}
}

// Builds source text with a call for each element not marked used. The result is allocated with
// strdup and the caller frees it; NULL means there was nothing to write.
char *gui_layout_make_code_for_unimp_elem(gui_layout_t *layout)
{
	if (layout == NULL) return NULL;
	std::string code;
	char buf[1024];
	for (size_t i = 0; i < layout->elem_as; i++)
	{
		const int id = (int)i;
		layout_elem_t *e = elem_of(layout, id);
		if (e == NULL || e->used) continue;
		// Emptied for each element, so a type without a case adds nothing instead of repeating the
		// previous snippet.
		buf[0] = '\0';
		switch (e->type)
		{
		case gui_type_label:
			snprintf(buf, sizeof buf, "\tdraw_label_fromlayout(&layout, %d, ALIG_LEFT | MONODIGITS);\n",
			         id);
			break;
		case gui_type_rect:
			snprintf(buf, sizeof buf, "\tdraw_rect_fromlayout(1, &layout, %d);\n", id);
			break;
		case gui_type_button:
			snprintf(buf, sizeof buf, "\tif (ctrl_button_fromlayout(&layout, %d))\n\t{\n\t}\n", id);
			break;
		case gui_type_checkbox:
			snprintf(buf, sizeof buf,
			         "\tstatic int state=0;\n\tctrl_checkbox_fromlayout(&state, &layout, %d);\n", id);
			break;
		case gui_type_radio:
			snprintf(buf, sizeof buf, "\tctrl_radio_fromlayout(&state, &layout, %d);\n", id);
			break;
		case gui_type_knob:
			snprintf(buf, sizeof buf,
			         "\tstatic double value=NAN;\n\tctrl_knob_fromlayout(&value, &layout, %d);\n", id);
			break;
		case gui_type_textedit:
			snprintf(buf, sizeof buf, "\tctrl_textedit_fromlayout(&layout, %d);\n", id);
			break;
		case gui_type_selmenu:
			// The ID goes in four times: for setting the count, running the menu, reading the
			// selection and drawing the entries.
			snprintf(buf, sizeof buf,
			         "\tgui_layout_selmenu_set_count(count, &layout, %d);\n\tif "
			         "(ctrl_selmenu_fromlayout(&layout, "
			         "%d))\n\t{\n\t\tsel_index = get_selmenu_selid_fromlayout(&layout, %d);\n\t}\n\n\tfor "
			         "(i=0; i < "
			         "count; i++)\n\t\tdraw_selmenu_entry_fromlayout(i, menu_label[i], &layout, %d);\n",
			         id, id, id, id);
			break;
		default:
			break;
		}
		code += buf;
	}
	if (code.empty()) return NULL;
	return strdup(code.c_str());
}
