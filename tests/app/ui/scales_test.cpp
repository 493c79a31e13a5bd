// Scales, frame, readout and the marks over the view, on a small screen with the generated 12-pixel font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/ui/main_controls.h"
#include "app/ui/overlays.h"
#include "app/ui/scales.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "tests/support/test_env.h"

TEST(ScaleLabels, Formats)
{
	char b[64];
	struct
	{
		int precision;
		float f;
		const char *text;
	} left[] = {{3, 20.f, "20.0 Hz \x97"},
	            {0, 440.f, "440 Hz \x97"},
	            {3, 20000.f, "20.000 kHz \x97"},
	            {0, 2000.f, "2 kHz \x97"},
	            {1, 1500.f, "1.5 kHz \x97"},
	            {2, 1250.f, "1.25 kHz \x97"},
	            {4, 5000.f, ""}};
	for (auto &c : left)
	{
		sprintf_left_scale(b, c.precision, c.f);
		EXPECT_STREQ(b, c.text) << c.f;
	}
	sprintf_right_scale(b, 57.f);
	EXPECT_STREQ(b, "\x97 A4");
	sprintf_right_scale(b, 48.f);
	EXPECT_STREQ(b, "\x97 C4");
	sprintf_right_scale(b, -1.f);
	EXPECT_STREQ(b, "\x97 B-1");
	struct
	{
		int precision;
		float t;
		const char *text;
	} bottom[] = {{3, 3723.5f, "1:02'03\"500"}, {0, 59.9f, "59\""},     {0, 61.f, "1'01\""},
	              {1, 0.25f, "0\"250"},         {3, 1.9999f, "1\"999"}, {5, 1.f, ""}};
	for (auto &c : bottom)
	{
		sprintf_bottom_scale(b, c.precision, c.t);
		EXPECT_STREQ(b, c.text) << c.t;
	}
}

namespace
{
std::vector<std::pair<std::string, int>> labels_seen;
void observe(const char *t, int x, int y) { labels_seen.push_back({t, y}); }

struct ScreenTest : testing::Test
{
	int w0 = SCRN_W, h0 = SCRN_H, m0 = MARGIN_Y, wf0 = WAVEFORM_H;
	bitmap_font_t font{};
	std::vector<uint32_t> sfb;
	void SetUp() override
	{
		const std::string dir = vn_test_source_dir() + "/app/resources/generated/gfx/font/";
		ASSERT_TRUE(font_load(&font, (dir + "font12.png").c_str(), (dir + "font12_limits.png").c_str(), -5));
		labels_seen.clear();
		scale_label_observer = observe;
		key[126] = 0;
	}
	void TearDown() override
	{
		scale_label_observer = NULL;
		font_free(&font);
		SCRN_W = w0;
		SCRN_H = h0;
		MARGIN_Y = m0;
		WAVEFORM_H = wf0;
	}
	// A screen whose view is rows tall and cols wide.
	void screen(int cols, int rows)
	{
		WAVEFORM_H = 55;
		MARGIN_Y = 169;
		SCRN_W = cols + 180;
		SCRN_H = rows + MARGIN_Y + WAVEFORM_H + 47;
		sfb.assign((size_t)SCRN_W * SCRN_H, 0);
	}
};
} // namespace

TEST_F(ScreenTest, LeftScaleShowsTheEndsAndRoundValuesApart)
{
	screen(400, 300);
	draw_left_scale(sfb.data(), NULL, &font, 20.f, 20000.f, 2.f);
	ASSERT_GE(labels_seen.size(), 4u);
	EXPECT_EQ(labels_seen[0].first, "20.0 Hz \x97");
	EXPECT_EQ(labels_seen[1].first, "20.000 kHz \x97");
	const int L = 2 * font.cell_h;
	for (size_t i = 0; i < labels_seen.size(); i++)
		for (size_t j = i + 1; j < labels_seen.size(); j++)
			EXPECT_GE(abs(labels_seen[i].second - labels_seen[j].second), L)
			    << labels_seen[i].first << " / " << labels_seen[j].first;
	bool round_kilo = false;
	for (auto &l : labels_seen) round_kilo |= l.first == "10 kHz \x97" || l.first == "1 kHz \x97";
	EXPECT_TRUE(round_kilo);
}

