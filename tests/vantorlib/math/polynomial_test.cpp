/*
 * Checks the polynomial and Chebyshev routines by comparing their results with slower direct sums
 * or with values worked out by hand. The helpers supply seeded random coefficients, the reference
 * sums and small 2-D arrays. A degree argument is the last index, so an array of degree n holds n
 * + 1 coefficients, lowest power first, and 2-D arrays are indexed [y power][x power]. The tests
 * own what the library allocates for them and release it with free or free_2d, except for the
 * cached Chebyshev coefficients, which stay with the library.
 */
#include "vantorlib/math/polynomial.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

#include "vantorlib/core/memory.h"
#include "vantorlib/math/chebyshev.h"
#include "vantorlib/math/ddouble_func.h"

namespace
{
// Here n is a degree, so n + 1 values come back. The caller's generator advances, so two calls in
// a row give different sets, while a fixed seed repeats them on the next run.
std::vector<double> random_coefs(int n, std::mt19937_64 &rng)
{
	std::uniform_real_distribution<double> u(-2., 2.);
	std::vector<double> c((size_t)n + 1);
	for (double &v : c) v = u(rng);
	return c;
}

// Sums in long double with a running power, so on platforms where that type is wider than double
// the reference adds little rounding of its own.
long double direct_poly(const double *c, int n, long double x)
{
	long double sum = 0, p = 1;
	for (int k = 0; k <= n; k++, p *= x) sum += c[k] * p;
	return sum;
}

// Uses T_k(u) = cos(k·acos(u)), which holds only for u in [−1, 1]; outside it acos returns NaN.
double direct_cheb(const double *c, int n, double u)
{
	double sum = 0.;
	for (int k = 0; k <= n; k++) sum += c[k] * cos(k * acos(u));
	return sum;
}

// A contiguous 2-D array filled from rows
double **make_2d(std::initializer_list<std::initializer_list<double>> rows)
{
	// The first row sets the width. A longer later row would write past its own columns, and the
	// outer list must not be empty.
	size_t cols = rows.begin()->size();
	double **a = (double **)calloc_2d_contig(rows.size(), cols, sizeof(double));
	size_t j = 0;
	for (auto &r : rows)
	{
		size_t i = 0;
		for (double v : r) a[j][i++] = v;
		j++;
	}
	return a;
}

// Relies on pow(0, 0) being 1, so the constant term survives at x = 0 or y = 0.
double direct_poly_2d(double **c, xyi_t d, double x, double y)
{
	double sum = 0.;
	for (int j = 0; j <= d.y; j++)
		for (int i = 0; i <= d.x; i++) sum += c[j][i] * pow(x, i) * pow(y, j);
	return sum;
}

double f_one(double) { return 1.; }
double f_exp(double x) { return exp(x); }
double f_id(double x) { return x; }
// Only the exact value 0.5 gives NaN, so a test using this needs a sampling grid that lands on
// that point.
double f_nan_at_half(double x) { return x == 0.5 ? NAN : x; }
double f_xy(double x, double y) { return x * y; }
} // namespace

