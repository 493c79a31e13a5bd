// Inverse error function, decimal analysis, primes and sorted (x, y) table lookups.
#include "vantorlib/math/scalar_math.h"

#include <algorithm>
#include <cstdlib>

double erfinv(double x)
{
	if (x * x >= 1. || x != x) return NAN;

	// First approximation of |erfinv(x)| as a polynomial in a, in four ranges of a
	double a = sqrt(-log(1. - x * x)), y;
	if (a <= 1.62)
	{
		double c = a * a;
		y = a * ((((6.561773e-6 * c - 6.49954821e-5) * c - 0.0002946924) * c + 0.010456586618) * c +
		         0.886226931376);
	}
	else if (a <= 2.47)
	{
		y = (((0.001253835889 * a - 0.013610475845) * a + 0.0520867309993) * a - 0.06216894298) * a;
		y = (y + 0.93259984945) * a - 0.013894847;
	}
	else if (a <= 4.18)
	{
		y = (((-0.0001917937307 * a + 0.00398741467763) * a - 0.0340370215025) * a + 0.149647086143) * a;
		y = (y + 0.6708154531) * a + 0.11615653104;
	}
	else
		y = ((-0.0002530447 * a + 0.0037429335) * a + 0.991862495) * a - 0.1713605;

	y = copysign(y, x);

	// One Newton step; the factor is -sqrt(pi)/2
	return y + (erf(y) - x) * (-0.8862269254527579) / exp(-y * y);
}

// ---- Decimal analysis ----

double make_power_of_10_positive(int n)
{
	int64_t m = std::llabs((int64_t)n);
	double p = 1.;
	while (m > 24)
	{
		p *= 1e25;
		m -= 25;
		if (std::isinf(p)) // 10^abs(n) is beyond double: stop counting
			return n < 0 ? 0. : p;
	}
	while (m >= 5)
	{
		p *= 1e5;
		m -= 5;
	}
	while (m > 0)
	{
		p *= 10.;
		m--;
	}
	return n < 0 ? 1. / p : p;
}

double normalised_notation_split(double x, double *m)
{
	if (!std::isfinite(x))
	{
		if (m) *m = NAN;
		return NAN;
	}
	if (x == 0.)
	{
		if (m) *m = x;
		return 0.;
	}

	double e = floor(log10(fabs(x)));
	if (m)
	{
		// Subnormals need 10^-e beyond the double range, so scale in two steps
		if (e < -300.)
			*m = copysign(fabs(x) * 1e300 * pow(10., -e - 300.), x);
		else
			*m = copysign(fabs(x) * pow(10., -e), x);
	}
	return e;
}

static int ulp_distance_below_2(double a, double b)
{
	int64_t d = (int64_t)(double_as_u64(a) - double_as_u64(b));
	return d > -2 && d < 2;
}

int count_decimal_places(double x)
{
	for (int n = 0; n <= 309; n++)
	{
		double p = make_power_of_10_positive(n);
		if (ulp_distance_below_2(round(x * p) / p, x)) return n;
	}
	return -1;
}

double estimate_cost_of_mul_factor(double x)
{
	static const double weight[10] = {0., 0.05, 0.5, 0.6, 0.7, 0.8, 0.81, 0.82, 0.83, 0.84};

	if (!std::isfinite(x)) return NAN;

	int n = count_decimal_places(x);
	double m = round(fabs(x) * make_power_of_10_positive(n));
	double cost = x >= 0. ? -0.4 : 0.9999999999999999;
	int seen[10] = {0};

	// Digits from the least significant (exact while m < 2^53; huge m still shrinks tenfold each step)
	for (int p = 0; m >= 1.; p++)
	{
		int d = (int)fmod(m, 10.);
		m = (m - d) / 10.;

		cost += d * p * 0.001 + 0.08 + 0.4;
		if (d == 1)
			cost += 0.2;
		else if (d == 0)
			cost -= 0.4;
		else
		{
			cost += 0.9 * weight[d] + (seen[d] ? 0.25 : 1.);
			seen[d] = 1;
		}
	}

	return cost + n * 0.09;
}

// ---- Primes ----

int is_prime(int64_t n)
{
	if (n <= 3) return n > 1;
	if (n % 2 == 0 || n % 3 == 0) return 0;
	if (n <= 24) return 1;
	for (int64_t i = 5; i <= n / i; i += 6)
		if (n % i == 0 || n % (i + 2) == 0) return 0;
	return 1;
}

int64_t next_prime(int64_t n)
{
	if (n <= 2) return 2;
	for (int64_t m = n; m < INT64_MAX; m++)
		if (is_prime(m)) return m;
	return 0;
}

int64_t find_largest_prime_factor(int64_t n)
{
	if (n <= 1) return 2;

	int64_t d = 2, last = 2;
	while (n > 1)
	{
		if (d > n / d) // what remains is prime, and larger than every divisor so far
			return n;
		if (n % d == 0)
		{
			n /= d;
			last = d;
		}
		else
			d++;
	}
	return last;
}

// ---- Sorted (x, y) tables ----

// Index of the first entry whose x exceeds x, for a[0].x < x < a[n-1].x (so 1 to n-1)
static size_t first_above(const xy_t *a, size_t n, double x)
{
	return std::upper_bound(a, a + n, x, [](double v, const xy_t &e) { return v < e.x; }) - a;
}

static double interpolate_at(const xy_t *a, size_t n, double x)
{
	size_t i = first_above(a, n, x);
	double t = (x - a[i - 1].x) / (a[i].x - a[i - 1].x);
	return a[i - 1].y + t * (a[i].y - a[i - 1].y);
}

double get_interpolated_xy_array_value(const xy_t *a, size_t n, double x)
{
	if (a == NULL || n == 0 || x != x) return NAN;
	if (x <= a[0].x) return a[0].y;
	if (x >= a[n - 1].x) return a[n - 1].y;
	return interpolate_at(a, n, x);
}

double get_interpolated_xy_array_value_nan(const xy_t *a, size_t n, double x)
{
	if (a == NULL || n == 0 || x != x) return NAN;
	if (x <= a[0].x || x >= a[n - 1].x) return NAN;
	return interpolate_at(a, n, x);
}

size_t get_latest_xy_array_index(const xy_t *a, size_t n, double x)
{
	if (a == NULL || n == 0 || !(x > a[0].x)) return 0;
	if (x >= a[n - 1].x) return n - 1;
	return first_above(a, n, x) - 1;
}

double get_latest_xy_array_value(const xy_t *a, size_t n, double x)
{
	if (a == NULL || n == 0) return NAN;
	return a[get_latest_xy_array_index(a, n, x)].y;
}

int64_t find_closest_entry_double(const double *v, size_t n, double x)
{
	if (v == NULL || n == 0) return -1;

	int64_t best_i = 0;
	double best = fabs(v[0] - x);
	for (size_t i = 1; i < n; i++)
	{
		double d = fabs(v[i] - x);
		if (d < best || (best != best && d == d))
		{
			best = d;
			best_i = (int64_t)i;
		}
	}
	return best_i;
}
