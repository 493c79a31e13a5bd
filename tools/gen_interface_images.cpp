// Draws the editor's interface images (palettes, knobs, buttons, icon masks, the window corner, the menu shadow)
// with the library's antialiased drawing, four times supersampled, and writes them as PNG files.
//   gen_interface_images OUT_DIR          writes OUT_DIR/gfx/*.png
//   gen_interface_images --check DIR      draws into memory and compares with DIR/gfx/*.png (exit 1 on a difference)
// Sprites are opaque: their backgrounds are palette pixel 1. Icon masks are grey: 255 no ink, lower values ink.
// Index: Palettes, Knobs, Buttons, Icon masks, The window corner and the menu shadow, Output.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tools/generator_common.h"
#include "vantorlib/files/files.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_line.h"
#include "vantorlib/graphics/draw_polygon.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/graphics/transfer.h"

namespace
{
const int SS = 4; // supersampling factor

struct rgb8
{
	int r, g, b;
};

// The interface palette; the roles are the indices the editor reads.
const rgb8 palette_colours[16] = {
    {226, 228, 234}, // 0 text
    {38, 40, 46},    // 1 background, erasing, sprite backgrounds
    {150, 152, 160}, // 2 frame and scale labels (its first byte is the frame's grey)
    {18, 18, 22},    // 3 rows outside the image
    {96, 74, 40},    // 4 waveform strip while processing is suspended
    {112, 114, 122}, // 5 greyed text
    {54, 57, 65},    // 6 menu bar
    {66, 104, 164},  // 7 highlighted entry
    {255, 255, 255}, // 8 white
    {0, 0, 0},       // 9 black
    {220, 176, 84},  // 10 accent
    {92, 164, 108},  // 11 green
    {188, 72, 64},   // 12 red
    {78, 82, 92},    // 13 control face
    {122, 128, 140}, // 14 control rim
    {170, 176, 188}, // 15 pressed rim
};

typedef struct
{
	int w, h;
	std::vector<uint8_t> rgba; // 8-bit sRGB, 4 bytes a pixel
} image8_t;

lrgb_t lin(rgb8 c)
{
	return {(uint16_t)lrint(s8lrgb(c.r) * 32768.), (uint16_t)lrint(s8lrgb(c.g) * 32768.),
	        (uint16_t)lrint(s8lrgb(c.b) * 32768.), 32768};
}

// A supersampled drawing surface: coordinates are in output pixels, scaled on the way in.
struct canvas_t
{
	int w, h;
	framebuffer_t f;

	canvas_t(int w_, int h_, rgb8 background) : w(w_), h(h_)
	{
		f = init_framebuffer(xyi(w * SS, h * SS), xyi(0, 0), RASTER_MODE_LRGB);
		fb = &f;
		lrgb_t bg = lin(background);
		for (int64_t i = 0; i < (int64_t)f.w * f.h; i++) f.r.lrgb[i] = bg;
	}
	~canvas_t()
	{
		fb = &fbs;
		free_raster(&f.r);
	}
	static xy_t s(double x, double y) { return xy((x + 0.5) * SS - 0.5, (y + 0.5) * SS - 0.5); }

	void disc(double x, double y, double r, rgb8 c, double k = 1.)
	{
		fb = &f;
		xy_t p = s(x, y);
		draw_circle(0, lin(c), blend_blend, p.x, p.y, r * SS, 0.7 * SS * 0.5, k);
	}
	void polygon(const std::vector<xy_t> &p, rgb8 c, double k = 1.)
	{
		std::vector<xy_t> pts;
		for (xy_t v : p) pts.push_back(s(v.x, v.y));
		draw_polygon_bothsides(pts, c, k);
	}
	void line(double x1, double y1, double x2, double y2, double thickness, rgb8 c, double k = 1.)
	{
		// a thick line as a quadrilateral with round caps
		double dx = x2 - x1, dy = y2 - y1, len = sqrt(dx * dx + dy * dy);
		if (len <= 0) return;
		double nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
		polygon({xy(x1 + nx, y1 + ny), xy(x2 + nx, y2 + ny), xy(x2 - nx, y2 - ny), xy(x1 - nx, y1 - ny)}, c, k);
		disc(x1, y1, thickness / 2, c, k);
		disc(x2, y2, thickness / 2, c, k);
	}
	void rect(double x0, double y0, double x1, double y1, rgb8 c, double k = 1.)
	{
		polygon({xy(x0, y0), xy(x1, y0), xy(x1, y1), xy(x0, y1)}, c, k);
	}
	void rect_outline(double x0, double y0, double x1, double y1, double t, rgb8 c)
	{
		rect(x0, y0, x1, y0 + t, c);
		rect(x0, y1 - t, x1, y1, c);
		rect(x0, y0, x0 + t, y1, c);
		rect(x1 - t, y0, x1, y1, c);
	}

