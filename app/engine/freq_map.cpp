// Frequency scale, smooth lengths, noise, the column interpolation kernel, resampling and spectrum conversions.
#include "app/engine/freq_map.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/engine/fftf.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/math/fft_sizes.h"

// Maps frequencies to and from positions on a scale whose base blends linear and octave spacing,
// and supplies resampling, noise, smooth lengths and halfcomplex spectrum helpers. log_pos,
// log_scale_make and log_pos_floor read the shared LOGBASE and hand it to the variant with an
// explicit base. log_scale_base does the work that depends on the range alone, and log_scale_inv
// then needs one logarithm per frequency. Interpolation weights come from a cosine table, lut or a
// private one filled on first use, while the downsampler computes its own window. envelope chains
// fftf and that downsampler.
static const float LN2F = 0.6931472f;

// The relaxed load orders no other memory. Each caller loads the base once per call, so one
// conversion never mixes two bases.
static inline float current_base() { return LOGBASE.load(std::memory_order_relaxed); }

// ---- Frequency scale ----

float log_pos_base(float p, float fmin, float fmax, float b)
{
	// Base 1 needs its own branch: the quotient below would be 0 / 0.
	if (b == 1.f) return fmin + p * (fmax - fmin);
	const float e = (logf(fmax) - logf(fmin)) / LN2F; // range in octaves
	// The quotient stretches the curve so that p = 1 lands on fmax for whatever base. With fmin
	// 100, fmax 400, b 2 and p 0.5, e is 2 and the result is 100 + (200 - 100) * 300 / 300 = 200.
	return fmin + (fmin * powf(b, p * e) - fmin) * (fmax - fmin) / (fmin * powf(b, e) - fmin);
}

float log_pos(float p, float fmin, float fmax) { return log_pos_base(p, fmin, fmax, current_base()); }

log_scale_t log_scale_base(float fmin, float fmax, float base)
{
	log_scale_t sc;
	sc.base = base;
	sc.fmin = fmin;
	sc.fmax = fmax;
	sc.range = fmax - fmin;
	sc.span = logf(fmax) - logf(fmin);
	sc.gain = 0.f;
	sc.ln_base = 0.f;
	if (base != 1.f)
	{
		const float g = powf(base, sc.span / LN2F);
		sc.gain = g * fmin - fmin;
		sc.ln_base = logf(base);
	}
	return sc;
}

log_scale_t log_scale_make(float fmin, float fmax) { return log_scale_base(fmin, fmax, current_base()); }

// Apart from the linear case the result is position * ln base plus a constant, so fmin and fmax
// give values ln base apart, not 0 and 1.
float log_scale_inv(const log_scale_t *sc, float f)
{
	if (sc->base == 1.f) return (f - sc->fmin) / sc->range;
	float y = sc->gain * (f - sc->fmin) / sc->range + sc->fmin;
	// At and below the scale's floor the position tends to -inf: stay finite so that weights never become NaN
	if (!(y >= FLT_MIN)) y = FLT_MIN;
	return logf(y / sc->ln_base) * LN2F / sc->span;
}

float log_pos_inv(float f, float fmin, float fmax)
{
	const log_scale_t sc = log_scale_make(fmin, fmax);
	return log_scale_inv(&sc, f);
}

float log_pos_floor(float fmin, float fmax) { return log_pos_floor_base(fmin, fmax, current_base()); }

float log_pos_floor_base(float fmin, float fmax, float b)
{
	if (b == 1.f) return -INFINITY;
	// For base 2, g is fmax / fmin and the floor comes out as 0; for 100 to 400 that is 100 - 100
	// * 300 / 300.
	const float g = powf(b, (logf(fmax) - logf(fmin)) / LN2F);
	// y = 0 in log_pos_inv
	return fmin - fmin * (fmax - fmin) / (g * fmin - fmin);
}

float log_bf(float x)
{
	const float b = current_base();
	if (b == 1.f) return x;
	return logf(x) / logf(b);
}

// ---- Smooth lengths ----

int smallprimes(int n)
{
	if (n <= 0) return n < 0 ? n : 0;
	return is_composite(n);
}

int largeprimes(int n) { return smallprimes(n); }

int nextlprime(int n)
{
	if (n <= 0) return 0;
	return next_composite(n);
}

int nextsprime(int n) { return next_fast_fft_size(n); }

// ---- Noise ----

uint32_t rand_u32(void)
{
	// Separate statements fix the order of the three draws, which a single expression would leave
	// unspecified. The shift by 30 keeps just the low two bits of r1.
	uint32_t r1 = (uint32_t)wrrand();
	uint32_t r2 = (uint32_t)wrrand();
	uint32_t r3 = (uint32_t)wrrand();
	return r1 << 30 | r2 << 15 | r3;
}