TEST(Polynomial, EvaluationFormsAgreeWithDirectSums)
{
	std::mt19937_64 rng(1);
	// Going a little beyond ±1 lets high powers grow instead of vanish: 1.2^19 is about 32.
	std::uniform_real_distribution<double> ux(-1.2, 1.2);
	for (int n = 0; n <= 19; n++)
	{
		std::vector<double> c = random_coefs(n, rng), c2 = random_coefs(n, rng);
		std::vector<xy_t> cxy((size_t)n + 1);
		std::vector<ddouble_t> cq((size_t)n + 1);
		for (int k = 0; k <= n; k++)
		{
			cxy[k] = {c[k], c2[k]};
			// A low word of 1e-17 relative size is under half a unit in the last place of the high
			// word, so the pair is a valid double-double, yet large enough to show at the 1e-29
			// tolerance below.
			cq[k] = {c[k], c[k] * 1e-17};
		}
		for (int t = 0; t < 5; t++)
		{
			double x = ux(rng), y = ux(rng);
			double p = eval_polynomial(c.data(), n, x);
			EXPECT_NEAR(p, (double)direct_poly(c.data(), n, x), 1e-13) << n;
			EXPECT_EQ(eval_polynomial_unrolled(c.data(), n, x), p) << n; // same operations
			xy_t pxy = eval_polynomial_xy(cxy.data(), n, {x, y});
			EXPECT_EQ(pxy.x, p);
			EXPECT_EQ(pxy.y, eval_polynomial(c2.data(), n, y));
			xy_t uxy = eval_polynomial_unrolled_xy(cxy.data(), n, {x, y});
			EXPECT_TRUE(uxy.x == pxy.x && uxy.y == pxy.y);

			// double-double Horner against a binary128 sum of the same coefficients
			__float128 ref = 0, xp = 1;
			// Both words enter the reference. Ignoring lo would leave an error near 1e-17, far
			// above the tolerance.
			for (int k = 0; k <= n; k++, xp *= x) ref += ((__float128)cq[k].hi + cq[k].lo) * xp;
			ddouble_t pq = eval_polynomial_q(cq.data(), n, {x, 0.});
			EXPECT_LT(fabs((double)(((__float128)pq.hi + pq.lo) - ref)), 1e-29) << n;
		}
	}
	// At degree 0 only the constant is left, so x = 9 must not matter.
	const double four[] = {4.};
	EXPECT_EQ(eval_polynomial_unrolled(four, 0, 9.), 4.);

	// Two rows of three columns give the degrees {2, 1}, x first, although the row index is the y
	// power.
	double **c2d = make_2d({{1., 2., 3.}, {-1., 0.5, 0.25}});
	for (double x : {-1.5, 0.3, 2.})
		for (double y : {-0.7, 1.1})
			EXPECT_NEAR(eval_polynomial_2d(c2d, {2, 1}, x, y), direct_poly_2d(c2d, {2, 1}, x, y), 1e-13);
	// A y degree of −1 means no rows at all, and the empty sum is 0.
	EXPECT_EQ(eval_polynomial_2d(c2d, {2, -1}, 1., 1.), 0.);
	free_2d(c2d, 1);
}

