// The view's zoom state, the display converters (brightness, tent filter, nearest neighbour, cropping) and the
// screen blits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "app/document/doc_fixture.h"
#include "app/ui/view_render.h"
#include "app/document/front_end.h"

namespace
{

// A document record with only a size, enough for the zoom
struct sized_doc
{
	layered_image_t d{};
	sized_doc(int w, int h)
	{
		d.width = w;
		d.height = h;
	}
};

struct rows_image
{
	std::vector<float> px;
	std::vector<float *> rows;
	rows_image(int w, int h, std::vector<float> v) : px(std::move(v)), rows((size_t)h)
	{
		for (int y = 0; y < h; y++) rows[(size_t)y] = &px[(size_t)y * w];
	}
};

} // namespace

TEST(ViewZoom, ChangeZoomTable)
{
	struct
	{
		int W, H;
		float zh, zv, cx, cy;
		int crop_x, crop_y, crop_w, crop_h;
		float zoom_h, zoom_v, centre_x, centre_y;
	} cases[] = {
	    {100, 50, 1, 1, 50, 25, 0, 0, 100, 50, 1, 1, 50, 25},             // whole image
	    {100, 50, 4, 2, 50, 25, 38, 13, 25, 25, 4, 2, 50.5f, 25.5f},      // centred zoom
	    {100, 50, 100, 100, 50, 25, 45, 20, 10, 10, 10, 5, 50, 25},       // at least 10 pixels
	    {5, 50, 100, 1, 2, 25, 0, 0, 5, 50, 1, 1, 2.5f, 25},              // or the whole size when smaller
	    {100, 50, 2, 1, 99, 25, 50, 0, 50, 50, 2, 1, 75, 25},             // pinned to the right edge
	    {100, 50, 2, 1, 500, 25, 50, 0, 50, 50, 2, 1, 75, 25},            // centre beyond the image
	    {100, 50, 2, 2, -10, -5, 0, 0, 50, 25, 2, 2, 25, 12.5f},          // centre before it
	    {100, 50, 0.25f, NAN, 50, 25, 0, 0, 100, 50, 1, 1, 50, 25},       // factors raised to 1
	    {100, 50, 3, 1, 50, 25, 34, 0, 33, 50, 100.f / 33, 1, 50.5f, 25}, // factor recomputed from the crop
	};
	for (const auto &c : cases)
	{
		sized_doc sd(c.W, c.H);
		change_zoom_gq(&sd.d, c.zh, c.zv, c.cx, c.cy);
		SCOPED_TRACE(testing::Message()
		             << c.W << "x" << c.H << " zoom " << c.zh << "," << c.zv << " at " << c.cx << "," << c.cy);
		EXPECT_EQ(crop_x, c.crop_x);
		EXPECT_EQ(crop_y, c.crop_y);
		EXPECT_EQ(crop_w, c.crop_w);
		EXPECT_EQ(crop_h, c.crop_h);
		EXPECT_FLOAT_EQ(zoom_h, c.zoom_h);
		EXPECT_FLOAT_EQ(zoom_v, c.zoom_v);
		EXPECT_FLOAT_EQ(zoom_center_x, c.centre_x);
		EXPECT_FLOAT_EQ(zoom_center_y, c.centre_y);
	}

	// Zooming in by 2 about a point keeps it in place
	sized_doc big(1000, 100);
	change_zoom_gq(&big.d, 1, 1, 500, 50);
	change_zoom_focused(&big.d, 2, 1, 250, 50);
	EXPECT_EQ(crop_w, 500);
	EXPECT_FLOAT_EQ(zoom_center_x, 375.f);
}

TEST(ViewZoom, SnapshotIsClampedToTheImage)
{
	sized_doc sd(100, 50);
	change_zoom_gq(&sd.d, 2, 2, 90, 40);
	// A smaller image than the zoom was set for: the crop still lies inside it
	const view_crop_t c = view_crop_snapshot(40, 20);
	EXPECT_EQ(c.w, 40);
	EXPECT_EQ(c.h, 20);
	EXPECT_EQ(c.x, 0);
	EXPECT_EQ(c.y, 0);
	const view_crop_t big = view_crop_snapshot(100, 50);
	EXPECT_EQ(big.x, crop_x);
	EXPECT_EQ(big.w, crop_w);
	EXPECT_EQ(view_crop_snapshot(0, 0).w, 0);
}

