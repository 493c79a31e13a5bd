// Layer convolution checked against a direct sum, shared by the programs with and without an OpenCL platform.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "app/document/convolution.h"

// dst(x, y) = sum over (u, v) of src(u, v) * dst_old(x - u + cx, y - v + cy), 0 outside; looped wraps in x.
static inline std::vector<double> direct_convolution(const std::vector<float> &s, const std::vector<float> &d, int w,
                                                     int h, int cx, int cy, int looped)
{
	std::vector<double> out((size_t)w * h, 0.);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			double sum = 0.;
			for (int v = 0; v < h; v++)
				for (int u = 0; u < w; u++)
				{
					int X = x - u + cx;
					const int Y = y - v + cy;
					if (looped) X = ((X % w) + w) % w;
					if (X < 0 || X >= w || Y < 0 || Y >= h) continue;
					sum += (double)s[(size_t)v * w + u] * d[(size_t)Y * w + X];
				}
			out[(size_t)y * w + x] = sum;
		}
	return out;
}

static inline std::vector<float *> rows_of(std::vector<float> &a, int w, int h)
{
	std::vector<float *> r(h);
	for (int y = 0; y < h; y++) r[y] = &a[(size_t)y * w];
	return r;
}

// Random w x h images at several centres, looped and not, each against the direct sum.
static inline void check_convolution_against_direct_sums()
{
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> u(0.f, 1.f);
	const int sizes[][2] = {{7, 5}, {13, 4}};
	for (const auto &sz : sizes)
	{
		const int w = sz[0], h = sz[1];
		std::vector<float> s((size_t)w * h), d((size_t)w * h);
		for (float &v : s) v = u(rng);
		for (float &v : d) v = u(rng);
		const int centres[][2] = {{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}, {1, h - 2}};
		for (const auto &c : centres)
			for (int looped = 0; looped < 2; looped++)
			{
				std::vector<float> src = s, dst = d;
				std::vector<float *> sr = rows_of(src, w, h), dr = rows_of(dst, w, h);
				blend_layers_conv(sr.data(), dr.data(), xyi(w, h), xyi(c[0], c[1]), looped);
				const std::vector<double> want = direct_convolution(s, d, w, h, c[0], c[1], looped);
				double peak = 0.;
				for (double v : want) peak = fmax(peak, fabs(v));
				for (size_t i = 0; i < dst.size(); i++)
					ASSERT_NEAR(dst[i], want[i], 1e-5 * peak)
					    << w << "x" << h << " centre " << c[0] << "," << c[1] << " looped "
					    << looped << " pixel " << i;
			}
		conv_cache_purge_unused();
		conv_cache_purge_unused();
	}
}