TEST(Chebyshev, EvaluationFormsAgreeWithCosineSums)
{
	const double c3[] = {1., 2., 3.};
	// T_2(0.5) = 2·0.25 − 1 = −0.5, so the sum is 1 + 2·0.5 − 3·0.5 = 0.5.
	EXPECT_DOUBLE_EQ(eval_chebyshev_polynomial(c3, 2, 0.5), 0.5);
	EXPECT_EQ(eval_chebyshev_polynomial(c3, 0, 0.5), 1.);
	const double ce[] = {1., 2.};
	// In the even form coefficient k belongs to T_2k: 1 + 2·T_2(0.5) = 1 − 1 = 0.
	EXPECT_NEAR(eval_chebyshev_polynomial_even(ce, 1, 0.5), 0., 1e-15);

	std::mt19937_64 rng(2);
	std::uniform_real_distribution<double> uu(-1., 1.);
	for (int n : {1, 4, 9, 16})
	{
		std::vector<double> c = random_coefs(n, rng), full((size_t)2 * n + 1, 0.);
		std::vector<float> cf(c.begin(), c.end());
		std::vector<ddouble_t> cq;
		std::vector<xy_t> cxy;
		for (int k = 0; k <= n; k++)
		{
			// Spreads the coefficients over the even orders and leaves the odd ones 0, so the
			// ordinary cosine sum of degree 2n can check the even form.
			full[2 * k] = c[k];
			cq.push_back({c[k], 0.});
			cxy.push_back({c[k], -c[k]});
		}
		for (int t = 0; t < 5; t++)
		{
			double u = uu(rng);
			double v = eval_chebyshev_polynomial(c.data(), n, u);
			EXPECT_NEAR(v, direct_cheb(c.data(), n, u), 1e-13) << n;
			EXPECT_NEAR(eval_chebyshev_polynomial_even(c.data(), n, u), direct_cheb(full.data(), 2 * n, u),
			            1e-13);
			// The reference takes the float values widened back to double. Using c itself would
			// count the rounding to float, around 1e-7, as an evaluation error.
			EXPECT_NEAR(eval_chebyshev_polynomial_float_coefs(cf.data(), n, u),
			            direct_cheb(std::vector<double>(cf.begin(), cf.end()).data(), n, u), 1e-13);
			xy_t vxy = eval_chebyshev_polynomial_xy(cxy.data(), n, {u, u});
			// The y coefficients are the negated x ones, and rounding to nearest is symmetric in
			// sign, so exact equality is expected.
			EXPECT_TRUE(vxy.x == v && vxy.y == -v);

			// double-double Clenshaw against the double one
			EXPECT_NEAR(eval_chebyshev_polynomial_q(cq.data(), n, {u, 0.}).hi, v, 1e-13);
			ddouble_t e = eval_chebyshev_polynomial_even_q(cq.data(), n, {u, 0.});
			EXPECT_NEAR(e.hi, eval_chebyshev_polynomial_even(c.data(), n, u), 1e-13);
		}
		// its own precision where T_k is exact: at u = cos(π/3) every T_k is ±1 or ±1/2
		ddouble_t half = eval_chebyshev_polynomial_q(cq.data(), n, {0.5, 0.});
		__float128 ref = 0;
		static const double t_half[6] = {1., 0.5, -0.5, -1., -0.5, 0.5}; // T_k(1/2), period 6
		// For example k = 16 reads entry 4, and cos(16π/3) is indeed −0.5.
		for (int k = 0; k <= n; k++) ref += (__float128)c[k] * t_half[k % 6];
		EXPECT_LT(fabs((double)((__float128)half.hi + half.lo - ref)), 1e-30) << n;
	}

	double **c2d = make_2d({{0.5, -1., 2.}, {1., 0.25, -0.75}, {0.1, 0.2, 0.3}});
	// u = 1 is the end of the interval, where T_i is 1 for every i.
	for (double u : {-0.9, 0.2, 1.})
		for (double v : {-0.4, 0.6})
		{
			double ref = 0.;
			for (int j = 0; j <= 2; j++)
				for (int i = 0; i <= 2; i++) ref += c2d[j][i] * cos(i * acos(u)) * cos(j * acos(v));
			EXPECT_NEAR(eval_chebyshev_polynomial_2d(c2d, {2, 2}, u, v), ref, 1e-14);
		}
	free_2d(c2d, 1);
}

TEST(Chebyshev, IntegrationGivesAnAntiderivative)
{
	// {1} of degree 0 over a width of 2: out[1] = 1 and nothing else is written
	double out1[3] = {-7., -7., -7.};
	const double one[] = {1.};
	// Over a width of 2, x and u advance at the same rate, so the antiderivative of 1 is u = T_1.
	// The −7 fill exposes any write to the other entries.
	integrate_chebyshev_coefs(one, 0, out1, 2.);
	EXPECT_EQ(out1[0], -7.);
	EXPECT_EQ(out1[1], 1.);
	EXPECT_EQ(out1[2], -7.);

	// F' = f on an interval of width 3: the central difference of F(u(x)) matches f
	const double c[] = {0.3, -1.2, 0.8, 0.5, -0.25};
	// Integration raises the degree by one, hence six entries. The routine leaves entry 0, the
	// free constant, to the caller, so it has to be set before F is evaluated.
	double F[6] = {0.};
	integrate_chebyshev_coefs(c, 4, F, 3.);
	ddouble_t cq[5], Fq[6] = {};
	for (int k = 0; k < 5; k++) cq[k] = {c[k], 0.};
	integrate_chebyshev_coefs_q(cq, 4, Fq, {3., 0.});
	for (double u : {-0.8, -0.1, 0.45, 0.9})
	{
		double h = 1e-5, du = h / 1.5; // dx = 1.5·du
		// The free constant cancels in the difference, and dividing by 2h rather than 2·du gives
		// the derivative in x.
		double d =
		    (eval_chebyshev_polynomial(F, 5, u + du) - eval_chebyshev_polynomial(F, 5, u - du)) / (2. * h);
		EXPECT_NEAR(d, eval_chebyshev_polynomial(c, 4, u), 1e-8) << u;
	}
	// Starts at 1 because entry 0 is not an output of the integration.
	for (int k = 1; k <= 5; k++) EXPECT_NEAR(Fq[k].hi, F[k], 1e-15) << k;
}

