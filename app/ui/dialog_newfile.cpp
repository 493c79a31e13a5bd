// New file dialog and console: field logic, command lines and layouts.
// Index: New file window, Console.
#include "app/ui/dialog_newfile.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/ui/dialog_common.h"
#include "app/ui/import_thread.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/ui/unsaved.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/gui/dialog_draw.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/text/string_values.h"
#include "vantorlib/vnip/expression.h"

// Builds the "Create New Project" window and the command console, both redrawn on each call from
// layouts kept in static variables. In the first, field texts travel from the layout into a
// record, are recomputed there and go back; creating turns the record into command lines that
// start a new history. In the second, a typed line goes through the question about unsaved edits
// if it replaces the document, then to the import thread if it loads a file, otherwise to the
// interpreter. What the line reported is kept in a file-wide string, which the window shows on
// later frames until another line replaces it.
const char *const new_file_layout_src[] = {
    "v 1\t0;6\t0;6",
    "",
    "elem 0",
    "type none",
    "label Create New Project",
    "pos\t0\t0",
    "dim\t8;5\t4;1;6",
    "off\t0\t1",
    "",
    "elem 10",
    "type label",
    "label Set time dimension (horizontal)",
    "pos\t0;4\t-0;7",
    "dim\t3;8\t0;4",
    "off\t0\t1",
    "",
    "elem 12",
    "type radio",
    "label ",
    "pos\t0;4\t-1;0",
    "dim\tv1",
    "off\t0\t1",
    "",
    "elem 13",
    "type textedit",
    "link_pos_id 12.rt",
    "pos\t0;1\t0",
    "dim\t1;4\t0;6",
    "off\t0\t1",
    "",
    "elem 14",
    "type label",
    "label pixels",
    "link_pos_id 13.rt",
    "pos\t0;1\t0",
    "dim\t1;4\t0;6",
    "off\t0\t1",
    "",
    "elem 16",
    "type radio",
    "label ",
    "pos\t0;4\t-1;7",
    "dim\tv1",
    "off\t0\t1",
    "",
    "elem 17",
    "type textedit",
    "link_pos_id 16.rt",
    "pos\t0;1\t0",
    "dim\t1;4\t0;6",
    "off\t0\t1",
    "",
    "elem 18",
    "type label",
    "label seconds",
    "link_pos_id 17.rt",
    "pos\t0;1\t0",
    "dim\t1;4\t0;6",
    "off\t0\t1",
    "",
    "elem 30",
    "type label",
    "label Set pitch resolution (vertical)",
    "pos\t4;4\t-0;7",
    "dim\t3;8\t0;4",
    "off\t0\t1",
    "",
    "elem 32",
    "type radio",
    "label ",
    "pos\t4;4\t-1;0",
    "dim\tv1",
    "off\t0\t1",
    "",
    "elem 33",
    "type textedit",
    "link_pos_id 32.rt",
    "pos\t0;1\t0",
    "dim\t1;4\t0;6",
    "off\t0\t1",
    "",
    "elem 34",
    "type label",
    "label pixels",
    "link_pos_id 33.rt",
    "pos\t0;1\t0",
    "dim\t1;4\t0;6",
    "off\t0\t1",
    "",
    "elem 36",
    "type radio",
    "label ",
    "pos\t4;4\t-1;7",
    "dim\tv1",
    "off\t0\t1",
    "",
    "elem 37",
    "type textedit",
    "link_pos_id 36.rt",
    "pos\t0;1\t0",
    "dim\t1;4\t0;6",
    "off\t0\t1",
    "",
    "elem 38",
    "type label",
    "label pixels/octave",
    "link_pos_id 37.rt",
    "pos\t0;1\t0",
    "dim\t1;10\t0;6",
    "off\t0\t1",
    "",
    "elem 50",
    "type button",
    "label Create",
    "pos\t8;1\t-3;6",
    "dim\t1;2\t0;6",
    "off\t1\t1",
    "",
    "elem 51",
    "type button",
    "label Cancel",
    "link_pos_id 50.l_",
    "pos\t-0;2\t0",
    "dim\t1;2\t0;6",
    "off\t1\t1",
    "",
    "elem 60",
    "type button",
    "label Load default values",
    "pos\t0;4\t-2;4",
    "dim\t2;6\t0;6",
    "off\t0\t1",
    "",
    "elem 70",
    "type label",
    "label Time resolution: \xEE\x80\x9C\xEE\x80\x9A\xF3\xA0\x84\x80\xE2\x80\x89pixels/second",
    "pos\t4;4\t-2;4",
    "dim\t3;9\t0;6",
    "off\t0\t1",
    "",
    "elem 72",
    "type textedit",
    "pos\t0\t0",
    "dim\t1;0\t0;6",
    "off\t0\t1",
    "",
    "elem 80",
    "type label",
    "label Frequency range: \xEE\x80\x9C\xEE\x80\x9A\xF3\xA0\x84\x80\xE2\x80\x8A-\xE2\x80\x8A\xEE\x80\xA3\xEE\x80\x96"
    "\xF3\xA0\x84\x81\xE2\x80\x89Hz",
    "pos\t4;4\t-2;11",
    "dim\t3;9\t0;6",
    "off\t0\t1",
    "",
    "elem 82",
    "type textedit",
    "pos\t0\t0",
    "dim\t1;0\t0;6",
    "off\t0\t1",
    "",
    "elem 83",
    "type textedit",
    "pos\t0\t0",
    "dim\t1;0\t0;6",
    "off\t0\t1",
    "",
};
// Counted here because the header declares the array without a size, so sizeof cannot work in
// other files.
const int new_file_layout_line_count = (int)(sizeof new_file_layout_src / sizeof *new_file_layout_src);

