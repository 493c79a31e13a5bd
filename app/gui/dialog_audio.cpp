// Sound output dialogs: layouts and logic.
#include "app/gui/dialog_audio.h"

#include <cmath>
#include <cstdio>

#include "app/graphics/document.h"
#include "app/io/config.h"
#include "app/main/globals.h"
#include "app/veskf/audio_out.h"
#include "app/veskf/freq_map.h"
#include "app/veskf/live_noise.h"
#include "app/veskf/sound.h"
#include "app/veskf/synthesis.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/text/string_print.h"

// An empty string closes each element's lines. The labels 11, 21 and 41 hang on a corner of
// elements 10, 20 and 40 through link_pos_id, so renumbering or moving one of those takes its
// label along or loses it.
const char *const audio_output_layout_src[] = {
    "elem 0",
    "type none",
    "label Audio driver & output",
    "pos\t0\t0",
    "dim\t12\t5;11",
    "off\t0\t1",
    "",
    "elem 10",
    "type selmenu",
    "pos\t0;6\t-1;0",
    "dim\t3;6\t0;6",
    "off\t0\t1",
    "",
    "elem 11",
    "type label",
    "label Audio driver",
    "link_pos_id 10.lt",
    "pos\t0\t0;1",
    "dim\t3\t0;4",
    "off\t0\t0",
    "",
    "elem 20",
    "type selmenu",
    "pos\t4;4\t-1;0",
    "dim\t3;6\t0;6",
    "off\t0\t1",
    "",
    "elem 21",
    "type label",
    "label Output device",
    "link_pos_id 20.lt",
    "pos\t0\t0;1",
    "dim\t3\t0;4",
    "off\t0\t0",
    "",
    "elem 30",
    "type none",
    "pos\t8;4\t-0;8",
    "dim\t3;2\t4;10",
    "off\t0\t1",
    "",
    "elem 40",
    "type none",
    "pos\t0;6\t-2;6",
    "dim\t4;6\t1;6",
    "off\t0\t1",
    "",
    "elem 41",
    "type label",
    "label Set audio parameters",
    "link_pos_id 40.lt",
    "pos\t0\t0;1",
    "dim\t3\t0;4",
    "off\t0\t0",
    "",
    "elem 42",
    "type textedit",
    "pos\t0\t0",
    "dim\t1;6\t0;6",
    "off\t0\t1",
    "",
    "elem 43",
    "type textedit",
    "pos\t0\t0",
    "dim\t1;6\t0;6",
    "off\t0\t1",
    "",
    "elem 50",
    "type button",
    "label Apply parameters",
    "pos\t5;4\t-3;6",
    "dim\t2;6\t0;6",
    "off\t0\t1",
    "",
};
const int audio_output_layout_line_count = (int)(sizeof audio_output_layout_src / sizeof *audio_output_layout_src);

const char *const audio_params_text = "Sample rate: \xEE\x80\xA4\xF3\xA0\x84\x80\xE2\x80\x89Hz\n\nBuffer length: "
                                      "\xEE\x80\xA3\xEE\x80\x92\xF3\xA0\x84\x81\xE2\x80\x89samples";

// The rect of element 50 hangs on a corner of knob 30, so moving that knob moves the rect too.
const char *const limiter_layout_src[] = {
    "elem 0",
    "type none",
    "label Volume limiter",
    "pos\t0\t0",
    "dim\t10\t6",
    "off\t0\t1",
    "",
    "elem 10",
    "type checkbox",
    "label Volume limiter",
    "pos\t0;6\t-0;10",
    "dim\t3\t0;6",
    "off\t0\t1",
    "",
    "elem 20",
    "type knob",
    "label Volume threshold",
    "knob -30 -6 12 linear",
    "knob_unit dB",
    "pos\t0;6\t-2;0",
    "dim\t2;6",
    "off\t0\t1",
    "",
    "elem 30",
    "type knob",
    "label Sustain duration",
    "knob 0.1 2.3 10 log",
    "knob_unit sec",
    "pos\t3;6\t-2;0",
    "dim\t2;6",
    "off\t0\t1",
    "",
    "elem 40",
    "type knob",
    "label Release duration",
    "knob 0.1 2.3 10 log",
    "knob_unit sec",
    "pos\t6;6\t-2;0",
    "dim\t2;6",
    "off\t0\t1",
    "",
    "elem 50",
    "type rect",
    "link_pos_id 30.lt",
    "pos\t0\t0;2",
    "dim\t4;4\t0;11",
    "off\t0\t0",
    "",
};
const int limiter_layout_line_count = (int)(sizeof limiter_layout_src / sizeof *limiter_layout_src);

