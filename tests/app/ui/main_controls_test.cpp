// The main window's controls: knob mappings and texts, icon button sprites, creation from the generated images
// and the layout for each width and mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/ui/main_controls.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "app/engine/sound.h"
#include "support/editor_controls.h"
#include "tests/support/test_env.h"

namespace
{
const float A = 1.5f * 3.14159265f;

// The members copy the globals when the object is made and the destructor puts them back, so a
// test that returns early from a failed ASSERT still leaves the layout and MAX_FREQ as it found
// them. Declare it before changing any of them.
struct saved_layout_state
{
	int w = SCRN_W, h = SCRN_H, k37 = key[37], k115 = key[115];
	float max_freq = MAX_FREQ;
	~saved_layout_state()
	{
		SCRN_W = w;
		SCRN_H = h;
		key[37] = k37;
		key[115] = k115;
		MAX_FREQ = max_freq;
	}
};
} // namespace

TEST(KnobMappings, EndsMiddlesAndRoundTrips)
{
	saved_layout_state saved;
	MAX_FREQ = 20000.f;
	EXPECT_EQ(value_to_angle(2, 0.02), 0.f);
	EXPECT_EQ(value_to_angle(3, 30000), A);
	// Knob 5 runs backwards: its value 16 sits at angle 0, and 1 in the middle of the travel, 0.75
	// pi.
	EXPECT_NEAR(value_to_angle(5, 1.), 0.75 * 3.14159265, 1e-5);
	EXPECT_EQ(value_to_angle(5, 16.), 0.f);
	EXPECT_NEAR(angle_to_value(2, NULL, A), 26000.02, 1e-3);
	EXPECT_NEAR(angle_to_value(1, NULL, 0.75f * 3.14159265f), 0., 1e-5);
	EXPECT_EQ(angle_to_value(0, NULL, 1.f), 0.);
	EXPECT_EQ(angle_to_value(10, NULL, 1.f), 0.);
	MAX_FREQ = 48000.f;
	EXPECT_NEAR(angle_to_value(3, NULL, A), 48000.02, 1e-2);
	MAX_FREQ = 20000.f;

	// The second conversion is compared by value, not by angle, and the tolerance grows with the
	// value: 1e-4 at 0, but about 2 at 20000. The three angles lie inside the travel, clear of
	// both ends.
	for (int k = 1; k <= 9; k++)
		for (float a : {0.3f, 1.7f, 3.9f})
		{
			const double v = angle_to_value(k, NULL, a);
			const float back = value_to_angle(k, v);
			EXPECT_NEAR(angle_to_value(k, NULL, back), v, 1e-4 * (1 + fabs(v)))
			    << "knob " << k << " angle " << a;
		}
}

TEST(KnobMappings, ValueTexts)
{
	control_t c{};
	char value_text[2048];
	text_label_t labels[10] = {};
	labels[9].text = value_text;
	c.labels = labels;
	c.label_count = 10;
	// Knob 1 shows a sign except at zero, knob 5 turns values below 1 round (0.5 gives 1 : 2.0),
	// and knob 4 drops decimals as the value grows to keep three digits: 5.50, 55.5, 555.
	struct
	{
		int knob;
		float v;
		const char *text;
	} cases[] = {{1, 0.f, "0.0"},    {1, 6.f, "+6.0"},     {1, -6.f, "-6.0"}, {6, 0.0004f, "0.0"},
	             {2, 99.5f, "99.5"}, {3, 440.f, "440"},    {4, 5.5f, "5.50"}, {4, 55.5f, "55.5"},
	             {4, 555.f, "555"},  {5, 0.5f, "1 : 2.0"}, {5, 1.f, "1 : 1"}, {5, 4.f, "4.0 : 1"},
	             {7, 1.f, "LINEAR"}, {7, 2.f, "LOG"},      {7, 1.5f, "1.50"}, {8, 7.f, "7.0"},
	             {8, 45.f, "45"},    {9, 0.25f, "25.0%"}};
	for (auto &t : cases)
	{
		c.value = t.v;
		knob_value_print(t.knob, &c);
		EXPECT_STREQ(value_text, t.text) << "knob " << t.knob;
	}
	strcpy(value_text, "kept");
	knob_value_print(12, &c);
	EXPECT_STREQ(value_text, "kept");
}

