// The fast approximations that are not inline: table polynomials of any segment, the limited exponential,
// argument reductions, atan2, the per-thread piecewise short erf and the gaussian reach.
#include "vantorlib/math/fast_approx.h"

#include <atomic>
#include <cstdio>

#include "vantorlib/core/cpu_features.h"
#include "vantorlib/core/log.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/math/fixed_point.h"
#include "vantorlib/math/polyfit.h"

double polynomial_from_lut(const double *table, int index, int degree, double x)
{
	if (degree < 0 || degree > 6) return NAN;
	const double *c = &table[(int64_t)index * (degree + 1)];
	double r = c[degree];
	for (int i = degree - 1; i >= 0; i--) r = r * x + c[i];
	return r;
}

float polynomial_from_lutf(const float *table, int index, int degree, float x)
{
	if (degree < 0 || degree > 6) return NAN;
	const float *c = &table[(int64_t)index * (degree + 1)];
	float r = c[degree];
	for (int i = degree - 1; i >= 0; i--) r = r * x + c[i];
	return r;
}

// ---- Cosine of degree 5 ----

static inline const double *fastcos_d5_reduce(double t, double *f, double *sign)
{
	double v = fastapprox_frac(t);
	*sign = 1.;
	if (v > 0.5) v = 1. - v;
	if (v > 0.25)
	{
		v = 0.5 - v;
		*sign = -1.;
	}
	*f = v;
	return &fastcos_tr_d5_lut[fastcos_segment(v, 43, 64) * 6];
}

double fastcos_tr_d5_generic(double t)
{
	double f, sign;
	const double *c = fastcos_d5_reduce(t, &f, &sign);
	double p = std::fma(c[5], f, c[4]);
	p = std::fma(p, f, c[3]);
	p = std::fma(p, f, c[2]);
	p = std::fma(p, f, c[1]);
	p = std::fma(p, f, c[0]);
	return std::copysign(p, sign);
}

__attribute__((target("fma"))) double fastcos_tr_d5_fma(double t)
{
	double f, sign;
	const double *c = fastcos_d5_reduce(t, &f, &sign);
	double p = __builtin_fma(c[5], f, c[4]);
	p = __builtin_fma(p, f, c[3]);
	p = __builtin_fma(p, f, c[2]);
	p = __builtin_fma(p, f, c[1]);
	p = __builtin_fma(p, f, c[0]);
	return std::copysign(p, sign);
}

double fastcos_tr_d5(double t) { return check_cpuinfo(CPU_HAS_FMA) ? fastcos_tr_d5_fma(t) : fastcos_tr_d5_generic(t); }

// ---- Limited exponential ----

static std::atomic<bool> fastexp_limited_warned{false};

double fastexp_limited(double x)
{
	if (x > 0.)
	{
		if (!fastexp_limited_warned.exchange(true, std::memory_order_relaxed))
			wrfprintf(stderr, "fastexp_limited() doesn't take positive values\n");
		return NAN;
	}
	if (!(x > -13.)) return x != x ? x : 0.;
	// eight segments per octave of 2 + t, t = -x
	uint64_t k = (double_as_u64(2. - x) - double_as_u64(2.)) >> 49;
	const double *c = &fastexp_limited_lut[k * 3];
	return c[0] - (c[1] - c[2] * x) * x;
}

uint32_t fastcos_get_param(double *t, double *sign, int mode)
{
	double f = fastapprox_frac(*t);
	if (mode <= 2 && f > 0.5) f = 1. - f;
	if (mode == 1 && f > 0.25)
	{
		f = 0.5 - f;
		*sign = -1.;
	}
	*t = f;
	return (uint32_t)(double_as_u64(2. + f) >> 32) & 0xFFFFF;
}

uint32_t fastcosf_get_param(float *t)
{
	*t = *t - fastapprox_floorf(*t);
	return float_as_u32(2.f + *t) & 0x7FFFFF;
}

