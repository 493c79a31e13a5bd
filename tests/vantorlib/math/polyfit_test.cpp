#include "vantorlib/math/polyfit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "vantorlib/core/memory.h"
#include "vantorlib/math/chebyshev.h"
#include "vantorlib/math/debug_graph.h"
#include "vantorlib/math/polynomial.h"
#include "vantorlib/math/scalar_math.h"

namespace
{
const double cubic_c[4] = {0.5, -1.25, 0.75, 0.2};
double f_cubic(double x) { return eval_polynomial(cubic_c, 3, x); }
double f_square(double x) { return x * x; }
double f_ident(double x) { return x; }
double f_exp(double x) { return exp(x); }
double f_const(double) { return 1.2345678; }
double f_line(double x) { return 0.5 + 2. * x; }
double f_cheb(double x) { return 0.5 + 2. * x - (4. * x * x * x - 3. * x); } // 0.5 + 2·T_1 − T_3
double f_xy(double x, double y) { return x * y; }
double f_2d(double x, double y) { return 1. + 2. * x + 3. * y + 4. * x * y + x * x * y; }
double f_2d_smooth(double x, double y) { return exp(0.5 * x) * cos(y); }
} // namespace

TEST(Polyfit, InterpolationThroughPoints)
{
	const xy_t p3[] = {{0., 1.}, {1., 3.}, {2., 7.}};
	double c[3];
	polynomial_fit_on_points(p3, c, 2);
	for (int i = 0; i < 3; i++) EXPECT_NEAR(c[i], 1., 1e-14) << i;

	// a known polynomial comes back from its values on Chebyshev nodes of an off-centre interval
	double c4[4];
	polynomial_fit_on_function(f_cubic, c4, 3, -2., 3.);
	for (int i = 0; i < 4; i++) EXPECT_NEAR(c4[i], cubic_c[i], 1e-13) << i;

	// degree 12 through evenly spaced points of e^x: the interpolant matches at every point (to the rounding of
	// monomial coefficients of that degree)
	std::vector<xy_t> pts;
	for (int i = 0; i <= 12; i++) pts.push_back({-1. + i / 6., exp(-1. + i / 6.)});
	double c12[13];
	polynomial_fit_on_points(pts.data(), c12, 12);
	for (auto &p : pts) EXPECT_NEAR(eval_polynomial(c12, 12, p.x), p.y, 1e-9) << p.x;
}

TEST(Polyfit, ChebyshevAnalysis)
{
	std::vector<double> same(7, 2.5);
	EXPECT_NEAR(chebyshev_multiplier_by_dct(same.data(), 7, 0, cos_tr), 2.5, 1e-15);
	for (int k = 1; k < 7; k++) EXPECT_NEAR(chebyshev_multiplier_by_dct(same.data(), 7, k, cos_tr), 0., 1e-15) << k;

	double out[5];
	chebyshev_analysis_on_function(f_cheb, out, 4, 16, cos_tr, -1., 1.);
	const double expect[5] = {0.5, 2., 0., -1., 0.};
	for (int k = 0; k <= 4; k++) EXPECT_NEAR(out[k], expect[k], 1e-14) << k;

	// the double-double transform resolves far below double precision: samples of T_3 on double-double nodes
	std::vector<ddouble_t> t3(16);
	for (int i = 0; i < 16; i++)
	{
		ddouble_t d = chebyshev_node_q(16, i);
		t3[i] = sub_qq(mul_qd(mul_qq(sq_q(d), d), 4.), mul_qd(d, 3.));
	}
	for (int k = 0; k <= 5; k++)
		EXPECT_LT(fabs(sub_qd(chebyshev_multiplier_by_dct_q(t3.data(), 16, k), k == 3 ? 1. : 0.).hi), 1e-30)
		    << k;
	ddouble_t outq[5];
	chebyshev_analysis_on_function_dq(f_cheb, outq, 4, 16, -1., 1.);
	for (int k = 0; k <= 4; k++) EXPECT_NEAR(outq[k].hi, expect[k], 1e-14) << k;

	// samples come in node order: sample 0 next to b
	double *s = polynomial_function_to_points(f_ident, 8, 2., 4.);
	EXPECT_GT(s[0], 3.9);
	EXPECT_LT(s[7], 2.1);
	EXPECT_NEAR(s[0], 3. + chebyshev_node(8, 0), 1e-15);
	free(s);
	ddouble_t *sq = polynomial_function_to_points_dq(f_ident, 8, 2., 4.);
	EXPECT_TRUE(sq[3].hi == 3. + chebyshev_node(8, 3) && sq[3].lo == 0.);
	free(sq);
}

