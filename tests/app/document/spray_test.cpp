// The spray dabs by kind and erase, segments and harmonics, the recorded stroke read back as the history's
// replay reads it, the magnet, and the paint point ring between the main loop and its drain.
// Index: Recording, The ring.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/document/doc_fixture.h"
#include "app/ui/tool_pointer.h"
#include "app/document/paint_queue.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/commands/units.h"
#include "support/wait.h"
#include "vantorlib/core/timing.h"

namespace
{

// A layer's original image: a copy of value(x, y)
void give_orig(layered_image_t *doc, int layer, std::function<float(int, int)> value)
{
	layer_t *l = &doc->layers[layer];
	l->orig = (float **)calloc_2d_contig((size_t)doc->height, (size_t)doc->width, sizeof(float));
	l->orig_w = doc->width;
	l->orig_h = doc->height;
	for (int y = 0; y < doc->height; y++)
		for (int x = 0; x < doc->width; x++) l->orig[y][x] = value(x, y);
}

void set_scale(sound_t *s, float fmin, float fmax, float base)
{
	s->freq_min = fmin;
	s->freq_max = fmax;
	s->logbase = base;
	s->pps = 100.f;
}

void wait_idle()
{
	ASSERT_TRUE(vn_wait_sleeping("the paint queue to drain", []() { return !paint_queue_busy(); }));
}

} // namespace

TEST(Spray, GaussianTable)
{
	EXPECT_FLOAT_EQ(gaussianf(0.f), 1.f);
	for (float x = -3.f; x <= 3.f; x += 0.037f) EXPECT_NEAR(gaussianf(x), gaussianf_(x), 3e-3f) << x;
	EXPECT_EQ(gaussianf(3.1f), 0.f);
	EXPECT_EQ(gaussianf(1e30f), 0.f);
	EXPECT_EQ(gaussianf(NAN), 0.f);
	EXPECT_EQ(gaussianf(INFINITY), 0.f);
}

TEST(Spray, DabsByKindAndErase)
{
	const float g = 0.75f; // the strength: the centre's weight
	struct
	{
		int kind, erase, layer;
		float centre; // the centre afterwards, layer 0.5, original 0.2
	} cases[] = {
	    {SPRAY_DARK, 0, 1, 0.5f * (1 - g)},
	    {SPRAY_WHITE, 0, 1, (1 - g) * 0.5f + g},
	    {SPRAY_BRIGHTEN, 0, 1, 0.5f * (1 + 0.5641312f * g)},
	    {SPRAY_DARK, 1, 0, g * 0.2f + (1 - g) * 0.5f}, // erasing layer 0 restores the original
	    {SPRAY_WHITE, 1, 1, 0.5f * (1 - g)},           // any other layer fades to silence
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "kind " << c.kind << " erase " << c.erase << " layer " << c.layer);
		test_doc t(32, 32);
		t.add_constant(0.5f);
		t.add_constant(0.5f);
		give_orig(&t.doc, 0, [](int, int) { return 0.2f; });
		give_orig(&t.doc, 1, [](int, int) { return 0.2f; });
		t.doc.selected = c.layer;
		paint_single_point(NULL, t.s, c.erase, c.kind, 16.f, 16.f, 4.f, 4.f, g);
		float **v = t.doc.layers[c.layer].data;
		EXPECT_FLOAT_EQ(v[16][16], c.centre);
		EXPECT_EQ(v[0][0], 0.5f);   // outside the dab
		EXPECT_EQ(v[16][21], 0.5f); // beyond the radius
		EXPECT_NE(v[16][19], 0.5f); // inside it
		EXPECT_EQ(t.doc.layers[1 - c.layer].data[16][16], 0.5f);
	}

	// White never exceeds 1 where the layer was at most 1; no original image: erasing does nothing
	test_doc t(32, 32);
	t.add_layer([](int x, int y) { return (float)((x * 13 + y * 7) % 10) / 9.f; });
	for (int k = 0; k < 5; k++) paint_single_point(NULL, t.s, 0, SPRAY_WHITE, 10.f + k, 12.f, 6.f, 3.f, 1.f);
	for (int y = 0; y < 32; y++)
		for (int x = 0; x < 32; x++) ASSERT_LE(t.doc.layers[0].data[y][x], 1.f);
	const float before = t.doc.layers[0].data[16][16];
	paint_single_point(NULL, t.s, 1, SPRAY_DARK, 16.f, 16.f, 4.f, 4.f, 1.f);
	EXPECT_EQ(t.doc.layers[0].data[16][16], before);

	// Small radii are raised to 2 pixels and the strength lowered instead
	test_doc small(32, 32);
	small.add_constant(1.f);
	paint_single_point(NULL, small.s, 0, SPRAY_DARK, 16.f, 16.f, 1.f, 0.5f, 1.f);
	EXPECT_FLOAT_EQ(small.doc.layers[0].data[16][16], 1.f - 0.5f * 0.25f);
	EXPECT_NE(small.doc.layers[0].data[17][17], 1.f);
}

