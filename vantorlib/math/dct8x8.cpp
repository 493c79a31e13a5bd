/*
 * Transforms 8x8 blocks by direct summation: each output value is a double sum over all 64 inputs,
 * with the cosines read from a table shared by the whole process. The first lookup fills the table
 * through call_once, so no set-up call is needed.
 */
#include "vantorlib/math/dct8x8.h"

#include <cmath>
#include <mutex>

namespace
{
constexpr double alpha0 = 0.7071067811865476;

std::once_flag lut_once;
double lut[8][8]; // lut[k][n] = cos((2n + 1) k pi / 16)

void init_lut()
{
	for (int k = 0; k < 8; k++)
		for (int n = 0; n < 8; n++) lut[k][n] = cos((2 * n + 1) * k * M_PI / 16.);
}

inline double alpha(int k) { return k == 0 ? alpha0 : 1.; }
} // namespace

double dct_type_II_8x8_coef(xyi_t k, xyi_t n)
{
	return cos((2 * n.x + 1) * k.x * M_PI / 16.) * cos((2 * n.y + 1) * k.y * M_PI / 16.);
}

double dct_type_II_8x8_coef_lut(xyi_t k, xyi_t n)
{
	std::call_once(lut_once, init_lut);
	return lut[k.x][n.x] * lut[k.y][n.y];
}

double dct_type_III_8x8_coef(xyi_t k, xyi_t n) { return alpha(k.x) * alpha(k.y) * dct_type_II_8x8_coef_lut(k, n); }

// Both cells apply a(u) a(v) themselves, so they take the unscaled coefficient.
double dct_type_II_cell(const double *block, xyi_t k)
{
	double sum = 0.;
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++) sum += (block[y * 8 + x] - 128.) * dct_type_II_8x8_coef_lut(k, xyi(x, y));
	// A block of constant 129 sums to 64 at k = (0, 0), giving 0.25 · 0.5 · 64 = 8.
	return 0.25 * alpha(k.x) * alpha(k.y) * sum;
}

double dct_type_III_cell(const double *coefs, xyi_t n)
{
	// 512 · 0.25 = 128 restores the level shift. A lone coefficient 8 at (0, 0) gives 0.25 · (512
	// + 4) = 129.
	double sum = 512.;
	for (int v = 0; v < 8; v++)
		for (int u = 0; u < 8; u++)
			sum += alpha(u) * alpha(v) * coefs[v * 8 + u] * dct_type_II_8x8_coef_lut(xyi(u, v), n);
	return 0.25 * sum;
}

void dct_type_II_8x8(const double *block, double *out)
{
	// Each cell reads the whole input, so out must not overlap block.
	for (int v = 0; v < 8; v++)
		for (int u = 0; u < 8; u++) out[v * 8 + u] = dct_type_II_cell(block, xyi(u, v));
}

void dct_type_III_8x8(const double *coefs, double *out)
{
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++) out[y * 8 + x] = dct_type_III_cell(coefs, xyi(x, y));
}
