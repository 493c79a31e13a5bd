// Analysis by a filter bank in the frequency domain: one FFT of the whole padded sound, then for each row the bins
// of its band, windowed over the band's position on the frequency scale, shifted down to baseband and transformed
// back with their quadrature partner; the magnitude of that analytic signal, resampled to the columns, is the row.
#include "app/veskf/analysis.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/main/globals.h"
#include "app/veskf/fftf.h"
#include "app/veskf/freq_map.h"
#include "app/veskf/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/math/fft_sizes.h"

// next_fast_fft_size for a 64-bit length; -1 when the result would not fit an int.
static int64_t fast_size(int64_t x)
{
	if (x > INT_MAX) return -1;
	int r = next_fast_fft_size(x < 0 ? 0 : (int)x);
	return r > 0 ? r : -1;
}

// A bin position rounded to an integer, bounded so that extreme extrapolations stay representable.
static int64_t round_bin(double x)
{
	if (x != x) return 0;
	if (x > 1e15) return (int64_t)1e15;
	if (x < -1e15) return -(int64_t)1e15;
	return (int64_t)nearbyint(x);
}

static float hann_weight(float v) { return 0.5f - 0.5f * cosf(2.f * (float)M_PI * v); }

static float blackman_sinc_weight(float v)
{
	const float j = 6.f * (v - 0.5f);
	if (j == 0.f) return 1.f;
	const float x = j / 6.f + 0.5f, pj = (float)M_PI * j;
	return sinf(pj) / pj * (0.42f - 0.5f * cosf(2.f * (float)M_PI * x) + 0.08f * cosf(4.f * (float)M_PI * x));
}

static int valid_params(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n,
                        float pps_n, float fmin_n, float logbase)
{
	if (width == NULL || height < 1 || n < 0 || rate < 1 || fft_size < 0) return 0;
	if (samples == NULL && (n > 0 || fft_size > 0)) return 0;
	if (!(logbase >= 1.f) || !std::isfinite(logbase)) return 0;
	if (!(pps_n > 0.f) || !std::isfinite(pps_n) || !std::isfinite(fmax_n) || !std::isfinite(fmin_n)) return 0;
	if (!(fmax_n > fmin_n) || !(logbase == 1.f ? fmin_n >= 0.f : fmin_n > 0.f)) return 0;
	return 1;
}

