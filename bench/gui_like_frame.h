// The GUI-like frame of the drawing benchmarks: 2000 lines, 200 rectangles, 100 discs and 50 arcs of GUI sizes on a
// W x H screen, drawn through the public entry points (so through the current framebuffer's back-end).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_primitives.h"

static inline uint32_t bench_lcg(uint32_t &s) { return s = s * 1664525u + 1013904223u; }
static inline double bench_rnd(uint32_t &s) { return (bench_lcg(s) >> 8) * (1. / 16777216.); }

typedef struct
{
	xy_t p1, p2;
} bench_seg_t;

// n segments of length len in random directions, starting inside the screen's top-left part.
static inline std::vector<bench_seg_t> bench_make_lines(int W, int H, double len, int n)
{
	std::vector<bench_seg_t> v(n);
	uint32_t s = 11;
	for (auto &l : v)
	{
		double a = bench_rnd(s) * 2 * M_PI;
		l.p1 = xy(20 + bench_rnd(s) * (W - 440), 20 + bench_rnd(s) * (H - 440));
		l.p2 = xy(l.p1.x + len * cos(a), l.p1.y + len * sin(a));
	}
	return v;
}

typedef struct
{
	std::vector<bench_seg_t> lines;
	std::vector<rect_t> boxes;
	std::vector<xyz_t> circles;
} gui_like_frame_t;

static inline gui_like_frame_t make_gui_like_frame(int W, int H)
{
	gui_like_frame_t f;
	uint32_t s = 21;
	f.lines = bench_make_lines(W, H, 0, 2000);
	for (auto &l : f.lines)
	{
		double len = 4 + bench_rnd(s) * 60,
		       a = bench_rnd(s) < 0.7 ? (bench_lcg(s) & 1) * M_PI / 2 : bench_rnd(s) * 2 * M_PI;
		l.p2 = xy(l.p1.x + len * cos(a), l.p1.y + len * sin(a));
	}
	f.boxes.resize(200);
	for (auto &b : f.boxes)
	{
		xy_t p = xy(bench_rnd(s) * (W - 200), bench_rnd(s) * (H - 100));
		b = rect(p, xy(p.x + 10 + bench_rnd(s) * 190, p.y + 8 + bench_rnd(s) * 90));
	}
	f.circles.resize(150);
	for (auto &c : f.circles)
		c = xyz(20 + bench_rnd(s) * (W - 40), 20 + bench_rnd(s) * (H - 40), 3 + bench_rnd(s) * 15);
	return f;
}

// Draws the frame.
static inline void draw_gui_like_frame(const gui_like_frame_t &f, lrgb_t colour)
{
	for (auto &b : f.boxes) draw_rect_full(b, 0.8, colour, blend_add, 1);
	for (auto &l : f.lines) draw_line_thin(l.p1, l.p2, 0.8, colour, blend_add, 1);
	for (int i = 0; i < 100; i++)
		draw_circle(0, colour, blend_add, f.circles[i].x, f.circles[i].y, f.circles[i].z, 0.8, 1);
	for (int i = 100; i < 150; i++)
		draw_circle_arc(colour, blend_add, xy(f.circles[i].x, f.circles[i].y), set_xy(f.circles[i].z), 0.1, 0.9,
		                0.8, 1);
}