TEST(Polynomial, ErrorMeasures)
{
	const double two[] = {2.};
	// The fourth argument selects relative (1) or absolute (0) error. Against a target of 1 both
	// are |2 − 1| = 1.
	EXPECT_DOUBLE_EQ(get_polynomial_error(f_one, two, 0, 1, 0., 1.), 1.);
	EXPECT_DOUBLE_EQ(get_polynomial_error(f_one, two, 0, 0, 0., 1.), 1.);
	// 1 + x against e^x on [0, 1]: largest at x = 1
	const double lin[] = {1., 1.};
	// e^x − 1 − x grows over [0, 1], so the 1e-15 tolerance holds only if the end point itself is
	// sampled.
	EXPECT_NEAR(get_polynomial_error(f_exp, lin, 1, 0, 0., 1.), exp(1.) - 2., 1e-15);
	// relative error where both are exactly 0 counts as none; a NaN sample makes the error NaN, not skipped
	const double ident[] = {0., 1.1};
	// The relative error is 0.1x / x = 0.1 everywhere but at x = 0, where 0/0 would otherwise turn
	// the whole result into NaN.
	EXPECT_NEAR(get_polynomial_error(f_id, ident, 1, 1, 0., 1.), 0.1, 1e-15);
	EXPECT_TRUE(std::isnan(get_polynomial_error(f_nan_at_half, lin, 1, 0, 0., 1.)));

	const double xs[] = {0., 1., 2.}, ys[] = {1., 2.5, 3.};
	// 1 + x gives 1, 2, 3 against 1, 2.5, 3, so the middle point alone is off, by 0.5.
	EXPECT_DOUBLE_EQ(get_polynomial_error_from_points(xs, ys, 3, lin, 1, 0), 0.5);
	// With no points there is nothing to exceed, and the error is 0.
	EXPECT_EQ(get_polynomial_error_from_points(xs, ys, 0, lin, 1, 0), 0.);

	double **c = make_2d({{0., 0.}, {0., 1.1}}); // 1.1·x·y against x·y on [0, 2] × [−1, 1]: 0.2 at the corners
	EXPECT_NEAR(get_polynomial_error_2d(f_xy, c, {1, 1}, 0, 0., -1., 2., 1.), 0.2, 1e-14);
	free_2d(c, 1);
}

TEST(Polynomial, Printing)
{
	struct
	{
		// Terms run from the highest power down. Zero, NaN and the tiny −1e-13 are left out, a
		// coefficient of 1 is still written, and a negative later term is joined by a minus sign.
		std::vector<double> c;
		const char *name, *expect;
	} cases[] = {
	    {{1., -2., 3.}, "x", "3*x^2 - 2*x + 1"},       {{-1.}, "x", "-1"},      {{0., 1.}, "t", "1*t"},
	    {{0.5, 0., -1e-13, -4.}, "y", "-4*y^3 + 0.5"}, {{NAN, 2.}, "x", "2*x"},
	};
	for (auto &t : cases)
	{
		char *s = print_polynomial(t.c.data(), (int)t.c.size() - 1, t.name);
		ASSERT_NE(s, nullptr) << t.expect;
		EXPECT_STREQ(s, t.expect);
		free(s);
	}
	const double zero[] = {0., 0., 0.};
	// With no term to print the result is null rather than "0", so callers have to check for it.
	EXPECT_EQ(print_polynomial(zero, 2, "x"), nullptr);
	EXPECT_EQ(print_polynomial(zero, -1, "x"), nullptr);
}