TEST(Spray, SmartEraseRemovesWhatStandsOut)
{
	test_doc t(32, 32);
	t.add_constant(1.f);
	// Column 16 has a spike at the centre; column 14 grows downwards, so its first ratio is its smallest
	give_orig(&t.doc, 0,
	          [](int x, int y) { return x == 16 && y == 16 ? 100.f : (x == 14 ? 1.f + (float)y * 4.f : 1.f); });
	t.add_constant(0.f); // another layer stays as it is
	t.doc.selected = 0;
	paint_single_point(NULL, t.s, 0, SPRAY_SMART_ERASE, 16.f, 16.f, 4.f, 4.f, 1.f);
	float **v = t.doc.layers[0].data;
	EXPECT_LT(v[16][16], 0.2f); // the spike is taken down to its surroundings
	EXPECT_EQ(v[15][16], 1.f);  // the plain pixels of that column stay
	for (int y = 12; y <= 20; y++) EXPECT_EQ(v[y][14], 1.f) << y;
}

TEST(Spray, SynthesisBlocksUnderADabAreMarked)
{
	test_doc t(64, 8);
	t.add_constant(1.f);
	std::atomic<uint8_t> status[8];
	for (auto &b : status) b = 2;
	t.s->block_status = status;
	t.s->block_count = 8;
	t.s->block_width = 8;
	t.s->blocks_changed = 0;
	paint_single_point(NULL, t.s, 0, SPRAY_DARK, 16.f, 4.f, 4.f, 2.f, 1.f);
	// Blocks (int)(2 (16 - 6) / 8 - 1) = 1 to 2 (16 + 6) / 8 = 5.5
	const int want[8] = {2, 0, 0, 0, 0, 0, 2, 2};
	for (int i = 0; i < 8; i++) EXPECT_EQ(status[i], want[i]) << i;
	EXPECT_EQ(t.s->blocks_changed, 1);
}

TEST(Spray, SegmentsAndHarmonics)
{
	// A click paints one dab of 0.5641312 strength; the drag ceil(4 d sqrt(h + 2)) dabs of D strength / N
	for (int harm : {0, 3})
	{
		SCOPED_TRACE(harm);
		test_doc a(64, 64), b(64, 64);
		for (test_doc *t : {&a, &b})
		{
			t->add_constant(1.f);
			set_scale(t->s, 50.f, 6400.f, 2.f);
		}
		paint_point_abs(NULL, a.s, harm, 0, SPRAY_DARK, 1, 20.f, 40.f, 3.f, 2.f, 0.3f);
		paint_point_abs(NULL, a.s, harm, 0, SPRAY_DARK, 0, 20.f, 40.f, 3.f, 2.f, 0.3f); // zero length: nothing
		paint_point_abs(NULL, a.s, harm, 0, SPRAY_DARK, 0, 27.f, 41.f, 3.f, 2.f, 0.3f);

		// The same by hand: rows per octave A = 63 / 7 = 9; harmonic n at y - log2(n) A, radii / sqrt n
		auto dab = [&](float x, float y, float s)
		{
			paint_single_point(NULL, b.s, 0, SPRAY_DARK, x, y, 3.f, 2.f, s);
			for (int n = 2; n <= harm; n++)
				paint_single_point(NULL, b.s, 0, SPRAY_DARK, x, y - log2f((float)n) * 9.f,
				                   3.f / sqrtf((float)n), 2.f / sqrtf((float)n), s);
		};
		dab(20.f, 40.f, 0.3f * 0.5641312f);
		const float ddx = 27.f / 3.f - 20.f / 3.f, ddy = 41.f / 2.f - 40.f / 2.f;
		const float d = sqrtf(ddx * ddx + ddy * ddy);
		const float D = sqrtf((float)harm + 2.f) * 4.f * d;
		const int N = (int)ceilf(D);
		EXPECT_EQ(N, harm ? 22 : 14);
		for (int k = 1; k <= N; k++) dab(20.f + 7.f * k / N, 40.f + 1.f * k / N, D * 0.3f / N);
		for (int y = 0; y < 64; y++)
			ASSERT_EQ(memcmp(a.doc.layers[0].data[y], b.doc.layers[0].data[y], 64 * sizeof(float)), 0) << y;
	}

	// On a linear scale harmonic 2 lies at the row of twice the frequency: row 90 of 0 - 1000 Hz over 101 rows
	// is 100 Hz, 200 Hz is row 80
	test_doc t(16, 101);
	t.add_constant(0.f);
	set_scale(t.s, 0.f, 1000.f, 1.f);
	paint_point_abs(NULL, t.s, 2, 0, SPRAY_WHITE, 1, 8.f, 90.f, 2.f, 4.f, 1.f);
	float **v = t.doc.layers[0].data;
	EXPECT_GT(v[90][8], 0.5f);
	EXPECT_GT(v[80][8], 0.25f);
	EXPECT_EQ(v[85][8], 0.f);
	EXPECT_EQ(v[70][8], 0.f);
}