TEST_F(ScreenTest, ScalesOnTallAndWideViewsAndTinyOnes)
{
	screen(300, 2400);
	draw_left_scale(sfb.data(), NULL, &font, 20.f, 20000.f, 2.f);
	draw_right_scale(sfb.data(), NULL, &font, 20.f, 20000.f, 2.f);
	EXPECT_GT(labels_seen.size(), 40u);
	labels_seen.clear();
	screen(5120, 200);
	draw_bottom_scale(sfb.data(), 5000, 0, &font, 100.f);
	EXPECT_GT(labels_seen.size(), 20u);
	// a view of no rows draws nothing; the frequency knobs meeting draws nothing either
	labels_seen.clear();
	screen(300, 0);
	draw_left_scale(sfb.data(), NULL, &font, 20.f, 20000.f, 2.f);
	draw_right_scale(sfb.data(), NULL, &font, 20.f, 20000.f, 2.f);
	draw_bottom_scale(sfb.data(), 100, 0, &font, 100.f);
	screen(300, 200);
	draw_left_scale(sfb.data(), NULL, &font, 440.f, 440.f, 2.f);
	draw_bottom_scale(sfb.data(), 1, 0, &font, 100.f); // a one-column crop
	for (auto &l : labels_seen) EXPECT_EQ(l.first.find("nan"), std::string::npos) << l.first;
}

namespace
{
struct placed_label
{
	std::string text;
	int x, y;
};
std::vector<placed_label> placed;
void observe_placed(const char *t, int x, int y) { placed.push_back({t, x, y}); }

// Seconds of a bottom label: [h:]['m]s"ms forms.
double label_seconds(const std::string &t)
{
	double total = 0., part = 0., ms = 0.;
	size_t i = 0;
	for (; i < t.size(); i++)
	{
		const char c = t[i];
		if (c >= '0' && c <= '9')
			part = part * 10. + (c - '0');
		else if (c == ':')
			total = (total + part) * 60., part = 0.;
		else if (c == '\'')
			total = (total + part) * 60., part = 0.;
		else if (c == '"')
			break;
	}
	total += part;
	if (i + 1 < t.size()) ms = atof(t.c_str() + i + 1);
	return total + ms / 1000.;
}
} // namespace

// The bottom scale of a view cols wide: its end label, and the ticks between the ends one step apart, each a
// multiple of the step, in order, apart from each other and from the ends, and all of one precision.
struct bottom_ticks
{
	std::string end;
	int end_x = 0;
	std::vector<double> t;
};
static bottom_ticks check_bottom_ticks(ScreenTest &st, int cols, int crop_w, int crop_x, float pps,
                                       const std::string &what)
{
	st.screen(cols, 100);
	placed.clear();
	scale_label_observer = observe_placed;
	draw_bottom_scale(st.sfb.data(), crop_w, crop_x, &st.font, pps);
	scale_label_observer = NULL;
	std::vector<placed_label> texts;
	for (auto &l : placed)
		if (l.text != "|") texts.push_back(l);
	bottom_ticks r;
	EXPECT_GE(texts.size(), 2u) << what;
	if (texts.size() < 2) return r;
	r.end = texts[1].text, r.end_x = texts[1].x;
	std::vector<int> x;
	for (size_t i = 2; i < texts.size(); i++) r.t.push_back(label_seconds(texts[i].text)), x.push_back(texts[i].x);
	if (r.t.empty()) return r;
	EXPECT_GE(x.front() - texts[0].x, 48) << what;
	EXPECT_GE(texts[1].x - x.back(), 48) << what;
	const double step = r.t.size() > 1 ? r.t[1] - r.t[0] : r.t[0];
	EXPECT_GT(step, 0.) << what;
	for (size_t i = 1; i < r.t.size(); i++)
	{
		EXPECT_NEAR(r.t[i] - r.t[i - 1], step, 1e-6) << what << ": " << texts[i + 2].text;
		EXPECT_GT(x[i] - x[i - 1], 48) << what << ": " << texts[i + 2].text;
	}
	EXPECT_NEAR(remainder(r.t[0], step), 0., 1e-6) << what;
	// as many as the view asks for, or as close as the next finer step would crowd them
	if (r.t.size() > 1)
	{
		EXPECT_TRUE((int)r.t.size() >= cols / 96 - 1 || x[1] - x[0] < 5 * 50) << what;
	}
	// one precision for every tick: the same digits after the seconds' sign
	auto decimals = [](const std::string &l) { return l.size() - l.find('"'); };
	for (size_t i = 3; i < texts.size(); i++)
		EXPECT_EQ(decimals(texts[i].text), decimals(texts[2].text)) << texts[i].text;
	return r;
}

