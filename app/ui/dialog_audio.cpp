// Sound output dialogs: logic and window functions.
// Index: Audio output window, Limiter window, Noise loop window.
#include "app/ui/dialog_audio.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "app/engine/layered_image.h"
#include "app/ui/dialog_common.h"
#include "app/commands/config.h"
#include "app/commands/doc_files.h"
#include "app/document/front_end.h"
#include "app/engine/audio_out.h"
#include "app/engine/freq_map.h"
#include "app/engine/live_noise.h"
#include "app/engine/playback.h"
#include "app/engine/settings.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/text/string_print.h"
#include "vantorlib/vnip/expression.h"

// Runs three sound windows: output device, volume limiter and live noise loop. Each window
// function draws its layout every frame, keeps its edited values in static state and hands changes
// to apply functions that also work without the window. Output changes go through
// audio_params_apply, which reopens the device, brings the original sound to the new rate and
// reports back what is really in force. Limiter settings cross to the audio thread under
// stream_mutex, whereas a noise loop change first stops the synthesis threads and then rebuilds
// the loop. The values in force are globals or members of the sound state, and the windows take
// their copies again from these.
int audio_params_pending(int rate_v, int buflen_v, int requested_rate, int requested_samples)
{
	return rate_v != requested_rate || buflen_v != requested_samples;
}

// The original sound brought from rate a to the output rate, as an opened sound is. 1 when it follows (or there is
// none); 0 when it cannot be resampled, the sound then kept as it was and *why telling why.
static int orig_sound_follow_rate(int a, std::string *why)
{
	// SOUND_SAMPLERATE already holds the new rate here, so the caller has to pass the one from
	// before the reopening.
	if (orig_snd == NULL || orig_len < 1 || a == SOUND_SAMPLERATE) return 1;
	// Cleared so that an error text found below belongs to this attempt and not to an earlier
	// failure.
	vn_clear_last_error();
	size_t n = (size_t)orig_len;
	float *r = resample_size_ok(orig_len, a, SOUND_SAMPLERATE, "The original sound")
	               ? resample_fft_or_keep(orig_snd, &n, a, SOUND_SAMPLERATE)
	               : NULL;
	if (r == NULL)
	{
		const char *err = vn_last_error_text();
		*why = err[0] ? err : "The memory to resample it could not be had.";
		return 0;
	}
	// The samples and their count change together, and only after success, so a failure leaves the
	// old pair matching.
	orig_snd = r;
	orig_len = (int)n;
	return 1;
}

int audio_params_apply(sound_t *s, int *rate_v, int *buflen_v, const char *driver, const char *device,
                       std::string *notes)
{
	// Clamps the caller's variables in place, so the reopening is asked for the clamped values.
	audio_params_clamp(rate_v, buflen_v);
	const int old_rate = SOUND_SAMPLERATE;
	int r = audio_output_reopen(s, driver, device, *rate_v, *buflen_v, notes);
	// the engine's threads that read the original sound are stopped until the restart
	std::string why;
	// Tried only when the device opened. After a failed opening the notes are those of
	// audio_output_reopen.
	if (r == 0 && !orig_sound_follow_rate(old_rate, &why))
	{
		// the sound kept as it was, and the device with it at the rate it had
		const int refused = SOUND_SAMPLERATE;
		// Going from 44100 to 96000 Hz, a refused resampling ends with the device opened again at
		// 44100 Hz and the buffer length now in force. The notes of this second opening are
		// collected apart, so that the reason can stand before them.
		std::string again;
		audio_output_reopen(s, driver, device, old_rate, SOUND_BUFFERLEN, &again);
		char line[160];
		snprintf(line, sizeof line,
		         "The sample rate of %d Hz was not taken: the original sound cannot be resampled to it. ",
		         refused);
		const std::string said = line + why + "\n";
		wrfprintf(stderr, "%s", said.c_str());
		if (notes) *notes = said + (again.empty() ? "" : "\n" + again);
		r = -1;
	}
	*rate_v = SOUND_SAMPLERATE; // what is in force now
	*buflen_v = SOUND_BUFFERLEN;
	return r;
}

