// Duration dialogs: knob dependencies and the generated command lines.
#include "app/ui/dialog_duration.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/engine/layered_image.h"
#include "app/ui/dialog_common.h"
#include "app/commands/config.h"
#include "app/commands/recording.h"
#include "app/commands/units.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/window_manager.h"

// Elements shared by both layouts: the generated command, "Apply" and the help.
#define DURATION_COMMON_ELEMS                                                                                          \
	"elem 50", "type label", "label Generated command:", "pos\t0;4\t-3;2", "dim\t3\t0;4", "off\t0\t1", "",         \
	    "elem 60", "type textedit", "pos\t0;4\t-3;7", "dim\t4;10\t0;6", "off\t0\t1", "", "elem 70", "type button", \
	    "label Apply", "pos\t5;2\t-4;3", "dim\t1;0\t0;6", "off\t1\t1", "", "elem 80", "type label",                \
	    "label How to use the knobs:", "pos\t0;4\t-4;3", "dim\t2;6\t0;4", "off\t0\t1", "", "elem 90", "type none", \
	    "pos\t0;4\t-4;10", "dim\t4;10\t1;2", "off\t0\t1", ""

// The ids carry meaning for the code: knobs are 10, 20 and 30, and each one's radio is the knob's
// id + 2, equal to the CROP_BY_* values. dialog_crop_duration computes both from the index into
// dur_v, so renumbering an element here means changing the enum and that loop too.
const char *const crop_duration_layout_src[] = {
    "elem 0",
    "type none",
    "label Extend/cut duration",
    "pos\t0\t0",
    "dim\t5;6\t6;2",
    "off\t0\t1",
    "",
    "elem 11",
    "type label",
    "label Set new duration:",
    "pos\t0;4\t-0;8",
    "dim\t3\t0;4",
    "off\t0\t1",
    "",
    "elem 10",
    "type knob",
    "label Duration",
    "knob 0 0 4e4 tan %.3f",
    "knob_arg 20",
    "knob_unit sec",
    "pos\t0;3\t-1;0",
    "dim\t1;6",
    "off\t0\t1",
    "",
    "elem 12",
    "type radio",
    "label by seconds",
    "link_pos_id 10.lb",
    "pos\t0\t-0;1",
    "dim\t1;6\t0;4",
    "off\t0\t1",
    "",
    "elem 20",
    "type knob",
    "label Duration",
    "knob 0 100 10000 tan %.2f",
    "knob_arg 100",
    "knob_unit %",
    "pos\t2;0\t-1;0",
    "dim\t1;6",
    "off\t0\t1",
    "",
    "elem 22",
    "type radio",
    "label by duration %",
    "link_pos_id 20.lb",
    "pos\t0\t-0;1",
    "dim\t1;6\t0;4",
    "off\t0\t1",
    "",
    "elem 30",
    "type knob",
    "label Duration",
    "knob 1 1 4e6 tan %.0f",
    "knob_arg 2000",
    "knob_unit px",
    "pos\t3;9\t-1;0",
    "dim\t1;6",
    "off\t0\t1",
    "",
    "elem 32",
    "type radio",
    "label by pixels",
    "link_pos_id 30.lb",
    "pos\t0\t-0;1",
    "dim\t1;6\t0;4",
    "off\t0\t1",
    "",
    DURATION_COMMON_ELEMS,
};
const int crop_duration_layout_line_count = (int)(sizeof crop_duration_layout_src / sizeof *crop_duration_layout_src);

// With a document at least 2 pixels wide, dialog_change_duration replaces the limits of knob 20 in
// every frame, deriving them from the document's width and the range of knob 10. A new range for
// the rate knob therefore moves the duration range with it.
const char *const change_duration_layout_src[] = {
    "elem 0",
    "type none",
    "label Change sound duration",
    "pos\t0\t0",
    "dim\t5;6\t6;6",
    "off\t0\t1",
    "",
    "elem 11",
    "type label",
    "label Set new time rate or duration:",
    "pos\t0;4\t-0;8",
    "dim\t4\t0;4",
    "off\t0\t1",
    "",
    "elem 10",
    "type knob",
    "label Time rate",
    "knob 0.01 100 2400 cubiclog %.4g",
    "knob_arg 0.609375 6 25.76",
    "knob_unit pix/sec",
    "pos\t0;6\t-1;0",
    "dim\t1;9",
    "off\t0\t1",
    "",
    "elem 20",
    "type knob",
    "label Duration",
    "knob 0 100 10000 logoff %.3f",
    "knob_arg 0.25",
    "knob_unit sec",
    "pos\t3;0\t-1;0",
    "dim\t1;9",
    "off\t0\t1",
    "",
    DURATION_COMMON_ELEMS,
};
const int change_duration_layout_line_count =
    (int)(sizeof change_duration_layout_src / sizeof *change_duration_layout_src);

