// The waveform strip: its bands and their colours, symmetry, the visible columns, the background while synthesis
// waits, the thread's bookkeeping and its worker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/document/palettes.h"
#include "app/document/waveform.h"
#include "app/commands/config.h"
#include "doc_fixture.h"

typedef std::array<uint8_t, 4> rgba;

// Puts colours into a palette record for the life of the object.
struct fake_palette
{
	layered_image_t *p;
	fake_palette(layered_image_t *pal, const std::vector<rgba> &colours) : p(pal)
	{
		p->colour = (uint8_t *)malloc(colours.size() * 4);
		for (size_t i = 0; i < colours.size(); i++) memcpy(&p->colour[i * 4], colours[i].data(), 4);
		p->colour_w = (int)colours.size();
		p->colour_h = 1;
	}
	~fake_palette()
	{
		free(p->colour);
		p->colour = NULL;
		p->colour_w = p->colour_h = 0;
	}
};

static const rgba C0 = {200, 100, 50, 255}, C1 = {30, 220, 90, 255}, C2 = {90, 40, 250, 255}, BG = {10, 20, 30, 255},
                  WAIT = {120, 130, 140, 255};

// A w x h document whose composite is value(x, y), seen whole in a view view_w wide.
struct strip_doc : test_doc
{
	saved_keys keys;
	strip_doc(int w, int h, std::function<float(int, int)> value, int view_w) : test_doc(w, h)
	{
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++) doc.image[y][x] = value(x, y);
		doc.view_w = view_w;
		s->logbase = 1.f;
		s->freq_min = 100.f;
		s->freq_max = 1000.f;
		crop_x = 0;
		crop_w = w;
	}
	~strip_doc()
	{
		crop_x = 0;
		crop_w = 0;
	}
};

static const uint8_t *px(const uint8_t *strip_px, int w, int x, int y) { return &strip_px[((size_t)y * w + x) * 4]; }

// The first three channels of every pixel of strip row y are within 1 of c.
static void expect_row(const uint8_t *st, int w, int y, const rgba &c)
{
	for (int x = 0; x < w; x++)
		for (int ch = 0; ch < 3; ch++) ASSERT_NEAR(px(st, w, x, y)[ch], c[ch], 1) << "row " << y << " x " << x;
}

static rgba scaled(const rgba &c, int frac)
{
	return {(uint8_t)(c[0] * frac / 256), (uint8_t)(c[1] * frac / 256), (uint8_t)(c[2] * frac / 256), 0};
}

TEST(Waveform, TwoRainbowPixelsGiveOneBandOverTheBackground)
{
	ASSERT_EQ(WAVEFORM_H, 55);
	fake_palette rb(&rainbow, {C0, BG});
	strip_doc t(
	    16, 8, [](int, int) { return 1.f; }, 64);
	const uint8_t *st = waveform_gen(t.s, 64, 55);
	ASSERT_NE(st, nullptr);
	EXPECT_EQ(st, strip);
	EXPECT_EQ(t.doc.strip_w, 64);
	// A constant envelope at the peak reaches 27.5 rows from the middle row 27: the band fills rows 1 .. 26 on
	// each side, the middle row carries its lower end, rows 0 and 54 the band's top half and the background's rest
	expect_row(st, 64, 27, scaled(C0, 255));
	for (int y = 1; y <= 26; y++)
	{
		expect_row(st, 64, 27 + y, C0);
		expect_row(st, 64, 27 - y, C0);
	}
	const rgba edge = {(uint8_t)(C0[0] * 128 / 256 + BG[0] * 127 / 256),
	                   (uint8_t)(C0[1] * 128 / 256 + BG[1] * 127 / 256),
	                   (uint8_t)(C0[2] * 128 / 256 + BG[2] * 127 / 256), 0};
	expect_row(st, 64, 0, edge);
	expect_row(st, 64, 54, edge);

	// Without a composite the last strip comes back untouched
	free_2d(t.doc.image, 1);
	t.doc.image = NULL;
	EXPECT_EQ(waveform_gen(t.s, 32, 55), st);
	EXPECT_EQ(t.doc.strip_w, 64);
}

TEST(Waveform, BandsTakeTheirColoursFromTheBottomUp)
{
	// Three bands: the bottom rows' envelope is innermost in rainbow pixel 0, the top rows' outermost in pixel 2
	fake_palette rb(&rainbow, {C0, C1, C2, BG});
	for (int third : {0, 2})
	{
		SCOPED_TRACE(third);
		strip_doc t(
		    10, 9, [third](int, int y) { return y / 3 == third ? 1.f : 0.f; }, 40);
		const uint8_t *st = waveform_gen(t.s, 40, 55);
		for (int y = 1; y <= 26; y++) expect_row(st, 40, 27 + y, third == 2 ? C0 : C2);
	}
}

TEST(Waveform, StripIsSymmetricAboutItsMiddleRow)
{
	fake_palette rb(&rainbow, {C0, C1, C2, {250, 250, 0, 255}, BG});
	uint32_t r = 3;
	strip_doc t(
	    300, 40,
	    [&r](int x, int y)
	    {
		    r = r * 1664525u + 1013904223u;
		    return (float)(r >> 8) / 16777216.f * (1.f + (x % 37)) * (y % 5);
	    },
	    120);
	t.s->logbase = 2.f;
	for (int view_w : {120, 50}) // filtered, then sampled (more columns than the view is wide)
	{
		t.doc.view_w = view_w;
		const uint8_t *st = waveform_gen(t.s, 100, 55);
		int differs = 0;
		for (int y = 1; y <= 27; y++)
		{
			EXPECT_EQ(memcmp(px(st, 100, 0, 27 - y), px(st, 100, 0, 27 + y), 100 * 4), 0) << y;
			differs += memcmp(px(st, 100, 0, 27 + y), px(st, 100, 0, 27 + y - 1), 100 * 4) != 0;
		}
		EXPECT_GT(differs, 5); // there is a picture to be symmetric
	}
}