TEST(ViewConvert, BrightnessOnTinyImages)
{
	// Grey: square root over the peak; negative values and zeros black; the fourth byte untouched
	rows_image img(5, 1, {1.f, 0.25f, -4.f, 0.f, 0.f});
	for (int nearest = 0; nearest < 2; nearest++)
	{
		uint8_t *out = nearest ? resize_image_nearest(img.rows.data(), NULL, 5, 1, 5, 1)
		                       : resize_image(img.rows.data(), NULL, 5, 1, 5, 1);
		ASSERT_NE(out, nullptr);
		// Nearest takes columns 0, 1, 2, 2, 3
		const uint8_t want[20] = {255, 255, 255, 0, 128, 128, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
		// The tent filter with a step below 1 samples between pixels; nearest hits them
		if (nearest)
			EXPECT_EQ(memcmp(out, want, 20), 0);
		else
			EXPECT_EQ(out[0], 255);
		free(out);
	}

	// All zero: black, no division by zero
	rows_image zero(2, 2, {0, 0, 0, 0});
	uint8_t *out = resize_image(zero.rows.data(), NULL, 2, 2, 4, 4);
	for (int i = 0; i < 64; i++) EXPECT_EQ(out[i], 0) << i;
	free(out);

	// Colours: 3 b colour, capped at 255
	rows_image two(2, 1, {1.f, 0.25f});
	uint8_t colour[8] = {100, 50, 10, 0, 100, 50, 10, 0};
	uint8_t *crow[1] = {colour};
	out = resize_image_nearest(two.rows.data(), crow, 2, 1, 2, 1);
	EXPECT_EQ(out[0], 255);
	EXPECT_EQ(out[1], 150);
	EXPECT_EQ(out[2], 30);
	EXPECT_EQ(out[4], 150);
	EXPECT_EQ(out[5], 75);
	EXPECT_EQ(out[6], 15);
	free(out);

	// Gradient: index b * G within 0 .. G - 1
	uint8_t grad[16] = {10, 11, 12, 0, 20, 21, 22, 0, 30, 31, 32, 0, 40, 41, 42, 0};
	gradient.colour = grad;
	gradient.colour_w = 4;
	gradient.colour_h = 1;
	out = resize_image_gradient_nearest(two.rows.data(), 2, 1, 2, 1);
	EXPECT_EQ(out[0], 40); // b = 1 -> index 4, kept at 3
	EXPECT_EQ(out[4], 30); // b = 0.5 -> index 2
	free(out);
	gradient.colour = NULL;
	gradient.colour_w = gradient.colour_h = 0;
	// Without a gradient picture the built-in ramp still runs from dark to bright
	out = resize_image_gradient_nearest(two.rows.data(), 2, 1, 2, 1);
	EXPECT_GT(out[0] + out[1] + out[2], out[4] + out[5] + out[6]);
	free(out);

	// A missing row is the palette's pixel 3, built in when no palette loaded
	float row0[2] = {1.f, 1.f};
	float *rows[2] = {row0, NULL};
	out = resize_image_nearest(rows, NULL, 2, 2, 2, 2);
	const uint32_t miss = palette_pixel(3);
	EXPECT_EQ(memcmp(&out[8], &miss, 3), 0);
	EXPECT_EQ(out[0], 255);
	free(out);

	EXPECT_EQ(resize_image(two.rows.data(), NULL, 2, 1, 0, 5), nullptr);
}

// The tent filter as written: every output pixel summed over its whole source window
static std::vector<double> naive_tent(const std::vector<uint8_t> &b, int w, int h, int ow, int oh)
{
	std::vector<double> out((size_t)ow * oh * 3);
	const double sx = (double)(w - 1) / ow, sy = (double)(h - 1) / oh;
	const double rx = std::max(1.0, sx), ry = std::max(1.0, sy);
	for (int i = 0; i < oh; i++)
		for (int j = 0; j < ow; j++)
		{
			const double u = i * sy, v = j * sx;
			double sum[3] = {0, 0, 0}, wsum = 0;
			for (int r = std::max((int)ceil(u - ry), 0); r < std::min((int)ceil(u + ry), h); r++)
				for (int c = std::max((int)ceil(v - rx), 0); c < std::min((int)ceil(v + rx), w); c++)
				{
					const double wt = (1 - fabs(r - u) / ry) * (1 - fabs(c - v) / rx);
					wsum += wt;
					for (int k = 0; k < 3; k++) sum[k] += wt * b[4 * ((size_t)r * w + c) + k];
				}
			for (int k = 0; k < 3; k++)
				out[3 * ((size_t)i * ow + j) + k] = (rx == 1 && ry == 1) ? sum[k] : sum[k] / wsum;
		}
	return out;
}

TEST(ViewConvert, TentFilterMatchesTheNaiveSum)
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(0.f, 1.f);
	struct
	{
		int w, h, ow, oh;
	} sizes[] = {{37, 23, 11, 7}, {37, 23, 9, 40}, {5, 4, 13, 9}, {200, 3, 17, 3}, {1, 1, 3, 2}, {1, 3000, 5, 8}};
	for (const auto &sz : sizes)
	{
		SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << " -> " << sz.ow << "x" << sz.oh);
		std::vector<float> v((size_t)sz.w * sz.h);
		for (float &p : v) p = u(rng);
		v[3 % v.size()] = 1.f;
		rows_image img(sz.w, sz.h, v);
		// The brightness image as bytes, the grey mapping
		std::vector<uint8_t> bright((size_t)sz.w * sz.h * 4);
		float peak = 0;
		for (float p : v) peak = std::max(peak, p);
		for (size_t k = 0; k < v.size(); k++)
			bright[4 * k] = bright[4 * k + 1] = bright[4 * k + 2] =
			    (uint8_t)std::min(sqrtf(v[k] / peak) * 255.f + 0.5f, 255.f);
		const std::vector<double> want = naive_tent(bright, sz.w, sz.h, sz.ow, sz.oh);
		uint8_t *out = resize_image(img.rows.data(), NULL, sz.w, sz.h, sz.ow, sz.oh);
		ASSERT_NE(out, nullptr);
		for (int p = 0; p < sz.ow * sz.oh; p++)
			for (int k = 0; k < 3; k++)
				ASSERT_NEAR(out[4 * p + k], std::min(want[3 * p + k], 255.), 1.0) << p;
		free(out);
	}
}

