// The layout editor's toolbar and markup window.
#include "vantorlib/gui/layout_editor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantorlib/gui/dialog_draw.h"
#include "vantorlib/gui/flwindow.h"
#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/layouts/layout_editor_layouts.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_insert.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_input.h"
#include "vantorlib/text/string_escape.h"

// Runs the layout editor's two windows: a toolbar that changes the layout lp points to, and a
// markup window that holds that layout as text. The windows share the statics below. The markup
// window leaves its field's event code and its layout there, and the toolbar uses them to decide
// whether to regenerate the text or parse it back into lp. Each toolbar pass compares lp's
// selection with its own copy, reloads the fields if they differ, then handles the controls.
// Replacing the layout comes after the controls, because it releases the elements they work on.
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

// toolbar
static gui_layout_t tb_layout;
static flwindow_t tb_win;
static gui_layout_t *lp;
// sel_id is the toolbar's copy of lp->sel_id. sel_change stays set until the end of a toolbar pass
// and makes the fields reload from the selected element.
static int sel_id = -1, sel_change;
// The two start out different, so the first pass prints elem_id into its field.
static int elem_id = 0, elem_id_prev = -1;
// While this is NAN, the rounding button uses 6.
static double rounding_prec_v = NAN;
static knob_t roundprec_knob;
// The radio variables hold element ids of the toolbar layout: 101 to 109 for the offset (-1 checks
// none) and 87 to 89 for the line breaks.
static int keep_screen_pos = 0, offset_radio = -1, cont_gen_markup = 1, breaks_radio = 88;
// registration
static int toggle_edit_on_copy, markup_window_detached, markup_te_ret;
static gui_layout_t *markup_layout;
// markup window
static gui_layout_t mk_layout;
static flwindow_t mk_win;

gui_layout_t *layout_editor_toolbar_layout(void) { return &tb_layout; }
gui_layout_t *layout_editor_edited(void) { return lp; }
// lp and layout_reg.selected must change together. NULL, as in the registry's "(none)" entry,
// means no layout is edited.
void layout_editor_select(gui_layout_t *layout)
{
	lp = layout;
	layout_reg.selected = layout;
}

static void markup_window_win(void *const *args, int argc)
{
	// The casts must follow the order in which window_register is given the pointers.
	gui_layout_markup_window((int *)args[0], (gui_layout_t **)args[1]);
}

static void toolbar_win(void *const *args, int argc)
{
	gui_layout_edit_toolbar_core((int *)args[0], (int *)args[1], (gui_layout_t **)args[2]);
}

void gui_layout_edit_toolbar(int toggle)
{
	// Copied to a static because the window receives its address and reads it after this call has
	// returned.
	toggle_edit_on_copy = toggle;
	const rect_t nan_area = rect(xy(NAN, NAN), xy(NAN, NAN));
	window_register(1, markup_window_win, NULL, &markup_window_detached, 2, nan_area, &markup_te_ret,
	                &markup_layout);
	window_set_parent(markup_window_win, NULL, toolbar_win, NULL);
	window_register(1, toolbar_win, NULL, NULL, 3, rect(xy(0, 0), xy(0, 0)), &toggle_edit_on_copy, &markup_te_ret,
	                &markup_layout);
}

void gui_layout_markup_window(int *te_ret, gui_layout_t **layout_out)
{
	make_gui_layout(&mk_layout, layout_markup_src, COUNT_OF(layout_markup_src), "Layout markup");
	if (mouse.window_minimised > 0) return;
	if (mk_win.made == 0)
	{
		flwindow_init_defaults(&mk_win);
		mk_win.shadow_intensity = 0.47;
		mk_win.bg_intensity = 0.94;
	}
	draw_dialog_window_fromlayout(&mk_win, cur_wind_on, &cur_parent_area, &mk_layout, 0);
	textedit_t *te = get_textedit_fromlayout(&mk_layout, 80);
	if (te)
	{
		te->multiline = 1;
		te->scroll_mode = 1;
		// Only a zero is replaced, so a default set earlier stays.
		if (te->zoom_default == 0.) te->zoom_default = 180.;
	}
	const int ret = ctrl_textedit_fromlayout(&mk_layout, 80);
	if (te_ret) *te_ret = ret;
	if (layout_out) *layout_out = &mk_layout;
}