TEST(Polyfit, DctFitsInX)
{
	double c[3];
	polynomial_fit_on_function_by_dct(f_square, c, 2, cos_tr, -1., 1.);
	EXPECT_NEAR(c[0], 0., 1e-12);
	EXPECT_NEAR(c[1], 0., 1e-12);
	EXPECT_NEAR(c[2], 1., 1e-12);

	double l[2];
	polynomial_fit_on_function_by_dct(f_ident, l, 1, cos_tr, 2., 4.);
	EXPECT_NEAR(l[0], 0., 1e-12);
	EXPECT_NEAR(l[1], 1., 1e-12);

	double c3[4];
	polynomial_fit_on_function_by_dct_count(f_cubic, c3, 3, 8, cos_tr, -3., 5.);
	for (int i = 0; i < 4; i++) EXPECT_NEAR(c3[i], cubic_c[i], 1e-12) << i;

	// a smooth function: the truncated Chebyshev series of e^x on [0, 1] at degree 7 errs by about
	// |c_8| = 2·e^0.5·I_8(1/4) ≈ 1.25e-9
	double e[8];
	polynomial_fit_on_function_by_dct(f_exp, e, 7, cos_tr, 0., 1.);
	double err = get_polynomial_error(f_exp, e, 7, 0, 0., 1.);
	EXPECT_LT(err, 1.6e-9);
	EXPECT_GT(err, 1e-9);

	// with the edge mode the nodes reach the interval's ends and the fit undoes the stretch
	chebyshev_node_edge_mode_degree = 7.;
	double ce[4];
	polynomial_fit_on_function_by_dct_count(f_cubic, ce, 3, 8, cos_tr, -3., 5.);
	double *s = polynomial_function_to_points(f_ident, 8, -3., 5.);
	chebyshev_node_edge_mode_degree = 0.;
	EXPECT_NEAR(s[0], 5., 1e-13);
	EXPECT_NEAR(s[7], -3., 1e-13);
	free(s);
	for (int i = 0; i < 4; i++) EXPECT_NEAR(ce[i], cubic_c[i], 1e-12) << i;
}

TEST(Polyfit, TwoDimensionalFits)
{
	// centred intervals: only scaling
	double **c = polynomial_fit_on_function_by_dct_2d(f_xy, NULL, {1, 1}, -1., -2., 1., 2.);
	EXPECT_NEAR(c[1][1], 1., 1e-12);
	EXPECT_NEAR(c[0][0], 0., 1e-12);
	EXPECT_NEAR(c[0][1], 0., 1e-12);
	EXPECT_NEAR(c[1][0], 0., 1e-12);
	free_2d(c, 1);

	// off-centre: a polynomial of degrees (2, 1) comes back exactly
	double **s = polynomial_function_to_point_2d(f_2d, {6, 5}, 0., 1., 2., 3.);
	double **p = polynomial_fit_on_points_by_dct_2d(s, {6, 5}, NULL, {2, 1}, 0., 1., 2., 3.);
	const double expect[2][3] = {{1., 2., 0.}, {3., 4., 1.}};
	for (int j = 0; j < 2; j++)
		for (int i = 0; i < 3; i++) EXPECT_NEAR(p[j][i], expect[j][i], 1e-12) << j << " " << i;

	// the single-coefficient transform agrees with the whole-grid one
	double **ch = chebyshev_fit_on_points_by_dct_2d(s, {6, 5}, {2, 1});
	for (int ky = 0; ky <= 1; ky++)
		for (int kx = 0; kx <= 2; kx++)
			EXPECT_NEAR(chebyshev_multiplier_by_dct_2d(s, {6, 5}, {kx, ky}), ch[ky][kx], 1e-14);
	free_2d(ch, 1);
	free_2d(p, 1);
	free_2d(s, 1);

	// a smooth function fitted at degrees (6, 6) meets a tight error on the whole rectangle
	double **g = polynomial_function_to_point_2d(f_2d_smooth, {12, 12}, -1., 0., 1., 1.);
	double **q = polynomial_fit_on_points_by_dct_2d(g, {12, 12}, NULL, {6, 6}, -1., 0., 1., 1.);
	EXPECT_LT(get_polynomial_error_2d(f_2d_smooth, q, {6, 6}, 0, -1., 0., 1., 1.), 1e-6);
	free_2d(g, 1);
	free_2d(q, 1);
}