TEST(Spray, MagnetFindsTheStrongestPointOfTheOriginal)
{
	test_doc t(100, 60);
	t.add_constant(0.f);
	t.doc.view_w = 200;
	t.doc.view_h = 120;
	change_zoom_gq(&t.doc, 1, 1, 50, 30);
	set_scale(t.s, 50.f, 6400.f, 2.f);
	const int px = VIEW_X + 100, py = view_y() + 60; // image (49.5, 29.5)

	// No original image: the pointer's own pixel
	magnet_coordinates(t.s, &t.doc, 1, px, py, 10.f);
	EXPECT_EQ(magnet_x, 49);
	EXPECT_EQ(magnet_y, 29);

	give_orig(&t.doc, 0, [](int x, int y) { return (x == 51 && y == 32) ? 1.f : 0.f; });
	magnet_coordinates(t.s, &t.doc, 1, px, py, 10.f); // unmoved: nothing changes
	EXPECT_EQ(magnet_x, 49);
	magnet_coordinates(t.s, &t.doc, 1, px + 1, py, 10.f);
	EXPECT_EQ(magnet_x, 51);
	EXPECT_EQ(magnet_y, 32);
}

// ---- Recording ----

namespace
{
struct captured_line
{
	int mode;
	std::string text;
};
std::vector<captured_line> *captured = nullptr;

void capture(int mode, int run, sound_t *s, void *controls, int *redraw, const char *format, ...)
{
	char buf[1024];
	va_list ap;
	va_start(ap, format);
	vsnprintf(buf, sizeof buf, format, ap);
	va_end(ap);
	captured->push_back({mode, buf});
}

// A 100 x 60 document shown 1:1 in a 200 x 120 view, with a frequency scale and a recording hook
struct stroke_doc : test_doc
{
	std::vector<captured_line> lines;
	stroke_doc() : test_doc(100, 60)
	{
		add_constant(0.5f);
		doc.view_w = 200;
		doc.view_h = 120;
		change_zoom_gq(&doc, 1, 1, 50, 30);
		set_scale(s, 27.5f, 20000.f, 2.f);
		captured = &lines;
		doc_hooks.print_cmd_and_run = capture;
	}
	~stroke_doc()
	{
		doc_hooks_reset();
		captured = nullptr;
	}
};

// Replays the recorded lines the way the history's interpreter reads them into the current layer of t
void replay(const std::vector<captured_line> &lines, test_doc &t)
{
	int unit_x = UNIT_PX, unit_y = UNIT_PX, harm = 0, erase = 0, kind = 1, started = 0;
	float rx = 2, ry = 2, strength = 0.25f;
	for (const captured_line &l : lines)
	{
		size_t a = 0;
		while (a <= l.text.size())
		{
			size_t b = l.text.find('\n', a);
			if (b == std::string::npos) b = l.text.size();
			const std::string line = l.text.substr(a, b - a);
			a = b + 1;
			char w1[64], w2[64];
			float v1, v2;
			int n;
			if (sscanf(line.c_str(), "Draw %63[^\n]", w1) == 1)
			{
				erase = strcmp(w1, "erase spray") == 0;
				for (int k = 0; k < 4; k++)
					if (strcmp(w1, (const char *[]){"dark spray", "white spray", "brighten spray",
					                                "smart erase spray"}[k]) == 0)
						kind = k;
			}
			else if (sscanf(line.c_str(), "Point size %g %63s x %g %63s", &v1, w1, &v2, w2) == 4)
			{
				rx = convert_unit(NULL, identify_unit(w1), UNIT_PX, t.s, 1, 0, v1);
				ry = convert_unit(NULL, identify_unit(w2), UNIT_PX, t.s, 0, 0, v2);
			}
			else if (sscanf(line.c_str(), "Units %63[^, ],%63s", w1, w2) == 2)
			{
				unit_x = identify_unit(w1);
				unit_y = identify_unit(w2);
			}
			else if (sscanf(line.c_str(), "Point intensity %g", &v1) == 1)
				strength = v1;
			else if (sscanf(line.c_str(), "Harmonics %d", &n) == 1)
				harm = n;
			else if (line == "Lines")
				started = 0;
			else if (l.mode == 1 && sscanf(line.c_str(), "%g %63s", &v1, w1) == 2)
			{
				const float x = convert_unit(NULL, unit_x, UNIT_PX, t.s, 1, 0, v1);
				const float y = convert_unit(w1, unit_y, UNIT_PX, t.s, 0, 0, 0.f);
				paint_point_abs(NULL, t.s, harm, erase, kind, !started, x, y, rx, ry, strength);
				started = 1;
			}
		}
	}
}

// The lines t recorded paint the same pixels into a fresh document
void expect_replay_paints_the_same(const stroke_doc &t)
{
	test_doc fresh(100, 60);
	fresh.add_constant(0.5f);
	set_scale(fresh.s, 27.5f, 20000.f, 2.f);
	replay(t.lines, fresh);
	for (int y = 0; y < 60; y++)
		ASSERT_EQ(memcmp(t.doc.layers[0].data[y], fresh.doc.layers[0].data[y], 100 * sizeof(float)), 0) << y;
}
} // namespace