TEST(Polynomial, AdditionMultiplicationAndPowers)
{
	const double a[] = {1., 2., 3.}, b[] = {10., 20.};
	double out[3];
	// The shorter operand counts as 0 past its end, and the higher of the two degrees is returned.
	EXPECT_EQ(polynomial_addition(a, 2, b, 1, out), 2);
	EXPECT_TRUE(out[0] == 11. && out[1] == 22. && out[2] == 3.);
	EXPECT_EQ(polynomial_subtraction(b, 1, a, 2, out), 2);
	EXPECT_TRUE(out[0] == 9. && out[1] == 18. && out[2] == -3.);
	double scaled[3];
	polynomial_scalar_mul(a, 2, scaled, -2.);
	EXPECT_TRUE(scaled[0] == -2. && scaled[2] == -6.);

	// the product keeps the terms up to the capacity and reports the highest non-zero one
	const double one_one[] = {1., 1.};
	double prod[2] = {0., 0.};
	// (1 + x)² = 1 + 2x + x², but a capacity of degree 1 drops x², so the reported degree is 1.
	EXPECT_EQ(polynomial_multiplication(one_one, 1, one_one, 1, prod, 1), 1);
	EXPECT_TRUE(prod[0] == 1. && prod[1] == 2.);
	const double xm[] = {1., 0., -1.}, xp[] = {1., 0., 1.};
	double p4[5] = {0.};
	EXPECT_EQ(polynomial_multiplication(xm, 2, xp, 2, p4, 4), 4); // 1 − x⁴
	EXPECT_TRUE(p4[0] == 1. && p4[2] == 0. && p4[4] == -1.);
	const double x1[] = {0., 1.}, one_zero[] = {1., 0.}; // x times a degree-1 array whose x term is 0
	double low[3] = {0., 0., 0.};
	// The x² term is 1·0, so the result is 1 although the degrees add up to 2.
	EXPECT_EQ(polynomial_multiplication(x1, 1, one_zero, 1, low, 2), 1);
	const double zero1[] = {0., 0.};
	double none[3] = {0., 0., 0.};
	// An all-zero product reports degree 0, not a negative value.
	EXPECT_EQ(polynomial_multiplication(zero1, 1, one_zero, 1, none, 2), 0);

	int deg = -1;
	double *cube = polynomial_power(one_one, 1, 3, &deg);
	EXPECT_EQ(deg, 3);
	EXPECT_TRUE(cube[0] == 1. && cube[1] == 3. && cube[2] == 3. && cube[3] == 1.);
	free(cube);
	// Any base to the power 0 is the constant 1; the degree must be written in this case too.
	double *unit = polynomial_power(a, 2, 0, &deg);
	EXPECT_TRUE(unit[0] == 1. && deg == 0);
	free(unit);

	std::mt19937_64 rng(3);
	std::vector<double> c = random_coefs(3, rng);
	double *p5 = polynomial_power(c.data(), 3, 5, &deg);
	EXPECT_EQ(deg, 15);
	// The fifth power can reach some 1e5 at x = 1.3, which is why the tolerance is looser here.
	for (double x : {-0.9, 0.4, 1.3})
		EXPECT_NEAR(eval_polynomial(p5, 15, x), pow(eval_polynomial(c.data(), 3, x), 5.), 1e-10);
	free(p5);
}

