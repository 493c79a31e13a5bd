// Knob mappings: each keeps the ends of the range exact before its formula applies.
#include "vantorlib/gui/knob_mappings.h"

#include <cmath>
#include <cstring>

#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/framebuffer.h"

// Converts between a knob's value and its dial ratio with one function per curve, and holds the
// solver and size tests that go with them. Each mapping first calls handle_knobf_edge_cases with
// its own address, so the ends come back exactly instead of through logs and powers; only then
// does its formula run, in the direction given by mode. knobf_cubiclog alone needs
// cubic_ramp_inverse_in_range, to get from a value to a ratio. The name and function tables are
// matched by index.
int handle_knobf_edge_cases(knob_func_t func, double *x, int mode, double min, double max)
{
	const int lower = func != knobf_dboff;
	if (mode == 1)
	{
		if (lower && *x == min)
		{
			*x = 0.;
			return 1;
		}
		if (*x == max)
		{
			*x = 1.;
			return 1;
		}
		return 0;
	}
	if (lower && *x == 0.)
	{
		*x = min;
		return 1;
	}
	if (*x == 1.)
	{
		*x = max;
		return 1;
	}
	return 0;
}

static double clamp_range(double v, double min, double max) { return v < min ? min : (v > max ? max : v); }

double knobf_linear(double *args, int mode, double x, double min, double max)
{
	// With min equal to max, a value of min returns 0 here, before the division below could become
	// 0 / 0.
	if (handle_knobf_edge_cases(knobf_linear, &x, mode, min, max)) return x;
	if (mode == 1) return (x - min) / (max - min);
	return x * (max - min) + min;
}

// A ratio from a transformed value t between t0 and t1, exact on the ends.
static double ratio_between(double t, double t0, double t1)
{
	// Besides keeping the ends exact, this avoids 0 / 0 when both ends transform to the same
	// number.
	if (t == t0) return 0.;
	if (t == t1) return 1.;
	return (t - t0) / (t1 - t0);
}

// Equal ratio steps multiply the value by equal factors: from 20 to 20000, ratio 0.5 gives about
// 632. Both ends must be above 0.
double knobf_log(double *args, int mode, double x, double min, double max)
{
	if (handle_knobf_edge_cases(knobf_log, &x, mode, min, max)) return x;
	const double l0 = log(min), l1 = log(max);
	if (mode == 1) return ratio_between(log(x), l0, l1);
	return exp((l1 - l0) * x + l0);
}

// Linear in 1 / x: from 1 to 4, ratio 0.5 gives 1 / 0.625 = 1.6. Neither end may be 0.
double knobf_recip(double *args, int mode, double x, double min, double max)
{
	if (handle_knobf_edge_cases(knobf_recip, &x, mode, min, max)) return x;
	const double i0 = 1. / min, i1 = 1. / max;
	if (mode == 1) return ratio_between(1. / x, i0, i1);
	return 1. / (x * (i1 - i0) + i0);
}

double knobf_dboff(double *args, int mode, double x, double min, double max)
{
	if (handle_knobf_edge_cases(knobf_dboff, &x, mode, min, max)) return x;
	// Adding the amplitude e of min before taking the log lets minus infinity have a finite place,
	// at ratio 0. For -60 to 0 dB, e is 0.001, and the value -60 itself lies at a ratio of about
	// 0.1.
	const double e = pow(10., min / 20.), M = 20. * log10(pow(10., max / 20.) + e);
	if (mode == 1) return ratio_between(20. * log10(pow(10., x / 20.) + e), min, M);
	// At ratio 0 t is min itself, so the two powers below cancel and the log of 0 gives minus
	// infinity.
	const double t = x == 0. ? min : (M - min) * x + min;
	return 20. * log10(pow(10., t / 20.) - e);
}

// The offset allows a range that starts at 0: with offset 1 from 0 to 99, ratio 0.5 gives 10 - 1 =
// 9. min plus the offset must be above 0.
double knobf_logoff(double *args, int mode, double x, double min, double max)
{
	if (handle_knobf_edge_cases(knobf_logoff, &x, mode, min, max)) return x;
	const double o = args ? args[0] : 0., l0 = log(min + o), l1 = log(max + o);
	if (mode == 1) return ratio_between(log(x + o), l0, l1);
	// Rounding in exp and the subtraction can step just past an end, hence the clamp.
	return clamp_range(exp((l1 - l0) * x + l0) - o, min, max);
}

// Fine near 0 and coarse far out: from -10 to 10 with scale 1, ratio 0.5 gives 0 and 0.75 only
// about 0.9. The scale must not be 0.
double knobf_tan(double *args, int mode, double x, double min, double max)
{
	if (handle_knobf_edge_cases(knobf_tan, &x, mode, min, max)) return x;
	const double s = args ? args[0] : 1., a0 = atan(min / s), a1 = atan(max / s);
	if (mode == 1) return ratio_between(atan(x / s), a0, a1);
	return clamp_range(s * tan((a1 - a0) * x + a0), min, max);
}