TEST(ButtonSprite, TheIconShowsInTheColoursOfFramesTwoAndThree)
{
	// a 2 x 2 base of four frames: frame f's pixels have every byte 10 * (f + 1)
	uint32_t base_px[2 * 2 * 4];
	for (int f = 0; f < 4; f++)
		for (int i = 0; i < 4; i++) base_px[f * 4 + i] = 0x01010101u * (uint32_t)(10 * (f + 1));
	control_t base{};
	base.sprite = base_px;
	base.w = base.h = 2;
	base.frames = 4;
	base.hit_x = base.hit_y = 1;
	base.hit_radius = 1;
	// a 2 x 3 icon (cut to 2 x 2): full ink at (0, 0), none at (1, 0), half at (0, 1)
	uint8_t *icon = (uint8_t *)malloc(6);
	// Rows of two, 0 being full ink and 255 none. The last two zeros are the row that the cut to
	// the base's height removes.
	const uint8_t mask[6] = {0, 255, 128, 255, 0, 0};
	memcpy(icon, mask, 6);
	control_t c{};
	c.w = 2;
	c.h = 3;
	ASSERT_EQ(make_button_sprite(&c, icon, &base), 1);
	EXPECT_EQ(c.frames, 2);
	EXPECT_EQ(c.w, 2);
	EXPECT_EQ(c.h, 2);
	EXPECT_EQ(c.hit_radius, 1);
	// Output frame f keeps base frame f as its background and takes its ink from frame f + 2,
	// which is why four frames make two. For f = 0, b0 is 10 and b2 is 30: full ink gives 7650 /
	// 256 = 29, and half ink 14 + 5 = 19, as each product is truncated before the sum.
	for (int f = 0; f < 2; f++)
	{
		const uint8_t *p = (const uint8_t *)&c.sprite[f * 4];
		const int b0 = 10 * (f + 1), b2 = 10 * (f + 3);
		EXPECT_EQ(p[0], (b2 * 255) / 256 + 0) << f;                        // a = 0
		EXPECT_EQ(p[4], b0) << f;                                          // a = 255: untouched
		EXPECT_EQ(p[8], (b2 * (255 - 128)) / 256 + (b0 * 128) / 256) << f; // a = 128
		EXPECT_EQ(p[3], b0) << f;                                          // the fourth byte is kept
	}
	free(c.sprite);
	EXPECT_EQ(make_button_sprite(&c, NULL, &base), 0);
}

// Members are built in this order and destroyed in reverse: the globals are saved before ec exists
// and restored after it is gone, and the font references need ec to be there first.
struct MainControls : testing::Test
{
	saved_layout_state saved;
	editor_controls ec;
	bitmap_font_t &f12 = ec.f12, &f24 = ec.f24;
	void SetUp() override { ASSERT_TRUE(ec.make()); }
	void layout(int w, int h, int lossless, int two_layers)
	{
		SCRN_W = w;
		SCRN_H = h;
		key[37] = lossless;
		key[115] = two_layers;
		after_res_change(ctrl, text, NULL);
	}
	static bool on_screen(const control_t &c) { return c.x > -1000 && c.y > -1000; }
};

TEST_F(MainControls, CreatedFromTheGeneratedImages)
{
	EXPECT_EQ(ctrl[0].kind, 5);
	for (int k = 1; k <= 9; k++)
	{
		EXPECT_EQ(ctrl[k].kind, 0);
		EXPECT_EQ(ctrl[k].frames, KNOB_FRAMES);
		EXPECT_EQ(ctrl[k].label_count, 10);
		EXPECT_EQ(ctrl[k].blit_flags, 10);
		EXPECT_EQ(ctrl[k].state, knob_frame(&ctrl[k]));
	}
	EXPECT_NEAR(ctrl[5].value, 1.f, 1e-5); // gamma 1 in the middle
	EXPECT_STREQ(ctrl[5].labels[9].text, "1 : 1");
	EXPECT_STREQ(ctrl[9].labels[7].text, "%");
	EXPECT_EQ(ctrl[10].kind, 3);
	EXPECT_EQ(ctrl[10].frames, 4);
	EXPECT_EQ(ctrl[10].hit_radius, 48);
	EXPECT_STREQ(ctrl[10].labels[0].text, "Play");
	EXPECT_EQ(ctrl[12].frames, 2);
	EXPECT_EQ(ctrl[12].hit_x, 27);
	EXPECT_EQ(ctrl[14].frames, 3);
	EXPECT_EQ(ctrl[15].state, 1);
	EXPECT_EQ(ctrl[15].value, 1.f);
	EXPECT_EQ(ctrl[22].frames, 4);
	EXPECT_STREQ(ctrl[22].labels[0].text, "0\xB0");
	EXPECT_EQ(ctrl[27].labels[0].font, &f24);
	EXPECT_EQ(ctrl[28].kind, 2);
	EXPECT_EQ(ctrl[31].label_count, 4);
	for (int k : {2, 3, 4, 7, 22, 26, 33}) EXPECT_EQ(ctrl[k].synthesis_knob, 1) << k;
	for (int k : {2, 3, 4, 7, 22, 26}) EXPECT_EQ(ctrl[k].lossless_disabled, 1) << k;
	EXPECT_EQ(ctrl[27].lossless_disabled, 0);
	EXPECT_STREQ(text[3].text, "Glimmerquill 1.12.0");
}