TEST(SprayRecording, RecordedTextInPixels)
{
	saved_keys keys;
	key[KEY_HIST_TIME_UNIT] = UNIT_PX;
	key[KEY_HIST_FREQ_POS_UNIT] = UNIT_PX;
	key[KEY_HIST_FREQ_DIM_UNIT] = UNIT_PX;
	stroke_doc t;
	key[KEY_STROKE] = 1;
	const int y0 = view_y();
	paint_point(NULL, t.s, 0, SPRAY_DARK, 1, VIEW_X + 50, y0 + 30, 10.f, 0.25f);
	paint_point(NULL, t.s, 0, SPRAY_DARK, 0, VIEW_X + 50, y0 + 30, 10.f, 0.25f); // unmoved: not recorded
	paint_point(NULL, t.s, 0, SPRAY_DARK, 0, VIEW_X + 60, y0 + 31, 10.f, 0.25f);
	paint_point(NULL, t.s, 1, SPRAY_DARK, 0, VIEW_X + 70, y0 + 32, 10.f, 0.25f); // the right button
	paint_stroke_release();
	wait_idle();

	// Image pixels per screen pixel 99 / 200 and 59 / 120
	const std::vector<std::pair<int, std::string>> want = {
	    {0, "Draw dark spray"},
	    {2, "Point size 7.425 px x 7.375 px"},
	    {2, "Units px,px\nPoint intensity 0.25\nHarmonics 0\nLines"},
	    {1, "24.75   \t14.75   \t"},
	    {1, "29.7    \t15.2417 \t"},
	    {0, "Draw erase spray"},
	    {1, "34.65   \t15.7333 \t"},
	};
	ASSERT_EQ(t.lines.size(), want.size());
	for (size_t i = 0; i < want.size(); i++)
	{
		EXPECT_EQ(t.lines[i].mode, want[i].first) << i;
		EXPECT_EQ(t.lines[i].text, want[i].second) << i;
	}
	EXPECT_STREQ(spray_name, "erase spray");

	// The recorded lines paint the same pixels into a fresh document
	expect_replay_paints_the_same(t);
	EXPECT_NE(t.doc.layers[0].data[15][25], 0.5f);
}