TEST(Polynomial, SubstitutionMatchesComposition)
{
	const double sq[] = {0., 0., 1.}, s[] = {1., 2.};
	double out[3] = {0., 0., 0.};
	// x² with 1 + 2x put in for x is 1 + 4x + 4x².
	polynomial_x_substitution(sq, 2, s, 1, out);
	EXPECT_TRUE(out[0] == 1. && out[1] == 4. && out[2] == 4.);

	// the identity shortcut applies only when every coefficient past the first two is 0
	std::mt19937_64 rng(4);
	std::vector<double> c = random_coefs(4, rng);
	struct
	{
		// The first two are the identity, the second with trailing zeros. The next two differ from
		// it only in a higher coefficient and must take the full path. The last is a constant, so
		// the result has a single entry.
		std::vector<double> s;
	} subs[] = {{{0., 1.}}, {{0., 1., 0., 0.}}, {{0., 1., 0.5}}, {{0., 1., 0., -0.25}}, {{-3., 0.5}}, {{2.}}};
	for (auto &t : subs)
	{
		int ns = (int)t.s.size() - 1;
		// Degree 4 composed with degree ns gives 4·ns, so 4·ns + 1 entries are needed.
		std::vector<double> r((size_t)4 * ns + 1, 0.);
		r[0] = 1.; // the result is added to what is there
		polynomial_x_substitution(c.data(), 4, t.s.data(), ns, r.data());
		for (double x : {-1.1, 0.3, 0.8})
		{
			double sx = eval_polynomial(t.s.data(), ns, x);
			EXPECT_NEAR(eval_polynomial(r.data(), 4 * ns, x), 1. + eval_polynomial(c.data(), 4, sx), 1e-12)
			    << "ns " << ns << " s2 " << (ns >= 2 ? t.s[2] : 0.);
		}
	}
}

TEST(Polynomial, TwoDimensionalAlgebra)
{
	double **a = make_2d({{1., 2.}, {3., 4.}}); // 1 + 2x + 3y + 4xy
	double **b = make_2d({{0.5, -1., 0.25}});   // 0.5 − x + 0.25x²
	// The degrees add per axis: x 1 + 2 = 3 and y 1 + 0 = 1, which takes two rows of four columns.
	double **prod = (double **)calloc_2d_contig(2, 4, sizeof(double));
	xyi_t top = polynomial_multiplication_2d(a, {1, 1}, b, {2, 0}, prod, {3, 1});
	EXPECT_TRUE(top.x == 3 && top.y == 1);
	for (double x : {-0.6, 1.2})
		for (double y : {0.3, -2.})
			EXPECT_NEAR(eval_polynomial_2d(prod, {3, 1}, x, y),
			            eval_polynomial_2d(a, {1, 1}, x, y) * eval_polynomial_2d(b, {2, 0}, x, y), 1e-13);

	xyi_t dp;
	double **cube = polynomial_power_2d(a, {1, 1}, 3, &dp);
	EXPECT_TRUE(dp.x == 3 && dp.y == 3);
	for (double x : {-0.6, 1.2})
		for (double y : {0.3, -2.})
			EXPECT_NEAR(eval_polynomial_2d(cube, dp, x, y), pow(eval_polynomial_2d(a, {1, 1}, x, y), 3.),
			            1e-10);

	// c(sx(x), sy(y)) with sx = 2x − 1 and sy = 1 + 0.5y − y²
	const double sx[] = {-1., 2.}, sy[] = {1., 0.5, -1.};
	// The degrees multiply per axis: x 1·1 = 1 and y 1·2 = 2, which takes three rows of two
	// columns.
	double **sub = (double **)calloc_2d_contig(3, 2, sizeof(double));
	polynomial_x_substitution_2d(a, {1, 1}, sx, sy, {1, 2}, sub);
	for (double x : {-0.6, 1.2})
		for (double y : {0.3, -2.})
			EXPECT_NEAR(eval_polynomial_2d(sub, {1, 2}, x, y),
			            eval_polynomial_2d(a, {1, 1}, eval_polynomial(sx, 1, x), eval_polynomial(sy, 2, y)),
			            1e-13);

	double **acc = make_2d({{1., 1.}, {1., 1.}});
	// Adds to what is there: 1 + 2·1 = 3 and 1 + 2·4 = 9. The plain scalar product below
	// overwrites instead, so acc[0][1] goes from 5 to −2.
	polynomial_scalar_muladd_2d(a, {1, 1}, acc, 2.);
	EXPECT_TRUE(acc[0][0] == 3. && acc[1][1] == 9.);
	polynomial_scalar_mul_2d(a, {1, 1}, acc, -1.);
	EXPECT_TRUE(acc[0][1] == -2. && acc[1][0] == -3.);

	for (double **p : {a, b, prod, cube, sub, acc}) free_2d(p, 1);
}