void limiter_apply(sound_t *s, int on, double threshold_db, double sustain, double release)
{
	if (s == NULL) return;
	// Converted before locking, to hold the mutex that the audio callback needs no longer than
	// necessary.
	const double gain = db_to_vol(threshold_db);
	vn_mutex_lock(&s->stream_mutex);
	// Marks the settings as set, so that dialog_limiter copies them at its next opening instead of
	// loading the preferences.
	s->limiter.init = 1;
	s->limiter.on = on;
	s->limiter.threshold_db = threshold_db;
	s->limiter.threshold = gain;
	s->limiter.sustain = sustain;
	s->limiter.release = release;
	vn_mutex_unlock(&s->stream_mutex);
}

void limiter_store_prefs(int on, double threshold_db, double sustain, double release)
{
	// Without a preferences path nothing is stored, and the settings last only for this run.
	if (pref_def.path == NULL) return;
	pref_set_onoff(&pref_def, "Audio output:Volume limiter", on);
	pref_set_double(&pref_def, "Audio output:Volume limiter:Threshold", " dB", threshold_db);
	pref_set_double(&pref_def, "Audio output:Volume limiter:Sustain duration", " sec", sustain);
	pref_set_double(&pref_def, "Audio output:Volume limiter:Release duration", " sec", release);
}

std::vector<xy_t> limiter_curve_points(double x, rect_t r)
{
	std::vector<xy_t> p;
	const xy_t p0 = r.p0, p1 = r.p1;
	auto at = [&](double t)
	{
		// The height is 0 at t = x and 1 at t = 1. For x = 0.5, t = 0.75 gives 0.5 - 0.5 cos(pi /
		// 2) = 0.5, half way up.
		const double y = x < 1. ? 0.5 - 0.5 * cos(M_PI * (t - x) / (1. - x)) : 0.;
		return xy(p0.x + t * (p1.x - p0.x), p0.y + y * (p1.y - p0.y));
	};
	p.push_back(p0);
	// Also catches NaN, which 0 / 0 gives when sustain and release are both 0. The single point
	// returned then draws no line.
	if (!(x >= 0. && x < 1.)) return p; // no release to draw
	const double step = (1. - x) / 32.;
	for (int i = 0; i <= 32; i++)
	{
		const double t = x + i * step;
		// The tolerance keeps the end point when rounding puts x + 32 * step just above 1.
		if (t >= 1.000000001) break;
		p.push_back(at(t));
	}
	return p;
}

void draw_limiter_curve(double x, rect_t r)
{
	const std::vector<xy_t> p = limiter_curve_points(x, r);
	// Joins neighbouring points, so the first segment, from the corner to t = x, is the flat
	// sustain part.
	for (size_t i = 1; i < p.size(); i++)
		draw_line_thin(to_screen_coord_xy(p[i - 1]), to_screen_coord_xy(p[i]), drawing_thickness, gui_col_def,
		               blend_add, 0.5);
}

noise_loop_size_t noise_loop_size(double seconds, int rate, int doc_height, int64_t loop_bytes, int asked,
                                  const sound_t *kept)
{
	noise_loop_size_t n;
	const double u = nearbyint(seconds * 200.);
	// The bounds are tested before the cast to int. 2 seconds give 400 units, while NaN, infinite,
	// negative or huge durations give 0 and with it an empty loop.
	n.units = std::isfinite(u) && u > 0. && u < 1e8 ? (int)u : 0;
	n.bands = doc_height > 0 ? doc_height : 571;
	// the loop that "Apply" builds (within the budget of a duration asked for here) or the default duration's, as
	// the build decides it, the loop in force given back
	n.samples = n.units > 0 ? live_loop_choose(kept, n.units, rate, n.bands, asked, loop_bytes).n : 0;
	char buf[128], sz[VN_SPRINT_BUF_SIZE];
	// Shows the length of the loop chosen, not the one asked for: 88200 samples at 44100 Hz read
	// 2.00 sec.
	snprintf(buf, sizeof buf, "Actual (rounded) loop duration: %.2f sec", rate > 0 ? (double)n.samples / rate : 0.);
	n.duration_label = buf;
	// Four bytes per sample and band. The cast comes first because the product can pass the range
	// of int: 2646000 samples * 571 bands * 4 is 6043464000 bytes.
	snprintf(buf, sizeof buf, "%s in memory", sprint_size(sz, (size_t)n.samples * n.bands * 4));
	n.memory_label = buf;
	return n;
}