	// Polygons overlap-free and of either winding: the outline is drawn with positive coverage.
	void draw_polygon_bothsides(std::vector<xy_t> &pts, rgb8 c, double k)
	{
		fb = &f;
		double area = 0;
		for (size_t i = 0; i < pts.size(); i++)
		{
			const xy_t &a = pts[i], &b = pts[(i + 1) % pts.size()];
			area += a.x * b.y - b.x * a.y;
		}
		if (area > 0) // screen clockwise: reverse to the winding that draws positive
			std::reverse(pts.begin(), pts.end());
		draw_polygon(pts.data(), (int)pts.size(), lin(c), blend_blend, 0.7 * SS * 0.5, k);
	}

	// The supersampled pixels averaged in linear light, then sRGB-encoded.
	image8_t result() const
	{
		image8_t im{w, h, std::vector<uint8_t>((size_t)w * h * 4)};
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				double sum[3] = {0, 0, 0};
				for (int j = 0; j < SS; j++)
					for (int i = 0; i < SS; i++)
					{
						const lrgb_t &p = f.r.lrgb[(size_t)(y * SS + j) * f.w + x * SS + i];
						sum[0] += p.r;
						sum[1] += p.g;
						sum[2] += p.b;
					}
				uint8_t *o = &im.rgba[((size_t)y * w + x) * 4];
				for (int c = 0; c < 3; c++)
				{
					double v = sum[c] / (SS * SS * 32768.);
					o[c] = (uint8_t)lrint(255. * lsrgb(v < 0 ? 0 : v > 1 ? 1 : v));
				}
				o[3] = 255;
			}
		return im;
	}
};

image8_t stack_frames(const std::vector<image8_t> &frames)
{
	image8_t out{frames[0].w, 0, {}};
	for (const image8_t &f : frames)
	{
		out.h += f.h;
		out.rgba.insert(out.rgba.end(), f.rgba.begin(), f.rgba.end());
	}
	return out;
}

const rgb8 bg = palette_colours[1], white = {255, 255, 255}, ink = {0, 0, 0};

// ---- Palettes ----

image8_t palette_image()
{
	image8_t im{16, 1, {}};
	for (const rgb8 &c : palette_colours)
		im.rgba.insert(im.rgba.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, 255});
	return im;
}

// Colours interpolated in linear light between stops.
image8_t ramp_image(int n, const std::vector<std::pair<double, rgb8>> &stops)
{
	image8_t im{n, 1, {}};
	for (int i = 0; i < n; i++)
	{
		double t = n > 1 ? (double)i / (n - 1) : 0;
		size_t k = 0;
		while (k + 2 < stops.size() && t > stops[k + 1].first) k++;
		double a = stops[k].first, b = stops[k + 1].first, u = b > a ? (t - a) / (b - a) : 0;
		u = u < 0 ? 0 : u > 1 ? 1 : u;
		const rgb8 &c0 = stops[k].second, &c1 = stops[k + 1].second;
		int v[3] = {c0.r, c0.g, c0.b}, w[3] = {c1.r, c1.g, c1.b};
		for (int c = 0; c < 3; c++)
			im.rgba.push_back((uint8_t)lrint(255. * lsrgb(s8lrgb(v[c]) * (1 - u) + s8lrgb(w[c]) * u)));
		im.rgba.push_back(255);
	}
	return im;
}

