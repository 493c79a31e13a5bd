/*
 * Dense matrix routines and a small point-mass integrator. The inverse builds on the determinant,
 * and both cut their minors with copy_minor, the determinant recursing on each one. Scratch
 * storage is local, while matrices stay in the caller's arrays. The body functions add pulls to an
 * acceleration, which the integration step then turns into motion.
 */
#include "vantorlib/math/small_matrix.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "vantorlib/core/log.h"

namespace
{
// The (n - 1) x (n - 1) minor of m without row ri and column ci, rows dst_stride apart
void copy_minor(const double *m, int n, int stride, int ri, int ci, double *dst, int dst_stride)
{
	for (int r = 0, rd = 0; r < n; r++)
	{
		if (r == ri) continue;
		for (int c = 0, cd = 0; c < n; c++)
		{
			if (c == ci) continue;
			dst[(size_t)rd * dst_stride + cd] = m[(size_t)r * stride + c];
			cd++;
		}
		rd++;
	}
}
} // namespace

double matrix_determinant(const double *m, int n, int stride)
{
	if (n < 1) return 1.;
	if (n == 1) return m[0];
	// The minor keeps the caller's stride, so the recursion can pass it on unchanged.
	std::vector<double> work((size_t)stride * stride, 0.);
	double sum = 0.;
	for (int i = 0; i < n; i++)
	{
		copy_minor(m, n, stride, 0, i, work.data(), stride);
		double sign = (i & 1) ? -1. : 1.;
		sum += m[i] * sign * matrix_determinant(work.data(), n - 1, stride);
	}
	return sum;
}

void matrix_inverse(const double *m, double *out, int n)
{
	if (n < 1) return;
	double det = matrix_determinant(m, n, n);
	if (det == 0.)
	{
		for (int i = 0; i < n * n; i++) out[i] = 0.;
		wrfprintf(stderr, "Determinant of the matrix is 0\n");
		return;
	}
	if (n == 1)
	{
		out[0] = 1. / det;
		return;
	}
	std::vector<double> minor((size_t)(n - 1) * (n - 1)), cof((size_t)n * n);
	for (int i = 0; i < n; i++)
		for (int j = 0; j < n; j++)
		{
			copy_minor(m, n, n, i, j, minor.data(), n - 1);
			double sign = ((i + j) & 1) ? -1. : 1.;
			cof[(size_t)i * n + j] = sign * matrix_determinant(minor.data(), n - 1, n - 1);
		}
	// Swapping i and j transposes: {4, 7, 2, 6} has determinant 10 and cofactors {6, -2, -7, 4},
	// giving {0.6, -0.7, -0.2, 0.4}. m is no longer read here, so out may be the same array.
	for (int i = 0; i < n; i++)
		for (int j = 0; j < n; j++) out[(size_t)i * n + j] = cof[(size_t)j * n + i] / det;
}

void matrix_multiplication(const double *a, const double *b, double *out, int rows, int inner, int cols)
{
	// out is cleared before a and b are read, so it must not overlap either.
	for (int i = 0; i < rows * cols; i++) out[i] = 0.;
	for (int r = 0; r < rows; r++)
		for (int k = 0; k < inner; k++)
			for (int c = 0; c < cols; c++)
				out[(size_t)r * cols + c] += a[(size_t)r * inner + k] * b[(size_t)k * cols + c];
}

void add_body_force_xy(xy_t *acc, xy_t p, xy_t q, double strength)
{
	xy_t d = sub_xy(q, p);
	double dist = sqrt(d.x * d.x + d.y * d.y);
	if (dist == 0.) return; // no direction: a NaN would poison the sum
	// The cube joins the inverse square with normalising d: for d = (3, 4) and strength 50, k is
	// 0.4 and the pull (1.2, 1.6) has length 2.
	double k = strength / (dist * dist * dist);
	acc->x += d.x * k;
	acc->y += d.y * k;
}

void add_body_force_xyz(xyz_t *acc, double strength, xyz_t p, xyz_t q)
{
	xyz_t d = sub_xyz(q, p);
	double dist = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
	if (dist == 0.) return;
	double k = strength / (dist * dist * dist);
	acc->x += d.x * k;
	acc->y += d.y * k;
	acc->z += d.z * k;
}

void physical_integration_xy(xy_t *pos, xy_t *vel, xy_t acc, double dt)
{
	// Velocity goes first because the position step uses the new value: from rest, acc 2 and dt
	// 0.5 move pos by 0.5.
	vel->x += acc.x * dt;
	vel->y += acc.y * dt;
	pos->x += vel->x * dt;
	pos->y += vel->y * dt;
}

void physical_integration_xyz(xyz_t *pos, xyz_t *vel, xyz_t acc, double dt)
{
	vel->x += acc.x * dt;
	vel->y += acc.y * dt;
	vel->z += acc.z * dt;
	pos->x += vel->x * dt;
	pos->y += vel->y * dt;
	pos->z += vel->z * dt;
}