int noise_loop_apply(sound_t *s, control_t *knobs, double seconds, float min_freq, float max_freq, float logbase)
{
	// Stored before the check of s, so the duration is kept even without a sound state.
	if (pref_def.path)
		pref_set_double(&pref_def, "Audio output:Live synthesis noise loop duration", " sec", seconds);
	if (s == NULL) return 0;
	// Decided once, before anything is changed, since both the stopping of the threads and the
	// rebuild depend on it.
	const int rebuild = s->image && s->image->height > 0 && key[KEY_LIVE_SYNTH].load();
	if (rebuild) end_sound_threads(s); // a running preparation reads the parameters
	// Only the units are used from this result, so the document's height need not be passed.
	const noise_loop_size_t n = noise_loop_size(seconds, SOUND_SAMPLERATE, 0);
	s->live_loop_units = n.units;
	// From now on the window sizes this loop with the budget of a requested duration instead of
	// the default one.
	s->live_loop_asked = 1;
	s->live_freq_min = min_freq;
	s->live_pps = 100.f;
	s->live_freq_max = max_freq;
	s->live_logbase = logbase;
	// Without a document or live synthesis the parameters are just stored in the sound state.
	if (!rebuild) return 0;
	if (knobs == NULL)
		live_noise_reinit(s, NULL);
	else
	{
		// Takes the knob values once, so the rebuild works from one set even if a knob moves
		// meanwhile.
		const synth_knobs_t k = {knobs[CTRL_MIN_FREQ].value.load(), knobs[CTRL_MAX_FREQ].value.load(),
		                         knobs[CTRL_TIME_RES].value.load(), knobs[CTRL_LOGBASE].value.load()};
		live_noise_reinit(s, &k);
	}
	return 1;
}

// The empty text matters to the window: it goes on drawing the label after a preparation ends, and
// this blanks it.
std::string noise_loop_progress(int preparing, int done, int total)
{
	if (!preparing || total <= 0) return "";
	char buf[64];
	snprintf(buf, sizeof buf, "%d/%d bands prepared", done, total);
	return buf;
}

// ---- Audio output window ----

namespace
{
// State of the output window that outlives a frame. The selections are indices into the two name
// lists, so they must be checked or found again whenever a list is refilled.
struct audio_dialog_t
{
	int init;               // the dialog ran once
	std::string driver_log; // notes of the last opening
	int rate_v, buflen_v;   // the values typed
	int driver_sel, device_sel;
	std::vector<std::string> drivers, devices;
	flwindow_t window;
	gui_layout_t layout;
};
audio_dialog_t audio_dlg;

std::vector<std::string> name_list(int count, const char *(*name_of)(int))
{
	std::vector<std::string> v;
	for (int i = 0; i < count; i++)
	{
		const char *n = name_of(i);
		// A missing name becomes an empty entry, so the indices stay equal to the platform's.
		v.push_back(n ? n : "");
	}
	return v;
}

// The first name containing wanted (case ignored), -1 for none.
int find_name(const std::vector<std::string> &names, const char *wanted)
{
	// The pointers refer to the strings in names and are needed just for the call below.
	std::vector<const char *> p;
	for (const std::string &n : names) p.push_back(n.c_str());
	return sdl_audio_match_name(p.data(), (int)p.size(), wanted, NULL);
}

void refresh_devices(audio_dialog_t *d)
{
	d->devices = name_list(vn_audio_device_count(), vn_audio_device_name);
	// Also turns the -1 of a failed find_name into the first device. With an empty list the index
	// stays 0, for which sel_name gives NULL.
	if (d->device_sel < 0 || d->device_sel >= (int)d->devices.size()) d->device_sel = 0;
}

// The running driver in the menu, else the preferred one.
void select_current_driver(audio_dialog_t *d)
{
	d->drivers = name_list(vn_audio_driver_count(), vn_audio_driver_name);
	const char *cur = vn_audio_current_driver();
	int i = -1;
	// An exact comparison, unlike the preference below, which may be just part of a name. With no
	// current driver the loop does not run.
	for (size_t k = 0; cur && k < d->drivers.size(); k++)
		if (d->drivers[k] == cur) i = (int)k;
	if (i < 0 && pref_def.path)
		i = find_name(d->drivers, pref_get_string(&pref_def, "Audio output:Preferred driver", ""));
	d->driver_sel = i < 0 ? 0 : i;
}

// The pointer belongs to the list and is invalid once the list is refilled. NULL stands for no
// valid selection.
const char *sel_name(const std::vector<std::string> &names, int i)
{
	return i >= 0 && i < (int)names.size() ? names[i].c_str() : NULL;
}

// A field's value: the expression rounded, old when it is no number.
int field_value(gui_layout_t *layout, int id, int old)
{
	const char *text = get_textedit_string_fromlayout(layout, id);
	const double v = text ? nearbyint(vnip_expression_interp_double(text, NULL)) : NAN;
	// A NaN fails both comparisons and so gives old, as do values that would not fit an int.
	// 48000.4 has already been rounded to 48000 here.
	return v >= -2e9 && v <= 2e9 ? (int)v : old;
}

void print_params(audio_dialog_t *d)
{
	print_to_layout_textedit(&d->layout, 42, 1, "%d", d->rate_v);
	print_to_layout_textedit(&d->layout, 43, 1, "%d", d->buflen_v);
}

// The device opened again for rate and samples (the selected driver and device), the notes and fields updated.
void reopen(audio_dialog_t *d, sound_t *s, int rate, int samples)
{
	d->rate_v = rate;
	d->buflen_v = samples;
	// The typed values go in by address and come back as what is in force, so the fields printed
	// next show the real settings even after a failure.
	audio_params_apply(s, &d->rate_v, &d->buflen_v, vn_audio_current_driver(), sel_name(d->devices, d->device_sel),
	                   &d->driver_log);
	print_params(d);
}

// Runs a menu of names; 1 when another entry than the selected one was chosen (*sel is then the new one).
int name_menu(gui_layout_t *layout, int id, const std::vector<std::string> &names, int *sel)
{
	// The count and the selection are set on every call, as the lists can change between frames.
	gui_layout_selmenu_set_count((int)names.size(), layout, id);
	gui_layout_selmenu_set_entry_id(*sel, layout, id);
	int changed = 0;
	if (ctrl_selmenu_fromlayout(layout, id))
	{
		const int n = get_selmenu_selid_fromlayout(layout, id);
		// Choosing the selected entry again is no change, which spares the caller a needless
		// reopening of the device.
		changed = n != *sel && n >= 0 && n < (int)names.size();
		if (changed) *sel = n;
	}
	for (size_t i = 0; i < names.size(); i++) draw_selmenu_entry_fromlayout((int)i, names[i].c_str(), layout, id);
	return changed;
}
} // namespace