// The button 11 and the label 12 are placed relative to the field 10, so moving or resizing the
// field takes them along. dialog_console addresses all three by these IDs.
const char *const console_layout_src[] = {
    "elem 0",
    "type none",
    "label Console",
    "pos\t0\t0",
    "dim\t7;7\t2;0;6",
    "off\t0\t1",
    "",
    "elem 10",
    "type textedit",
    "pos\t0;4\t-1;0",
    "dim\t5;10\t0;6",
    "off\t0\t1",
    "",
    "elem 11",
    "type button",
    "label Run",
    "link_pos_id 10.rt",
    "pos\t0;2\t0",
    "dim\t1;0\t0;6",
    "off\t0\t1",
    "",
    "elem 12",
    "type label",
    "label Enter command:",
    "link_pos_id 10.lt",
    "pos\t0\t0;1",
    "dim\t3\t0;4",
    "off\t0\t0",
    "",
};
const int console_layout_line_count = (int)(sizeof console_layout_src / sizeof *console_layout_src);

// Round to nearest in single precision, as an int; bad (non-finite or out of range) gives bad_value.
static int round_or(float v, int bad_value)
{
	// With the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
	// 4. NaN and infinity are caught below, before the conversion to int, where they would be
	// undefined.
	const float r = nearbyintf(v);
	if (!std::isfinite(r) || r > (float)INT_MAX || r < (float)INT_MIN) return bad_value;
	return (int)r;
}

// Fields hold expressions, not just plain numbers, so each reading goes through the evaluator. The
// result is narrowed to float, the precision the size arithmetic here uses.
static float field_value(const std::string &t) { return (float)vnip_expression_interp_double(t.c_str(), NULL); }

// %g keeps six significant digits, so a recomputed field is rounded: 1600 / 44.1 shows as 36.2812.
// NaN and infinity show as 0, which keeps "nan" and "inf" out of the fields and the recorded
// commands.
static std::string fmt_g(double v)
{
	char buf[64];
	snprintf(buf, sizeof buf, "%g", std::isfinite(v) ? v : 0.);
	return buf;
}