TEST(Polyfit, MinimaxRefinementLowersTheLargestError)
{
	double c[5];
	polynomial_fit_on_function_by_dct(f_exp, c, 4, cos_tr, 0., 1.);
	double before = get_polynomial_error(f_exp, c, 4, 0, 0., 1.);

	testing::internal::CaptureStdout();
	polynomial_fit_on_function_by_dct_minmax(f_exp, c, 4, 0., 1.);
	std::string out = testing::internal::GetCapturedStdout();
	double after = get_polynomial_error(f_exp, c, 4, 0, 0., 1.);
	EXPECT_LT(after, before);
	EXPECT_GT(after, 0.9 * before); // the DCT fit is already close to equal-ripple
	EXPECT_NE(out.find("Preoptimisation error"), std::string::npos);
	EXPECT_NE(out.find("59\terror"), std::string::npos);

	// the curves it recorded: the target, the first coefficients and five per iteration
	lock_math_graph();
	ASSERT_EQ(graph_array.count, 2 + 60 * 5);
	EXPECT_STREQ(graph_array.graph[0]->name, "Original curve to fit");
	EXPECT_EQ(graph_array.graph[0]->count, 10000);
	EXPECT_STREQ(graph_array.graph[1]->name, "Original polynomial coefs");
	EXPECT_EQ(graph_array.graph[1]->count, 5);
	EXPECT_STREQ(graph_array.graph[2]->name, "Polynomial curve #0");
	EXPECT_EQ(std::string(graph_array.graph[301]->name).rfind("a' = a + ", 0), 0u);
	unlock_math_graph();
	EXPECT_NEAR(math_graph_get_interpolated_value(0, 0.5), exp(0.5), 1e-6);
	free_math_graph_array();
}

TEST(Polyfit, DigitReduction)
{
	// a zero error limit keeps every digit
	double one[1] = {1.2345678};
	EXPECT_EQ(reduce_digits(f_const, one, 0, 0., 1., 2., 2), 0.);
	EXPECT_EQ(one[0], 1.2345678);

	// exact coefficients stay
	double line[2] = {0.5, 2.};
	EXPECT_EQ(reduce_digits(f_line, line, 1, 0., 1., 1., 3), 0.);
	EXPECT_TRUE(line[0] == 0.5 && line[1] == 2.);

	// a fit of e^x: coefficients shortened, the error bounded by the compounded factor
	double c[6];
	polynomial_fit_on_function_by_dct(f_exp, c, 5, cos_tr, 0., 1.);
	double before = get_polynomial_error(f_exp, c, 5, 0, 0., 1.);
	double orig[6];
	memcpy(orig, c, sizeof c);
	double after = reduce_digits(f_exp, c, 5, 0., 1., 1.5, 8);
	EXPECT_EQ(after, get_polynomial_error(f_exp, c, 5, 0, 0., 1.));
	EXPECT_LE(after, before * pow(1.5, 6));
	int shortened = 0;
	for (int i = 0; i < 6; i++)
	{
		if (c[i] == orig[i]) continue;
		shortened++;
		double l = pow(10., floor(log10(fabs(orig[i]))) - 8);
		double steps = c[i] / l; // whole multiples of the first rounding step
		EXPECT_NEAR(steps, nearbyint(steps), 1e-6) << i;
		EXPECT_LT(fabs(c[i] - orig[i]), 1e-4 * fabs(orig[i]) + 1e-6) << i;
	}
	EXPECT_GT(shortened, 0);

	// tiny, non-finite and huge coefficients terminate and stay put where no step exists
	double odd[4] = {1e-320, NAN, INFINITY, 1e300};
	double r = reduce_digits(f_line, odd, 3, 0., 1., 2., 20);
	EXPECT_TRUE(std::isnan(r));
	EXPECT_EQ(odd[0], 1e-320);
	EXPECT_TRUE(std::isnan(odd[1]));
	EXPECT_EQ(odd[2], INFINITY);
	EXPECT_EQ(odd[3], 1e300);
	double neg_digits[2] = {0.5, 2.};
	reduce_digits(f_line, neg_digits, 1, 0., 1., 1., -400);
	EXPECT_TRUE(neg_digits[0] == 0.5 && neg_digits[1] == 2.);

	// 2-D: a fit of a smooth function keeps its error within the factor per coefficient
	double **g = polynomial_function_to_point_2d(f_2d_smooth, {8, 8}, -1., 0., 1., 1.);
	double **q = polynomial_fit_on_points_by_dct_2d(g, {8, 8}, NULL, {2, 2}, -1., 0., 1., 1.);
	double e0 = get_polynomial_error_2d(f_2d_smooth, q, {2, 2}, 0, -1., 0., 1., 1.);
	double e1 = reduce_digits_2d(f_2d_smooth, q, {2, 2}, -1., 0., 1., 1., 1.1, 3);
	EXPECT_LE(e1, e0 * pow(1.1, 9));
	free_2d(g, 1);
	free_2d(q, 1);
}