const char *const noise_loop_layout_src[] = {
    "elem 0",
    "type none",
    "label Live synthesis noise loop duration",
    "pos\t0\t0",
    "dim\t5;2\t3;9",
    "off\t0\t1",
    "",
    "elem 10",
    "type knob",
    "label Loop duration",
    "knob 0.5 60 60 log",
    "knob_unit sec",
    "pos\t0;4\t-0;8",
    "dim\t1;8",
    "off\t0\t1",
    "",
    "elem 20",
    "type label",
    "link_pos_id 10.rt",
    "pos\t0;3\t-0;2",
    "dim\t3;0\t0;4",
    "off\t0\t1",
    "",
    "elem 21",
    "type label",
    "link_pos_id 10.rt",
    "pos\t0;3\t-0;8",
    "dim\t3;0\t0;4",
    "off\t0\t1",
    "",
    "elem 30",
    "type label",
    "link_pos_id 10.lb",
    "pos\t0\t-0;2",
    "dim\t3;0\t0;4",
    "off\t0\t1",
    "",
    "elem 40",
    "type button",
    "label Apply",
    "pos\t4;9\t-3;2",
    "dim\t1;0\t0;6",
    "off\t1\t1",
    "",
};
const int noise_loop_layout_line_count = (int)(sizeof noise_loop_layout_src / sizeof *noise_loop_layout_src);

// Both comparisons are exact and nothing is clamped here: 48000 and 1024 against a requested 48000
// and 2048 give 1, and so does a value that audio_params_apply would still have to clamp.
int audio_params_pending(int rate_v, int buflen_v, int requested_rate, int requested_samples)
{
	return rate_v != requested_rate || buflen_v != requested_samples;
}

// Both values are in and out. They are first clamped in place, then used for the reopening, and
// finally overwritten with the globals, whatever the reopening returned. A caller that needs the
// numbers as typed has to keep its own copy.
int audio_params_apply(sound_t *s, int *rate_v, int *buflen_v, const char *driver, const char *device, double orig_rate,
                       std::string *notes)
{
	audio_params_clamp(rate_v, buflen_v);
	const int r = audio_output_reopen(s, driver, device, *rate_v, *buflen_v, orig_rate, notes);
	*rate_v = SOUND_SAMPLERATE; // what is in force now
	*buflen_v = SOUND_BUFFERLEN;
	return r;
}

// The threshold is kept twice, in dB as given and as the gain from db_to_vol, and the two must
// change together. The fields are written under stream_mutex, so code holding that lock sees
// either the old settings or the new ones, not a mixture.
void limiter_apply(sound_t *s, int on, double threshold_db, double sustain, double release)
{
	if (s == NULL) return;
	const double gain = db_to_vol(threshold_db);
	vn_mutex_lock(&s->stream_mutex);
	// Set on every call, also on one that switches the limiter off.
	s->limiter.init = 1;
	s->limiter.on = on;
	s->limiter.threshold_db = threshold_db;
	s->limiter.threshold = gain;
	s->limiter.sustain = sustain;
	s->limiter.release = release;
	vn_mutex_unlock(&s->stream_mutex);
}

// Does nothing while the preferences have no path. The threshold goes in as dB, not as gain, so a
// value read back has to pass through db_to_vol again, as limiter_apply does.
void limiter_store_prefs(int on, double threshold_db, double sustain, double release)
{
	if (pref_def.path == NULL) return;
	pref_set_onoff(&pref_def, "Audio output:Volume limiter", on);
	pref_set_double(&pref_def, "Audio output:Volume limiter:Threshold", " dB", threshold_db);
	pref_set_double(&pref_def, "Audio output:Volume limiter:Sustain duration", " sec", sustain);
	pref_set_double(&pref_def, "Audio output:Volume limiter:Release duration", " sec", release);
}

