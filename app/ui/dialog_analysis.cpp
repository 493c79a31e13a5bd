// The sound analysis parameters dialog.
#include "app/ui/dialog_analysis.h"

#include <cmath>
#include <cstdio>

#include "app/ui/dialog_common.h"
#include "app/ui/layouts/dialog_layouts.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/colour_arith.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_insert.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/math/scalar_math.h"
#include "vantorlib/vnip/expression.h"

// Lets the user edit seven sound analysis parameters in text fields, and keeps the saved defaults
// that those fields are compared with and reset to. Each frame draws the window, applies a restore
// or reset, reads the field texts back into sound->anal_params, sanitises the result and then
// derives the image height from it. The field texts are therefore the input of a frame, and
// whatever changes a parameter from outside has to print it into its field as well. Saving goes
// the other way, from the parameters to the globals and from there to the preferences.
static gui_layout_t anal_winlayout, anal_layout;

gui_layout_t *dialog_analysis_layout(void) { return &anal_layout; }

static const int field_id[7] = {220, 221, 230, 240, 250, 260, 270};

// Ties a field's ID to the member it edits, so the loops can treat the parameters alike. The
// callers dereference the result unchecked, so they must pass IDs listed in field_id.
static float *param_of_field(analysis_params_t *p, int id)
{
	switch (id)
	{
	case 220:
		return &p->min_freq;
	case 221:
		return &p->max_freq;
	case 230:
		return &p->pps;
	case 240:
		return &p->bpo;
	case 250:
		return &p->min_bpo;
	case 260:
		return &p->transition_pps;
	case 270:
		return &p->logbase;
	}
	return NULL;
}

double get_anal_default_value(int id)
{
	switch (id)
	{
	case 220:
		return MIN_FREQ;
	case 221:
		return MAX_FREQ;
	case 230:
		return ANAL_PPS;
	case 240:
		return ANAL_BPO;
	case 250:
		return MIN_BPO;
	case 260:
		return TRANSITION_PPS;
	case 270:
		return ANAL_LOGBASE;
	}
	return 0.;
}

double get_anal_hardcoded_default_value(int id)
{
	switch (id)
	{
	case 220:
		return 27.5;
	case 221:
		return 20000.;
	case 230:
		return 100.;
	case 240:
		return 60.;
	case 250:
		return 24.;
	case 260:
		return 100.;
	case 270:
		return 2.;
	}
	return 0.;
}

void print_anal_values_to_layout(gui_layout_t *layout, sound_t *sound)
{
	if (layout == NULL || sound == NULL) return;
	for (int id : field_id) print_to_layout_textedit(layout, id, 1, "%g", *param_of_field(&sound->anal_params, id));
}

void save_anal_default_values(sound_t *sound)
{
	if (sound == NULL) return;
	analysis_params_t *p = &sound->anal_params;
	// Comes first so that the globals and the preferences receive the same sanitised values.
	sanitize_analysis_params(p);
	MIN_FREQ = p->min_freq;
	MAX_FREQ = p->max_freq;
	ANAL_PPS = p->pps;
	ANAL_BPO = p->bpo;
	MIN_BPO = p->min_bpo;
	TRANSITION_PPS = p->transition_pps;
	ANAL_LOGBASE = p->logbase;
	// Both ends of the range share one preference, hence six entries for seven parameters.
	pref_set_2val(&pref_def, "Analysis:Frequency range", " - ", " Hz", MIN_FREQ, MAX_FREQ);
	pref_set_double(&pref_def, "Analysis:Pitch resolution", " pixels/octave", ANAL_BPO);
	pref_set_double(&pref_def, "Analysis:Minimum pitch resolution", " pixels/octave", MIN_BPO);
	pref_set_double(&pref_def, "Analysis:Time resolution", " pixels/second", ANAL_PPS);
	pref_set_double(&pref_def, "Analysis:Transition time resolution", " pixels/second", TRANSITION_PPS);
	pref_set_double(&pref_def, "Analysis:Frequency scale", "", ANAL_LOGBASE);
}

// Changes the parameters and the field texts but not the globals, so "Default" boxes may go off
// afterwards. With a NULL layout the parameters are still set and the printing is skipped.
void restore_anal_hardcoded_default_values(gui_layout_t *layout, sound_t *sound)
{
	if (sound == NULL) return;
	for (int id : field_id) *param_of_field(&sound->anal_params, id) = (float)get_anal_hardcoded_default_value(id);
	print_anal_values_to_layout(layout, sound);
}

int anal_image_height(float min_freq, float max_freq, float bpo)
{
	// Written as a negated condition so that a NaN parameter is also rejected.
	if (!(min_freq > 0.f && max_freq > min_freq && bpo > 0.f)) return 0;
	const float l = log2f(max_freq / min_freq);
	// Two nearly equal frequencies can have a single precision ratio of exactly 1, whose logarithm
	// is 0.
	if (!(l > 0.f)) return 1;
	// With 27.5 Hz, 20000 Hz and 60 per octave the logarithm is about 9.506, so 570.38 + 1 rounds
	// to 571.
	const float h = nearbyintf(bpo * l + 1.f);
	// Checked before the cast, because a float beyond the range of int has no defined conversion.
	return h > 2e9f ? 0 : (int)h;
}