static std::string fmt_d(int v)
{
	char buf[32];
	snprintf(buf, sizeof buf, "%d", v);
	return buf;
}

int new_file_default_height(float bpo, float fmin, float fmax)
{
	// The tests are written as negated comparisons so that a NaN argument fails them too and gives
	// 1.
	if (!(bpo > 0.f) || !(fmin > 0.f) || !(fmin < fmax)) return 1;
	const float oct = log2f(fmax / fmin);
	if (!(oct > 0.f)) return 1;
	// The 1 added counts the row at the far end of the range. From 27.5 to 880 Hz there are 5
	// octaves, so 48 pixels per octave give 48 * 5 + 1 = 241 rows.
	const int h = round_or(bpo * oct + 1.f, 1);
	return h < 1 ? 1 : h;
}

void new_file_fill_defaults(new_file_fields_t *f, int view_x)
{
	f->px_w = fmt_d(SCRN_W - view_x - 59);
	// One pixel less than px_w, because the duration spans the gaps between columns. With SCRN_W
	// 1920, view_x 260 and 100 pixels per second, the width is 1601 pixels and the duration 1600 /
	// 100 = 16 seconds, the same relation update_new_file_fields keeps.
	f->sec_w = fmt_g((float)(SCRN_W - view_x - 60) / ANAL_PPS);
	f->px_h = fmt_d(new_file_default_height(ANAL_BPO, MIN_FREQ, MAX_FREQ));
	f->bpo = fmt_g(ANAL_BPO);
	f->pps = fmt_g(ANAL_PPS);
	f->fmin = fmt_g(MIN_FREQ);
	f->fmax = fmt_g(MAX_FREQ);
}

// Only the unselected field of each pair is written; the selected one keeps the text as typed,
// expression included. The time resolution and the range are inputs to both pairs and are not
// changed.
void update_new_file_fields(new_file_fields_t *f, int hor_mode, int vert_mode)
{
	const float r = field_value(f->pps), fmin = field_value(f->fmin), fmax = field_value(f->fmax);
	if (hor_mode == NEW_FILE_BY_PIXELS_H)
	{
		const int w = round_or(field_value(f->px_w), 1);
		// The inverse of the branch below: 1601 pixels at 100 per second give 16 seconds, and 16
		// seconds give 16 * 100 + 1 = 1601 pixels. A resolution of 0 or less would make the
		// division meaningless, so it shows 0.
		f->sec_w = fmt_g(r > 0.f ? (float)(w - 1.) / r : 0.);
	}
	else
	{
		const int w = round_or((float)parse_timestamp(f->sec_w.c_str()) * r + 1.f, 1);
		f->px_w = fmt_d(w);
	}

	// An octave count of 0 marks an unusable range for both branches below; a NaN limit ends up
	// here as well.
	const float oct = fmin > 0.f && fmin < fmax ? log2f(fmax / fmin) : 0.f;
	if (vert_mode == NEW_FILE_BY_PIXELS_V)
	{
		const int h = round_or(field_value(f->px_h), 0);
		// At least two rows are needed to span an interval. 241 rows over 5 octaves give 240 / 5 =
		// 48, while a height of 1 shows 0.
		f->bpo = fmt_g(h >= 2 && oct > 0.f ? (float)(h - 1) / oct : 0.);
	}
	else
	{
		const float bpo = field_value(f->bpo);
		f->px_h = fmt_d(bpo > 0.f && oct > 0.f ? round_or(bpo * oct + 1.f, 1) : 1);
	}
}

