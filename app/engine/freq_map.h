// The engine's toolbox: the mapping between image rows and frequencies on the adjustable frequency scale,
// 2,3,5-smooth lengths, white-noise samples, the column interpolation kernel, a windowed downsampler and
// conversions of halfcomplex spectra. Frequencies are normalised (Hz / SOUND_SAMPLERATE).
#pragma once

#include <cstdint>

// ---- Frequency scale (base read from LOGBASE: 1 linear, 2 equal octaves, in between a blend) ----
// Frequency at scale position p (0 bottom row = fmin, 1 top row = fmax); positions outside [0, 1] extrapolate.
float log_pos(float p, float fmin, float fmax);
// An increasing affine function of the scale position of f; callers use only ratios of differences of its values.
// Frequencies at or below the scale's floor (where the position tends to minus infinity, 0 on a base-2 scale)
// give a large negative finite value instead of -inf.
float log_pos_inv(float f, float fmin, float fmax);
// The frequency below which log_pos_inv has no finite position (-inf on the linear scale).
float log_pos_floor(float fmin, float fmax);
// x on the linear scale, else ln x / ln B.
float log_bf(float x);

// log_pos_inv with its constants worked out once (for loops over many bins); gives the same values.
typedef struct
{
	float base, fmin, fmax;
	float range; // fmax - fmin
	float span;  // ln fmax - ln fmin
	float gain;  // g * fmin - fmin, g = base^(span / ln 2)
	float ln_base;
} log_scale_t;
log_scale_t log_scale_make(float fmin, float fmax); // reads LOGBASE
// The same on the scale of an explicit base (never reading LOGBASE); the engine's own paths use these.
float log_pos_base(float p, float fmin, float fmax, float base);
log_scale_t log_scale_base(float fmin, float fmax, float base);
float log_pos_floor_base(float fmin, float fmax, float base);
float log_scale_inv(const log_scale_t *sc, float f);

// ---- Smooth lengths ----
int smallprimes(int n); // n with every factor 2, 3 and 5 divided out (0 for n <= 0)
int largeprimes(int n); // the same
int nextlprime(int n);  // smallest 2,3,5-smooth integer >= n; 0 for n <= 0 (and when it does not fit an int)
int nextsprime(int n);  // next_fast_fft_size(n)

// ---- Noise ----
uint32_t rand_u32(void); // three wrrand() values r1, r2, r3: (r1 << 30 | r2 << 15 | r3) in 32 bits
float dblrand(void);     // rand_u32() * 2^-31 - 1, uniform in [-1, 1]

// ---- Kernel interpolation and resampling ----
constexpr int BMSQ_LUT_ENTRIES = 16002;
// A new table of BMSQ_LUT_ENTRIES floats: lut[j] = sum a_k (1 - cos(k pi j / 8000)) for j <= 16000, lut[16001] = 0.
float *bmsq_lut(void);
// Resamples n_in values onto n_out points and adds them into out (zero it first). Point i sits at input position
// (n_in / n_out) * i and takes the kernel-weighted values of the up to three columns around it that exist.
// Uses lut once sound_init has built it, else a table of its own.
void blackman_square_interpolation(const float *in, float *out, int n_in, int n_out);
// A new array of n_out values: Blackman-weighted means of in over windows of +-(n_in / n_out) around each point.
// NULL when n_out < 1 or allocation fails.
float *blackman_downsampling(const float *in, int n_in, int n_out);
// The first count values of blackman_downsampling(in, n_in, n_out) into out (count <= n_out), allocating nothing.
void blackman_downsampling_into(const float *in, int n_in, int n_out, float *out, int count);

// ---- Halfcomplex spectra (in place, length n) ----
void polar(float *s, int n);          // bins 1 .. (n+1)/2 - 1 to (magnitude, angle); s[0] to |s[0]|; nothing for n <= 2
void dsp_array_rect(float *s, int n); // bins back from (magnitude, angle) to (re, im); nothing for n < 3
// The amplitude envelope of a real signal of *count samples, written into buf. factor 1 returns buf; another
// factor returns a new array of round(*count * factor) downsampled values and updates *count. NULL on failure.
float *envelope(float *buf, int *count, float factor);
float cosfastf(float x); // polynomial cosine
// Diagnostic: writes a 1000-float harmonic comb as raw floats to "harmonics.raw" in the working directory.
void harmonics_test(void);