const char *const duration_help_text =
    "Hold click and move up and down to change value. Hold Shift to change slower, Shift+Ctrl even slower. "
    "Right-click to enter value. Double-click to reset value.";

// 0 stands for no document. Callers ask for at least 2, since durations are measured over width -
// 1 steps and a single column has none.
static int doc_width(sound_t *s) { return s && s->image ? s->image->width : 0; }

// The value is narrowed to float on its way in, so whole pixels are exact only up to 16777216; the
// pixel knob's 4e6 stays well below that.
static double conv(sound_t *s, int from, int to, double v) { return convert_unit(NULL, from, to, s, 1, 0, (float)v); }

int crop_duration_limits(sound_t *s, crop_duration_limits_t *lim)
{
	if (doc_width(s) < 2) return 0;
	lim->sec_def = conv(s, UNIT_PERCENT, UNIT_SEC, 100.);
	lim->pct_def = 100.;
	// A conversion gives the position of the last pixel, one less than the count: for 1000 pixels
	// 100 % gives 999, and the + 1 makes it 1000. The same step appears wherever pixels are
	// converted below.
	lim->px_def = conv(s, UNIT_PERCENT, UNIT_PX, 100.) + 1.;
	lim->sec_min = conv(s, UNIT_PX, UNIT_SEC, 1.);
	lim->pct_min = conv(s, UNIT_PX, UNIT_PERCENT, 1.);
	// This test comes after the fields are written, so lim is to be used only when 1 is returned.
	return std::isfinite(lim->sec_def) && std::isfinite(lim->px_def) && std::isfinite(lim->sec_min);
}

int crop_duration_update(crop_duration_t *st, sound_t *s)
{
	crop_duration_limits_t lim;
	if (!crop_duration_limits(s, &lim)) return 0;
	const double defs[3] = {lim.sec_def, lim.pct_def, lim.px_def};
	// Only slots that are NaN are filled, which keeps a value the user has set. It has to come
	// before the switch, which reads the selected slot.
	for (int i = 0; i < 3; i++)
		if (std::isnan(st->dur_v[i])) st->dur_v[i] = defs[i];
	double *v = st->dur_v;
	switch (st->unit_sel)
	{
	case CROP_BY_PERCENT:
		v[0] = conv(s, UNIT_PERCENT, UNIT_SEC, v[1]);
		v[2] = conv(s, UNIT_PERCENT, UNIT_PX, v[1]) + 1.;
		break;
	case CROP_BY_PIXELS:
		// Rounding first matches the "%.0f" of the command, so the other two knobs describe the
		// crop that will be run: 1499.6 counts as 1500 pixels and is converted from position 1499.
		v[0] = conv(s, UNIT_PX, UNIT_SEC, nearbyint(v[2]) - 1.);
		v[1] = conv(s, UNIT_PX, UNIT_PERCENT, nearbyint(v[2]) - 1.);
		break;
	// Seconds are the fallback for a unit_sel that is neither of the others; crop_duration_command
	// falls back to the same slot.
	default:
		v[1] = conv(s, UNIT_SEC, UNIT_PERCENT, v[0]);
		v[2] = conv(s, UNIT_SEC, UNIT_PX, v[0]) + 1.;
		break;
	}
	return 1;
}

int crop_duration_command(const crop_duration_t *st, char *buf, size_t size)
{
	if (size) buf[0] = '\0';
	const int i = st->unit_sel == CROP_BY_PERCENT ? 1 : (st->unit_sel == CROP_BY_PIXELS ? 2 : 0);
	const double v = st->dur_v[i];
	// NaN or infinity would be printed as a word in the line, so neither gets that far.
	if (!std::isfinite(v)) return 0;
	// Pixels are printed whole because %g keeps six significant digits and would turn 1234567 into
	// 1.23457e+06. A value of 1499.6 gives "Crop 1500 px x 100 %".
	if (i == 2)
		snprintf(buf, size, "Crop %.0f %s x 100 %%", v, "px");
	else
		snprintf(buf, size, "Crop %g %s x 100 %%", v, i == 1 ? "%" : "sec");
	return 1;
}

