// The sound output dialogs: "Audio driver & output" (driver, device, rate and buffer length; the reopening is
// audio_output_reopen), "Volume limiter" (its settings and gain-recovery curve) and "Live synthesis noise loop
// duration" (the loop's size and its rebuild). Layouts and logic; main thread.
#pragma once

#include <string>
#include <vector>

#include "app/commands/controls.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/gui/layout.h"

struct sound_t;

extern const char *const audio_output_layout_src[];
extern const int audio_output_layout_line_count;
extern const char *const limiter_layout_src[];
extern const int limiter_layout_line_count;
extern const char *const noise_loop_layout_src[];
extern const int noise_loop_layout_line_count;

// The parameters text of the audio dialog, fields in its inserted rectangles 0 and 1.
extern const char *const audio_params_text;

// "Apply parameters" shows while a typed value differs from what the device was asked for.
int audio_params_pending(int rate_v, int buflen_v, int requested_rate, int requested_samples);
// "Apply parameters": clamps the typed values and reopens for them (audio_output_reopen), the original sound
// resampled to a new rate; they then hold what is in force. 0 on success; -1 when the device could not be opened
// (the old settings then stay) or the original sound cannot be resampled to the new rate (the sound kept as it was,
// the device opened again at the old rate, and the notes saying why).
int audio_params_apply(sound_t *s, int *rate_v, int *buflen_v, const char *driver, const char *device,
                       std::string *notes);

// The window function; window state key[KEY_AUDIO_OUT_DIALOG]. Driver and device menus from the platform's lists,
// the driver notes of the last opening, the sample rate and buffer length fields and "Apply parameters".
void dialog_audio_output(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
// The window manager's form: the four dialog arguments.
void dialog_audio_output_wf(void *const *args, int argc);
// The dialog's layout and driver notes (tests).
gui_layout_t *dialog_audio_output_layout(void);
const std::string &dialog_audio_output_notes(void);

// ---- Limiter ----
// Sets the limiter's settings under the sound state's stream_mutex, so the audio thread sees them whole at its
// next buffer: on, the threshold in dB (and as a gain), sustain and release in seconds.
void limiter_apply(sound_t *s, int on, double threshold_db, double sustain, double release);
// Stores the settings in the preferences (as limiter_load_prefs reads them).
void limiter_store_prefs(int on, double threshold_db, double sustain, double release);
// The gain-recovery curve for the sustain share x (sustain / (release + sustain)) in the rectangle: the corner
// (x0, y0), then the raised cosine from t = x to 1 in 32 steps.
std::vector<xy_t> limiter_curve_points(double x, rect_t r);
// Draws the curve (world units) as thin added lines in gui_col_def.
void draw_limiter_curve(double x, rect_t r);

// The window function; window state key[KEY_LIMITER_DIALOG]. The knobs edit a copy of the settings taken at each
// opening, which limiter_apply hands to the audio thread at every change.
void dialog_limiter(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
void dialog_limiter_wf(void *const *args, int argc);
gui_layout_t *dialog_limiter_layout(void);

// ---- Noise loop ----
typedef struct
{
	int units;   // round(seconds * 200)
	int samples; // loop length, a fast FFT size, shortened to what fits in memory (0: none fits)
	int bands;   // the document's height, 571 without one
	std::string duration_label, memory_label;
} noise_loop_size_t;
// The labels of a duration: the loop built for doc_height rows in place of the loop of loop_bytes held now, within
// the budget of a duration asked for in this dialog (asked: what "Apply" builds) or of the default one, decided as the
// build decides it (live_loop_choose, with the state kept whose last shortened loop a rebuild keeps; NULL for none).
noise_loop_size_t noise_loop_size(double seconds, int rate, int doc_height, int64_t loop_bytes = 0, int asked = 1,
                                  const sound_t *kept = NULL);
// "Apply": stores the preference and the live-noise parameters (duration, minimum frequency, time base 100 and the
// main knobs' maximum frequency and scale base); with a document and live synthesis on it also stops the
// synthesis threads and rebuilds the loop. 1 when a rebuild started.
int noise_loop_apply(sound_t *s, control_t *knobs, double seconds, float min_freq, float max_freq, float logbase);
// The progress label: "%d/%d bands prepared" while a preparation runs with a total above 0, else "".
std::string noise_loop_progress(int preparing, int done, int total);
// The window function; window state key[KEY_NOISE_LOOP_DIALOG]. The loop's size for the knob's duration, "Apply"
// and the preparation's progress.
void dialog_live_noise_block_size(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
void dialog_live_noise_block_size_wf(void *const *args, int argc);
gui_layout_t *dialog_live_noise_layout(void);