TEST(Waveform, OnlyTheVisibleColumnsCountAndTheBackgroundShowsWaiting)
{
	fake_palette rb(&rainbow, {C0, BG});
	fake_palette pal(&palette, {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, WAIT});
	strip_doc t(
	    16, 4, [](int x, int) { return x >= 8 ? 1.f : 0.f; }, 64);
	for (int view_w : {64, 4})
	{
		SCOPED_TRACE(view_w);
		t.doc.view_w = view_w;
		crop_x = 0;
		crop_w = 8; // the silent half: all background
		const uint8_t *st = waveform_gen(t.s, 32, 55);
		for (int y = 1; y <= 27; y++) expect_row(st, 32, 27 + y, BG);
		crop_x = 8;
		st = waveform_gen(t.s, 32, 55);
		expect_row(st, 32, 30, C0);
	}

	// Suspended with live synthesis off, or live with its noise loop in preparation: palette pixel 4
	crop_x = 0;
	crop_w = 8;
	key[KEY_SUSPEND] = 1;
	expect_row(waveform_gen(t.s, 32, 55), 32, 40, WAIT);
	key[KEY_LIVE_SYNTH] = 1;
	expect_row(waveform_gen(t.s, 32, 55), 32, 40, BG);
	key[KEY_SUSPEND] = 0;
	key[KEY_LIVE_NOISE_PREP] = 1;
	expect_row(waveform_gen(t.s, 32, 55), 32, 40, WAIT);
}

TEST(Waveform, ThreadPublishesAtTheViewWidthAndCountsZoomRuns)
{
	fake_palette rb(&rainbow, {C0, BG});
	strip_doc t(
	    16, 4, [](int, int) { return 1.f; }, 48);
	key[KEY_WAVEFORM_ZOOMS] = 2;
	auto run = [&t]
	{
		vn_thread_t th;
		ASSERT_TRUE(vn_thread_create(&th, waveform_gen_thread, t.s));
		vn_thread_join_and_null(&th);
	};
	run();
	EXPECT_EQ(key[KEY_WAVEFORM_ZOOMS], 1);
	EXPECT_EQ(key[KEY_REDRAW_WINDOW], 1);
	EXPECT_EQ(t.doc.strip_w, 48);
	ASSERT_NE(strip, nullptr);
	expect_row(strip, 48, 30, C0);

	// A run that no zoom asked for leaves the count at 0
	key[KEY_WAVEFORM_ZOOMS] = 0;
	run();
	EXPECT_EQ(key[KEY_WAVEFORM_ZOOMS], 0);
}

TEST(Waveform, RunsOverlapDimensionChangesAndReadersOfTheStrip)
{
	fake_palette rb(&rainbow, {C0, C1, BG});
	fake_hooks hooks(400, 300, 20);
	strip_doc t(
	    64, 16, [](int x, int) { return (float)(x % 7); }, 48);
	key[KEY_WAVEFORM_ZOOMS] = 3;
	std::vector<vn_thread_t> th(6);
	for (vn_thread_t &h : th) ASSERT_TRUE(vn_thread_create(&h, waveform_gen_thread, t.s));
	for (int round = 0; round < 4; round++)
	{
		new_dimensions(&t.doc, 64 + 8 * round, 16, 1); // the view's width changes with it
		vn_mutex_lock(&t.doc.progress_mutex);
		if (strip != NULL && t.doc.strip_w > 0)
		{
			volatile uint8_t last =
			    strip[(size_t)t.doc.strip_w * 55 * 4 - 1]; // the whole strip is there (ASan)
			(void)last;
		}
		vn_mutex_unlock(&t.doc.progress_mutex);
	}
	for (vn_thread_t &h : th) vn_thread_join_and_null(&h);
	EXPECT_GE(key[KEY_WAVEFORM_ZOOMS], 0);
	EXPECT_LE(key[KEY_WAVEFORM_ZOOMS], 2);
}

// The editor's one launcher: requests made while a run waits for the document merge into one more run, made for
// the sound of the latest request; after the shut-down's stop a request starts the worker again.
TEST(Waveform, WorkerMergesRequestsMadeDuringARun)
{
	fake_palette rb(&rainbow, {C0, BG});
	strip_doc a(
	    16, 4, [](int, int) { return 1.f; }, 48);
	strip_doc b(
	    16, 4, [](int, int) { return 1.f; }, 40);
	key[KEY_WAVEFORM_ZOOMS] = 10;
	vn_mutex_lock(&a.doc.layers_mutex); // the run of a waits here
	waveform_worker_request(a.s);
	for (int i = 0; i < 5; i++) waveform_worker_request(b.s);
	vn_mutex_unlock(&a.doc.layers_mutex);
	waveform_worker_wait();
	EXPECT_GE(key[KEY_WAVEFORM_ZOOMS], 8); // one run, or the one of a and one more
	EXPECT_LE(key[KEY_WAVEFORM_ZOOMS], 9);
	EXPECT_EQ(b.doc.strip_w, 40);

	waveform_worker_stop();
	key[KEY_WAVEFORM_ZOOMS] = 1;
	waveform_worker_request(a.s);
	waveform_worker_wait();
	EXPECT_EQ(key[KEY_WAVEFORM_ZOOMS], 0);
	EXPECT_EQ(a.doc.strip_w, 48);
	waveform_worker_stop();
}