// The amplitude palette: black through blue, magenta, orange and yellow to white.
image8_t gradient_image()
{
	return ramp_image(1024, {{0.0, {0, 0, 0}},
	                         {0.18, {16, 20, 92}},
	                         {0.38, {116, 24, 132}},
	                         {0.58, {214, 58, 60}},
	                         {0.78, {250, 166, 40}},
	                         {0.92, {252, 236, 120}},
	                         {1.0, {255, 255, 255}}});
}

// Eight frequency bands from low (red) to high (violet), then the strip's background.
image8_t rainbow_image()
{
	const rgb8 bands[9] = {{220, 64, 56},  {232, 132, 48}, {226, 204, 64}, {124, 200, 80}, {64, 188, 164},
	                       {64, 140, 220}, {108, 96, 220}, {172, 88, 204}, {30, 32, 38}};
	image8_t im{9, 1, {}};
	for (const rgb8 &c : bands) im.rgba.insert(im.rgba.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, 255});
	return im;
}

// ---- Knobs ----

// Direction of a knob angle a (0 to 1.5 pi, clockwise from the lower left) in screen coordinates.
xy_t knob_dir(double a)
{
	double m = 1.25 * M_PI - a;
	return xy(cos(m), -sin(m));
}

image8_t knob_body_image()
{
	canvas_t c(100, 100, bg);
	for (int i = 0; i < 7; i++) // scale ticks
	{
		xy_t d = knob_dir(1.5 * M_PI * i / 6.);
		c.disc(50 + 35 * d.x, 50 + 35 * d.y, 1.6, palette_colours[14]);
	}
	c.disc(50, 51.5, 30.5, {20, 21, 25}); // drop shadow
	c.disc(50, 50, 30, palette_colours[14]);
	c.disc(50, 50, 27.5, palette_colours[13]);
	c.disc(47, 47, 20, {92, 96, 108}, 0.5); // soft highlight towards the upper left
	c.disc(46, 46, 11, {104, 108, 122}, 0.35);
	return c.result();
}

// 193 frames to multiply over the body: white with a dark pointer from radius 10 to 26.
image8_t knob_anim_image()
{
	std::vector<image8_t> frames;
	for (int f = 0; f < 193; f++)
	{
		canvas_t c(100, 100, white);
		xy_t d = knob_dir(1.5 * M_PI * f / 192.);
		c.line(50 + 10 * d.x, 50 + 10 * d.y, 50 + 25 * d.x, 50 + 25 * d.y, 3.4, {52, 52, 56});
		frames.push_back(c.result());
	}
	return stack_frames(frames);
}

// ---- Buttons ----

// Four frames: up, down, and the icon colours for each (frames 2 and 3).
image8_t button_image(int w, int h, int cx, int cy, int r)
{
	std::vector<image8_t> frames;
	for (int f = 0; f < 4; f++)
	{
		canvas_t c(w, h, bg);
		c.disc(cx, cy + 1.2, r + 0.5, {20, 21, 25});
		c.disc(cx, cy, r, f & 1 ? palette_colours[15] : palette_colours[14]);
		c.disc(cx, cy, r - 2.2, f & 1 ? rgb8{96, 100, 112} : palette_colours[13]);
		c.disc(cx - r * 0.15, cy - r * 0.15, r * 0.6, {100, 104, 118}, 0.3);
		if (f >= 2) // what an icon shows in
		{
			canvas_t t(w, h, f == 2 ? palette_colours[0] : palette_colours[10]);
			frames.push_back(t.result());
			continue;
		}
		frames.push_back(c.result());
	}
	return stack_frames(frames);
}

// ---- Icon masks ----