int elem_te_val(gui_layout_t *layout, int id, gui_layout_t *edited, int *value, int refresh)
{
	textedit_t *te = get_textedit_fromlayout(layout, id);
	if (te == NULL) return 0;
	te->multiline = 0;
	// The text is reprinted only on refresh, so typing is not overwritten. Without a valid
	// selection the field is emptied.
	if (refresh)
	{
		if (edited && check_elem_id_validity(edited, edited->sel_id, 0))
			print_to_layout_textedit(layout, id, 1, "%d", *value);
		else
			print_to_layout_textedit(layout, id, 1, "%s", "");
	}
	const int ret = ctrl_textedit_fromlayout(layout, id);
	// *value changes only on Enter. atoi turns text without a leading number into 0.
	if (ret == TE_RET_RETURN && te->string) *value = atoi(te->string);
	return ret;
}

static layout_elem_t *selected_elem(void)
{
	// The pointer is good only until the element is released or the selection moves, so the
	// toolbar fetches it again after such steps.
	if (lp == NULL || !check_elem_id_validity(lp, lp->sel_id, 0)) return NULL;
	return lp->elem[lp->sel_id];
}

// The markup text parsed into a new layout whose elements and values replace lp's.
static void apply_markup(const char *text)
{
	std::vector<std::string> lines;
	std::string cur;
	for (const char *p = text; *p; p++)
	{
		if (*p == '\n')
		{
			lines.push_back(cur);
			cur.clear();
		}
		else
			cur += *p;
	}
	// Adds what follows the last newline: "a\nb" gives two lines, and "a\n" gives "a" and an empty
	// line.
	lines.push_back(cur);
	// The pointers are taken only once lines is complete, since growing the vector can move the
	// strings.
	std::vector<const char *> ptr;
	for (const std::string &l : lines) ptr.push_back(l.c_str());

	gui_layout_t nl{};
	make_gui_layout(&nl, ptr.data(), (int)ptr.size(), NULL);

	// These fields are not part of the markup, so they are saved before the old layout is released
	// and put back after the struct copy overwrites them. lp itself keeps its address, so other
	// pointers to the layout still hold.
	const int made = lp->made, edit = lp->edit, sel = lp->sel_id;
	const xy_t offset = lp->offset;
	const double scale = lp->scale;
	// the old elements' fields drop the focus as they are released
	free_gui_layout(lp);
	*lp = nl;
	lp->made = made;
	lp->edit = edit;
	lp->sel_id = sel;
	lp->offset = offset;
	lp->scale = scale;
}

// Indexed by is_knob: a knob gets one number, which stands for equal width and height.
static const char *const create_lines_dim[2] = {"dim\t2\t1", "dim\t1"};

