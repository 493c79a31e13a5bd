/*
 * Draws text fields into the framebuffer with a one-letter test font and checks their scrolling,
 * scaling and clipping. The fixture swaps the global font for its own and puts the old one back.
 * Each test sets a text, calls draw() for one or more whole frames, then reads the scroll offsets
 * and bar sizes left in the field, or counts lit pixels.
 */
#include <cmath>
#include <string>

#include "input_fixture.h"
#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_field.h"

class TextFieldTest : public InputTest
{
      public:
	vector_font_t *saved_font = nullptr, *f = nullptr;
	textedit_t te{};
	const lrgb_t col{16000, 16000, 16000, 32768};
	const rect_t box = rect(xy(-12, -6), xy(12, 6));
	void SetUp() override
	{
		InputTest::SetUp();
		std::string t = "glyph ' '\nbounds -1 1\nglyph 'A'\np1 -2 0\np2 0 6\np3 2 0\nlines p1 to p3\n";
		f = init_font();
		make_font_block_from_text(f, t.data(), "test");
		saved_font = font;
		font = f;
		textedit_init(&te, 1);
		te.scroll_mode = 1;
		te.zoom_default = 72.;
	}
	void TearDown() override
	{
		textedit_free_with_scale_knob(&te);
		cur_textedit = nullptr;
		// The global font is restored before f is freed, so it never points at freed memory.
		font = saved_font;
		free_font(f);
		InputTest::TearDown();
	}
	void draw()
	{
		frame();
		ctrl_textedit_invis(&te, box);
		ctrl_textedit_draw(&te, col, box);
	}
	// Lit pixels inside and outside a screen rectangle.
	void lit(rect_t r, int *in, int *out)
	{
		*in = *out = 0;
		// The bounds tests below need p0 to hold the smaller coordinates. They allow one pixel
		// beyond each edge.
		r = sort_rect(r);
		for (int y = 0; y < fb->h; y++)
			for (int x = 0; x < fb->w; x++)
				if (fb->r.lrgb[(size_t)y * fb->w + x].g)
					(x >= r.p0.x - 1 && x <= r.p1.x + 1 && y >= r.p0.y - 1 && y <= r.p1.y + 1
					     ? *in
					     : *out) += 1;
	}
};

TEST_F(TextFieldTest, NoBarsWhenTheTextFits)
{
	textedit_set_new_text(&te, "AAA\n\nA"); // 3 lines of 10 units, 32.7 fit
	te.scroll_y = -20.;
	te.scroll_x = -3.;
	draw();
	EXPECT_EQ(te.scroll_y, 0.);
	EXPECT_EQ(te.scroll_x, 0.);
	EXPECT_EQ(te.vbar.dim.y, 0.);
	ASSERT_NE(te.zoom_knob, nullptr);
	EXPECT_STREQ(te.zoom_knob->name, "Scale");
	EXPECT_EQ(te.zoom, 72.);
}

TEST_F(TextFieldTest, CaretKeptSixteenUnitsFromTheRight)
{
	textedit_set_new_text(&te, std::string(60, 'A').c_str()); // 60 letters of 5.5 units: past 72 units
	cur_textedit = &te;
	for (int i = 0; i < 3; i++) draw();
	EXPECT_GT(te.caret_u.x, 300.);
	// At zoom 72 the caret stands at 56: with caret_u.x near 330, scroll_x is about -274.
	EXPECT_NEAR(te.caret_u.x + te.scroll_x, te.zoom - 16., 1e-9);
	EXPECT_GT(te.hbar.dim.x, 0.);
	// typing one more letter at the end keeps it there
	te.sel0 = te.sel1 = te.curpos; // the focus selected everything
	textedit_add(&te, "A");
	EXPECT_EQ(strlen(te.string), 61u);
	for (int i = 0; i < 2; i++) draw();
	EXPECT_NEAR(te.caret_u.x + te.scroll_x, te.zoom - 16., 1e-9);
}

TEST_F(TextFieldTest, ScaleKnobAt720ShowsTenTimesTheUnits)
{
	// About 2200 units of text, so it still overflows at zoom 720 and the bar can grow by the full
	// factor.
	textedit_set_new_text(&te, std::string(400, 'A').c_str());
	draw();
	const double at72 = te.hbar.dim.x;
	te.zoom = 720.;
	draw();
	draw();
	EXPECT_NEAR(te.hbar.dim.x / at72, 10., 1e-9);
}

TEST_F(TextFieldTest, OverflowIsClippedToTheRegion)
{
	std::string t;
	for (int i = 0; i < 40; i++) t += std::string(200, 'A') + "\n";
	textedit_set_new_text(&te, t.c_str());
	draw();
	// m is min(1, 1.5) = 1, so the region runs from (-11, -5) to (11, 5).
	const double m = fmin(24. / 24., 12. / 8.);
	int in, out;
	lit(to_screen_coord_rect(rect_add_margin(box, set_xy(-m))), &in, &out);
	EXPECT_GT(in, 100);
	// outside the region only the knob, the bars and the frame may be lit: nothing at the top-left corner
	int corner_in, corner_out;
	lit(to_screen_coord_rect(rect(xy(-30, 6. - m), xy(-12. + m, 30))), &corner_in, &corner_out);
	EXPECT_EQ(corner_in, 0);
}

TEST_F(TextFieldTest, BestFitDrawsInsideTheBox)
{
	te.scroll_mode = 0;
	textedit_set_new_text(&te, "AAAA");
	// A lit frame could add pixels to the counts, which are meant for the letters alone.
	te.frame_intensity = 0.;
	draw();
	int in, out;
	lit(to_screen_coord_rect(box), &in, &out);
	EXPECT_GT(in, 20);
	EXPECT_EQ(out, 0);
	EXPECT_EQ(te.zoom_knob, nullptr);
}