void change_duration_follow(change_duration_t *st, float knob_value, int width)
{
	// The comparison is with the main knob's last value, not with rate, so what the user turns in
	// this dialog stays until the main knob itself moves. Clearing init forces the value to be
	// taken again.
	if (st->init && knob_value == st->prev_orig_knob_value) return;
	st->init = 1;
	st->prev_orig_knob_value = knob_value;
	change_duration_set_rate(st, knob_value, width);
}

void change_duration_set_rate(change_duration_t *st, double rate, int width)
{
	st->rate = rate;
	// The duration spans width - 1 steps: 1001 pixels at 100 pixels per second last 10 s. Without
	// a usable width or rate it is NaN rather than a division by zero.
	st->dur = width >= 2 && rate > 0. ? (width - 1.) / rate : NAN;
}

void change_duration_set_duration(change_duration_t *st, double dur, int width)
{
	st->dur = dur;
	// The inverse of the step above: 1001 pixels in 5 s give a rate of 200. A NaN rate makes
	// change_duration_command return 0, which leaves "Apply" with nothing to run.
	st->rate = width >= 2 && dur > 0. ? (width - 1.) / dur : NAN;
}

int change_duration_command(const change_duration_t *st, int width, char *buf, size_t size)
{
	if (size) buf[0] = '\0';
	// The width isn't printed; it only tells whether there is a document to change.
	if (width < 2 || !std::isfinite(st->rate) || !(st->rate > 0.)) return 0;
	snprintf(buf, size, "Time resolution %.7g px/s", st->rate);
	return 1;
}

void duration_apply(const char *command, sound_t *s, control_t *ctrl, int *screen_dirty)
{
	if (command == NULL || command[0] == '\0') return;
	// The command is an argument of "%s" and not the format itself, since a "Crop" line contains
	// percent signs.
	print_cmd_and_run(0, 1, s, ctrl, screen_dirty, "%s", command);
	show_line_refusal(strncmp(command, "Crop", 4) == 0 ? "Crop failed" : "Change failed");
}

// ---- Windows ----

static gui_layout_t crop_layout, change_layout;

gui_layout_t *dialog_crop_duration_layout(void) { return &crop_layout; }
gui_layout_t *dialog_change_duration_layout(void) { return &change_layout; }

// What both windows draw before their knobs: the frame and the read-only command field.
static void duration_window_begin(flwindow_t *window, gui_layout_t *layout, int *gui_drawn)
{
	dialog_set_gui_drawn(gui_drawn);
	draw_dialog_window_fromlayout_glimmerquill(window, cur_wind_on, layout, 0, 0.5);
	// The field belongs to the layout, so its settings are applied after dialog_make_layout and
	// before duration_window_end handles input in it.
	textedit_t *te = get_textedit_fromlayout(layout, 60);
	if (te)
	{
		te->read_only = 1;
		te->mode = 8;
	}
}

// And after them: the command in its field, "Apply", the help.
static void duration_window_end(gui_layout_t *layout, const char *command, sound_t *sound, control_t *ctrl,
                                int *screen_dirty)
{
	draw_label_fromlayout(layout, 50, 1);
	// The field is rewritten before it is handled, so it shows this frame's command. "Apply" runs
	// the string passed in, not the field's contents.
	dialog_set_field_text(layout, 60, command);
	ctrl_textedit_fromlayout(layout, 60);
	if (ctrl_button_fromlayout(layout, 70)) duration_apply(command, sound, ctrl, screen_dirty);
	draw_label_fromlayout(layout, 80, 1);
	draw_text_block_fromlayout(layout, 90, duration_help_text, 16, 140.);
}

// A NaN argument leaves that limit alone, so a caller changes only what it can derive and the rest
// stays as the layout text set it.
static void set_knob_limits(gui_layout_t *layout, int id, double def, double min, double max)
{
	knob_t *k = get_knob_data_fromlayout(layout, id);
	if (k == NULL) return;
	if (!std::isnan(def)) k->default_value = def;
	if (!std::isnan(min)) k->min = min;
	if (!std::isnan(max)) k->max = max;
}

