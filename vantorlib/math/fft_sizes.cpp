// Fast FFT sizes and small signal helpers.
#include "vantorlib/math/fft_sizes.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The smoothness factors, followed by the fast sizes: a chosen subset of the 2,3,5-smooth numbers from 60 to
// 6,635,520 on which the FFTs in use run fastest.
// clang-format off
static const int fft_factors_and_sizes[3 + 245] = {
	2, 3, 5,
	60, 64, 72, 75, 80, 100, 120, 125, 128, 135, 144, 150,
	160, 180, 200, 225, 240, 256, 300, 320, 375, 400, 405, 432,
	500, 512, 540, 576, 625, 640, 648, 720, 768, 800, 810, 864,
	900, 960, 1000, 1080, 1152, 1200, 1280, 1296, 1350, 1440, 1500, 1600,
	1620, 1728, 1800, 1920, 2000, 2025, 2160, 2304, 2400, 2560, 2700, 2880,
	3000, 3200, 3375, 3600, 3840, 4000, 4050, 4320, 4500, 4800, 5120, 5184,
	5400, 5625, 6000, 6400, 6480, 6912, 7200, 7500, 8000, 8100, 8640, 8748,
	9000, 9375, 9600, 10000, 10368, 10800, 10935, 11520, 12500, 12960, 13500, 13824,
	14400, 14580, 15000, 15625, 16000, 16200, 17280, 18000, 19200, 19440, 20000, 20736,
	21600, 23040, 24000, 24300, 25920, 27000, 28800, 30000, 30375, 32000, 32400, 34560,
	36000, 38400, 40000, 40500, 43200, 45000, 46080, 48000, 50000, 50625, 51840, 54000,
	57600, 60000, 62500, 64000, 67500, 72000, 72900, 75000, 80000, 84375, 90000, 96000,
	97200, 100000, 103680, 104976, 112500, 120000, 125000, 129600, 131220, 140625, 150000, 160000,
	162000, 164025, 174960, 187500, 200000, 202500, 207360, 216000, 218700, 234375, 250000, 259200,
	270000, 273375, 291600, 312500, 324000, 337500, 345600, 360000, 364500, 390625, 405000, 421875,
	432000, 450000, 455625, 486000, 518400, 540000, 562500, 576000, 607500, 648000, 675000, 703125,
	720000, 759375, 781250, 800000, 810000, 843750, 864000, 900000, 937500, 1000000, 1012500, 1080000,
	1125000, 1171875, 1200000, 1250000, 1265625, 1280000, 1350000, 1406250, 1440000, 1500000, 1562500, 1600000,
	1687500, 1875000, 2000000, 2109375, 2250000, 2343750, 2400000, 2500000, 2531250, 2812500, 3125000, 3200000,
	3515625, 3750000, 3906250, 4000000, 4100625, 4687500, 5000000, 5062500, 5184000, 5400000, 5467500, 5859375,
	6250000, 6328125, 6480000, 6561000, 6635520,
};
// clang-format on
static const int *const fft_factors = fft_factors_and_sizes;
static const int *const fast_fft_sizes = fft_factors_and_sizes + 3;
static const int fast_fft_size_count = 245;

// ---- Smooth sizes ----

int is_composite(int n)
{
	if (n == 0) return 0;
	for (int i = 0; i < 3; i++)
		while (n % fft_factors[i] == 0) n /= fft_factors[i];
	return n;
}

int next_composite(int n)
{
	if (n <= 1) return 1;

	// Smallest 2^a 3^b 5^c >= n: for each 3^b 5^c up to the first one >= n, the power of 2 that reaches n
	int64_t best = INT64_MAX;
	for (int64_t p5 = 1;; p5 *= 5)
	{
		for (int64_t p3 = p5;; p3 *= 3)
		{
			int64_t v = p3;
			while (v < n) v *= 2;
			best = std::min(best, v);
			if (p3 >= n) break;
		}
		if (p5 >= n) break;
	}
	return best > INT_MAX ? 0 : (int)best;
}

int next_fast_fft_size(int n)
{
	const int *end = fast_fft_sizes + fast_fft_size_count;
	const int *p = std::lower_bound(fast_fft_sizes, end, n);
	if (p == end) return next_composite(n);
	return *p;
}

const int *get_fast_fft_size_table(int *count)
{
	if (count) *count = fast_fft_size_count;
	return fast_fft_sizes;
}

xyi_t calc_2D_fast_convolution_dim(xyi_t a, xyi_t b)
{
	return xyi(next_fast_fft_size(a.x + b.x - 1), next_fast_fft_size(a.y + b.y - 1));
}

// ---- Arrays ----

float array_sumf(const float *a, size_t count)
{
	float s = 0.f;
	for (size_t i = 0; i < count; i++) s += a[i];
	return s;
}

double array_sum(const double *a, size_t count)
{
	double s = 0.;
	for (size_t i = 0; i < count; i++) s += a[i];
	return s;
}

float array_sum_sqf(const float *a, size_t count)
{
	float s = 0.f;
	for (size_t i = 0; i < count; i++) s += a[i] * a[i];
	return s;
}

double array_sum_sq(const double *a, size_t count)
{
	double s = 0.;
	for (size_t i = 0; i < count; i++) s += a[i] * a[i];
	return s;
}

float root_mean_squaref(const float *a, size_t count) { return sqrtf(array_sum_sqf(a, count) / (float)count); }

double root_mean_square(const double *a, size_t count) { return sqrt(array_sum_sq(a, count) / (double)count); }