gui_layout_t *dialog_audio_output_layout(void) { return &audio_dlg.layout; }

const std::string &dialog_audio_output_notes(void) { return audio_dlg.driver_log; }

void dialog_audio_output(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	audio_dialog_t *d = &audio_dlg;
	gui_layout_t *layout = &d->layout;
	int *state = cur_wind_on;
	dialog_make_layout(layout, audio_output_layout_src, audio_output_layout_line_count, "Audio output", 1.,
	                   xy(-6., 2.));
	int opening = state && *state == 2;
	if (!d->init)
	{
		// The first run counts as an opening whatever the window state says, so the fields and
		// lists are filled before they are drawn.
		d->init = opening = 1;
		// Looked up in a temporary list. If the preferred device is not found, the resulting -1 is
		// put right by refresh_devices below.
		d->device_sel = pref_def.path
		                    ? find_name(name_list(vn_audio_device_count(), vn_audio_device_name),
		                                pref_get_string(&pref_def, "Audio output:Preferred device", ""))
		                    : 0;
	}
	if (opening)
	{
		// Values typed but not applied before the window was closed are dropped here in favour of
		// those in force.
		d->rate_v = SOUND_SAMPLERATE;
		d->buflen_v = SOUND_BUFFERLEN;
		print_params(d);
		select_current_driver(d);
		refresh_devices(d);
	}
	dialog_set_gui_drawn(gui_drawn);
	draw_dialog_window_fromlayout_glimmerquill(&d->window, state, layout, 0, 0.75);

	for (int id : {11, 21, 41}) draw_label_fromlayout(layout, id, 1);
	draw_text_block_fromlayout(layout, 30, d->driver_log.c_str(), 16, 140.);
	draw_text_at_scale_fromlayout(layout, 40, audio_params_text, 16, 140.);
	if (ctrl_textedit_fromlayout_in_rect(layout, 42, dialog_inserted_field_rect(0)))
		d->rate_v = field_value(layout, 42, d->rate_v);
	if (ctrl_textedit_fromlayout_in_rect(layout, 43, dialog_inserted_field_rect(1)))
		d->buflen_v = field_value(layout, 43, d->buflen_v);

	// The labels and fields above work without a sound state, but everything from here on may
	// reopen its output.
	if (sound == NULL) return;
	// The button is drawn and tested only while a value differs, so it disappears once the typed
	// values are in force.
	if (audio_params_pending(d->rate_v, d->buflen_v, SOUND_SAMPLERATE, SOUND_BUFFERLEN) &&
	    ctrl_button_fromlayout(layout, 50))
		reopen(d, sound, d->rate_v, d->buflen_v);

	// Opens the new device with the rate and length in force. Typed values that were not applied
	// are lost, because reopen overwrites them.
	if (name_menu(layout, 20, d->devices, &d->device_sel)) reopen(d, sound, SOUND_SAMPLERATE, SOUND_BUFFERLEN);

	// Kept before the menu overwrites the selection, so that the restart also gets the name of the
	// driver chosen before.
	const int prev_driver = d->driver_sel;
	if (name_menu(layout, 10, d->drivers, &d->driver_sel))
	{
		std::string note; // why another driver than the one chosen runs
		audio_output_restart_driver(sound, d->drivers[d->driver_sel].c_str(), sel_name(d->drivers, prev_driver),
		                            &note);
		// Must follow the restart, which uses names held in the old list, and precede the device
		// list, which belongs to the running driver.
		select_current_driver(d); // what really runs
		refresh_devices(d);
		reopen(d, sound, SOUND_SAMPLERATE, SOUND_BUFFERLEN);
		// Added after reopen, which passes driver_log on to be written with the notes of the
		// opening.
		d->driver_log = note + d->driver_log;
	}
}