// The field texts are pasted in unparsed, so an expression reaches the command line as typed. The
// width is written in the unit selected, but the height is in pixels in either vertical mode.
// Pixels per octave therefore only count through px_h, which must have been recomputed first. An
// example is "Dimensions 16 sec x 241 px".
std::vector<new_file_line_t> new_file_command_lines(const new_file_fields_t *f, int hor_mode, int live)
{
	const bool px = hor_mode == NEW_FILE_BY_PIXELS_H;
	return {
	    {3, "Title \" \"\n"},
	    {2, "Clear image"},
	    {2, "Frequency range " + f->fmin + " Hz - " + f->fmax + " Hz"},
	    {2, "Time resolution " + f->pps + " px/s"},
	    {2, "Dimensions " + (px ? f->px_w + " px" : f->sec_w + " sec") + " x " + f->px_h + " px"},
	    {2, live ? "Synthesis live\n" : "Synthesis noise\n"},
	    {2, "New layer \"Layer 0\""},
	    {2, ""},
	};
}

void new_file_create(const new_file_fields_t *f, int hor_mode, sound_t *s, control_t *ctrl, int *screen_dirty)
{
	// Must come before the loop, or the lines below would be added to the history of the project
	// being left.
	history_begin_anew();
	// The text is passed as an argument to "%s" so that a percent sign typed in a field is not
	// read as a format.
	for (const new_file_line_t &l : new_file_command_lines(f, hor_mode, key[KEY_LIVE_SYNTH].load()))
		print_cmd_and_run(l.stamp_mode, 1, s, ctrl, screen_dirty, "%s", l.text.c_str());
}

// ---- New file window ----

static gui_layout_t new_file_layout;

gui_layout_t *dialog_new_file_layout(void) { return &new_file_layout; }

// The fields by ID and the record's texts they show.
static const struct
{
	int id;
	// A pointer to member lets one loop copy in either direction. A field added to the record
	// needs a row here, or it is neither read from the layout nor written to it.
	std::string new_file_fields_t::*text;
} new_file_field_map[7] = {{13, &new_file_fields_t::px_w}, {17, &new_file_fields_t::sec_w},
                           {33, &new_file_fields_t::px_h}, {37, &new_file_fields_t::bpo},
                           {72, &new_file_fields_t::pps},  {82, &new_file_fields_t::fmin},
                           {83, &new_file_fields_t::fmax}};

void new_file_fields_from_layout(gui_layout_t *layout, new_file_fields_t *f)
{
	for (const auto &m : new_file_field_map)
	{
		const char *t = get_textedit_string_fromlayout(layout, m.id);
		// A std::string must not be assigned from a null pointer, so a field without text is taken
		// as empty.
		f->*m.text = t ? t : "";
	}
}

void new_file_fields_to_layout(gui_layout_t *layout, const new_file_fields_t *f)
{
	for (const auto &m : new_file_field_map) dialog_set_field_text(layout, m.id, (f->*m.text).c_str());
}

void update_dialog_new_file_textedits(gui_layout_t *layout, int hor_mode, int vert_mode)
{
	new_file_fields_t f;
	new_file_fields_from_layout(layout, &f);
	update_new_file_fields(&f, hor_mode, vert_mode);
	new_file_fields_to_layout(layout, &f);
}

// The document view's left edge in the window.
static int view_left_edge(sound_t *sound)
{
	// VIEW_X stands in while there is no sound, no image or no positive edge yet.
	return sound && sound->image && sound->image->view_x > 0 ? sound->image->view_x : VIEW_X;
}