// An icon drawn in black on white at the control's size, in units of a 36-unit square centred on (cx, cy).
image8_t icon_image(int w, int h, double cx, double cy, double size,
                    const std::function<void(canvas_t &, std::function<xy_t(double, double)>, double)> &draw)
{
	canvas_t c(w, h, white);
	double k = size / 36.;
	auto p = [&](double x, double y) { return xy(cx + (x - 18) * k, cy + (y - 18) * k); };
	draw(c, p, k);
	return c.result();
}

typedef std::function<xy_t(double, double)> unit_t;

void draw_open(canvas_t &c, unit_t p, double k)
{
	c.polygon({p(6, 10), p(14, 10), p(17, 13), p(30, 13), p(30, 28), p(6, 28)}, ink);
	c.polygon({p(9, 17), p(33, 17), p(29, 28), p(6, 28)}, white);
	c.polygon({p(10, 18.5), p(31, 18.5), p(28, 27), p(7.5, 27)}, ink, 0.85);
}

void draw_save(canvas_t &c, unit_t p, double k)
{
	c.polygon({p(8, 7), p(25, 7), p(29, 11), p(29, 29), p(8, 29)}, ink);
	c.rect(p(12, 7).x, p(12, 7).y, p(24, 14).x, p(24, 14).y, white);
	c.rect(p(12, 19).x, p(12, 19).y, p(25, 29).x, p(25, 29).y, white);
	c.rect(p(20, 8).x, p(20, 8).y, p(22.5, 12.5).x, p(22.5, 12.5).y, ink);
}

void draw_quit(canvas_t &c, unit_t p, double k)
{
	xy_t o = p(18, 19);
	std::vector<xy_t> arc;
	for (int i = 0; i <= 40; i++) // an open ring, the gap at the top
	{
		double a = (0.22 + 1.56 * i / 40.) * M_PI; // clockwise from the top
		arc.push_back(xy(o.x + 10 * k * sin(a), o.y - 10 * k * cos(a)));
	}
	for (size_t i = 1; i < arc.size(); i++) c.line(arc[i - 1].x, arc[i - 1].y, arc[i].x, arc[i].y, 3 * k, ink);
	c.line(p(18, 6).x, p(18, 6).y, p(18, 17).x, p(18, 17).y, 3 * k, ink);
}

void draw_pointer(canvas_t &c, unit_t p, double k)
{
	c.polygon({p(11, 6), p(11, 28), p(16, 23), p(20, 31), p(23.5, 29.5), p(19.5, 21.5), p(26, 21)}, ink);
}

void draw_move(canvas_t &c, unit_t p, double k)
{
	c.line(p(18, 7).x, p(18, 7).y, p(18, 29).x, p(18, 29).y, 2.4 * k, ink);
	c.line(p(7, 18).x, p(7, 18).y, p(29, 18).x, p(29, 18).y, 2.4 * k, ink);
	c.polygon({p(18, 4), p(23, 10), p(13, 10)}, ink);
	c.polygon({p(18, 32), p(13, 26), p(23, 26)}, ink);
	c.polygon({p(4, 18), p(10, 13), p(10, 23)}, ink);
	c.polygon({p(32, 18), p(26, 23), p(26, 13)}, ink);
}

void draw_spray(canvas_t &c, unit_t p, double k, int hollow)
{
	const double dots[][3] = {{18, 18, 3.4}, {11, 13, 2.2}, {25, 12, 2.4}, {12, 24, 2.3}, {24, 25, 2.2},
	                          {18, 8, 1.7},  {7, 19, 1.6},  {29, 19, 1.7}, {18, 29, 1.6}, {27, 6, 1.2},
	                          {8, 7, 1.2},   {8, 30, 1.1},  {29, 30, 1.2}};
	for (const auto &d : dots)
	{
		xy_t o = p(d[0], d[1]);
		c.disc(o.x, o.y, d[2] * k, ink);
		if (hollow) c.disc(o.x, o.y, d[2] * k * 0.5, white);
	}
}