float **anal(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n, float pps_n,
             float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase)
{
	float *given_spectrum = fft_size ? samples : NULL; // ours to release, whatever happens
	if (!valid_params(samples, n, rate, width, height, fft_size, fmax_n, pps_n, fmin_n, logbase))
	{
		wrfprintf(stderr, "In anal(): invalid analysis parameters\n");
		free(given_spectrum);
		return NULL;
	}

	LOGBASE.store(logbase, std::memory_order_relaxed);
	anal_progress.store(0., std::memory_order_relaxed);

	// Row positions: row x sits at x / h on the scale (a single row is treated as if the next one were at 1)
	const int h = height - 1;
	const double hd = h > 0 ? h : 1;
	auto f = [&](double x) { return log_pos_base((float)(x / hd), fmin_n, fmax_n, logbase); };

	const double wd = trunc((double)n * pps_n);
	*width = (int)wd;
	if (*width < 1)
	{
		wrfprintf(stderr, "In anal(): the sound is too short for one column\n");
		free(given_spectrum);
		return NULL;
	}

	// FFT length: the sound plus five periods of the smallest row step, rounded so that both the length and its
	// column count are fast sizes, and never shorter than the sound.
	int64_t N;
	if (fft_size)
		N = fft_size;
	else
	{
		const double t = logbase == 1.f ? (fmax_n - fmin_n) / hd : (double)fmin_n - f(-1.);
		double u = t > 0. ? nearbyint(5. / t) : 0.;
		if (!(u < 1e10)) u = 1e10; // over the length limit below anyway
		int64_t m0 = ((int64_t)n + (int64_t)u) & ~(int64_t)1;
		int64_t cols = fast_size(round_bin((double)m0 * pps_n));
		N = cols > 0 ? fast_size(round_bin((double)cols / pps_n)) : -1;
		if (N > 0 && N < n) N = fast_size(n);
	}
	const int64_t c3 = round_bin(pps_n * (double)N);
	if (N < 1 || c3 < 1 || c3 > INT_MAX)
	{
		wrfprintf(stderr, "In anal(): the sound is too long to analyse at this resolution (%d samples)\n", n);
		free(given_spectrum);
		return NULL;
	}

	float *spec = given_spectrum;
	if (spec == NULL)
	{
		spec = (float *)calloc((size_t)N, sizeof(float));
		if (spec == NULL)
		{
			wrfprintf(stderr, "In anal(): calloc() failed for the spectrum (%zu B)\n",
			          (size_t)N * sizeof(float));
			return NULL;
		}
		if (n > 0) memcpy(spec, samples, (size_t)n * sizeof(float));
		fftf(spec, spec, (int)N, 0);
	}

	float **rows = (float **)calloc_2d_contig((size_t)height, (size_t)*width, sizeof(float));
	if (rows == NULL)
	{
		wrfprintf(stderr, "In anal(): calloc_2d_contig() failed for %d x %d\n", *width, height);
		free(spec);
		return NULL;
	}

	const log_scale_t sc = log_scale_base(fmin_n, fmax_n, logbase);
	const float floor_f = log_pos_floor_base(fmin_n, fmax_n, logbase);
	const int64_t half = N / 2;
	const float cap = min_bpo > 0.f ? bpo / min_bpo : INFINITY;
	const int const_time = key[KEY_CONST_TIME_RES].load(std::memory_order_relaxed) != 0;
	std::vector<float> r, q;
	int64_t prev_m = 0;
	int failed = 0;

	for (int i = 0; i < height && !failed; i++)
	{
		// Half-width in rows: as wide as the transition time resolution asks, capped unless constant
		float a = (float)(transition_pps / rate / (f(i + 1.) - f(i - 1.)));
		if (!const_time && a > cap) a = cap;
		if (!(a >= 1.f) || !std::isfinite(a)) a = 1.f;

		// Band edges in bins and the reference positions of the window
		const float f_lo = f(i - (double)a), f_hi = f(i + (double)a);
		const int64_t b0 = round_bin((double)f_lo * N), b1 = round_bin((double)f_hi * N);
		// On a non-linear scale an edge rounded down to DC or onto the scale's floor would sit at an (almost)
		// infinitely low position and flatten the window: the band's own edge is used instead
		float edge_lo = (float)((double)b0 / N);
		if (logbase != 1.f && (b0 < 1 || edge_lo <= floor_f)) edge_lo = f_lo;
		const float lo = log_scale_inv(&sc, edge_lo), hi = log_scale_inv(&sc, (float)((double)b1 / N));
		const int64_t s = b0 > 1 ? b0 : 1;
		const int64_t e = half < b1 ? half : b1;
		const int64_t w = e - s;

		// Length of the band's inverse transform
		int64_t m;
		if (2 * w + 1 < c3)
			m = fast_size(c3);
		else if (2 * w + 1 == c3)
			m = c3;
		else
			m = 2 * w < prev_m ? prev_m : fast_size(2 * w + 1);
		if (m < 1)
		{
			wrfprintf(stderr, "In anal(): band transform too long\n");
			failed = 1;
			break;
		}
		prev_m = m;

		if (w >= 1 && hi > lo)
		{
			r.assign((size_t)m, 0.f);
			q.assign((size_t)m, 0.f);
			const float span = hi - lo;
			for (int64_t k = 0; k < w; k++)
			{
				float v = (log_scale_inv(&sc, (float)((double)(s + k) / N)) - lo) / span;
				v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
				const float wt = fft_size ? blackman_sinc_weight(v) : hann_weight(v);
				// the weight of bin s + k applies to bin s + k + 1
				const int64_t j = s + k + 1;
				const float re = spec[j] * wt;
				const float im = 2 * j == N ? 0.f : spec[N - j] * wt; // the Nyquist term is real
				r[k + 1] = re;
				r[m - k - 1] = im;
				q[k + 1] = -im;
				q[m - k - 1] = re;
			}
			fftf(r.data(), r.data(), (int)m, 1);
			fftf(q.data(), q.data(), (int)m, 1);
			const float gain = sqrtf((float)m / a);
			for (int64_t j = 0; j < m; j++) r[j] = sqrtf(r[j] * r[j] + q[j] * q[j]) * gain;

			float *row = rows[height - 1 - i];
			const float *env = r.data();
			float *down = NULL;
			int64_t avail = m;
			if (m > c3)
			{
				down = blackman_downsampling(env, (int)m, (int)c3);
				if (down == NULL)
				{
					wrfprintf(stderr, "In anal(): blackman_downsampling() failed\n");
					failed = 1;
					break;
				}
				env = down;
				avail = c3;
			}
			const int64_t count = avail < *width ? avail : *width;
			memcpy(row, env, (size_t)count * sizeof(float));
			free(down);
		}
		anal_progress.store((double)(i + 1) / height, std::memory_order_relaxed);
	}

	free(spec);
	if (failed)
	{
		free_2d(rows, 1);
		return NULL;
	}
	return rows;
}
