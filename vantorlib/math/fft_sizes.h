// Fast FFT sizes (2,3,5-smooth lengths) and small signal helpers: array sums and RMS, decibels, sinc,
// windows and ramp kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/vector_types.h"

// ---- Smooth sizes ----
// n with every factor 2, 3 and 5 divided out (1 means n is 2,3,5-smooth); 0 for 0.
int is_composite(int n);
// Smallest 2,3,5-smooth integer >= n (1 for n <= 1); 0 when it does not fit in an int.
int next_composite(int n);
// First entry >= n of the fast-size table (60 for n <= 60); next_composite(n) beyond the table.
int next_fast_fft_size(int n);
// The fast-size table (ascending) and its number of entries.
const int *get_fast_fft_size_table(int *count);
// Per axis next_fast_fft_size(a + b - 1): the padded size of a linear convolution of a- and b-sized arrays.
xyi_t calc_2D_fast_convolution_dim(xyi_t a, xyi_t b);

// ---- Arrays ----
float array_sumf(const float *a, size_t count);
double array_sum(const double *a, size_t count);
float array_sum_sqf(const float *a, size_t count);
double array_sum_sq(const double *a, size_t count);
float root_mean_squaref(const float *a, size_t count); // summed in float
double root_mean_square(const double *a, size_t count);
// RMS of one channel of interleaved frames.
float root_mean_squaref_chan(const float *a, size_t frames, int channel, int channels);

// ---- Levels and kernels ----
double db_to_vol(double db);
double vol_to_db(double v);
double sinc(double x, double f);         // sin(2 pi f x) / (2 pi f x), 1 at 0
double sinc_hilbert(double x, double f); // (1 - cos(2 pi f x)) / (2 pi f x), 0 at 0
double blackman(double x, double w);     // Blackman window of half-width w centred on 0
// Gaussian of sharpness s cut to zero at |x| = w, renormalised, to the power p.
double short_gaussian_window(double x, double w, double s, double p);
double short_gaussian_window_range(double s, double p);
double short_gaussian_window_sq(double x, double w, double s);
// Normalised integral of the short gaussian window, from -1 at -w to 1 at w.
double short_erf(double x, double w);
double cumulative_squared_parabola(double x); // integral of (1 - x^2)^2 scaled to run from -1 to 1
double cumulative_cubed_parabola(double x);   // the same for (1 - x^2)^3
double ramp_kernel(double x);                 // band-limited ramp filter
double ramp_kernel_discrete(int n);           // the same sampled at integers
