// A small vector font built from glyph text in memory, a 400 x 200 plane with its view, and a blend that records
// what is drawn: the light each pixel received and every call with its colour.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/zoom.h"

// Widths: E 4, 1 1, 2 2, 8 4, space 2, ( and ) 1, acute 1 and circumflex 2 above the capitals, Hebrew alef 2,
// bet 3, gimel 1, dalet 4 (and private-use copies of them at E0A0 to E0A3, drawn left to right), the Arabic beh
// forms isolated 2, final 3, initial 1, medial 4, spacers E011 (1) and E013 (3).
static const char test_font_text[] = R"(glyph 'E'
p1 -2 0
p2 -2 6
p3 2 6
p4 2 0
p5 -2 3
p6 1 3
lines p4 p1 p2 p3
lines p5 p6
glyph '1'
p1 0 0
p2 0 6
p3 -1 5
lines p3 p2 p1
glyph '2'
p1 -1 6
p2 1 6
p3 1 3
p4 -1 0
p5 1 0
lines p1 p2 p3 p4 p5
glyph '8'
rect p1 -2 0 2 6
lines p1 p2 p4 p3 p1
glyph ' '
bounds -1 1
glyph '('
p1 0;6 6
p2 -0;6 4;6
mirror h 3 p1 p2 p3
lines p1 p2 p4 p3
glyph ')'
copy '('
scale -1 1
glyph 301
p1 -0;6 6;6
p2 0;6 7;6
lines p1 p2
glyph 302
p1 -1 6;6
p2 0 7;6
p3 1 6;6
lines p1 p2 p3
glyph 5D0
p1 -1 0
p2 1 6
p3 1 0
lines p1 p2 p3
glyph 5D1
p1 -1 6
p2 2 6
p3 2 0
p4 -1 0
lines p1 p2 p3 p4
glyph 5D2
p1 0 6
p2 0 0
p3 -1 0
lines p1 p2 p3
glyph 5D3
p1 -2 6
p2 2 6
p3 2 0
lines p1 p2 p3
glyph E0A0
copy 5D0
glyph E0A1
copy 5D1
glyph E0A2
copy 5D2
glyph E0A3
copy 5D3
glyph FE8F
p1 -1 2
p2 1 2
lines p1 p2
glyph FE90
p1 -1 2
p2 2 2
lines p1 p2
glyph FE91
p1 0 2
p2 1 2
lines p1 p2
glyph FE92
p1 -2 1
p2 2 1
lines p1 p2
glyph E011
bounds 0 1
glyph E013
bounds 0 3
)";

struct draw_record_t
{
	std::map<int64_t, int64_t> px; // pixel index -> sum of the ratios
	std::vector<std::pair<int64_t, lrgb_t>> calls;
	double light = 0; // sum of ratio x red channel, 1.0 for a full white pixel
	void clear()
	{
		px.clear();
		calls.clear();
		light = 0;
	}
};
inline draw_record_t drawn;

inline void recording_blend(lrgb_t *d, lrgb_t c, int32_t ratio)
{
	const int64_t i = d - fb->r.lrgb;
	drawn.px[i] += ratio;
	drawn.light += (double)ratio * c.r / (32768. * 32768.);
	drawn.calls.push_back({i, c});
}

class TextTest : public ::testing::Test
{
      public:
	framebuffer_t f{}, *saved_fb = nullptr;
	vector_font_t *saved_font = nullptr, *tf = nullptr;
	blend_func_t saved_blend = nullptr;
	const lrgb_t white = {32768, 32768, 32768, 32768};

	void SetUp() override
	{
		saved_fb = fb;
		f = init_framebuffer(xyi(400, 200), xyi(0, 0), RASTER_MODE_LRGB);
		fb = &f;
		zc = init_zoom(NULL, 0.8);
		calc_screen_limits(&zc);
		tf = init_font();
		std::string text = test_font_text;
		make_font_block_from_text(tf, text.data(), "test");
		saved_font = font;
		font = tf;
		saved_blend = cur_blend;
		cur_blend = recording_blend;
		drawn.clear();
		cur_textedit = NULL;
	}
	void TearDown() override
	{
		cur_textedit = NULL;
		cur_blend = saved_blend;
		font = saved_font;
		free_font(tf);
		fb = saved_fb;
		free_raster(&f.r);
	}

	// What drawing the string at (ox, oy) with the given scale, mode and direction recorded.
	std::map<int64_t, int64_t> picture(const char *s, double ox, double oy, double scale, int mode = 0,
	                                   int direction = 2)
	{
		drawn.clear();
		draw_string_full(tf, s, white, mode, -1, direction, ox, oy, 0, 0, scale, 1., 0.8, 0.2, 0.01, 0, NULL);
		return drawn.px;
	}
	// Pixel bounds of a recording: x min, x max, y min, y max.
	static std::vector<int64_t> bounds(const std::map<int64_t, int64_t> &p, int64_t w = 400)
	{
		std::vector<int64_t> b = {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
		for (auto &[i, v] : p)
		{
			if (v < 64) continue; // faint tails
			b[0] = std::min(b[0], i % w), b[1] = std::max(b[1], i % w);
			b[2] = std::min(b[2], i / w), b[3] = std::max(b[3], i / w);
		}
		return b;
	}
};

// Sum of two recordings.
inline std::map<int64_t, int64_t> operator+(std::map<int64_t, int64_t> a, const std::map<int64_t, int64_t> &b)
{
	for (auto &[i, v] : b) a[i] += v;
	return a;
}
