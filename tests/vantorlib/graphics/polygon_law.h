// The blurred polygon coverage in double: each edge's right-triangle terms by numerical integration.
#pragma once

#include <cmath>

#include "vantorlib/core/vector_types.h"

// T(x, y) = integral from 0 to x of e^(-s^2) erf(s y / x) / (2 sqrt(pi)) ds, Simpson's rule.
static inline double law_right_triangle(double x, double y)
{
	if (x == 0.) return 0.;
	const int n = 400;
	const double k = y / x, hs = x / n;
	double sum = 0.;
	for (int i = 0; i <= n; i++)
	{
		double s = i * hs, f = exp(-s * s) * erf(s * k);
		sum += f * (i == 0 || i == n ? 1. : i % 2 ? 4. : 2.);
	}
	return sum * hs / 3. * 0.28209479177387814;
}

// Coverage of the polygon (screen pixels, radius r) at (px, py); +1 inside a counter-clockwise one (y down).
static inline double polygon_law(const xy_t *p, int n, double r, double px, double py)
{
	double cov = 0.;
	for (int k = 0; k < n; k++)
	{
		xy_t a = p[k ? k - 1 : n - 1], b = p[k];
		double ax = (a.x - px) / r, ay = (a.y - py) / r, bx = (b.x - px) / r, by = (b.y - py) / r;
		double dx = bx - ax, dy = by - ay, l = sqrt(dx * dx + dy * dy);
		if (l == 0.) continue;
		double ux = dx / l, uy = dy / l, h = ux * ay - uy * ax;
		cov += law_right_triangle(h, ux * bx + uy * by) - law_right_triangle(h, ux * ax + uy * ay);
	}
	return cov;
}