void anal_height_text(char *out, size_t size, const analysis_params_t *p)
{
	const int h = anal_image_height(p->min_freq, p->max_freq, p->bpo);
	if (h > 0)
		snprintf(out, size, "Image height: %d px", h);
	else
		snprintf(out, size, "Image height: unknown");
}

void dialog_analysis_param(sound_t *sound)
{
	static int def_state[6], reset_fields[6];
	static double ts = 0.;
	static flwindow_t window;
	gui_layout_t &winlayout = anal_winlayout, &layout = anal_layout;
	if (sound == NULL) return;
	analysis_params_t *p = &sound->anal_params;

	dialog_make_layout(&winlayout, anal_window_layout_src, anal_window_layout_lines,
	                   "Sound analysis parameters (window)", 2., xy(0., 0.));
	dialog_make_layout(&layout, anal_main_layout_src, anal_main_layout_lines, "Sound analysis parameters (main)",
	                   1., xy(0., 0.));
	// On opening, every line is marked for reset, so the window starts from the saved defaults.
	if (cur_wind_on && *cur_wind_on == 2)
		for (int j = 0; j < 6; j++) def_state[j] = reset_fields[j] = 1;

	draw_dialog_window_fromlayout_glimmerquill(&window, NULL, &winlayout, 0, 0.25);
	fit_sublayout_into_layout_rect(&winlayout, 10, &layout, 0, xy(0.5, 1.));
	dialog_draw_layout_grid(&layout);

	// left-aligned, so that each "Default" box sits under the start of its line
	for (int id = 20; id <= 70; id += 10) draw_label_fromlayout(&layout, id, 0);
	draw_label_fromlayout(&layout, 71, 0); // under the field: the room label 70 keeps for it is too small to read

	if (ctrl_button_fromlayout(&layout, 410)) restore_anal_hardcoded_default_values(&layout, sound);

	// The boxes show the state worked out in the previous frame. Ticking one requests a reset,
	// while unticking has no effect, as the state is computed again below.
	for (int j = 0; j < 6; j++)
		if (ctrl_checkbox_fromlayout(&def_state[j], &layout, 120 + 10 * j) && def_state[j]) reset_fields[j] = 1;

	for (int j = 0; j < 6; j++)
		if (reset_fields[j])
		{
			reset_fields[j] = 0;
			const int id = 220 + 10 * j;
			print_to_layout_textedit(&layout, id, 1, "%g", get_anal_default_value(id));
			*param_of_field(p, id) = (float)get_anal_default_value(id);
			// The first box covers both frequency fields, and 221 is not reached by 220 + 10 * j.
			if (j == 0)
			{
				print_to_layout_textedit(&layout, 221, 1, "%g", MAX_FREQ);
				p->max_freq = MAX_FREQ;
			}
		}

	for (int j = 0; j < 6; j++) def_state[j] = 1;
	for (int k = 0; k < 7; k++)
	{
		// Fields 220 and 221 share box 0, and from there on field k belongs to box k - 1, so 270
		// (k = 6) has box 5.
		const int id = field_id[k], j = k == 0 ? 0 : k - 1;
		const int ret = ctrl_textedit_fromlayout_in_rect(&layout, id, dialog_inserted_field_rect(k));
		const char *text = get_textedit_string_fromlayout(&layout, id);
		const double v = text ? vnip_expression_interp_double(text, NULL) : NAN;
		// A text that gives no number leaves the parameter at its last value and clears the box.
		if (std::isnan(v))
		{
			def_state[j] = 0;
			continue;
		}
		if (v != get_anal_default_value(id)) def_state[j] = 0;
		if (ret) *param_of_field(p, id) = (float)v;
	}

	// Runs after the fields are read, so the height below comes from valid parameters. The typed
	// text is left alone.
	sanitize_analysis_params(p);

	char height[64];
	anal_height_text(height, sizeof height, p);
	print_to_layout_label(&layout, 85, "%s", height);
	draw_label_fromlayout(&layout, 85, 1);
	for (int id = 80; id <= 83; id++) draw_rect_fromlayout(0, &layout, id);

	// Packs the two flags into a radio ID: 300 for neither, 301 for left, 302 for right. Writing
	// back by comparison leaves at most one flag set.
	int chan = 300 + key[KEY_LEFT_CHANNEL].load() + 2 * key[KEY_RIGHT_CHANNEL].load();
	draw_label_fromlayout(&layout, 309, 1);
	for (int id = 300; id <= 302; id++) ctrl_radio_fromlayout(&chan, &layout, id);
	key[KEY_LEFT_CHANNEL] = chan == 301;
	key[KEY_RIGHT_CHANNEL] = chan == 302;

	if (ctrl_button_fromlayout(&layout, 400))
	{
		save_anal_default_values(sound);
		ts = get_time_hr();
		dialog_animate_until(ts + 1.5); // the note's fade
	}
	// A ts of 0 means nothing was saved yet and keeps the note invisible. After a save the
	// argument grows from 0 to 4.5 over the 1.5 seconds animated.
	const double fade = ts > 0. ? gaussian(3. * (get_time_hr() - ts)) : 0.;
	gui_set_control_colour(mul_scalar_lrgba(make_colour_lin(0., 0.5, 0., 1.), (int32_t)(fade * 32768.)), &layout,
	                       401);
	draw_label_fromlayout(&layout, 401, 1);
}

void dialog_analysis_param_wf(void *const *args, int argc)
{
	if (argc >= 1) dialog_analysis_param((sound_t *)args[0]);
}