float root_mean_squaref_chan(const float *a, size_t frames, int channel, int channels)
{
	if (channels < 1 || channel < 0 || channel >= channels) return NAN;

	float s = 0.f;
	size_t end = frames * (size_t)channels;
	for (size_t i = (size_t)channel; i < end; i += (size_t)channels) s += a[i] * a[i];
	return sqrtf(s / (float)frames);
}

// ---- Levels and kernels ----

double db_to_vol(double db) { return pow(10., db / 20.); }

double vol_to_db(double v) { return 20. * log10(v); }

double sinc(double x, double f)
{
	double a = 2. * M_PI * f * x;
	return a == 0. ? 1. : sin(a) / a;
}

double sinc_hilbert(double x, double f)
{
	double a = 2. * M_PI * f * x;
	return a == 0. ? 0. : (1. - cos(a)) / a;
}

double blackman(double x, double w)
{
	double u = x / w;
	if (fabs(u) >= 1.) return 0.;
	return 0.42 + 0.5 * cos(M_PI * u) + 0.08 * cos(2. * M_PI * u);
}

double short_gaussian_window_range(double s, double p) { return s * sqrt(p) / sqrt(1. - exp(-s * s)); }

double short_gaussian_window(double x, double w, double s, double p)
{
	double sp = std::max(fabs(s), 1e-4), g = exp(-sp * sp);

	// With a non-positive width x is taken as already scaled, and cut at the window's natural range
	double u = x, limit = short_gaussian_window_range(sp, p);
	if (w > 0.)
	{
		u = x / w;
		limit = 1.;
	}
	if (!(fabs(u) < limit)) return 0.;

	double base = (exp(-(sp * u) * (sp * u)) - g) / (1. - g);
	return pow(std::max(base, 0.), p);
}

double short_gaussian_window_sq(double x, double w, double s)
{
	double u = x / w;
	if (!(fabs(u) < 1.)) return 0.;

	double sp = s * 0.7071067811865476;
	if (sp < 1e-4)
	{
		double v = 1. - u * u;
		return v * v;
	}
	double g = exp(-sp * sp), v = (exp(-(sp * u) * (sp * u)) - g) / (1. - g);
	return v * v;
}

static double short_erf_ratio(double x, double w)
{
	x = std::max(-w, std::min(x, w));

	// F(u) = sqrt(pi) E (sqrt(2) E erf(sqrt(2) u) - 4 erf(u)) + 4u with E = e^(w^2/2), taken here divided by E^2
	// (the ratio is the same) so that a wide window does not overflow
	double iE = exp(-0.5 * w * w);
	auto F = [iE](double u)
	{ return sqrt(M_PI) * (M_SQRT2 * erf(M_SQRT2 * u) - 4. * erf(u) * iE) + 4. * u * iE * iE; };
	return F(x * M_SQRT1_2) / F(w * M_SQRT1_2);
}

// Narrow windows (w <= 2): with s = t / w and a = w^2 / 2 the window
// (e^(-t^2/2) - e^(-w^2/2))^2 is e^(-2a) expm1(a (1 - s^2))^2 = e^(-2a) sum over n >= 2 of (2^n - 2) / n! a^n
// (1 - s^2)^n, integrated term by term (I_n(y) = int_0^y (1 - s^2)^n ds by its upward recurrence, all terms
// positive). The closed form loses digits to cancellation there and is used only for wider windows.
double short_erf(double x, double w)
{
	if (std::isnan(x) || std::isnan(w)) return NAN;
	if (w <= 0.) return (x > 0.) - (x < 0.); // no width left: a step
	if (w > 10.)                             // e^(-w^2/2) < 2e-22: the window is a plain gaussian
		return erf(std::fmax(-w, std::fmin(x, w))) / erf(w);
	if (w > 2.) return short_erf_ratio(x, w);
	double y = std::fabs(x) / w;
	y = y < 1. ? y : 1.;
	double a = 0.5 * w * w, q = 1. - y * y;
	double in_y = y, in_1 = 1.;  // I_0
	double qn = 1.;              // q^n
	double coef = 1., apow = 1.; // 1 / n!, a^(n - 2)
	double num = 0., den = 0.;
	for (int n = 1; n <= 80; n++)
	{
		qn *= q;
		in_y = (y * qn + 2. * n * in_y) / (2. * n + 1.);
		in_1 = (2. * n * in_1) / (2. * n + 1.);
		coef /= n;
		if (n < 2) continue;
		if (n > 2) apow *= a;
		double k = (std::ldexp(1., n) - 2.) * coef * apow;
		num += k * in_y;
		den += k * in_1;
		if (k * in_1 < 1e-18 * den) break;
	}
	return std::copysign(num / den, x);
}

double cumulative_squared_parabola(double x)
{
	x = std::max(-1., std::min(x, 1.));
	double x2 = x * x;
	return ((0.375 * x2 - 1.25) * x2 + 1.875) * x;
}

double cumulative_cubed_parabola(double x)
{
	x = std::max(-1., std::min(x, 1.));
	double x2 = x * x;
	return (((-0.3125 * x2 + 1.3125) * x2 - 2.1875) * x2 + 2.1875) * x;
}

double ramp_kernel(double x)
{
	if (x == 0.) return 0.25;
	double a = M_PI * x, h = sin(0.5 * a) / (0.5 * a);
	return 0.5 * sin(a) / a - 0.25 * h * h;
}

double ramp_kernel_discrete(int n)
{
	if (n == 0) return 0.25;
	if (n % 2 == 0) return 0.;
	double d = M_PI * n;
	return -1. / (d * d);
}