void dialog_new_file(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	// These outlive the window, so reopening it shows the last texts and the last choice of modes.
	// The defaults are filled in once, and again only after reinit is set.
	static int hor_mode = NEW_FILE_BY_SECONDS, vert_mode = NEW_FILE_BY_BPO, init = 0, reinit = 0;
	static flwindow_t window;
	gui_layout_t *layout = &new_file_layout;

	dialog_make_layout(layout, new_file_layout_src, new_file_layout_line_count, "Glimmerquill New...", 2.,
	                   xy(-3.75, 2.));
	// Comes after dialog_make_layout, since the texts are written into the layout's fields, and
	// before the drawing, so that the first frame already shows them.
	if (init == 0 || reinit)
	{
		init = 1;
		reinit = 0;
		new_file_fields_t f;
		new_file_fill_defaults(&f, view_left_edge(sound));
		new_file_fields_to_layout(layout, &f);
	}
	dialog_set_gui_drawn(gui_drawn);
	draw_dialog_window_fromlayout_glimmerquill(&window, cur_wind_on, layout, 0, 0.5);
	draw_label_fromlayout(layout, 10, 1);

	// The two pairs: typing into a field selects its radio and recomputes the other field
	int enter = 0;
	const struct
	{
		// A radio's element ID is also the value its mode takes, so the NEW_FILE_BY_ constants
		// must stay equal to the IDs in the layout.
		int radio, field, label, *mode;
	} rows[4] = {
	    {12, 13, 14, &hor_mode}, {16, 17, 18, &hor_mode}, {32, 33, 34, &vert_mode}, {36, 37, 38, &vert_mode}};
	for (int i = 0; i < 4; i++)
	{
		// The first two rows are the horizontal pair; the heading of the vertical pair is drawn
		// when its first row is reached.
		if (i == 2) draw_label_fromlayout(layout, 30, 1);
		ctrl_radio_fromlayout(rows[i].mode, layout, rows[i].radio);
		draw_label_fromlayout(layout, rows[i].label, 1);
		const int ret = ctrl_textedit_fromlayout(layout, rows[i].field);
		enter |= ret == TE_RET_RETURN;
		if (ret == TE_RET_MODIFIED)
		{
			*rows[i].mode = rows[i].radio;
			// Runs after the mode has changed, so the field being typed in is the source and its
			// partner the result. Typing 801 into field 13 at 100 pixels per second selects mode
			// 12 and sets field 17 to 8.
			update_dialog_new_file_textedits(layout, hor_mode, vert_mode);
		}
	}

	// Only noted here; the fields are refilled near the top of the next call.
	if (ctrl_button_fromlayout(layout, 60)) reinit = 1;

	// Time resolution and frequency range: any event updates both pairs
	draw_label_fromlayout(layout, 70, 1);
	// The rectangle is asked for by index alone, and index 0 is used after label 70 as well as
	// after label 80. Each field call must therefore follow the drawing of its own label.
	int ev = ctrl_textedit_fromlayout_in_rect(layout, 72, dialog_inserted_field_rect(0));
	enter |= ev == TE_RET_RETURN;
	draw_label_fromlayout(layout, 80, 1);
	for (int k = 0; k < 2; k++)
	{
		const int ret = ctrl_textedit_fromlayout_in_rect(layout, 82 + k, dialog_inserted_field_rect(k));
		enter |= ret == TE_RET_RETURN;
		ev |= ret;
	}
	// Must precede the Create test below: when Enter in one of these fields starts the project,
	// the dependent width and height in the layout have to be up to date already.
	if (ev) update_dialog_new_file_textedits(layout, hor_mode, vert_mode);

	// The button call stands first so that it still runs when Enter was pressed; with the order
	// reversed, || would skip it.
	if (ctrl_button_fromlayout(layout, 50) || enter)
	{
		new_file_fields_t f;
		new_file_fields_from_layout(layout, &f);
		new_file_create(&f, hor_mode, sound, ctrl, screen_dirty);
		dialog_close(KEY_NEW_FILE);
		return;
	}
	if (ctrl_button_fromlayout(layout, 51)) dialog_close(KEY_NEW_FILE);
}

void dialog_new_file_wf(void *const *args, int argc) { dialog_run_wf(dialog_new_file, args, argc); }

// ---- Console ----

std::string console_history_browse(text_history_t *his, int *his_index, int up, int down)
{
	const int count = his ? his->count : 0;
	// Raising the index to at least 1 before subtracting stops Up at entry 0, also from the
	// starting value -1. With three entries and the index at 3, Up gives 2, 1, 0 and then 0 again.
	if (up) *his_index = (*his_index > 1 ? *his_index : 1) - 1;
	// Down stops at the count, one past the newest entry, which shows as an empty line.
	if (down) *his_index = *his_index + 1 < count ? *his_index + 1 : count;
	if (*his_index < 0 || *his_index >= count) return "";
	const char *e = text_history_get_entry(his, *his_index);
	return e ? e : "";
}