TEST(SprayRecording, NoteAndSecondUnitsReplayToTheSamePixels)
{
	saved_keys keys;
	key[KEY_HIST_TIME_UNIT] = UNIT_SEC;
	key[KEY_HIST_FREQ_POS_UNIT] = UNIT_NOTE;
	key[KEY_HIST_FREQ_DIM_UNIT] = UNIT_ST;
	harmonics = 1;
	const int harm_before = spray_harmonics;
	spray_harmonics = 3;
	stroke_doc t;
	key[KEY_STROKE] = 1;
	const int y0 = view_y();
	for (int k = 0; k < 12; k++)
		paint_point(NULL, t.s, 0, SPRAY_BRIGHTEN, k == 0, VIEW_X + 40 + 7 * k, y0 + 70 - 3 * k, 6.f, 0.4f);
	paint_stroke_release();
	wait_idle();
	harmonics = 0;
	spray_harmonics = harm_before;

	ASSERT_GE(t.lines.size(), 4u);
	EXPECT_EQ(t.lines[0].text, "Draw brighten spray");
	float size_x = 0, size_y = 0;
	char unit_x[8] = "", unit_y[8] = "";
	EXPECT_EQ(sscanf(t.lines[1].text.c_str(), "Point size %g %7s x %g %7s", &size_x, unit_x, &size_y, unit_y), 4);
	EXPECT_STREQ(unit_x, "sec");
	EXPECT_STREQ(unit_y, "st");
	EXPECT_GT(size_x, 0.f);
	EXPECT_GT(size_y, 0.f);
	EXPECT_EQ(t.lines[2].text, "Units sec,note\nPoint intensity 0.4\nHarmonics 3\nLines");
	// Time, a tab, the note (padded by 3 spaces when shorter than 9 characters), a tab
	for (size_t i = 3; i < t.lines.size(); i++)
	{
		EXPECT_EQ(t.lines[i].mode, 1);
		float sec = -1;
		char name[16] = "";
		EXPECT_EQ(sscanf(t.lines[i].text.c_str(), "%g %15s", &sec, name), 2) << t.lines[i].text;
		EXPECT_TRUE(sec > 0.f && sec < 1.f) << t.lines[i].text;
		EXPECT_TRUE(strchr("ABCDEFG", name[0]) && (strchr(name, '+') || strchr(name, '-'))) << name;
		EXPECT_EQ(t.lines[i].text.back(), '\t');
		const size_t tab = t.lines[i].text.find('\t');
		std::string note = t.lines[i].text.substr(tab + 1, t.lines[i].text.find('\t', tab + 1) - tab - 1);
		const bool padded = note.find(' ') != std::string::npos;
		note = note.substr(0, note.find(' '));
		EXPECT_EQ(note.size() < 9, padded) << note;
	}

	expect_replay_paints_the_same(t);
}

TEST(SprayRecording, ADroppedPointIsNeitherPaintedNorRecorded)
{
	saved_keys keys;
	key[KEY_HIST_TIME_UNIT] = UNIT_PX;
	key[KEY_HIST_FREQ_POS_UNIT] = UNIT_PX;
	key[KEY_HIST_FREQ_DIM_UNIT] = UNIT_PX;
	stroke_doc t;
	key[KEY_STROKE] = 1;
	// The drain waits on the layers while the main loop goes on: the ring fills and drops points
	vn_mutex_lock(&t.doc.layers_mutex);
	const int moves = 140;
	for (int k = 0; k < moves; k++)
		paint_point(NULL, t.s, 0, SPRAY_WHITE, k == 0, VIEW_X + 10 + k, view_y() + 30 + k % 7, 4.f, 0.3f);
	vn_mutex_unlock(&t.doc.layers_mutex);
	paint_stroke_release();
	wait_idle();

	int points = 0;
	for (const captured_line &l : t.lines) points += l.mode == 1;
	EXPECT_LT(points, moves);                  // some were dropped
	EXPECT_GE(points, PAINT_RING_MAX_PENDING); // and the ring took as many as it holds
	expect_replay_paints_the_same(t);
}