TEST_F(ScreenTest, BottomScaleTicksRunEvenlyAndTheEndReadsTheLength)
{
	struct
	{
		int cols, crop_w, crop_x;
		float pps;
		const char *end; // the right edge's label
	} cases[] = {
	    {1100, 400, 0, 100.f, "4\"000"},    // a whole 4-second sound
	    {1100, 100, 0, 100.f, "1\"000"},    // a second: steps of 0.05 s
	    {1100, 777, 123, 100.f, "9\"000"},  // zoomed in, not from the start
	    {700, 5000, 0, 10.f, "8'20\"000"},  // minutes
	    {1100, 441, 0, 44.1f, "10\"000"},   // a rate that is no round number
	    {300, 400, 0, 100.f, "4\"000"},     // a narrow view
	    {1100, 1800, 0, 1.f, "30'00\"000"}, // half an hour: minute ticks would collide
	};
	for (auto &c : cases)
	{
		bottom_ticks r = check_bottom_ticks(*this, c.cols, c.crop_w, c.crop_x, c.pps, c.end);
		EXPECT_EQ(r.end, c.end);
		EXPECT_EQ(r.end_x, 121 + c.cols);
		EXPECT_GE(r.t.size(), 2u) << c.end;
	}
	// whole sounds from a second to three hours in windows 1024 and 1920 pixels wide: ticks between the ends
	for (int window : {1024, 1920})
		for (double length = 1.; length <= 3. * 3600. * 1.001; length *= 1.2)
		{
			const int cols = window - 180;
			const std::string what = std::to_string(window) + " px, " + std::to_string(length) + " s";
			bottom_ticks r = check_bottom_ticks(*this, cols, cols, 0, (float)(cols / length), what);
			EXPECT_GE(r.t.size(), 1u) << what;
			EXPECT_NEAR(label_seconds(r.end), length, 2e-3 + length * 1e-6) << what << ": " << r.end;
			EXPECT_EQ(r.end_x, 121 + cols) << what;
		}
	// fifty minutes and three hours exactly
	for (double length : {3000., 10800.})
		for (int window : {1024, 1920})
			EXPECT_GE(check_bottom_ticks(*this, window - 180, window - 180, 0,
			                             (float)((window - 180) / length), std::to_string(length))
			              .t.size(),
			          2u);
}

TEST_F(ScreenTest, FrameAndReadout)
{
	screen(100, 50);
	image_rect(sfb.data());
	const uint32_t grey = (palette_pixel(2) & 255) * 0x01010101u;
	EXPECT_EQ(sfb[(size_t)(WAVEFORM_H + 46) * SCRN_W + 119], grey);
	EXPECT_EQ(sfb[(size_t)(SCRN_H - MARGIN_Y) * SCRN_W + 150], grey);
	EXPECT_EQ(sfb[(size_t)(WAVEFORM_H + 60) * SCRN_W + SCRN_W - 60], grey);
	EXPECT_EQ(sfb[(size_t)(WAVEFORM_H + 60) * SCRN_W + 150], 0u);

	// 440 Hz at the middle of a linear 0-880 Hz range, at the first column (t = 0)
	char b[128];
	const int top = WAVEFORM_H + 47;
	mouse_freq_time_pos(b, 0, 120, top + 25, 0.f, 880.f, 1.f, 100.f);
	EXPECT_STREQ(b, "440.00 Hz (A4 +00)");
	mouse_freq_time_pos(b, 0, 119, top + 25, 0.f, 880.f, 1.f, 100.f);
	EXPECT_STREQ(b, "");
}