double knobf_cubiclog(double *args, int mode, double x, double min, double max)
{
	if (handle_knobf_edge_cases(knobf_cubiclog, &x, mode, min, max)) return x;
	const double c = args ? args[0] : 0., d = args ? args[1] : 0., k = args ? args[2] : 0.;
	auto g = [&](double r) { return exp2((k * (r - c) * (r - c) + d) * (r - c)); };
	const double g0 = g(0.), g1 = g(1.);

	// A ramp whose ends meet (all arguments 0 make it constant) maps linearly
	if (!(g1 != g0) || !std::isfinite(g1 - g0)) return knobf_linear(args, mode, x, min, max);

	// g is rescaled so that its ends meet min and max. With centre 0, linear term 1 and cubic term
	// 0, g runs from 1 to 2, and ratio 0.5 lands at 0.414 of the range.
	if (mode == 0) return clamp_range((max - min) * (g(x) - g0) / (g1 - g0) + min, min, max);

	// The inverse undoes the rescaling and the power of two, which leaves k t^3 + d t = y with t =
	// ratio - c; the wanted root therefore lies between -c and 1 - c.
	const double y = log2(g0 + (x - min) * (g1 - g0) / (max - min));
	const double t = cubic_ramp_inverse_in_range(y, k, d, 0., -c, 1. - c);
	return clamp_range(c + t, 0., 1.);
}

const char *const knob_func_name[knob_func_count] = {"linear", "log", "recip", "dboff", "logoff", "tan", "cubiclog"};
// Same order as knob_func_name: a function added to one table must take the same index in the
// other, and knob_func_count must grow.
const knob_func_t knob_func_array[knob_func_count] = {knobf_linear, knobf_log, knobf_recip,   knobf_dboff,
                                                      knobf_logoff, knobf_tan, knobf_cubiclog};

knob_func_t knob_func_name_to_ptr(const char *name)
{
	if (name == NULL || name[0] == '\0') return NULL;
	for (int i = 0; i < knob_func_count; i++)
		if (strcmp(name, knob_func_name[i]) == 0) return knob_func_array[i];
	return NULL;
}

const char *knob_func_ptr_to_name(knob_func_t func)
{
	for (int i = 0; i < knob_func_count; i++)
		if (func == knob_func_array[i]) return knob_func_name[i];
	return NULL;
}

// ---- Cubic solver ----

// Distance from t to [lo, hi], 0 inside.
static double range_distance(double t, double lo, double hi) { return t < lo ? lo - t : (t > hi ? t - hi : 0.); }

double cubic_ramp_inverse_in_range(double y, double a, double b, double c, double lo, double hi)
{
	const double z = y - c; // a t^3 + b t = z

	if (a == 0.) return b == 0. ? 0. : z / b;

	// Cardano's formula for t^3 + P t = 2 q. With a = b = 1 and z = 2, q is 1 and disc about
	// 1.037, and the two cube roots 1.264 and -0.264 add up to the root 1.
	const double P = b / a, q = z / (2. * a), p = (P / 3.) * (P / 3.) * (P / 3.);
	const double disc = q * q + p;
	double t;

	if (disc >= 0.)
	{
		// One real root (or a double one)
		const double s = sqrt(disc);
		t = cbrt(q + s) + cbrt(q - s);
	}
	else
	{
		// Three real roots (p < 0): the trigonometric form
		const double m = 2. * sqrt(-P / 3.);
		double arg = q / sqrt(-p);
		// Rounding may carry the quotient just outside -1 to 1, where acos gives NaN.
		arg = arg > 1. ? 1. : (arg < -1. ? -1. : arg);
		const double phi = acos(arg) / 3.;
		t = m * cos(phi);
		for (int k = 1; k < 3; k++)
		{
			// The other two roots lie a third of a turn apart. For t^3 - t = 0 the candidates are
			// 1, 0 and -1; on equal distance the earlier one stays.
			const double r = m * cos(phi - 2. * M_PI * k / 3.);
			if (range_distance(r, lo, hi) < range_distance(t, lo, hi)) t = r;
		}
	}

	// An overflowing cubic term behaves as none
	if (!std::isfinite(t) && b != 0.) return z / b;
	return t;
}

double cubic_ramp_inverse(double y, double a, double b, double c)
{
	// With a range of zero width at 0 the distance of a root is its absolute value, which selects
	// the root nearest 0.
	return cubic_ramp_inverse_in_range(y, a, b, c, 0., 0.);
}

// ---- Size curve ----

double ctrl_intensity_curve(double s)
{
	// The constant is sqrt(1.25) - 1, which makes the curve exactly start at 0 for s = 0.
	// Unlimited it would approach about 1.06, hence the cap at 1.
	const double v = (s + 1. + 0.1180339887498949 - sqrt((s - 1.) * (s - 1.) + 0.25)) * 0.5;
	return v < 1. ? v : 1.;
}

double rect_ctrl_intensity_scale(rect_t box)
{
	const xy_t d = sub_xy(box.p1, box.p0);
	return ctrl_intensity_curve(sqrt(fabs(d.x * d.y)) * zc.scrscale / 16.97056274847714);
}

int ctrl_is_too_small(double side)
{
	const int ratio = fb && fb->pixel_ratio > 0 ? fb->pixel_ratio : 1;
	// Negated so that a NaN size counts as too small. At a pixel ratio of 2 the limit is 1.5
	// instead of 3.
	return !(side * zc.scrscale >= 3. / ratio);
}
