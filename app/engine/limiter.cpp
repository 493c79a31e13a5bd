// The volume limiter: instant attack to the threshold, a held gain, then a raised-cosine release.
#include <cmath>

#include "app/engine/playback.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/math/fft_sizes.h"

void limiter_set_defaults(limiter_state_t *l)
{
	l->on = 1;
	l->threshold_db = -6.;
	l->threshold = db_to_vol(l->threshold_db);
	l->sustain = 2.3;
	l->release = 2.3;
	l->init = 1;
}

void limiter_load_prefs(limiter_state_t *l)
{
	if (l == NULL) return;
	limiter_set_defaults(l);
	const int on = pref_get_onoff(&pref_def, "Audio output:Volume limiter", 1);
	// the audio dialog's knobs' ranges
	const double thr =
	    pref_get_double_in_range(&pref_def, "Audio output:Volume limiter:Threshold", " dB", -6., -30., 12.);
	const double sustain =
	    pref_get_double_in_range(&pref_def, "Audio output:Volume limiter:Sustain duration", " sec", 2.3, 0.1, 10.);
	const double release =
	    pref_get_double_in_range(&pref_def, "Audio output:Volume limiter:Release duration", " sec", 2.3, 0.1, 10.);
	// Without a preferences file (NaN, -1) or with unusable values the defaults stay.
	if (on >= 0) l->on = on;
	if (std::isfinite(thr) && thr < 1000.)
	{
		l->threshold_db = thr;
		l->threshold = db_to_vol(thr);
	}
	if (std::isfinite(sustain) && sustain >= 0.) l->sustain = sustain;
	if (std::isfinite(release) && release >= 0.) l->release = release;
}

void sound_limiter_configure(sound_t *s)
{
	if (s == NULL) return;
	limiter_state_t l = {};
	limiter_load_prefs(&l); // preferences first, so the audio thread never waits for them
	vn_mutex_lock(&s->stream_mutex);
	l.peak = s->limiter.peak;
	l.time_since_peak = s->limiter.time_since_peak;
	s->limiter = l;
	vn_mutex_unlock(&s->stream_mutex);
}

void smooth_limiter(float *samples, int channels, int frames, limiter_state_t *l, double rate)
{
	if (samples == NULL || l == NULL || channels < 1 || frames < 1) return;
	if (l->init == 0) limiter_set_defaults(l);
	if (!l->on) return;

	const double thr = l->threshold, sustain = l->sustain, release = l->release;
	const double dt = rate > 0. ? 1. / rate : 0.;
	double peak = l->peak, tsp = l->time_since_peak;
	if (!std::isfinite(peak) || !std::isfinite(tsp)) peak = tsp = 0.; // a corrupted state starts afresh

	for (int i = 0; i < frames; i++)
		for (int c = 0; c < channels; c++)
		{
			float *xp = &samples[(int64_t)i * channels + c];
			double x = *xp;
			const double a = fabs(x);
			if (!(a > thr || peak > thr)) continue;

			if (c == 0) tsp += dt;
			if (a > peak)
			{
				peak = a;
				tsp = 0.;
			}

			if (peak > thr && tsp <= sustain)
				x *= thr / peak;
			else if (peak > thr)
			{
				// the held peak eases down towards the threshold
				// the phase stops at pi, where the release ends: the gain never dips again after
				// reaching 1
				const double phase = release > 0. ? (tsp - sustain) * M_PI / release : M_PI;
				const double ease = 0.5 + 0.5 * cos(phase < M_PI ? phase : M_PI);
				const double g = thr + (peak - thr) * ease;
				if (2. * a > g)
				{
					peak = g;
					tsp = 0.;
				}
				x *= thr / g;
			}

			if (tsp > sustain + release) peak = 0.;
			*xp = (float)x;
		}

	l->peak = peak;
	l->time_since_peak = tsp;
}