void dialog_audio_output_wf(void *const *args, int argc)
{
	// With fewer arguments than the dialogs share, nothing is drawn and args is not read.
	if (argc >= DIALOG_ARG_COUNT)
		dialog_audio_output((sound_t *)args[0], (control_t *)args[1], (int *)args[2], (int *)args[3]);
}

// ---- Limiter window ----

static gui_layout_t limiter_layout;

gui_layout_t *dialog_limiter_layout(void) { return &limiter_layout; }

void dialog_limiter(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	static int init = 0;
	static limiter_state_t l; // the settings edited; only this thread changes them
	static flwindow_t window;
	gui_layout_t *layout = &limiter_layout;
	dialog_make_layout(layout, limiter_layout_src, limiter_layout_line_count, "Volume limiter", 1., xy(-4., 2.));
	dialog_set_gui_drawn(gui_drawn);
	draw_dialog_window_fromlayout_glimmerquill(&window, cur_wind_on, layout, 0, 2. / 3.);
	if (sound == NULL) return;

	// taken at each opening; the audio callback holds stream_mutex for a whole buffer, so not every frame
	if (!init || (cur_wind_on && *cur_wind_on == 2))
	{
		init = 1;
		vn_mutex_lock(&sound->stream_mutex);
		l = sound->limiter;
		vn_mutex_unlock(&sound->stream_mutex);
		// Settings that were never applied come from the preferences. They go into the copy alone,
		// and the audio thread gets them with the first change made here.
		if (l.init == 0) limiter_load_prefs(&l);
	}

	// Two levels: changed hands the settings to the audio thread, finished also stores them. A
	// knob result of 1 counts as finished and other nonzero results only as changed, so the
	// preferences are not written for those.
	int changed = 0, finished = 0;
	if (ctrl_checkbox_fromlayout(&l.on, layout, 10)) changed = finished = 1;
	for (auto [id, v] : {std::pair<int, double *>{20, &l.threshold_db}, {30, &l.sustain}, {40, &l.release}})
	{
		const int r = ctrl_knob_fromlayout(v, layout, id);
		changed |= r != 0;
		finished |= r == 1;
	}
	if (changed) limiter_apply(sound, l.on, l.threshold_db, l.sustain, l.release);
	if (finished) limiter_store_prefs(l.on, l.threshold_db, l.sustain, l.release);

	// The share of the sustain in the whole recovery: 0.1 s of sustain and 0.3 s of release give
	// 0.25, a curve flat for its first quarter.
	draw_limiter_curve(l.sustain / (l.release + l.sustain),
	                   sort_rect(gui_layout_elem_comp_area_os(layout, 50, xy(0., 0.))));
}

void dialog_limiter_wf(void *const *args, int argc)
{
	if (argc >= DIALOG_ARG_COUNT)
		dialog_limiter((sound_t *)args[0], (control_t *)args[1], (int *)args[2], (int *)args[3]);
}