namespace
{
struct ViewMarks : ScreenTest
{
	layered_image_t *doc = nullptr;
	sound_t *s = nullptr;
	std::atomic<int> redraw{0};
	void SetUp() override
	{
		ScreenTest::SetUp();
		doc = new layered_image_t();
		ASSERT_EQ(layered_image_init(doc), 0);
		s = new sound_t();
		sound_init(s, doc);
		screen(64, 48);
		doc->width = 64;
		doc->height = 48;
		doc->view_x = 120;
		doc->view_y = WAVEFORM_H + 47;
		doc->view_w = 64;
		doc->view_h = 48;
		doc->display = (uint8_t *)calloc(64 * 48, 4); // black
		doc->display_w = 64;
		doc->display_h = 48;
		change_zoom_gq(doc, 1.f, 1.f, 32.f, 24.f);
		overlays_reset();
	}
	void TearDown() override
	{
		sound_free(s);
		delete s;
		layered_image_free(doc);
		delete doc;
		key[52] = key[54] = 0;
		ScreenTest::TearDown();
	}
	uint32_t at(int c, int r) const { return sfb[(size_t)(doc->view_y + r) * SCRN_W + doc->view_x + c]; }
	// An image (its rows not read) whose sound is stopped halfway: the play bar in column 33
	void stopped_halfway()
	{
		doc->image = (float **)calloc(1, sizeof(float *));
		s->len = 6400;
		s->play_pos = 3200;
	}
	int marked_rows() const
	{
		int n = 0;
		for (int r = 0; r < doc->view_h; r++)
		{
			int any = 0;
			for (int c = 0; c < doc->view_w; c++) any |= at(c, r) != 0;
			n += any;
		}
		return n;
	}
};
} // namespace

TEST_F(ViewMarks, PlayBarHiddenAtTheStartAndTheEnd)
{
	s->len = 6400;
	s->play_pos = 3200;
	draw_bar(sfb.data(), doc, &redraw, 0, s);
	EXPECT_EQ(redraw.load(), 1);
	EXPECT_EQ(at(33, 10), 0xFFFFFFFFu); // white over black: trunc(64 * 32 / 63 + 0.5)
	for (int pos : {0, 6400})
	{
		s->play_pos = 3200;
		draw_bar(sfb.data(), doc, &redraw, 1, s);
		s->play_pos = pos;
		draw_bar(sfb.data(), doc, &redraw, 0, s);
		for (int c = 0; c < 64; c++) EXPECT_EQ(at(c, 10), 0u) << pos;
	}
}

TEST_F(ViewMarks, SemitoneLinesByTheHeightOfASemitone)
{
	key[54] = 1;
	s->logbase = 2.f;
	// 48 rows over n octaves: 4 octaves give 1 px a semitone (none), 0.25 octave 16 px (all), 0.5 octave 8 px
	// (CDEGA)
	struct
	{
		float octaves;
		int min_rows, max_rows;
	} cases[] = {{4.f, 0, 0}, {0.45f, 2, 2}, {0.24f, 2, 2}};
	for (auto &c : cases)
	{
		sfb.assign(sfb.size(), 0);
		s->freq_min = 261.6256f;
		s->freq_max = 261.6256f * powf(2.f, c.octaves);
		draw_semitone_overlay(sfb.data(), s);
		EXPECT_GE(marked_rows(), c.min_rows) << c.octaves;
		EXPECT_LE(marked_rows(), c.max_rows) << c.octaves;
	}
}

