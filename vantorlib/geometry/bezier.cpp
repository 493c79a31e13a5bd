/*
 * Turns points into a smooth curve y(x) of cubic segments and evaluates it. Construction sorts a
 * copy of the points, lays straight segments, then tilts the control points so that neighbours
 * share a slope. Evaluation finds the segment by p0.x, inverts x to the curve parameter and takes
 * y there, so segments must be ordered by p0.x.
 */
#include "vantorlib/geometry/bezier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vantorlib/core/memory.h"

int xy_array_to_bezier_seg_array(const xy_t *points, int n, bezier_seg_t **segs, size_t *alloc, int closed)
{
	if (n < 2 || points == NULL) return 0;

	std::vector<xy_t> p(points, points + n);
	std::stable_sort(p.begin(), p.end(), [](xy_t a, xy_t b) { return a.x < b.x; });

	*alloc = alloc_enough_pattern(segs, (size_t)n - 1, *alloc, sizeof(bezier_seg_t), 0, 1.);
	bezier_seg_t *s = *segs;

	// Controls at thirds make x linear in t; the later steps keep those x positions, which lets
	// bezier_seg_x_to_t take its short way.
	for (int i = 0; i < n - 1; i++)
	{
		s[i].p0 = p[i];
		s[i].p3 = p[i + 1];
		s[i].p1 = xy(p[i].x + (p[i + 1].x - p[i].x) / 3., p[i].y + (p[i + 1].y - p[i].y) / 3.);
		s[i].p2 = xy(p[i + 1].x + (p[i].x - p[i + 1].x) / 3., p[i + 1].y + (p[i].y - p[i + 1].y) / 3.);
	}
	if (n == 2) return 1;

	// tangents at the interior points from central differences
	for (int j = 1; j <= n - 2; j++)
	{
		// For (0,0), (1,1), (2,4) m is 2, so p2.y = 1 - 2/3 = 1/3 before the joint and p1.y = 1 +
		// 2/3 = 5/3 after it.
		double m = (p[j + 1].y - p[j - 1].y) / (p[j + 1].x - p[j - 1].x);
		s[j - 1].p2.y = p[j].y + m * (s[j - 1].p2.x - p[j].x);
		s[j].p1.y = p[j].y + m * (s[j].p1.x - p[j].x);
	}

	if (closed)
	{
		// The slope spans the seam, from p[n - 2] to p[1]. Both end controls start from the last
		// point's y, so the first point must share it.
		double m = (p[1].y - p[n - 2].y) / ((p[n - 1].x - p[0].x) + (p[1].x - p[n - 2].x));
		s[n - 2].p2.y = p[n - 1].y + m * (s[n - 2].p2.x - p[n - 1].x);
		s[0].p1.y = p[n - 1].y + m * (p[1].x - p[0].x) / 3.;
	}
	else
	{
		// The midpoint gives an open end zero second derivative, and its x is still one third,
		// half of two thirds.
		s[0].p1 = xy((s[0].p0.x + s[0].p2.x) * 0.5, (s[0].p0.y + s[0].p2.y) * 0.5);
		s[n - 2].p2 = xy((s[n - 2].p1.x + s[n - 2].p3.x) * 0.5, (s[n - 2].p1.y + s[n - 2].p3.y) * 0.5);
	}
	return n - 1;
}

void bezier_seg_array_flatten_slopes(bezier_seg_t *segs, int n)
{
	for (int i = 0; i < n; i++)
	{
		segs[i].p1.y = segs[i].p0.y;
		segs[i].p2.y = segs[i].p3.y;
	}
}

static int close_ulp(double a, double b, int64_t n)
{
	int64_t d = double_diff_ulp(a, b);
	return (d < 0 ? -d : d) < n;
}

double bezier_seg_x_to_t(double x, bezier_seg_t seg)
{
	double span = seg.p3.x - seg.p0.x;
	double X = (x - seg.p0.x) / span;

	// control points where a straight segment puts them: x is linear in t
	if (close_ulp(seg.p1.x, seg.p0.x + span / 3., 10) &&
	    close_ulp(seg.p2.x, seg.p3.x + (seg.p0.x - seg.p3.x) / 3., 10))
		return X;

	double X1 = (seg.p1.x - seg.p0.x) / span, X2 = (seg.p2.x - seg.p0.x) / span;
	// False position: the chord across the bracket gives the next t. An exact hit moves neither
	// bound, so the next pass repeats xt and stops.
	double lo_t = 0., lo_x = 0., hi_t = 1., hi_x = 1., prev = 0.5, t = X;
	for (int i = 0; i < 50; i++)
	{
		if (hi_x == lo_x) break;
		t = lo_t + (X - lo_x) * (hi_t - lo_t) / (hi_x - lo_x);
		double it = 1. - t;
		double xt = t * t * t + 3. * it * t * t * X2 + 3. * it * it * t * X1;
		if (X < xt)
		{
			hi_t = t;
			hi_x = xt;
		}
		else if (X > xt)
		{
			lo_t = t;
			lo_x = xt;
		}
		if (xt == prev) break;
		prev = xt;
	}
	return t;
}

double bezier_seg_array_eval_x(const bezier_seg_t *segs, int n, double x, int nan_outside)
{
	if (segs == NULL || n < 1 || std::isnan(x)) return NAN;
	if (x < segs[0].p0.x) return nan_outside ? NAN : segs[0].p0.y;
	if (x > segs[n - 1].p3.x) return nan_outside ? NAN : segs[n - 1].p3.y;

	// last segment whose p0.x is at or below x
	int lo = 0, hi = n - 1;
	// Segment lo always starts at or below x, thanks to the range test above; among equal starts
	// the last wins.
	while (hi - lo > 4)
	{
		int mid = lo + (hi - lo) / 2;
		if (segs[mid].p0.x <= x)
			lo = mid;
		else
			hi = mid - 1;
	}
	int i = lo;
	while (i + 1 <= hi && segs[i + 1].p0.x <= x) i++;

	const bezier_seg_t *s = &segs[i];
	double t = bezier_seg_x_to_t(x, *s), it = 1. - t;
	return it * it * it * s->p0.y + 3. * it * it * t * s->p1.y + 3. * it * t * t * s->p2.y + t * t * t * s->p3.y;
}

int cmp_bezier_seg_by_x(const void *a, const void *b)
{
	double xa = ((const bezier_seg_t *)a)->p0.x, xb = ((const bezier_seg_t *)b)->p0.x;
	return xa > xb ? 1 : (xa < xb ? -1 : 0);
}
