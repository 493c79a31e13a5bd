// The duration dialogs: "Extend/cut duration" (a "Crop" line in seconds, percent or pixels) and "Change sound
// duration" (a "Time resolution" line): their layouts, the knob values' dependencies and the generated command.
#pragma once

#include <cstddef>

#include "app/commands/controls.h"
#include "vantorlib/gui/layout.h"

struct sound_t;

extern const char *const crop_duration_layout_src[];
extern const int crop_duration_layout_line_count;
extern const char *const change_duration_layout_src[];
extern const int change_duration_layout_line_count;
extern const char *const duration_help_text;

enum
{
	CROP_BY_SECONDS = 12,
	CROP_BY_PERCENT = 22,
	CROP_BY_PIXELS = 32,
};

typedef struct
{
	double dur_v[3]; // seconds, percent, pixels; NaN takes the knob's default
	int unit_sel;    // CROP_BY_*
} crop_duration_t;

// The knobs' defaults and minimums for the current document: 100 % in seconds and in pixels (+1, the width), one
// pixel in seconds and in percent. 0, and nothing set, without a document at least 2 pixels wide.
typedef struct
{
	double sec_def, pct_def, px_def, sec_min, pct_min;
} crop_duration_limits_t;
int crop_duration_limits(sound_t *s, crop_duration_limits_t *lim);
// Takes NaN values as the defaults and recomputes the two other values from the selected one. 0 when there is no
// document to measure (the values are then left alone).
int crop_duration_update(crop_duration_t *st, sound_t *s);
// The "Crop" line into buf; 0 and an empty buf when there is nothing valid to crop to.
int crop_duration_command(const crop_duration_t *st, char *buf, size_t size);

typedef struct
{
	double rate, dur;           // pixels per second, seconds
	float prev_orig_knob_value; // the main window's time-resolution knob as last seen
	int init;
} change_duration_t;

// Follows the main window's time-resolution knob: on the first call and when it shows another value the rate
// becomes that value and the duration follows (width: the document's).
void change_duration_follow(change_duration_t *st, float knob_value, int width);
// A turned knob: the other value follows.
void change_duration_set_rate(change_duration_t *st, double rate, int width);
void change_duration_set_duration(change_duration_t *st, double dur, int width);
// The "Time resolution" line; 0 and an empty buf without a document at least 2 pixels wide or a valid rate.
int change_duration_command(const change_duration_t *st, int width, char *buf, size_t size);

// "Apply": records the command after a time line and runs it; nothing for an empty command.
void duration_apply(const char *command, sound_t *s, control_t *ctrl, int *screen_dirty);

// The window functions: "Extend/cut duration" (window state key[KEY_CROP_DURATION_DIALOG]) starts each opening
// from the current document; "Change sound duration" (key[KEY_CHANGE_DURATION_DIALOG]) follows the main window's
// time-resolution knob (ctrl[4]; the sound state's rate without a control array). Both show the command in a
// read-only field and stay open after "Apply".
void dialog_crop_duration(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
void dialog_crop_duration_wf(void *const *args, int argc);
void dialog_change_duration(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
void dialog_change_duration_wf(void *const *args, int argc);
// The dialogs' layouts (tests).
gui_layout_t *dialog_crop_duration_layout(void);
gui_layout_t *dialog_change_duration_layout(void);