float dblrand(void) { return (float)rand_u32() * 4.65661287e-10f - 1.f; }

// ---- Kernel ----

static const struct
{
	int k;
	float a;
} bmsq_terms[] = {
    {1, 0.659504414f},      {2, -0.160174131f},     {4, 0.00107091782f},    {5, -0.000145009355f},
    {7, -0.000100852805f},  {8, -6.53092866e-05f},  {10, -2.93385619e-05f}, {11, -2.05351553e-05f},
    {13, -1.08567683e-05f}, {14, -8.15494604e-06f}, {16, -4.85193095e-06f}, {17, -3.82843427e-06f},
    {19, -2.47536309e-06f},
};

// Each term is 0 at x = 0 and x = 2 pi, so the kernel fades out at both ends. No k is a multiple
// of 3, so the cosines cancel over three points 2 pi / 3 apart and their values add up to about
// 1.5 wherever the first one lies.
static void fill_bmsq(float *t)
{
	const float step = (float)M_PI * 0.0001875f * 0.6666667f; // pi / 8000
	for (int j = 0; j <= 16000; j++)
	{
		float x = (float)j * step, v = 0.f;
		for (const auto &term : bmsq_terms) v += term.a * (1.f - cosf((float)term.k * x));
		t[j] = v;
	}
	// Guard entry: interpolation at index 16000 also reads the entry after it.
	t[16001] = 0.f;
}

float *bmsq_lut(void)
{
	float *t = (float *)calloc(BMSQ_LUT_ENTRIES, sizeof(float));
	if (t == NULL) return NULL;
	fill_bmsq(t);
	return t;
}

// call_once lets several threads ask for the fallback table at the same time; it has static
// storage and must not be freed.
static const float *kernel_table(void)
{
	if (lut) return lut;
	static float own[BMSQ_LUT_ENTRIES];
	static std::once_flag once;
	std::call_once(once, [] { fill_bmsq(own); });
	return own;
}

// The columns used lie within 1.5 of the centre c. For c = 4.2, d is 5 and columns 3, 4 and 5 sit
// 0.3, 1.3 and 2.3 columns into the kernel. Columns missing at the borders are dropped without
// rescaling the other weights.
void blackman_square_interpolation(const float *in, float *out, int n_in, int n_out)
{
	if (in == NULL || out == NULL || n_in < 1 || n_out < 1) return;
	const float *t = kernel_table();
	const float ratio = (float)n_in / (float)n_out;
	const float scale = (float)BMSQ_LUT_SIZE / 3.f;
	for (int i = 0; i < n_out; i++)
	{
		const float c = ratio * (float)i;
		const int d = (int)(c + 1.5f);
		const int j0 = d - 2 > 0 ? d - 2 : 0;
		const int j1 = d < n_in - 1 ? d : n_in - 1;
		float sum = 0.f;
		for (int j = j0; j <= j1; j++)
		{
			float idx = ((float)j - c + 1.5f) * scale;
			if (!(idx > 0.f)) continue; // outside the kernel
			if (idx > 16000.f) idx = 16000.f;
			const int ii = (int)idx;
			const float frac = fmodf(idx, 1.f);
			const float k = t[ii] + (t[ii + 1] - t[ii]) * frac;
			sum += k * in[j];
		}
		out[i] += sum;
	}
}

float *blackman_downsampling(const float *in, int n_in, int n_out)
{
	if (n_out < 1) return NULL;
	float *out = (float *)calloc((size_t)n_out, sizeof(float));
	if (out) blackman_downsampling_into(in, n_in, n_out, out, n_out);
	return out;
}

// For n_in 8 and n_out 4, r is 2; point 1 is centred on 2 and weighs columns 0 to 4 by 0, 0.34, 1,
// 0.34 and 0, then divides by 1.68.
void blackman_downsampling_into(const float *in, int n_in, int n_out, float *out, int count)
{
	if (out == NULL || n_out < 1 || count < 1) return;
	if (count > n_out) count = n_out;
	if (in == NULL || n_in < 1)
	{
		memset(out, 0, (size_t)count * sizeof(float));
		return;
	}
	const double r = (double)n_in / (double)n_out;
	const double step_c = cos(M_PI / r), step_s = sin(M_PI / r);
	for (int i = 0; i < count; i++)
	{
		const double centre = (double)i * r;
		int64_t j0 = (int64_t)ceil(centre - r), j1 = (int64_t)floor(centre + r);
		if (j0 < 0) j0 = 0;
		if (j1 > n_in - 1) j1 = n_in - 1;
		double sum = 0., wsum = 0.;
		if (j0 <= j1)
		{
			// w = 0.42 - 0.5 cos(pi x) + 0.08 cos(2 pi x), x = (j - centre + r) / r running 0 .. 2 across
			// the window; cos(pi x) follows j by rotation, cos(2 pi x) = 2 cos^2(pi x) - 1
			const double a0 = M_PI * ((double)j0 - centre + r) / r;
			// Starting each window from a fresh cos and sin keeps the rotation's rounding error
			// from building up across output points.
			double c = cos(a0), sn = sin(a0);
			for (int64_t j = j0; j <= j1; j++)
			{
				const double w = 0.42 - 0.5 * c + 0.08 * (2. * c * c - 1.);
				sum += w * in[j];
				wsum += w;
				// c2 holds the new cosine back because the sine update still needs the old one.
				const double c2 = c * step_c - sn * step_s;
				sn = sn * step_c + c * step_s;
				c = c2;
			}
		}
		// When n_in is below n_out a window can miss all columns: with 1 and 4, point 2 is centred
		// on 0.5 with r 0.25, and gets 0.
		out[i] = wsum > 0. ? (float)(sum / wsum) : 0.f;
	}
}