TEST(SprayRecording, NothingOnASeparator)
{
	saved_keys keys;
	stroke_doc t;
	t.add_separator();
	paint_point(NULL, t.s, 0, SPRAY_DARK, 1, VIEW_X + 50, view_y() + 30, 10.f, 0.25f);
	paint_point_abs(NULL, t.s, 0, 0, SPRAY_DARK, 1, 10.f, 10.f, 3.f, 3.f, 1.f);
	wait_idle();
	EXPECT_TRUE(t.lines.empty());
	EXPECT_EQ(t.doc.layers[0].data[10][10], 0.5f);
}

// ---- The ring ----

TEST(PaintQueue, EveryAcceptedPointIsPaintedOnceIntoItsStrokesLayerAndEveryStrokeEnds)
{
	saved_keys keys;
	const int strokes = 8, points = 150, spacing = 6;
	test_doc t(strokes / 4 * points * spacing + 8, 8);
	for (int l = 0; l < 4; l++) t.add_constant(0.f);
	const float g = 0.5641312f; // the centre of a white click dab of strength 1 on 0
	std::vector<std::vector<int>> accepted((size_t)strokes);

	for (int k = 0; k < strokes; k++)
	{
		const int layer = k % 4, x0 = (k / 4) * points * spacing + 4;
		t.doc.redraw_state = k == 0 ? 0 : 1; // the first end also redraws and asks for a restart
		t.doc.selected = layer;
		key[KEY_STROKE] = 1;
		for (int p = 0; p < points; p++)
			accepted[(size_t)k].push_back(paint_point_enqueue(NULL, t.s, layer, (float)(x0 + p * spacing),
			                                                  4.f, 2.f, 2.f, 1.f, 0, 0, SPRAY_WHITE, 1));
		// The next stroke may be in another layer before this one is painted
		t.doc.selected = (layer + 1) % 4;
		if (!paint_stroke_release())
		{
			ASSERT_TRUE(vn_wait_sleeping("stroke " + std::to_string(k) + " to end",
			                             []() { return key[KEY_STROKE_END_DUE] != 0; }));
			key[KEY_STROKE_END_DUE] = 0;
		}
		if (k == 0 && key[KEY_REDRAW_STATE_REQ])
		{
			EXPECT_EQ(key[KEY_REDRAW_STATE_VAL], 2);
			EXPECT_EQ(key[KEY_REDRAW], 1);
		}
	}
	wait_idle();
	EXPECT_EQ(key[KEY_DRAIN_RUNNING], 0);

	int taken = 0, dropped = 0;
	for (int k = 0; k < strokes; k++)
	{
		const int layer = k % 4, x0 = (k / 4) * points * spacing + 4;
		for (int p = 0; p < points; p++)
		{
			const float v = t.doc.layers[layer].data[4][x0 + p * spacing];
			if (accepted[(size_t)k][(size_t)p])
			{
				taken++;
				ASSERT_FLOAT_EQ(v, g) << "stroke " << k << " point " << p;
			}
			else
			{
				dropped++;
				ASSERT_EQ(v, 0.f) << "stroke " << k << " point " << p;
			}
		}
	}
	EXPECT_GT(taken, 0);
	RecordProperty("dropped", dropped);
}

TEST(PaintQueue, StopIsAnsweredAndEmptiesTheRing)
{
	saved_keys keys;
	test_doc t(400, 8);
	t.add_constant(0.f);
	key[KEY_STROKE] = 1;
	for (int p = 0; p < 100; p++)
		paint_point_enqueue(NULL, t.s, 0, 4.f + p * 3.f, 4.f, 40.f, 2.f, 1.f, 50, 0, 0, 1);
	paint_queue_stop(); // returns once the drain has answered (or there was none)
	EXPECT_EQ(key[KEY_STOP_PAINTING], 0);
	wait_idle();
	// Stopping with nothing queued returns at once
	paint_queue_stop();
	EXPECT_EQ(key[KEY_STOP_PAINTING], 0);
	key[KEY_STROKE] = 0;
	EXPECT_EQ(paint_stroke_release(), 1);
}