TEST(ViewConvert, CropAndFilterChoice)
{
	saved_keys keys;
	test_doc t(40, 20);
	t.add_layer([](int x, int y) { return (float)((x * 7 + y * 3) % 11); });
	float **layer = t.doc.layers[0].data;
	change_zoom_gq(&t.doc, 4, 2, 25, 12);
	const view_crop_t c = view_crop_snapshot(40, 20);
	ASSERT_EQ(c.w, 10);
	ASSERT_EQ(c.h, 10);

	std::vector<float *> rows((size_t)c.h);
	for (int i = 0; i < c.h; i++) rows[(size_t)i] = layer[c.y + i] + c.x;
	auto same = [](uint8_t *a, uint8_t *b, size_t n)
	{
		const bool eq = memcmp(a, b, n) == 0;
		free(a);
		free(b);
		return eq;
	};
	const size_t n = 16 * 8 * 4;
	EXPECT_TRUE(
	    same(resize_image_zoom(layer, NULL, 0, &t.doc, 16, 8), resize_image(rows.data(), NULL, 10, 10, 16, 8), n));
	EXPECT_TRUE(same(resize_image_nearest_zoom(layer, NULL, 0, &t.doc, 16, 8),
	                 resize_image_nearest(rows.data(), NULL, 10, 10, 16, 8), n));
	key[KEY_FORCE_FAST_DISPLAY] = 1;
	EXPECT_TRUE(same(resize_image_zoom(layer, NULL, 0, &t.doc, 16, 8),
	                 resize_image_nearest(rows.data(), NULL, 10, 10, 16, 8), n));
	key[KEY_FORCE_SMOOTH_DISPLAY] = 1;
	EXPECT_TRUE(same(resize_image_nearest_zoom(layer, NULL, 0, &t.doc, 16, 8),
	                 resize_image(rows.data(), NULL, 10, 10, 16, 8), n));

	// The installed hook shows the document through the gradient when asked
	key[KEY_FORCE_FAST_DISPLAY] = key[KEY_FORCE_SMOOTH_DISPLAY] = 0;
	view_render_install_hooks();
	t.doc.gradient_display = 1;
	EXPECT_TRUE(same(doc_hooks.make_display(&t.doc, layer, 16, 8, 0),
	                 resize_image_gradient(rows.data(), 10, 10, 16, 8), n));
	doc_hooks_reset();
}