// ---- Spectrum conversions ----

void polar(float *s, int n)
{
	if (s == NULL || n < 1) return;
	s[0] = fabsf(s[0]);
	if (n <= 2) return;
	// Bin k has its real part at k and its imaginary part at n - k. For n = 8 the pairs are 1 to 3
	// with 7 to 5, and the Nyquist value s[4] keeps its sign.
	for (int k = 1; k < (n + 1) / 2; k++)
	{
		const float re = s[k], im = s[n - k];
		s[k] = (float)sqrt((double)re * re + (double)im * im);
		s[n - k] = atan2f(im, re);
	}
}

// Undoes polar except for s[0], whose sign polar has dropped.
void dsp_array_rect(float *s, int n)
{
	if (s == NULL || n < 3) return;
	for (int k = 1; k < (n + 1) / 2; k++)
	{
		const float m = s[k], a = s[n - k];
		s[k] = m * cosf(a);
		s[n - k] = m * sinf(a);
	}
}

// The caller must compare the result with buf: a different pointer is a separate array to free.
// After a failure buf may already hold the spectrum or the full-length envelope, and *count is
// unchanged.
float *envelope(float *buf, int *count, float factor)
{
	if (buf == NULL || count == NULL || *count < 1) return NULL;
	const int n = *count;
	float *q = (float *)calloc((size_t)n, sizeof(float));
	if (q == NULL) return NULL;
	if (fftf(buf, buf, n, 0) != 0)
	{
		free(q);
		return NULL;
	}
	// q = spectrum * i: real part of bin k gets -imaginary, imaginary gets real; DC and Nyquist have no quadrature
	for (int k = 1; k < (n + 1) / 2; k++)
	{
		q[k] = -buf[n - k];
		q[n - k] = buf[k];
	}
	if (fftf(buf, buf, n, 1) != 0 || fftf(q, q, n, 1) != 0)
	{
		free(q);
		return NULL;
	}
	for (int j = 0; j < n; j++) buf[j] = sqrtf(buf[j] * buf[j] + q[j] * q[j]);
	free(q);

	if (factor == 1.f) return buf;
	const double m = nearbyint((double)n * factor);
	// Written so that a NaN factor fails the test too, before the cast to int.
	if (!(m >= 1. && m <= (double)INT_MAX)) return NULL;
	float *down = blackman_downsampling(buf, n, (int)m);
	if (down) *count = (int)m;
	return down;
}

float cosfastf(float x)
{
	const float t = x * 0.636619747f;
	// Folds x, in quarter turns, into a triangle wave: t = 0, 1, 2, 3 gives v = 1, 0, -1, 0. The
	// odd polynomial below then approximates sin(v * pi / 2), about 0.999999 at v = 1.
	const float v = fabsf(fabsf(fmodf(t, 4.f)) - 2.f) - 1.f;
	const float s = v * v;
	return v * (((-0.00436247606f * s + 0.0794876665f) * s - 0.645920992f) * s + 1.57079482f);
}

void harmonics_test(void)
{
	float a[1000] = {};
	// LOGBASE stays at 2 after the call.
	LOGBASE.store(2.f, std::memory_order_relaxed);
	for (int k = 1;; k++)
	{
		// Harmonic k falls 60 cells per octave above the first, so k = 2 is cell 60 and k = 3 cell
		// 95. High harmonics share cells, where the last one written stays.
		const double p = 60. * log2((double)k);
		if (!(p < 1000.)) break;
		a[(int)p] = (float)exp(-(p / 240.) * (p / 240.));
	}
	FILE *f = fopen("harmonics.raw", "wb");
	if (f == NULL)
	{
		wrfprintf(stderr, "In harmonics_test(): cannot write harmonics.raw\n");
		return;
	}
	fwrite(a, sizeof(float), 1000, f);
	fclose(f);
}
