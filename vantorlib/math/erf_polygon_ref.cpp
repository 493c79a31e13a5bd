/*
 * Builds double-double references for the corner integral and fits them with polynomials. For each
 * grid row in y, the integrand is sampled at Chebyshev nodes, turned into a series, integrated as
 * a series and evaluated back at the nodes. Values are normalised before they are rounded to
 * double for the 2-D fit. Evaluation uses a per-type cache of plain power coefficients, converted
 * from that fit on first use.
 */
#include "vantorlib/math/erf_polygon_ref.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "vantorlib/core/ddouble.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/math/chebyshev.h"
#include "vantorlib/math/ddouble_func.h"
#include "vantorlib/math/polyfit.h"

namespace
{
// Even, so no Chebyshev node falls on 0, where normalise would divide by a zero x, y or u.
constexpr int grid_n = 400;
constexpr int series_n = 61; // Chebyshev terms C_0 ... C_61 of each row
constexpr xyi_t cache_deg = {40, 21};

ddouble_t normalise(int type, ddouble_t W, ddouble_t u, ddouble_t x, ddouble_t y)
{
	switch (type)
	{
	case 1:
	case 2:
	{
		const ddouble_t two_pi = {6.283185307179586, 2.4492935982947064e-16};
		ddouble_t G = div_qq(sub_dq(1., gaussian_q(x)), two_pi);
		// For small x, erf(x)^2 / 8 and G share the leading term x^2 / (2 pi), and for small y, W
		// / y tends to G. Both differences lose leading digits, which double-double absorbs.
		ddouble_t E = sub_qq(div_qd(sq_q(erf_q(x)), 8.), G);
		ddouble_t v = div_qq(sub_qq(div_qq(W, y), G), E);
		if (type == 2) v = div_qq(sub_qd(div_qq(v, sq_q(y)), 1.), sq_q(x));
		return v;
	}
	case 3:
		return div_qq(W, mul_qq(sq_q(u), y));
	default:
		return W;
	}
}

// Types other than 1, 2 and 3 all give F itself and share the cache of type 0.
int cache_slot(int type) { return type >= 1 && type <= 3 ? type : 0; }

std::once_flag cache_once[4];
double **cache[4];

void build_cache(int slot)
{
	// The half-widths 3.1 and 1.1 must agree with the conversion below.
	double **ch = erf_polygon_ref_polynomial(cache_deg, slot, 3.1, 1.1);
	double **p = (double **)calloc_2d_contig(cache_deg.y + 1, cache_deg.x + 1, sizeof(double));
	chebyshev_coefs_to_polynomial_2d(ch, cache_deg, p, -3.1, -1.1, 3.1, 1.1);
	free_2d(ch, 1);
	cache[slot] = p;
}
} // namespace

double **erf_polygon_ref_polynomial(xyi_t degrees, int type, double X, double Y)
{
	const ddouble_t inv_2sqrtpi = {0.28209479177387814, 3.83386490329147e-18};
	double **grid = (double **)calloc_2d_contig(grid_n, grid_n, sizeof(double));
	// F is one longer than C because integration raises the degree by one.
	std::vector<ddouble_t> nodes(grid_n), g(grid_n), C(series_n + 1), F(series_n + 2);
	for (int j = 0; j < grid_n; j++) nodes[j] = chebyshev_node_q(grid_n, j);

	for (int i = 0; i < grid_n; i++)
	{
		ddouble_t y = mul_qd(nodes[i], Y);
		for (int j = 0; j < grid_n; j++)
		{
			ddouble_t x = mul_qd(nodes[j], X);
			g[j] = mul_qq(mul_qq(erf_q(mul_qq(x, y)), gaussian_q(x)), inv_2sqrtpi);
		}
		for (int k = 0; k <= series_n; k++) C[k] = chebyshev_multiplier_by_dct_q(g.data(), grid_n, k);
		// the antiderivative, its constant chosen so that it vanishes at x = 0
		F[0] = {0., 0.};
		integrate_chebyshev_coefs_q(C.data(), series_n, F.data(), {2. * X, 0.});
		F[0] = neg_q(eval_chebyshev_polynomial_q(F.data(), series_n - 1, {0., 0.}));
		for (int k = 0; k < grid_n; k++)
		{
			ddouble_t u = nodes[k], x = mul_qd(u, X);
			ddouble_t W = eval_chebyshev_polynomial_q(F.data(), series_n - 1, u);
			grid[i][k] = normalise(type, W, u, x, y).hi;
		}
	}
	double **c = chebyshev_fit_on_points_by_dct_2d(grid, xyi(grid_n, grid_n), degrees);
	free_2d(grid, 1);
	return c;
}

double eval_erf_polygon_ref_polynomial(int type, double x, double y)
{
	const int slot = cache_slot(type);
	// Reading the cache after call_once returns guarantees that build_cache's pointer is visible.
	std::call_once(cache_once[slot], build_cache, slot);
	double **c = cache[slot];
	double v = 0.;
	for (int j = cache_deg.y; j >= 0; j--)
	{
		double row = 0.;
		for (int i = cache_deg.x; i >= 0; i--) row = row * x + c[j][i];
		v = v * y + row;
	}
	return v;
}