// ---- Noise loop window ----

static gui_layout_t noise_layout;

gui_layout_t *dialog_live_noise_layout(void) { return &noise_layout; }

void dialog_live_noise_block_size(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	static int init = 0, show_progress = 0;
	static double seconds_v = NAN;
	static flwindow_t window;
	gui_layout_t *layout = &noise_layout;
	dialog_make_layout(layout, noise_loop_layout_src, noise_loop_layout_line_count,
	                   "Live synthesis noise loop duration", 1.5, xy(-3.25, 2.5));
	if (!init)
	{
		init = 1;
		knob_t *k = get_knob_data_fromlayout(layout, 10);
		// The knob's own default equals the fallback of the preference read below.
		if (k) k->default_value = 2.;
		seconds_v = pref_def.path
		                ? pref_get_double_in_range(&pref_def, "Audio output:Live synthesis noise loop duration",
		                                           " sec", 2., 0.5, 60.)
		                : 2.;
	}
	// Decided anew at each opening, so the label of a preparation that ended earlier does not
	// return.
	if (cur_wind_on && *cur_wind_on == 2) show_progress = live_noise_preparing.load();

	dialog_set_gui_drawn(gui_drawn);
	draw_dialog_window_fromlayout_glimmerquill(&window, cur_wind_on, layout, 0, 0.5);
	ctrl_knob_fromlayout(&seconds_v, layout, 10);

	// the labels change with the duration, the rate, the height or the loop in force; the duration in force shows
	// the loop that plays, built within the default budget until one was asked for here
	static double shown_seconds = NAN;
	// Start values that no real state has, so the first frame fills the labels. A NaN duration
	// differs from every number.
	static int shown_rate = -1, shown_height = -1, shown_asked = -1;
	static int64_t shown_held = -1;
	const int height = sound && sound->image ? sound->image->height : 0;
	// 0 only when the knob stands at the loop in force and no duration was applied yet. At 2
	// seconds that needs live_loop_units to be 400.
	const int asked =
	    sound == NULL || nearbyint(seconds_v * 200.) != sound->live_loop_units || sound->live_loop_asked;
	const int64_t held = live_loop_held_bytes(sound);
	// Choosing the loop size and printing the labels is done only when one of the five inputs has
	// changed, not at each frame.
	if (seconds_v != shown_seconds || SOUND_SAMPLERATE != shown_rate || height != shown_height ||
	    asked != shown_asked || held != shown_held)
	{
		shown_seconds = seconds_v, shown_rate = SOUND_SAMPLERATE, shown_height = height, shown_asked = asked;
		shown_held = held;
		const noise_loop_size_t n = noise_loop_size(seconds_v, SOUND_SAMPLERATE, height, held, asked, sound);
		print_to_layout_label(layout, 20, "%s", n.duration_label.c_str());
		print_to_layout_label(layout, 21, "%s", n.memory_label.c_str());
	}
	draw_label_fromlayout(layout, 20, 1);
	draw_label_fromlayout(layout, 21, 1);

	if (ctrl_button_fromlayout(layout, 40) && sound)
	{
		// Without the main knobs, the sound state's own frequency range and scale base are used.
		const float fmin = ctrl ? ctrl[CTRL_MIN_FREQ].value.load() : sound->freq_min,
		            fmax = ctrl ? ctrl[CTRL_MAX_FREQ].value.load() : sound->freq_max,
		            base = ctrl ? ctrl[CTRL_LOGBASE].value.load() : sound->logbase;
		if (noise_loop_apply(sound, ctrl, seconds_v, fmin, fmax, base)) show_progress = 1;
	}

	// Read once, so the decision to show the label and its text rest on the same value.
	const int preparing = live_noise_preparing.load();
	// Also shows a preparation started elsewhere while the window is open. The flag stays set
	// after its end, so that the label gets blanked.
	if (preparing) show_progress = 1;
	if (show_progress && sound)
	{
		const std::string p =
		    noise_loop_progress(preparing, sound->live_bands_done.load(), sound->live_bands_total.load());
		print_to_layout_label(layout, 30, "%s", p.c_str());
		draw_label_fromlayout(layout, 30, 1);
	}
}

void dialog_live_noise_block_size_wf(void *const *args, int argc)
{
	if (argc >= DIALOG_ARG_COUNT)
		dialog_live_noise_block_size((sound_t *)args[0], (control_t *)args[1], (int *)args[2], (int *)args[3]);
}
