// Cubic Bezier function curves y(x) through a list of points: building the segments, flattening their slopes
// and evaluating them at an x.
#pragma once

#include <cstddef>

#include "vantorlib/core/vector_types.h"

// One segment from p0 to p3 with control points p1, p2 at one and two thirds of the way in x.
typedef struct
{
	xy_t p0, p1, p2, p3;
} bezier_seg_t;

// n - 1 segments through the n points sorted by x, into the growable array *segs of *alloc elements (growth
// factor 1); returns the count, 0 for fewer than 2 points. closed makes the curve periodic.
int xy_array_to_bezier_seg_array(const xy_t *points, int n, bezier_seg_t **segs, size_t *alloc, int closed);
// p1.y = p0.y and p2.y = p3.y in every segment.
void bezier_seg_array_flatten_slopes(bezier_seg_t *segs, int n);
// Curve parameter at which the segment's x equals x.
double bezier_seg_x_to_t(double x, bezier_seg_t seg);
// The curve's y at x: the first p0.y before the first segment and the last p3.y after the last, or NaN there
// with nan_outside; NaN without segments.
double bezier_seg_array_eval_x(const bezier_seg_t *segs, int n, double x, int nan_outside);
// qsort order of segments by p0.x: 1, -1 or 0.
int cmp_bezier_seg_by_x(const void *a, const void *b);