void gui_layout_edit_toolbar_core(int *toggle, int *te_ret, gui_layout_t **markup_layout_p)
{
	gui_layout_t *const L = &tb_layout;
	if (!L->made)
	{
		// Set before the layout is made, and only then, so later moves and zooming are kept.
		L->scale = 1.;
		L->offset = xy(-16., -16.);
	}
	make_gui_layout(L, layout_editor_toolbar_src, COUNT_OF(layout_editor_toolbar_src), "Layout editing toolbar");
	if (mouse.window_minimised > 0) return;
	const lrgb_t grid_col = lrgb_t{393, 393, 393, 32768};

	// the edited layout
	if (lp)
	{
		if (toggle && *toggle) lp->edit ^= 1;
		if (!check_elem_id_validity(lp, lp->sel_id, 0)) lp->sel_id = -1;
		// Catches a selection made outside the toolbar's own fields, such as a click in the layout
		// or the duplicate button in the previous pass.
		if (lp->sel_id != sel_id)
		{
			sel_id = lp->sel_id;
			sel_change = 1;
		}
		gui_layout_unimplemented_elems(lp);
		if (lp != L) draw_unit_grid_col(grid_col, lp->offset, lp->scale);
	}

	if (tb_win.made == 0)
	{
		flwindow_init_defaults(&tb_win);
		tb_win.default_pinned_scale = 1.3;
	}
	draw_dialog_window_fromlayout(&tb_win, NULL, NULL, L, 0);
	// When the toolbar edits itself, the grid is drawn after its window instead of before it.
	if (lp == L) draw_unit_grid_col(grid_col, lp->offset, lp->scale);

	layout_elem_t *sel = selected_elem();

	// Sel ID
	textedit_t *te = get_textedit_fromlayout(L, 20);
	if (te) te->multiline = 0;
	if (sel_change) print_to_layout_textedit(L, 20, 1, "%d", sel_id);
	draw_label_fromlayout(L, 21, 0);
	if (ctrl_textedit_fromlayout(L, 20) == TE_RET_RETURN && te && te->string)
	{
		sel_id = atoi(te->string);
		if (lp) lp->sel_id = sel_id;
		sel_change = 1;
		// Fetched again so that the rest of this pass works on the newly chosen element.
		sel = selected_elem();
	}

	// Elem ID
	te = get_textedit_fromlayout(L, 22);
	if (te) te->multiline = 0;
	// Printed only when elem_id changed elsewhere. Enter sets both variables, so typed text is not
	// printed again.
	if (elem_id != elem_id_prev)
	{
		print_to_layout_textedit(L, 22, 1, "%d", elem_id);
		elem_id_prev = elem_id;
	}
	draw_label_fromlayout(L, 23, 0);
	if (ctrl_textedit_fromlayout(L, 22) == TE_RET_RETURN && te && te->string)
		elem_id = elem_id_prev = atoi(te->string);

	// Label
	te = get_textedit_fromlayout(L, 31);
	if (te) te->multiline = 0;
	if (sel_change && !(lp == L && sel_id == 31))
		print_to_layout_textedit(L, 31, 1, "%s", sel && sel->label ? sel->label : "");
	draw_label_fromlayout(L, 30, 0);
	if (ctrl_textedit_fromlayout(L, 31) == TE_RET_RETURN && sel && te && te->string)
	{
		gui_set_control_label(te->string, lp, lp->sel_id);
		// Without label_set, sprint_gui_layout would leave the label out of the markup.
		sel->label_set = 1;
	}

	// Edit group
	draw_rect_fromlayout(0, L, 60);
	draw_label_fromlayout(L, 61, 0);
	if (ctrl_button_fromlayout(L, 62) && sel)
	{
		gui_layout_duplicate_elem(lp, lp->sel_id, elem_id);
		lp->sel_id = elem_id;
		sel = selected_elem();
	}
	if (ctrl_button_fromlayout(L, 63) && sel)
	{
		// the element's fields drop the focus as they are released
		free_layout_elem(sel);
		// Everything below tests sel first, so clearing it keeps the released element from being
		// used.
		lp->sel_id = -1;
		sel = NULL;
	}
	// Emptied just before button 64 is drawn, so that index 0 read after it belongs to that
	// button.
	reset_insert_rect_array();
	if (roundprec_knob.func == NULL)
	{
		make_knob(&roundprec_knob, NULL, knobf_log, (char *)"%.0f", 6., 1., 12.);
		roundprec_knob.edit.max_scale = 1e30;
	}
	if (ctrl_button_fromlayout(L, 64) && sel)
	{
		const double r = nearbyint(std::isnan(rounding_prec_v) ? 6. : rounding_prec_v);
		// Rounds to multiples of r/144: r = 6 gives n = 24, so steps of 1/24. The test also keeps
		// zero out of the division.
		if (r >= 1.) gui_round_elem_posdim(lp, lp->sel_id, 144. / r);
	}
	const rect_t knob_area = get_insert_rect_zc(0);
	if (!std::isnan(knob_area.p0.x))
		ctrl_knob(&rounding_prec_v, &roundprec_knob, L->elem[64] ? L->elem[64]->colour : gui_col_def,
		          make_rect_centred(get_rect_centre(knob_area), set_xy(rect_min_side(knob_area))));

	// Link and value fields
	static int link_v, pos_v, dim_v;
	if (sel)
	{
		link_v = sel->link_pos_id;
		pos_v = sel->pos_val_id;
		dim_v = sel->dim_val_id;
	}
	draw_label_fromlayout(L, 71, 0);
	draw_label_fromlayout(L, 73, 0);
	draw_label_fromlayout(L, 75, 0);
	// A negative number removes the reference, since references count only from 0 up. The next two
	// fields work the same way.
	if (elem_te_val(L, 70, lp, &link_v, sel_change) == TE_RET_RETURN && sel) sel->link_pos_id = link_v;
	if (elem_te_val(L, 72, lp, &pos_v, sel_change) == TE_RET_RETURN && sel) sel->pos_val_id = pos_v;
	if (elem_te_val(L, 74, lp, &dim_v, sel_change) == TE_RET_RETURN && sel) sel->dim_val_id = dim_v;

	// Position offset
	draw_label_fromlayout(L, 100, 0);
	// Offsets of 0, 0.5 and 1 map to a 3 by 3 grid of ids: x = 0.5, y = 1 gives 101 + 1 + 6 = 108.
	// The loop below reverses this: i = 7 gives 7 % 3 / 2 = 0.5 and 7 / 3 / 2 = 1.
	if (sel_change)
		offset_radio = sel ? 101 + (int)nearbyint(2. * sel->off.x) + 3 * (int)nearbyint(2. * sel->off.y) : -1;
	for (int i = 0; i < 9; i++)
		if (ctrl_radio_fromlayout(&offset_radio, L, 101 + i) && sel)
		{
			const xy_t new_off = xy((i % 3) / 2., (i / 3) / 2.);
			if (keep_screen_pos)
			{
				const xy_t dim = get_elem_dim(lp, lp->sel_id);
				// Moves pos by the anchor's shift so the rectangle stays put: with width 2, going
				// from x offset 0 to 0.5 adds 1 to pos.x.
				sel->pos = add_xy(sel->pos, mul_xy(sub_xy(new_off, sel->off), dim));
			}
			sel->off = new_off;
		}
	ctrl_checkbox_fromlayout(&keep_screen_pos, L, 110);

	// Markup
	window_set_parent_area(markup_window_win, NULL, gui_layout_elem_comp_area_os(L, 80, xy(0., 0.)));
	draw_label_fromlayout(L, 81, 0);
	int apply = 0;
	textedit_t *mk_te =
	    (markup_layout_p && *markup_layout_p) ? get_textedit_fromlayout(*markup_layout_p, 80) : NULL;
	// Called outside the condition below, whose short circuit would otherwise skip drawing the
	// button.
	const int gen = ctrl_button_fromlayout(L, 82);
	// Automatic regeneration waits until the field has no focus and reports no event, so it cannot
	// overwrite text being typed or text about to be applied.
	if (lp && mk_te &&
	    (gen || (cont_gen_markup && mouse.lmb == -1 && cur_textedit != mk_te && te_ret && *te_ret == TE_RET_NONE)))
	{
		char *text = NULL;
		size_t alloc = 0;
		sprint_gui_layout(lp, &text, &alloc);
		// Unchanged text is not set again, which spares the field a reset on each pass.
		if (text && strcmp(text, mk_te->string ? mk_te->string : "") != 0) textedit_set_new_text(mk_te, text);
		free(text);
	}
	if (ctrl_button_fromlayout(L, 83) && mk_te && mk_te->string)
	{
		char *lit = text_to_multiline_c_literal(mk_te->string, breaks_radio != 87);
		if (lit)
		{
			std::string s = lit;
			// Puts the literals on one row by turning each break between them into a comma and a
			// space. The replacement never contains the pattern, so the loop ends.
			if (breaks_radio == 89)
				for (size_t p; (p = s.find("\",\n\t\t\"")) != std::string::npos;)
					s.replace(p, 6, "\", \"");
			vn_clipboard_set(s.c_str());
			free(lit);
		}
	}
	// Only noted here. The layout is replaced after the last control, because sel and the drawing
	// below still need the old elements.
	if (ctrl_button_fromlayout(L, 84)) apply = 1;
	if (cont_gen_markup && te_ret && *te_ret == TE_RET_FOCUS_LOST) apply = 1;
	ctrl_checkbox_fromlayout(&cont_gen_markup, L, 85);
	draw_label_fromlayout(L, 86, 0);
	for (int id = 87; id <= 89; id++) ctrl_radio_fromlayout(&breaks_radio, L, id);

	// Code
	textedit_t *code_te = get_textedit_fromlayout(L, 90);
	if (code_te) code_te->max_scale = 1. / 6.;
	draw_label_fromlayout(L, 91, 0);
	if (ctrl_button_fromlayout(L, 92) && lp)
	{
		char *code = gui_layout_make_code_for_unimp_elem(lp);
		print_to_layout_textedit(L, 90, 1, "%s", code ? code : "");
		free(code);
	}
	ctrl_textedit_fromlayout(L, 90);

	// Create
	draw_rect_fromlayout(0, L, 40);
	draw_label_fromlayout(L, 41, 0);
	// Type 0 is not offered, so menu entry k stands for type k + 1.
	gui_layout_selmenu_set_count(gui_type_count - 1, L, 50);
	if (ctrl_selmenu_fromlayout(L, 50) && lp)
	{
		const int k = get_selmenu_selid_fromlayout(L, 50);
		if (k >= 0 && k < gui_type_count - 1)
		{
			const int is_knob = k + 1 == gui_type_knob;
			const std::string type_line = std::string("type ") + layout_elem_type_name[k + 1];
			const char *lines[5] = {type_line.c_str(), "pos\t0\t0", create_lines_dim[is_knob], "off\t0\t1",
			                        is_knob ? "knob 0 0 1 linear" : ""};
			// elem_id is passed by address, so the selection is taken from it after the call.
			gui_layout_add_elem(lp, &elem_id, lines, 5);
			lp->sel_id = elem_id;
		}
	}
	for (int i = 0; i < gui_type_count - 1; i++)
		draw_selmenu_entry_fromlayout(i, layout_elem_type_name[i + 1], L, 50);

	// Layout selection
	draw_label_fromlayout(L, 121, 0);
	gui_layout_selmenu_set_count(layout_reg.count, L, 120);
	gui_layout_selmenu_set_entry_id(layout_reg.sel_index, L, 120);
	if (ctrl_selmenu_fromlayout(L, 120))
	{
		const int k = get_selmenu_selid_fromlayout(L, 120);
		if (k >= 0 && k < layout_reg.count) layout_editor_select(layout_reg.entry[k].layout);
	}
	for (int i = 0; i < layout_reg.count; i++) draw_selmenu_entry_fromlayout(i, layout_reg.entry[i].name, L, 120);

	sel_change = 0;
	// Empty text is ignored, as applying it would replace the layout with one without elements.
	if (apply && lp && mk_te && mk_te->string && mk_te->string[0])
	{
		apply_markup(mk_te->string);
		// Set after the clearing above so it lasts into the next pass. The selected id is
		// unchanged, so the comparison there would not notice the new elements.
		sel_change = 1;
	}

	// Emptied after the menu has been drawn from it, leaving "(none)" as entry 0 for the list to
	// be collected anew.
	gui_layout_registry_reset();
	gui_layout_registry_add(NULL, "(none)");
}