void dialog_crop_duration(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	// Static, so values last from frame to frame. Reopening resets the three durations but not
	// unit_sel, so the unit chosen last stays selected.
	static crop_duration_t st = {{NAN, NAN, NAN}, CROP_BY_SECONDS};
	static flwindow_t window;
	gui_layout_t *layout = &crop_layout;

	dialog_make_layout(layout, crop_duration_layout_src, crop_duration_layout_line_count, "Extend/cut duration", 2.,
	                   xy(-2.75, 3.));
	// State 2 is the first frame of an opening; NaN makes the values start again from the current
	// document's defaults.
	if (cur_wind_on && *cur_wind_on == 2)
		for (double &v : st.dur_v) v = NAN;
	duration_window_begin(&window, layout, gui_drawn);

	crop_duration_limits_t lim;
	// The limits go in before the knobs are handled, because a NaN value takes its knob's default
	// and that has to belong to this document.
	if (crop_duration_limits(sound, &lim))
	{
		set_knob_limits(layout, 10, lim.sec_def, lim.sec_min, NAN);
		set_knob_limits(layout, 20, NAN, lim.pct_min, NAN);
		set_knob_limits(layout, 30, lim.px_def, NAN, NAN);
	}

	draw_label_fromlayout(layout, 11, 1);
	// Turning a knob also selects its unit: i = 1 is knob 20 and sets unit_sel to 22. The radios
	// come after, so they show the new choice in the same frame.
	for (int i = 0; i < 3; i++)
		if (ctrl_knob_fromlayout(&st.dur_v[i], layout, 10 * (i + 1))) st.unit_sel = 10 * (i + 1) + 2;
	for (int id : {CROP_BY_SECONDS, CROP_BY_PERCENT, CROP_BY_PIXELS})
		ctrl_radio_fromlayout(&st.unit_sel, layout, id);

	char command[128] = "";
	// The update runs once the input is in, so the command uses this frame's value. Without a
	// document the command stays empty and "Apply" does nothing.
	if (crop_duration_update(&st, sound)) crop_duration_command(&st, command, sizeof command);
	duration_window_end(layout, command, sound, ctrl, screen_dirty);
}

void dialog_crop_duration_wf(void *const *args, int argc) { dialog_run_wf(dialog_crop_duration, args, argc); }

void dialog_change_duration(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	static change_duration_t st{};
	static flwindow_t window;
	gui_layout_t *layout = &change_layout;
	const int width = doc_width(sound);

	dialog_make_layout(layout, change_duration_layout_src, change_duration_layout_line_count, "Change duration",
	                   1.75, xy(-2.75, 3.5));
	if (cur_wind_on && *cur_wind_on == 2) st.init = 0;
	const float main_rate = ctrl ? ctrl[4].value.load() : sound ? sound->pps : ANAL_PPS;
	// This comes before the knobs, so a turn made here in the same frame has the last word, and
	// later frames leave it alone while the main knob rests.
	change_duration_follow(&st, main_rate, width);
	duration_window_begin(&window, layout, gui_drawn);

	set_knob_limits(layout, 10, ANAL_PPS, NAN, NAN);
	const knob_t *rate_knob = get_knob_data_fromlayout(layout, 10);
	// The ends swap, since the highest rate gives the shortest duration: for 1001 pixels and rates
	// from 1 to 1000, the duration runs from 1 s to 1000 s.
	if (width >= 2 && rate_knob)
		set_knob_limits(layout, 20, ANAL_PPS > 0.f ? (width - 1.) / ANAL_PPS : NAN,
		                (width - 1.) / rate_knob->max, (width - 1.) / rate_knob->min);

	draw_label_fromlayout(layout, 11, 1);
	// Each knob writes its own value and the setter then derives the other. The duration knob
	// comes second and so already shows the result of a turned rate.
	if (ctrl_knob_fromlayout(&st.rate, layout, 10)) change_duration_set_rate(&st, st.rate, width);
	if (ctrl_knob_fromlayout(&st.dur, layout, 20)) change_duration_set_duration(&st, st.dur, width);

	char command[128] = "";
	change_duration_command(&st, width, command, sizeof command);
	duration_window_end(layout, command, sound, ctrl, screen_dirty);
}

void dialog_change_duration_wf(void *const *args, int argc) { dialog_run_wf(dialog_change_duration, args, argc); }
