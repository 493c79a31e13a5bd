// Bitmap fonts: measuring glyphs from the limits bars, widths, drawing in both modes with clipping, erasing, and
// loading the generated fonts and refusing broken ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ui/bitmap_font.h"
#include "app/ui/view_render.h"
#include "tests/support/test_env.h"

namespace
{
// A font of 8 x 4 cells: glyph i's limits bar spans columns 1 to 1 + (i % 5) + 1, its ink is one full-dark pixel
// at (2, 1) and a half-dark one at (3, 1). The space (glyph 0) has no ink.
struct tiny_font
{
	std::vector<uint8_t> strip, limits;
	bitmap_font_t f{};
	tiny_font(int spacing = -1)
	{
		const int w = 8, h = 4;
		strip.assign((size_t)w * h * BITMAP_FONT_GLYPHS, 255);
		limits.assign(strip.size(), 255);
		for (int i = 0; i < BITMAP_FONT_GLYPHS; i++)
		{
			uint8_t *l = &limits[(size_t)i * w * h], *s = &strip[(size_t)i * w * h];
			for (int y = 0; y < h; y++)
				for (int x = 1; x <= 2 + i % 5; x++) l[y * w + x] = 0;
			if (i)
			{
				s[1 * w + 2] = 0;
				s[1 * w + 3] = 128;
			}
		}
		f.cell_w = w;
		f.cell_h = h;
		f.glyph_count = BITMAP_FONT_GLYPHS;
		f.spacing = spacing;
		f.strip = strip.data();
		f.limits = limits.data();
		font_measure(&f);
	}
};

// A 16 x 6 screen and a palette whose colour 5 is (200, 100, 40) and whose background (1) is (1, 2, 3).
struct screen_fixture : testing::Test
{
	std::vector<uint32_t> screen;
	uint8_t pal[4 * 8] = {};
	uint8_t *saved_colour = palette.colour;
	int saved_cw = palette.colour_w, saved_ch = palette.colour_h;
	int saved_w = SCRN_W, saved_h = SCRN_H;
	char text[64] = {}, prev[64] = {};
	void SetUp() override
	{
		SCRN_W = 16;
		SCRN_H = 6;
		screen.assign(16 * 6, 0x00505050u);
		const uint8_t c5[4] = {200, 100, 40, 255}, c1[4] = {1, 2, 3, 255};
		memcpy(&pal[4 * 5], c5, 4);
		memcpy(&pal[4 * 1], c1, 4);
		palette.colour = pal;
		palette.colour_w = 8;
		palette.colour_h = 1;
	}
	void TearDown() override
	{
		palette.colour = saved_colour;
		palette.colour_w = saved_cw;
		palette.colour_h = saved_ch;
		SCRN_W = saved_w;
		SCRN_H = saved_h;
	}
	text_label_t label(bitmap_font_t *f, const char *t, int x, int y, int flags)
	{
		strcpy(text, t);
		return text_label_t{f, x, y, text, prev, flags, 0, 0};
	}
	const uint8_t *px(int x, int y) { return (const uint8_t *)&screen[(size_t)y * 16 + x]; }
};
} // namespace

TEST(BitmapFont, GlyphMeasuresComeFromTheLimitsBars)
{
	tiny_font t(-1);
	for (int i = 0; i < 6; i++)
	{
		EXPECT_EQ(t.f.left[i], 1) << i;
		EXPECT_EQ(t.f.width[i], 1 + i % 5) << i;
	}
	// "" : spacing/2 - left[0] - spacing + 3 (-1/2 rounds toward zero)
	EXPECT_EQ(text_width("", &t.f), 0 - 1 + 1 + 3);
	// "A" (65, glyph 33: width 1 + 33 % 5 = 4)
	EXPECT_EQ(text_width("A", &t.f), -1 + (-1 + 4) + 1 + 3);
	// a tab and a byte above 0x7F: the tab advances like the space (width 1), 0xE9 is glyph 201 (width 2)
	EXPECT_EQ(text_width("\t", &t.f), -1 + (-1 + 1) + 1 + 3);
	EXPECT_EQ(text_width("\xE9", &t.f), -1 + (-1 + 2) + 1 + 3);

	// an empty limits cell gets width 16
	t.limits.assign(t.limits.size(), 255);
	font_measure(&t.f);
	EXPECT_EQ(t.f.width[7], 16);
}