void draw_flashlight(canvas_t &c, unit_t p, double k)
{
	c.polygon({p(5, 14), p(15, 14), p(21, 9), p(21, 27), p(15, 22), p(5, 22)}, ink);
	c.line(p(25, 10).x, p(25, 10).y, p(31, 6).x, p(31, 6).y, 2 * k, ink);
	c.line(p(26, 18).x, p(26, 18).y, p(33, 18).x, p(33, 18).y, 2 * k, ink);
	c.line(p(25, 26).x, p(25, 26).y, p(31, 30).x, p(31, 30).y, 2 * k, ink);
}

void draw_roadroller(canvas_t &c, unit_t p, double k)
{
	xy_t o = p(13, 22);
	c.disc(o.x, o.y, 8 * k, ink);
	c.disc(o.x, o.y, 4.5 * k, white);
	c.polygon({p(18, 15), p(29, 15), p(29, 29), p(19, 29)}, ink);
	c.line(p(23, 15).x, p(23, 15).y, p(27, 7).x, p(27, 7).y, 2.2 * k, ink);
	c.line(p(22, 7).x, p(22, 7).y, p(32, 7).x, p(32, 7).y, 2.2 * k, ink);
}

void draw_rectool(canvas_t &c, unit_t p, double k)
{
	for (int i = 0; i < 4; i++) // dashed outline
	{
		double t = 6 + i * 6.5;
		c.line(p(t, 8).x, p(t, 8).y, p(t + 3.5, 8).x, p(t + 3.5, 8).y, 2.2 * k, ink);
		c.line(p(t, 28).x, p(t, 28).y, p(t + 3.5, 28).x, p(t + 3.5, 28).y, 2.2 * k, ink);
	}
	for (int i = 0; i < 3; i++)
	{
		double t = 9.5 + i * 6.5;
		c.line(p(6, t).x, p(6, t).y, p(6, t + 3.5).x, p(6, t + 3.5).y, 2.2 * k, ink);
		c.line(p(30, t).x, p(30, t).y, p(30, t + 3.5).x, p(30, t + 3.5).y, 2.2 * k, ink);
	}
}

void draw_harmonics(canvas_t &c, unit_t p, double k)
{
	for (int n = 1; n <= 5; n++) // rows of harmonics 1 to 5 on a log scale, shorter going up
	{
		double y = 30 - 22 * log((double)n) / log(5.);
		double half = 12 - 1.6 * n;
		c.line(p(18 - half, y).x, p(18 - half, y).y, p(18 + half, y).x, p(18 + half, y).y, (n == 1 ? 3 : 2) * k,
		       ink);
	}
}

void draw_magnet(canvas_t &c, unit_t p, double k)
{
	// a U of thick strokes with its pole tips cut out in white
	xy_t o = p(18, 16);
	xy_t prev = xy(o.x - 8 * k, o.y - 9 * k);
	std::vector<xy_t> path = {prev, xy(o.x - 8 * k, o.y)};
	for (int i = 1; i <= 24; i++)
	{
		double a = M_PI * i / 24.;
		path.push_back(xy(o.x - 8 * k * cos(a), o.y + 8 * k * sin(a)));
	}
	path.push_back(xy(o.x + 8 * k, o.y - 9 * k));
	for (size_t i = 1; i < path.size(); i++) c.line(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y, 6 * k, ink);
	c.rect(o.x - 12 * k, o.y - 7 * k, o.x + 12 * k, o.y - 5.5 * k, white);
}

void draw_play(canvas_t &c, unit_t p, double k) { c.polygon({p(13, 8), p(28, 18), p(13, 28)}, ink); }

void draw_pause(canvas_t &c, unit_t p, double k)
{
	c.rect(p(10.5, 8).x, p(10.5, 8).y, p(15.5, 28).x, p(15.5, 28).y, ink);
	c.rect(p(20.5, 8).x, p(20.5, 8).y, p(25.5, 28).x, p(25.5, 28).y, ink);
}

// ---- The window corner and the menu shadow ----