TEST(ViewBlit, SpriteFlagsAndModesWithClipping)
{
	const int sw = SCRN_W, sh = SCRN_H;
	SCRN_W = 6;
	SCRN_H = 5;
	std::vector<uint32_t> screen(30), sprite(16);
	auto byte = [](const std::vector<uint32_t> &v, int x, int y, int c)
	{ return ((const uint8_t *)&v[y * 6 + x])[c]; };
	for (int k = 0; k < 16; k++) sprite[k] = 0x0a000000u | (uint32_t)(0x40 + k); // red 0x40 + k, g b 0, alpha 10
	sprite[5] = 0x0affffffu;                                                     // white: left alone by multiply

	struct
	{
		int flags, mode, x, y;
		int sx, sy;  // a screen pixel checked
		int r, g, a; // its red, green and alpha afterwards
	} cases[] = {
	    {0, 0, 0, 0, 0, 0, 0x40 + 10, 0, 10},      // centred: (0, 0) is sprite pixel (2, 2)
	    {2, 0, -1, -1, 0, 0, 0x40 + 5 + 0, 0, 10}, // top-left corner at (-1, -1): sprite pixel (1, 1) is white
	    {2, 0, 4, 3, 4, 3, 0x40, 0, 10},           // clipped at the far corner: sprite pixel (0, 0)
	    {2, 1, 0, 0, 0, 0, (0x40 + 0x80) >> 1, (0 + 0x80) >> 1, 0x80}, // averaged, alpha kept
	    {10, 0, 0, 0, 0, 0, (0x80 * 0x40) >> 8, 0, 0x80},              // multiplied
	    {10, 0, 0, 0, 1, 1, 0x80, 0x80, 0x80},                         // source 255 leaves the screen
	    {10, 1, 0, 0, 0, 0, (0x80 * ((0x40 + 255) >> 1)) >> 8, (0x80 * (255 >> 1)) >> 8, 0x80},
	    {3, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80},             // flag 1 alone draws nothing
	    {11, 0, 0, 0, 0, 0, (0x80 * 0x40) >> 8, 0, 0x80}, // flag 1 with 8 multiplies
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "flags " << c.flags << " mode " << c.mode);
		std::fill(screen.begin(), screen.end(), 0x80808080u);
		blit_sprite_gq(screen.data(), sprite.data(), 4, 4, c.x, c.y, c.flags, c.mode);
		if (c.flags == 2 && c.x == -1) // the white pixel
		{
			EXPECT_EQ(screen[0], 0x0affffffu);
			continue;
		}
		EXPECT_EQ(byte(screen, c.sx, c.sy, 0), c.r);
		EXPECT_EQ(byte(screen, c.sx, c.sy, 1), c.g);
		EXPECT_EQ(byte(screen, c.sx, c.sy, 3), c.a);
	}
	// Nothing outside the sprite's place is touched
	std::fill(screen.begin(), screen.end(), 0x80808080u);
	blit_sprite_gq(screen.data(), sprite.data(), 4, 4, 5, 4, 2, 0);
	EXPECT_EQ(screen[4 * 6 + 4], 0x80808080u);
	EXPECT_EQ(screen[4 * 6 + 5], sprite[0]);
	blit_sprite_gq(screen.data(), sprite.data(), 4, 4, 100, -100, 2, 0); // wholly outside

	blit_rect(screen.data(), 0x11223344u, 10, 2, -3, 4);
	EXPECT_EQ(screen[4 * 6 + 0], 0x11223344u);
	EXPECT_EQ(screen[4 * 6 + 5], 0x11223344u);
	EXPECT_EQ(screen[3 * 6 + 0], 0x80808080u);
	blit_grey_rect(screen.data(), 7, 1, 1, 2, 0);
	EXPECT_EQ(screen[2], 0x07070707u);
	screen_background(screen.data());
	EXPECT_EQ(screen[29], palette_pixel(1));
	SCRN_W = sw;
	SCRN_H = sh;
}

TEST(ViewZoom, ARedrawSeesOneWholeZoomState)
{
	// The main thread switches between two zooms; a drawing thread's snapshots are always one or the other
	sized_doc sd(1000, 100);
	change_zoom_gq(&sd.d, 1.f, 1.f, 500.f, 50.f);
	std::atomic<bool> done{false};
	std::thread writer(
	    [&]
	    {
		    for (int k = 0; k < 20000; k++)
			    change_zoom_gq(&sd.d, k % 2 ? 10.f : 1.f, 1.f, k % 2 ? 950.f : 500.f, 50.f);
		    done = true;
	    });
	int bad = 0, reads = 0;
	while (!done || reads < 20000)
	{
		reads++;
		const view_crop_t c = view_crop_snapshot(2000, 100); // wider than the zoom's image: nothing clamped
		if (!((c.x == 0 && c.w == 1000) || (c.x == 900 && c.w == 100))) bad++;
	}
	writer.join();
	EXPECT_EQ(bad, 0);
}