TEST_F(screen_fixture, ModeZeroAndOneBlendWithTheIntegerFormulas)
{
	tiny_font t(0);
	for (int mode = 0; mode < 2; mode++)
	{
		screen.assign(16 * 6, 0x00505050u);
		text_label_t l = label(&t.f, "A", 0, 0, 2); // left-aligned: pen at 0 + 0 - left[0] = -1
		blit_text(&l, screen.data(), 5, 0, mode);
		const int c[3] = {200, 100, 40}, d = 0x50;
		// the full-dark pixel lands at x = -1 + 2 = 1, the half-dark one at 2, row 1
		for (int k = 0; k < 3; k++)
		{
			if (mode == 0)
			{
				EXPECT_EQ(px(1, 1)[k], (255 - 0) * c[k] / 256 + d * 0 / 256);
				EXPECT_EQ(px(2, 1)[k], (255 - 128) * c[k] / 256 + d * 128 / 256);
			}
			else
			{
				EXPECT_EQ(px(1, 1)[k], 127 * c[k] / 256 + d * (255 - 127) / 256);
				const int g = 127 - 128 / 2;
				EXPECT_EQ(px(2, 1)[k], g * c[k] / 256 + d * (255 - g) / 256);
			}
			EXPECT_EQ(px(3, 1)[k], d); // background of the cell untouched
		}
		EXPECT_EQ(px(1, 1)[3], 0); // the fourth byte is left alone
	}
}

TEST_F(screen_fixture, TextIsClippedAtEveryEdge)
{
	tiny_font t(0);
	for (int y : {-2, 4, 5})
		for (int x : {-4, 12, 15})
		{
			screen.assign(16 * 6, 0);
			text_label_t l = label(&t.f, "ABC", x, y, 2);
			blit_text(&l, screen.data(), 5, 0, 0); // ASan guards the edges
		}
	// a label starting left of the screen still draws its visible part
	screen.assign(16 * 6, 0);
	text_label_t l = label(&t.f, "AAAA", -4, 0, 2);
	blit_text(&l, screen.data(), 5, 0, 0);
	int inked = 0;
	for (uint32_t p : screen) inked += p != 0;
	EXPECT_GT(inked, 0);
}

TEST_F(screen_fixture, ErasingFirstKeepsRedrawsIdentical)
{
	tiny_font t(0);
	text_label_t l = label(&t.f, "AB", 8, 0, 4); // centred, erase flag
	auto draw = [&]()
	{
		blit_text(&l, screen.data(), 5, 1, 0);
		strcpy(prev, text);
		l.prev_x = l.x;
		l.prev_y = l.y;
	};
	draw(); // over the screen's grey
	draw(); // over the background the erase left
	std::vector<uint32_t> first = screen;
	draw();
	EXPECT_EQ(screen, first);
	// without erasing, antialiased pixels move further toward the colour
	l.flags = 0;
	blit_text(&l, screen.data(), 5, 1, 0);
	EXPECT_NE(screen, first);
	// erase_text paints the ink of prev_text in palette pixel 1
	screen.assign(16 * 6, 0x00505050u);
	erase_text(&l, screen.data());
	int background = 0;
	for (uint32_t p : screen) background += (p & 0xFFFFFF) == 0x030201;
	EXPECT_EQ(background, 4); // two glyphs of two inked pixels
}

TEST(BitmapFont, GeneratedFontsLoadAndBrokenOnesAreRefused)
{
	const std::string dir = vn_test_source_dir() + "/app/resources/generated/gfx/font/";
	bitmap_font_t f{};
	ASSERT_EQ(font_load(&f, (dir + "font12.png").c_str(), (dir + "font12_limits.png").c_str(), -5), 1);
	EXPECT_LE(f.cell_h, 14);
	EXPECT_EQ(f.glyph_count, 224);
	EXPECT_GT(text_width("Glimmerquill 1.12.0", &f), text_width("Glimmerquill", &f));
	EXPECT_GT(f.width['W' - 32], f.width['i' - 32]);
	font_free(&f);

	EXPECT_EQ(font_load(&f, (dir + "missing.png").c_str(), (dir + "font12_limits.png").c_str(), -5), 0);
	EXPECT_EQ(f.strip, nullptr);
	EXPECT_EQ(font_load(&f, (dir + "font12.png").c_str(), (dir + "font16_limits.png").c_str(), -5), 0);
	const std::string res = vn_test_source_dir() + "/app/resources/generated/gfx/";
	EXPECT_EQ(font_load(&f, (res + "palette.png").c_str(), (res + "palette.png").c_str(), -5), 0); // 1 row
	EXPECT_EQ(f.strip, nullptr);
}