static std::string console_said; // what the last line run reported, shown under the field

// The pointer leads into console_said, so it holds only until that string is next changed; copy
// the text to keep it longer.
const char *console_feedback(void) { return console_said.c_str(); }

void console_run_line(text_history_t *his, int *his_index, const char *line, sound_t *s, control_t *ctrl,
                      int *screen_dirty)
{
	if (line == NULL) line = "";
	console_said.clear();
	// a line that loads a file loads it as the Open dialog does: on the import thread, the frames going on
	interp_load_t load;
	// Without a sound there is nothing to load into, so such a line goes on to the interpreter
	// below.
	if (s && interp_load_line(line, &load))
	{
		if (!load.is_import) wrfprintf(stdout, "Opening file : %s\n", load.path);
		import_thread_start_file(s, ctrl, screen_dirty, load.path, load.is_import,
		                         xyi(load.h_mode, load.v_mode));
		// This branch returns without waiting for the load, so the feedback stays empty here. The
		// line is still kept for Up and Down.
		text_history_add(his, line);
		*his_index = his ? his->count : 0;
		return;
	}
	// Preset to -1 so that a 0 found afterwards comes from this line's load and not from an
	// earlier one.
	load_last_outcome = -1;
	print_cmd_and_run(2, 1, s, ctrl, screen_dirty, "%s", line);
	if (interp_last_line_unknown)
	{
		// Skips leading blanks and keeps the first word only: "  Foo 12" is reported as "Unknown
		// command: Foo".
		const char *w = line + strspn(line, " \t");
		console_said = "Unknown command: " + std::string(w, strcspn(w, " \t"));
	}
	else if (interp_last_line_reported || load_last_outcome == 0) // the line's or the loader's message
	{
		console_said = message_for_user(wrf_last_stderr()); // the log's words, without the readers' names
		while (!console_said.empty() && (console_said.back() == '\n' || console_said.back() == '\r'))
			console_said.pop_back();
		// A failed line must not look like one that had nothing to say, so an empty message gets a
		// general text.
		if (console_said.empty()) console_said = "The line could not be run";
	}
	text_history_add(his, line);
	*his_index = his ? his->count : 0;
}

int console_toggle_on_f3(int f3_state, int *console_on)
{
	// Exactly 2 is needed here, while the Up and Down keys in dialog_console accept 2 and above.
	if (f3_state != 2) return 0;
	*console_on = !*console_on;
	return 1;
}

static gui_layout_t console_layout;
static text_history_t console_his;
static discard_ask_t console_ask;
static std::string console_waiting_line; // the line run once the save asked for first is done

gui_layout_t *dialog_console_layout(void) { return &console_layout; }

