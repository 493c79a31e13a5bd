// The plan of an analysis, made before anything is allocated: what the analysis runs and its cost estimate counts.
#pragma once

#include <cstdint>
#include <vector>

#include "app/engine/freq_map.h"

// What every row of one analysis shares.
typedef struct
{
	const float *hc; // a given halfcomplex spectrum, N floats; or NULL and:
	const float *cx; // the sound's spectrum, N / 2 + 1 complex values, unscaled
	float cx_scale;  // 1/sqrt(N), fftf's scaling
	int64_t N, half; // FFT length and N / 2
	int64_t c3;      // columns of the whole FFT length
	int width;       // columns of the image
	log_scale_t sc;
	float floor_f;    // the scale's floor
	int linear;       // base exactly 1
	int sinc_weights; // Blackman-windowed sinc weights (a given spectrum) instead of Hann
} anal_shared_t;

// One row's band: half-width a in rows, bins s + 1 .. s + w, and the window's reference positions lo, hi.
typedef struct
{
	float a;
	int64_t s, w;
	float lo, hi;
} band_t;

// One row's plan: the half-width, the band and its transform length, worked out in order before the rows run.
typedef struct
{
	band_t b;
	int64_t m;
} row_plan_t;

// 1 when anal takes these parameters (samples may be NULL with n and fft_size 0, as for an estimate).
int anal_params_valid(const float *samples, int n, int rate, const int *width, int height, int fft_size, float fmax_n,
                      float pps_n, float fmin_n, float logbase);

// Plans an analysis of valid parameters: the FFT length, the columns and every row's band and transform length
// (from the bottom: a row's length depends on the previous one's) into *as and *plans, with the longest transform
// and widest band. 0, or -1 after a message ("In anal(): ...") unless quiet.
int anal_make_plan(int n, int rate, int height, int fft_size, float fmax_n, float pps_n, float fmin_n, float bpo,
                   float min_bpo, float transition_pps, float logbase, anal_shared_t *as,
                   std::vector<row_plan_t> *plans, int64_t *max_m, int64_t *max_w, int quiet);
