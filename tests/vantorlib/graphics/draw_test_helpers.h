// A small in-memory framebuffer made current for a test, a blend that records (pixel, weight) and the drawing
// laws evaluated in double.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "vantorlib/graphics/framebuffer.h"

typedef struct
{
	int64_t index; // pixel index in the plane, may be outside it when a primitive misbehaves
	double weight; // 1.0 full
} draw_rec_t;

inline std::vector<draw_rec_t> draw_recs;
inline const void *draw_rec_base;

inline void blend_record(lrgb_t *p, lrgb_t c, int32_t ratio)
{
	draw_recs.push_back({(int64_t)(p - (const lrgb_t *)draw_rec_base), ratio / 32768.});
}
inline void blend_record_fl(frgb_t *p, frgb_t c, float ratio)
{
	draw_recs.push_back({(int64_t)(p - (const frgb_t *)draw_rec_base), (double)ratio});
}

// The current framebuffer for the test's lifetime: w x h pixels with an lrgb (or frgb) plane.
class DrawFrame : public ::testing::Test
{
      protected:
	framebuffer_t frame{}, *prev = NULL;
	int w = 32, h = 28;

	void make(int mode)
	{
		if (prev == NULL) prev = fb;
		free_raster(&frame.r);
		frame = init_framebuffer(xyi(w, h), xyi(0, 0), mode);
		frame.r.use_frgb = mode == RASTER_MODE_FRGB;
		fb = &frame;
		draw_rec_base = mode == RASTER_MODE_FRGB ? (const void *)frame.r.frgb : (const void *)frame.r.lrgb;
		draw_recs.clear();
	}
	void SetUp() override { make(RASTER_MODE_LRGB); }
	void TearDown() override
	{
		free_raster(&frame.r);
		fb = prev;
	}

	// Weights by pixel (NaN where untouched); counts how often each pixel was touched and fails on a pixel
	// touched twice or outside the frame.
	// Sum of the recorded weights per pixel, pixels may repeat.
	std::vector<double> take_sum()
	{
		std::vector<double> m((size_t)w * h, 0.);
		for (const draw_rec_t &r : draw_recs)
			if (r.index >= 0 && r.index < (int64_t)w * h) m[r.index] += r.weight;
		draw_recs.clear();
		return m;
	}

	std::vector<double> take_map(const char *what)
	{
		std::vector<double> m((size_t)w * h, NAN);
		for (const draw_rec_t &r : draw_recs)
		{
			EXPECT_TRUE(r.index >= 0 && r.index < (int64_t)w * h)
			    << what << ": pixel " << r.index << " outside";
			if (r.index < 0 || r.index >= (int64_t)w * h) continue;
			EXPECT_TRUE(std::isnan(m[r.index]))
			    << what << ": pixel " << r.index % w << "," << r.index / w << " touched twice";
			m[r.index] = r.weight;
		}
		draw_recs.clear();
		return m;
	}

	// Compares a map with the law at every pixel: touched pixels within tol, untouched ones below miss.
	template <typename Law>
	int check_law(const std::vector<double> &m, Law law, double tol, double miss, const char *what)
	{
		int bad = 0;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				double want = law(x, y), got = m[(size_t)y * w + x];
				if (std::isnan(got) ? want >= miss : fabs(got - want) > tol)
				{
					if (bad++ < 5)
						ADD_FAILURE() << what << ": pixel " << x << "," << y << " got " << got
						              << " want " << want;
				}
			}
		return bad;
	}
};

// Equal maps, untouched pixels alike.
static inline bool same_map(const std::vector<double> &a, const std::vector<double> &b)
{
	if (a.size() != b.size()) return false;
	for (size_t i = 0; i < a.size(); i++)
		if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
	return true;
}

static inline double law_erfr(double x) { return 0.5 * erf(x) + 0.5; }

// Thin line of radius r from p1 to p2.
static inline double line_law(double x, double y, xy_t p1, xy_t p2, double r, double intensity)
{
	double th = atan2(p2.y - p1.y, p2.x - p1.x), c = cos(th), s = sin(th);
	double sp = (x * c + y * s) / r, q = (y * c - x * s) / r;
	double sa = (p1.x * c + p1.y * s) / r, sb = (p2.x * c + p2.y * s) / r, qa = (p1.y * c - p1.x * s) / r;
	return intensity * exp(-(q - qa) * (q - qa)) * (law_erfr(sp - sa) - law_erfr(sp - sb));
}

static inline double rect_law(double x, double y, double x0, double y0, double x1, double y1, double r, double in)
{
	if (x0 > x1) std::swap(x0, x1);
	if (y0 > y1) std::swap(y0, y1);
	return in * (law_erfr((x - x0) / r) - law_erfr((x - x1) / r)) *
	       (law_erfr((y - y0) / r) - law_erfr((y - y1) / r));
}