void dialog_console(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	static int his_index = -1;
	static flwindow_t window;
	gui_layout_t *layout = &console_layout;

	dialog_make_layout(layout, console_layout_src, console_layout_line_count, "Glimmerquill Console", 2.,
	                   xy(-3.75, 2.));
	textedit_t *te = get_textedit_fromlayout(layout, 10);
	// In window state 2 the command field takes the focus before the keys are read, so browsing
	// and typing work in that same frame.
	if (cur_wind_on && *cur_wind_on == 2) set_cur_textedit_fromlayout(layout, 10);
	dialog_set_gui_drawn(gui_drawn);
	draw_dialog_window_fromlayout_glimmerquill(&window, cur_wind_on, layout, 0, 0.5);

	if (te && cur_textedit == te)
	{
		const int up = get_key_state_by_name("Up") >= 2, down = get_key_state_by_name("Down") >= 2;
		if (up || down)
		{
			// Done before the field's control runs below, so the recalled entry is in place when
			// the field is handled. It replaces whatever was being typed.
			const std::string shown = console_history_browse(&console_his, &his_index, up, down);
			print_to_layout_textedit(layout, 10, 1, "%s", shown.c_str());
		}
	}

	draw_label_fromlayout(layout, 12, 1);
	// Both controls run on each frame, even while a question is waiting; their results are used
	// for a new line only when none is.
	const int run = ctrl_button_fromlayout(layout, 11);
	const int ret = ctrl_textedit_fromlayout(layout, 10);

	// An "Open" line waits for the answer about unsaved edits (and for the save that answer may ask for)
	if (cur_wind_on && *cur_wind_on == 2) discard_ask_drop(&console_ask);
	std::string line;
	int go = 0;
	if (console_ask.waiting)
	{
		const int r = unsaved_confirm(&console_ask, "opening another file");
		go = r == DISCARD_GO;
		// Any final answer takes the line out of the waiting slot; only DISCARD_GO lets it run.
		if (r != DISCARD_WAIT) line.swap(console_waiting_line);
		if (r == DISCARD_CANCEL) console_said = "Not run: the current project was kept";
	}
	else if (run || ret == TE_RET_RETURN)
	{
		const char *t = get_textedit_string_fromlayout(layout, 10);
		line = t ? t : "";
		// Only a line that would replace the document has to ask; the others run at once.
		const int r = line_replaces_document(line.c_str())
		                  ? unsaved_confirm(&console_ask, "opening another file")
		                  : DISCARD_GO;
		go = r == DISCARD_GO;
		if (r == DISCARD_WAIT) console_waiting_line = line;
		if (r == DISCARD_CANCEL) console_said = "Not run: the current project was kept";
	}
	if (go)
	{
		console_run_line(&console_his, &his_index, line.c_str(), sound, ctrl, screen_dirty);
		// The field is emptied only after a run, so a line that is waiting or was refused remains
		// to be edited or tried again.
		print_to_layout_textedit(layout, 10, 1, "%s", "");
	}
	if (go || run || ret == TE_RET_RETURN) set_cur_textedit_fromlayout(layout, 10); // a line kept stays editable

	// What the last line reported, under the field
	if (!console_said.empty())
	{
		// Sorted corners make h positive. A field from y 1.0 to 1.5 has h 0.5, so the message lies
		// between 0.55 and 0.95, from the field's left edge to the button's right edge.
		const rect_t field = sort_rect(gui_layout_elem_comp_area_os(layout, 10, xy(0., 0.)));
		const rect_t button = sort_rect(gui_layout_elem_comp_area_os(layout, 11, xy(0., 0.)));
		const double h = field.p1.y - field.p0.y;
		const rect_t r = rect(xy(field.p0.x, field.p0.y - h * 0.9), xy(button.p1.x, field.p0.y - h * 0.1));
		draw_label(console_said.c_str(), make_colour_lin(1., 0.45, 0.3, 1.), 1, r);
	}
}

void dialog_console_wf(void *const *args, int argc) { dialog_run_wf(dialog_console, args, argc); }

void dialog_console_root(sound_t *sound, control_t *ctrl, int *screen_dirty, int *console_on, int *gui_drawn)
{
	if (console_on == NULL) return;
	// Toggled before the state is tested below, so F3 opens or closes the console within the same
	// frame.
	if (console_toggle_on_f3(get_key_state_by_name("F3"), console_on)) dialog_set_gui_drawn(gui_drawn);
	if (*console_on)
		window_register(1, dialog_console_wf, (void *)dialog_console_wf, console_on, DIALOG_ARG_COUNT,
		                rect(xy(NAN, NAN), xy(NAN, NAN)), sound, ctrl, screen_dirty, gui_drawn);
	else
	{
		// typing must not go on into a closed console
		textedit_t *te = get_textedit_fromlayout(&console_layout, 10);
		if (te && cur_textedit == te) cur_textedit = NULL;
	}
}