TEST_F(MainControls, AMissingImageStopsCreationWithItsName)
{
	// The controls made in SetUp are released before creating again. respath is heap memory, so it
	// is freed and replaced by another strdup string.
	control_text_free();
	free(respath);
	respath = strdup("/nonexistent-resources");
	text_label_t *t = NULL;
	EXPECT_EQ(control_text_init(&t, &f12, &f24), nullptr);
	EXPECT_EQ(t, nullptr);
}

TEST_F(MainControls, LayoutByWidthAndMode)
{
	// 1400 is the narrowest width with a single row of knobs; one pixel less gives two rows and a
	// bottom margin of 280 instead of 169.
	layout(1400, 900, 0, 1);
	EXPECT_EQ(MARGIN_Y, 169);
	for (int k = 1; k <= 9; k++) EXPECT_EQ(ctrl[k].y, 900 - 141) << k; // one row
	EXPECT_EQ(ctrl[6].x + ctrl[6].w / 2, 700 + 548);

	layout(1399, 900, 0, 1);
	EXPECT_EQ(MARGIN_Y, 280);
	EXPECT_EQ(ctrl[1].y, 900 - 252);
	EXPECT_EQ(ctrl[5].y, 900 - 132);
	const int c = 1399 / 2 + 30;
	EXPECT_EQ(ctrl[2].x + ctrl[2].w / 2, c - 360);
	EXPECT_EQ(ctrl[10].x, 30 + (1399 - ctrl[10].w) / 2);

	layout(1399, 900, 0, 0);
	EXPECT_FALSE(on_screen(ctrl[6])); // layer intensity without two layers

	for (int w : {1000, 2000})
	{
		// Lossless mode leaves few enough knobs for one row, so the margin stays 169 on both sides
		// of the 1400 limit.
		layout(w, 900, 1, 1);
		EXPECT_EQ(MARGIN_Y, 169);
		for (int k : {2, 3, 4, 7}) EXPECT_FALSE(on_screen(ctrl[k])) << k;
		for (int k : {1, 5, 6, 8, 9}) EXPECT_TRUE(on_screen(ctrl[k])) << k;
	}
	for (int k = 22; k <= 25; k++) EXPECT_FALSE(on_screen(ctrl[k]));

	// narrow windows move the centre: m = 466 - W / 2
	layout(800, 700, 0, 1);
	EXPECT_EQ(ctrl[1].x + ctrl[1].w / 2, 800 / 2 + (466 - 400) + 120);
	// labels follow their knob; the window labels take their places
	EXPECT_EQ(ctrl[1].labels[9].x, ctrl[1].x + ctrl[1].w / 2);
	EXPECT_EQ(ctrl[1].labels[0].y, ctrl[1].y + 75);
	EXPECT_EQ(text[1].x, 800 - 116);
	EXPECT_EQ(text[4].x, 400);
	EXPECT_EQ(ctrl[12].x, 800 - ctrl[12].w / 2 - 40);
}

TEST_F(MainControls, TheViewRectangleFollowsTheLayout)
{
	layered_image_t *doc = new layered_image_t();
	ASSERT_EQ(layered_image_init(doc), 0);
	sound_t *s = new sound_t();
	sound_init(s, doc);
	for (int lossless : {0, 1})
	{
		// layout passes no sound, so the second call is what reaches doc, through the sound tied
		// to it in sound_init. At 1600 both modes have one row and hence the same rectangle.
		layout(1600, 1000, lossless, 0);
		after_res_change(ctrl, text, s);
		EXPECT_EQ(doc->view_x, 120);
		EXPECT_EQ(doc->view_y, WAVEFORM_H + 47);
		EXPECT_EQ(doc->view_w, 1600 - 180);
		EXPECT_EQ(doc->view_h, 1000 - 169 - WAVEFORM_H - 47);
	}
	layout(1000, 1000, 0, 0);
	after_res_change(ctrl, text, s);
	EXPECT_EQ(doc->view_h, 1000 - 280 - WAVEFORM_H - 47);
	// The sound goes first because it was set up on doc.
	sound_free(s);
	delete s;
	layered_image_free(doc);
	delete doc;
}