// Works in a unit square that is then mapped onto r: level 0 from the left edge to x, then half a
// cosine wave rising to 1 at the right edge. For x = 0.5 and t = 0.75 the cosine's argument is
// pi/2, which gives y = 0.5. A full curve has 34 points: the corner p0 and 33 along the rise.
std::vector<xy_t> limiter_curve_points(double x, rect_t r)
{
	std::vector<xy_t> p;
	const xy_t p0 = r.p0, p1 = r.p1;
	auto at = [&](double t)
	{
		const double y = x < 1. ? 0.5 - 0.5 * cos(M_PI * (t - x) / (1. - x)) : 0.;
		return xy(p0.x + t * (p1.x - p0.x), p0.y + y * (p1.y - p0.y));
	};
	p.push_back(p0);
	// Written as a negated range so that NaN is turned away as well. The single point returned
	// makes draw_limiter_curve draw nothing.
	if (!(x >= 0. && x < 1.)) return p; // no release to draw
	const double step = (1. - x) / 32.;
	for (int i = 0; i <= 32; i++)
	{
		const double t = x + i * step;
		// Rounding can put the last t a hair above 1; the tolerance keeps that point, without
		// which the curve would stop short of p1.
		if (t >= 1.000000001) break;
		p.push_back(at(t));
	}
	return p;
}

// Joins neighbouring points, so the first segment is the flat part from p0 to x and the other 32
// are the rise.
void draw_limiter_curve(double x, rect_t r)
{
	const std::vector<xy_t> p = limiter_curve_points(x, r);
	for (size_t i = 1; i < p.size(); i++)
		draw_line_thin(to_screen_coord_xy(p[i - 1]), to_screen_coord_xy(p[i]), drawing_thickness, gui_col_def,
		               blend_add, 0.5);
}

// Works in units of 1/200 second: 0.5 sec gives 100 units and 60 sec gives 12000. live_loop_length
// then settles the real sample count, which is why the first label is computed back from the
// samples and not from the seconds asked for. Without a document height the memory is reckoned for
// 571 bands.
noise_loop_size_t noise_loop_size(double seconds, int rate, int doc_height)
{
	noise_loop_size_t n;
	const double u = nearbyint(seconds * 200.);
	// The range is tested before the cast, because converting NaN, infinity or a number too large
	// for int is undefined. Such input, and a duration that rounds to 0 units, ends as a loop of 0
	// samples.
	n.units = std::isfinite(u) && u > 0. && u < 1e8 ? (int)u : 0;
	n.samples = n.units > 0 ? live_loop_length(n.units, rate, 100.f) : 0;
	n.bands = doc_height > 0 ? doc_height : 571;
	char buf[128], sz[VN_SPRINT_BUF_SIZE];
	snprintf(buf, sizeof buf, "Actual (rounded) loop duration: %.2f sec", rate > 0 ? (double)n.samples / rate : 0.);
	n.duration_label = buf;
	// The cast on the first factor makes the whole product size_t. 2880000 samples in 571 bands
	// take 6577920000 bytes, more than a 32-bit int can hold.
	snprintf(buf, sizeof buf, "%s in memory", sprint_size(sz, (size_t)n.samples * n.bands * 4));
	n.memory_label = buf;
	return n;
}

// The preference is stored even when there is no sound state. The result is 1 only when the noise
// was rebuilt; 0 means that the settings were at most stored.
int noise_loop_apply(sound_t *s, control_t *knobs, double seconds, float min_freq, float max_freq, float logbase)
{
	if (pref_def.path)
		pref_set_double(&pref_def, "Audio output:Live synthesis noise loop duration", " sec", seconds);
	if (s == NULL) return 0;
	// Only the units are used here, so the height of 0 affects nothing but the unused memory
	// label.
	const noise_loop_size_t n = noise_loop_size(seconds, SOUND_SAMPLERATE, 0);
	s->live_loop_units = n.units;
	s->live_freq_min = min_freq;
	// Must stay equal to the 100.f that noise_loop_size passes to live_loop_length, or the labels
	// would describe another loop than the one built.
	s->live_pps = 100.f;
	s->live_freq_max = max_freq;
	s->live_logbase = logbase;
	// The settings above are already in place, so with no image or with live synthesis off there
	// is nothing to rebuild now.
	if (s->image == NULL || s->image->height <= 0 || key[KEY_LIVE_SYNTH].load() == 0) return 0;
	// The sound threads end first, so that none of them runs on while the noise is being replaced.
	end_sound_threads(s);
	live_noise_reinit(s, knobs);
	return 1;
}

// Empty while nothing is being prepared or the total is unknown; otherwise, for example, "12/571
// bands prepared".
std::string noise_loop_progress(int preparing, int done, int total)
{
	if (!preparing || total <= 0) return "";
	char buf[64];
	snprintf(buf, sizeof buf, "%d/%d bands prepared", done, total);
	return buf;
}