TEST(Chebyshev, MonomialCoefficientsAndCache)
{
	// T_4 = 8x⁴ − 8x² + 1. The coefficients are small integers, so they compare exactly.
	double *t4 = chebyshev_coefs(4);
	const double expect4[] = {1., 0., -8., 0., 8.};
	for (int i = 0; i <= 4; i++) EXPECT_EQ(t4[i], expect4[i]);
	free(t4);
	for (int n : {0, 1, 7, 12})
	{
		double *t = chebyshev_coefs(n);
		// The tolerance allows for cancellation: the monomial coefficients of T_12 alternate in
		// sign and reach 6912.
		for (double x : {-0.95, -0.2, 0.6}) EXPECT_NEAR(eval_polynomial(t, n, x), cos(n * acos(x)), 1e-11) << n;
		free(t);
	}

	// The higher degree is asked for first, so that the request for T_3 can be met without a
	// rebuild. The pointers belong to the cache and must not be freed.
	const double *p5 = chebyshev_coefs_cached(5);
	const double *p3 = chebyshev_coefs_cached(3);
	const double expect3[] = {0., -3., 0., 4.};
	for (int i = 0; i <= 3; i++) EXPECT_EQ(p3[i], expect3[i]);
	EXPECT_TRUE(p3 < p5);                     // served from the cache built for T_5
	EXPECT_EQ(chebyshev_coefs_cached(5), p5); // not rebuilt
	// The leading coefficient of T_n is 2^(n−1), here 2⁴ = 16.
	EXPECT_EQ(p5[5], 16.);

	// another thread has its own cache
	double other = 0.;
	std::thread th([&] { other = chebyshev_coefs_cached(6)[6]; });
	// The join has to come before other is read, since the thread writes it through a reference.
	th.join();
	EXPECT_EQ(other, 32.);

	// Passing NULL makes the call allocate the array, which the test then frees.
	double **c2 = chebyshev_coefs_2d({2, 3}, NULL); // T_2(x)·T_3(y)
	for (double x : {-0.5, 0.7})
		for (double y : {0.1, -0.9})
			EXPECT_NEAR(eval_polynomial_2d(c2, {2, 3}, x, y), cos(2 * acos(x)) * cos(3 * acos(y)), 1e-13);
	free_2d(c2, 1);
}

TEST(Chebyshev, Nodes)
{
	// Node i of n is cos((i + ½)π/n), here cos(π/8). Nodes run from near +1 down to near −1.
	EXPECT_NEAR(chebyshev_node(4, 0), 0.9238795325112867, 1e-16);
	// An index outside 0 to n − 1, or an empty node set, yields 0 rather than an error.
	EXPECT_EQ(chebyshev_node(4, 4), 0.);
	EXPECT_EQ(chebyshev_node(0, 0), 0.);
	EXPECT_EQ(chebyshev_node(4, -1), 0.);
	EXPECT_NEAR(chebyshev_node(4, 3), -0.9238795325112867, 1e-16);

	// the edge mode puts the outer nodes of a (mode + 1)-node set on ±1
	chebyshev_node_edge_mode_degree = 3.;
	EXPECT_NEAR(chebyshev_node(4, 0), 1., 1e-15);
	EXPECT_NEAR(chebyshev_node(4, 3), -1., 1e-15);
	EXPECT_NEAR(chebyshev_node_q(4, 0).hi, 0.9238795325112867, 1e-16); // not applied in double-double
	// The mode is a global that chebyshev_node reads, so leaving it set would stretch the nodes in
	// tests that run later.
	chebyshev_node_edge_mode_degree = 0.;

	// T_2 of the first of 4 nodes is cos(π/4) = √(1/2), to double-double precision
	ddouble_t n0 = chebyshev_node_q(4, 0);
	ddouble_t t2 = sub_qd(mul_qd(sq_q(n0), 2.), 1.), r = sqrt_q({0.5, 0.});
	EXPECT_LT(fabs(sub_qq(t2, r).hi), 1e-31);
	EXPECT_EQ(chebyshev_node_q(4, 4).hi, 0.);
}