TEST_F(ViewMarks, CursorCrossIsDrawnAndErased)
{
	doc->image = (float **)calloc(1, sizeof(float *)); // an image exists
	const int mx = 120 + 30, my = doc->view_y + 20;
	draw_overlays(sfb.data(), s, doc, mx, my, 10, 1, &redraw);
	// spray width 10: the cross reaches 7 pixels out with a gap of 1 around its centre
	EXPECT_EQ(at(30, 15), 0xFFFFFFFFu);
	EXPECT_EQ(at(30, 20), 0u);
	EXPECT_EQ(at(30, 12), 0u);
	EXPECT_EQ(at(24, 20), 0xFFFFFFFFu);
	// the cursor tool draws no cross: the old one is erased
	draw_overlays(sfb.data(), s, doc, mx, my, 10, 0, &redraw);
	EXPECT_EQ(marked_rows(), 0);
	free(doc->image);
	doc->image = NULL;
}

// A spray's cross resting over the view of a stopped sound asks no redraw frame after frame; its moves do, and the
// play bar it crossed is whole once it has moved off.
TEST_F(ViewMarks, AStillCrossOverAStoppedBarAsksNoRedraw)
{
	stopped_halfway();
	const int my = doc->view_y + 20;
	auto frame = [&](int c, int width)
	{
		redraw = 0;
		draw_overlays(sfb.data(), s, doc, 120 + c, my, width, 2, &redraw);
		return redraw.load();
	};
	auto bar_whole = [&]
	{
		for (int r = 0; r < doc->view_h; r++)
			if (at(33, r) != 0xFFFFFFFFu) return false;
		return true;
	};
	struct
	{
		int column, width, asks;
	} frames[] = {{10, 10, 1}, {10, 10, 0}, {33, 10, 1}, {33, 10, 0},
	              {10, 10, 1}, {10, 10, 0}, {10, 30, 1}, {10, 30, 0}};
	for (const auto &f : frames)
	{
		EXPECT_EQ(frame(f.column, f.width), f.asks) << "cross at " << f.column << ", width " << f.width;
		if (f.column != 33)
		{
			EXPECT_TRUE(bar_whole()) << "cross at " << f.column << ", width " << f.width;
		}
	}
	free(doc->image);
	doc->image = NULL;
}

// The view redrawn entirely (the display copied over the screen) takes the stopped play bar away: the next overlays
// put it back where it stands, with no cross over it, asking no redraw of their own (the view's redraw is presented).
TEST_F(ViewMarks, AStoppedBarComesBackAfterTheViewIsRedrawn)
{
	stopped_halfway();
	for (int tool : {0, 2})
	{
		overlays_reset();
		draw_overlays(sfb.data(), s, doc, 20, 20, 10, tool, &redraw); // the pointer left of the view
		sfb.assign(sfb.size(), 0);
		redraw = 0;
		draw_overlays(sfb.data(), s, doc, 20, 20, 10, tool, &redraw);
		EXPECT_EQ(redraw.load(), 0) << tool;
		for (int r = 0; r < doc->view_h; r++)
			ASSERT_EQ(at(33, r), 0xFFFFFFFFu) << "tool " << tool << ", row " << r;
	}
	free(doc->image);
	doc->image = NULL;
}

// A resize changes the view's size before the next display is made: the marks keep to the display they draw on.
TEST_F(ViewMarks, MarksOnADisplayMadeBeforeAResizeStayInsideIt)
{
	doc->image = (float **)calloc(1, sizeof(float *));
	doc->view_w = 128;
	doc->view_h = 96;
	s->len = 6400;
	s->play_pos = 6000;
	key[54] = 1;
	s->logbase = 2.f;
	s->freq_min = 261.6256f;
	s->freq_max = 261.6256f * powf(2.f, 0.24f);
	for (int force : {1, 0})
	{
		draw_bar(sfb.data(), doc, &redraw, force, s);
		draw_overlays(sfb.data(), s, doc, doc->view_x + 120, doc->view_y + 90, 10, 1, &redraw);
		draw_semitone_overlay(sfb.data(), s);
	}
	// nothing is drawn past the display's own 64 x 48
	for (int r = 0; r < 96; r++)
		for (int c = 0; c < 128; c++)
			if (c >= 64 || r >= 48)
			{
				ASSERT_EQ(at(c, r), 0u) << c << "," << r;
			}
	free(doc->image);
	doc->image = NULL;
}