// Three frames (normal, under the pointer, pressed) of a resize grip in the window's lower right corner.
image8_t corner_image()
{
	std::vector<image8_t> frames;
	const rgb8 col[3] = {palette_colours[14], palette_colours[15], palette_colours[10]};
	for (int f = 0; f < 3; f++)
	{
		canvas_t c(24, 24, bg);
		for (int i = 0; i < 3; i++)
		{
			double o = 7 + i * 5;
			c.line(21, o, o, 21, 1.6, col[f]);
		}
		frames.push_back(c.result());
	}
	return stack_frames(frames);
}

// A multiplier image: 255 leaves the screen as it is; the corners hold the falloff of a soft shadow.
image8_t menu_shadow_image()
{
	image8_t im{11, 12, {}};
	for (int y = 0; y < im.h; y++)
		for (int x = 0; x < im.w; x++)
		{
			double dx = x < 5 ? 5 - x : x > 5 ? x - 5 : 0; // distance out of the menu's side
			double dy = y < 6 ? 0 : y - 5;                 // distance below the menu
			double d = sqrt(dx * dx + dy * dy);
			double m = 1. - 0.45 * exp(-d * d / 8.);
			uint8_t v = (uint8_t)lrint(255 * m);
			im.rgba.insert(im.rgba.end(), {v, v, v, 255});
		}
	return im;
}

// ---- Output ----

struct output_t
{
	const char *name;
	std::function<image8_t()> make;
};

std::vector<output_t> outputs()
{
	auto icon = [](int w, int h, double cx, double cy, double size, auto fn)
	{ return [=]() { return icon_image(w, h, cx, cy, size, fn); }; };
	auto med = [&](auto fn) { return icon(55, 57, 27, 28, 40, fn); };
	auto small = [&](auto fn) { return icon(37, 37, 18, 18, 28, fn); };
	auto big = [&](auto fn) { return icon(109, 113, 54, 56, 72, fn); };
	auto spray_black = [](canvas_t &c, unit_t p, double k) { draw_spray(c, p, k, 0); };
	auto spray_white = [](canvas_t &c, unit_t p, double k) { draw_spray(c, p, k, 1); };
	return {
	    {"palette.png", palette_image},
	    {"gradient.png", gradient_image},
	    {"rainbow.png", rainbow_image},
	    {"knob.png", knob_body_image},
	    {"knob_anim.png", knob_anim_image},
	    {"button_small.png", [] { return button_image(37, 37, 18, 18, 16); }},
	    {"button_med.png", [] { return button_image(55, 57, 27, 28, 25); }},
	    {"button_big.png", [] { return button_image(109, 113, 54, 56, 48); }},
	    {"corner.png", corner_image},
	    {"menu_shadow.png", menu_shadow_image},
	    {"open.png", med(draw_open)},
	    {"save.png", med(draw_save)},
	    {"quit.png", med(draw_quit)},
	    {"mouse.png", small(draw_pointer)},
	    {"move.png", small(draw_move)},
	    {"spray_black.png", small(spray_black)},
	    {"spray_white.png", small(spray_white)},
	    {"flashlight.png", small(draw_flashlight)},
	    {"roadroller.png", small(draw_roadroller)},
	    {"rectool.png", small(draw_rectool)},
	    {"harmonics.png", small(draw_harmonics)},
	    {"magnet.png", small(draw_magnet)},
	    {"play.png", big(draw_play)},
	    {"pause.png", big(draw_pause)},
	};
}

int write_png(const std::string &path, const image8_t &im) { return write_rgba_png(path, im.w, im.h, im.rgba.data()); }

// Decoded pixels of the committed file against the drawing: equal.
int same_as_file(const std::string &path, const image8_t &im)
{
	return png_matches(path, im.w, im.h, im.rgba.data(), 0);
}
} // namespace

int main(int argc, char **argv)
{
	std::string dir;
	int check;
	if (int status = generator_args(argc, argv, "gfx", &dir, &check)) return status;
	int ok = 1;
	for (const output_t &o : outputs())
	{
		image8_t im = o.make();
		std::string path = dir + "/" + o.name;
		ok &= check ? same_as_file(path, im) : write_png(path, im);
	}
	return ok ? 0 : 1;
}