// Rounded half away from zero, magnitudes limited to 2^31 - 1 (the most negative value is outside
// fpatan2_d2's contract); v is not NaN.
static inline int32_t round_to_i32(double v)
{
	v = v < 2147483647. ? v : 2147483647.;
	v = v > -2147483647. ? v : -2147483647.;
	int64_t r = (int64_t)v;
	double d = v - (double)r; // exact
	r += (d >= 0.5) - (d <= -0.5);
	return (int32_t)(r < 2147483647 ? (r > -2147483647 ? r : -2147483647) : 2147483647);
}

double fastatan2(double y, double x)
{
	if (y != y || x != x) return NAN;
	return (double)fpatan2_d2(round_to_i32(y), round_to_i32(x)) * 1.4629180792671596e-9;
}

// ---- Piecewise short erf ----

thread_local fastshort_erf_state_t fastshort_erf_state = {{}, -1., 0., 0, 0, 0., 0., 0};

// Beyond this width the window is a plain gaussian to double precision and short_erf(x, w) = erf(x) / erf(w) is
// 1 from here on: wider windows are fitted up to it (which also bounds the degree and the table size).
static const double short_erf_fit_max = 10.;
// Below this width the fit's coefficients in x would overflow; short_erf is then its limit, the squared
// parabola's integral of x / w.
static const double short_erf_fit_min = 1e-40;

// The function the fit follows: short_erf at the width kept in the thread's state.
double short_erf_fit_func(double x) { return short_erf(x, fastshort_erf_state.fit_w); }

static void fastshort_erf_rebuild(fastshort_erf_state_t *st, double w)
{
	st->w = w;
	st->fit_w = w;
	double span = w < short_erf_fit_max ? w : short_erf_fit_max;
	st->fit_end = span;
	// a narrow window is the squared parabola's integral (a quintic in x) to within (w^2/2)^2: one quintic
	// segment holds it, where a cubic would be 1% off
	int d = w > 0.001 ? 3 : 5, n;
	double g = 1. / 32.;
	for (;;)
	{
		n = (int)std::ceil(span / g);
		if (n * (d + 1) >= 438)
		{
			d++;
			g *= 2.;
		}
		else if (w > 0.001 && w < 1.5 && n < 48)
			g *= 0.5;
		else
			break;
	}
	st->index_mul = 1. / g;
	st->degree = d;
	st->segments = n;
	st->table.assign((size_t)n * (d + 1), 0.);
	for (int i = 0; i < n; i++)
	{
		double b = g * (i + 1);
		polynomial_fit_on_function_by_dct_count(short_erf_fit_func, &st->table[(size_t)i * (d + 1)], d, d + 4,
		                                        fastcos_tr_d5, g * i, b < span ? b : span);
	}
	st->builds++;
}

double fastshort_erf(double x, double w)
{
	double c = std::fabs(x);
	if (w <= c) return std::copysign(1., x);
	if (x != x || w != w) return NAN; // a NaN width would rebuild on every call
	if (w < short_erf_fit_min) return cumulative_squared_parabola(x / w);

	fastshort_erf_state_t *st = &fastshort_erf_state;
	if (w != st->w) fastshort_erf_rebuild(st, w);
	if (c >= st->fit_end) return std::copysign(1., x);
	int k = (int)(c * st->index_mul);
	k = k < st->segments - 1 ? k : st->segments - 1;
	const double *p = &st->table[(size_t)k * (st->degree + 1)];
	double v = p[st->degree];
	for (int i = st->degree - 1; i >= 0; i--) v = v * c + p[i];
	return std::copysign(v, x);
}

// ---- Gaussian reach ----

double gaussrad(double intensity, double radius)
{
	thread_local double last_intensity = NAN, last_radius = NAN, last_result = 0.;
	if (intensity == last_intensity && radius == last_radius) return last_result;
	last_intensity = intensity;
	last_radius = radius;
	last_result = intensity > 2e-4 ? std::sqrt(std::log(intensity / 2e-4)) * radius : 0.;
	return last_result;
}
