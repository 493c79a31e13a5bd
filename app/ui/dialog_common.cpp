// The editor dialogs' frame, layout making and grid.
#include "app/ui/dialog_common.h"

#include <cctype>
#include <cstring>

#include "app/commands/interpreter.h"
#include "app/commands/os.h"
#include "app/document/front_end.h"
#include "app/ui/session.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/colour_arith.h"
#include "vantorlib/gui/dialog_draw.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/text_insert.h"
#include "vantorlib/gui/window_manager.h"

// Style fields are filled only while made is 0, so a record styled once keeps its own changes
// afterwards. The grid comes after the frame and before the caller's controls, which are then
// drawn over it.
void draw_dialog_window_fromlayout_glimmerquill(flwindow_t *window, int *state, gui_layout_t *layout, int id,
                                                double title_height)
{
	if (window == NULL || layout == NULL) return;
	if (window->made == 0)
	{
		flwindow_init_defaults(window);
		window->no_pin = 1;
		window->title_height = title_height;
		window->shadow_intensity = 0.85;
		window->bg_col = make_colour_hsl_l(1, 0, 240., 1., 0.002);
		window->title_col = mul_scalar_lrgb(add_lrgb(gui_col_def, window->bg_col), 21845); // x 2/3
		window->frame_col = make_colour_lin(0., 0., 0., 1.);
	}
	draw_dialog_window_fromlayout(window, state, NULL, layout, id);
	dialog_draw_layout_grid(layout);
}

void dialog_make_layout(gui_layout_t *layout, const char *const *lines, int line_count, const char *name, double scale,
                        xy_t offset)
{
	if (layout == NULL) return;
	gui_layout_init_pos_scale(layout, xy(0., 0.), scale, offset, 0);
	make_gui_layout(layout, lines, line_count, name);
}

void dialog_draw_layout_grid(gui_layout_t *layout)
{
	if (layout == NULL || layout_reg.selected != layout) return;
	// 8192 is a quarter on the scale where 32768 is one, as 21845 above is two thirds.
	draw_unit_grid_col(mul_scalar_lrgb(gui_col_def, 8192), layout->offset, layout->scale);
}

void dialog_run_wf(dialog_func_t func, void *const *args, int argc)
{
	// All four slots are read below, so a shorter list is refused; arguments past the fourth are
	// ignored.
	if (func == NULL || args == NULL || argc < DIALOG_ARG_COUNT) return;
	func((sound_t *)args[DIALOG_ARG_SOUND], (control_t *)args[DIALOG_ARG_CTRL],
	     (int *)args[DIALOG_ARG_SCREEN_DIRTY], (int *)args[DIALOG_ARG_GUI_DRAWN]);
}

static double animate_until; // main thread only

void dialog_animate_until(double t)
{
	// The later time wins, so one dialog can't cut short another's request: with 12.0 held, a call
	// with 10.5 changes nothing.
	if (t > animate_until) animate_until = t;
}

int dialog_animating(void) { return animate_until > 0. && get_time_hr() < animate_until; }

void dialog_close(int flag)
{
	// A flag outside the key array skips only this step; the running window is still closed.
	if (flag >= 0 && flag < KEY_COUNT) key[flag] = 0;
	if (cur_wind_on) *cur_wind_on = 0;
}

rect_t dialog_inserted_field_rect(int k) { return insert_rect_change_height(-3., 9., get_insert_rect_zc(k)); }

void dialog_set_field_text(gui_layout_t *layout, int id, const char *text)
{
	const char *cur = get_textedit_string_fromlayout(layout, id);
	if (text == NULL) text = "";
	if (cur && strcmp(cur, text) == 0) return;
	// The text goes through "%s" because it may hold percent signs of its own, as a "Crop" line
	// does.
	print_to_layout_textedit(layout, id, 1, "%s", text);
}

std::string message_for_user(const std::string &said)
{
	std::string out;
	size_t i = 0;
	while (i < said.size())
	{
		const bool line_start = i == 0 || said[i - 1] == '\n';
		// Looking back at ": " lets a prefix inside a line go too: "Failed: In read_x(): no data"
		// becomes "Failed: no data".
		const bool after_colon = i >= 2 && said[i - 1] == ' ' && said[i - 2] == ':';
		if ((line_start || after_colon) && said.compare(i, 3, "In ") == 0)
		{
			size_t j = i + 3;
			while (j < said.size() && (isalnum((unsigned char)said[j]) || said[j] == '_')) j++;
			// At least one name character is needed, so "In (): " stays as it is, and so does
			// ordinary text such as "In the file".
			if (j > i + 3 && said.compare(j, 4, "(): ") == 0)
			{
				i = j + 4;
				// "In load(): no such file" becomes "No such file". The cast keeps bytes above 127
				// within what toupper accepts.
				if (line_start && i < said.size()) out += (char)toupper((unsigned char)said[i++]);
				continue;
			}
		}
		out += said[i++];
	}
	return out;
}

int show_line_refusal(const char *title)
{
	if (!interp_line_refused()) return 0;
	// A batch still gets 1, so the caller learns of the refusal without a box that would wait for
	// a click.
	if (ui_session.batch) return 1;
	const std::string text = std::string(interp_line_refusal()) + "\n\nThe document is as it was.";
	message_box(text.c_str(), title, 1);
	return 1;
}
