#include "text_fixture.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/gui/poly_grid.h"
#include "vantorlib/gui/text_insert.h"

TEST_F(TextTest, WidthTable)
{
	struct
	{
		const char *name;
		uint32_t cp;
		int mode;
		double pen_x, width; // at scale 2
	} cases[] = {
	    {"tab from 0", '\t', 0, 0., 88.},
	    {"tab from 43", '\t', 0, 86., 90.},
	    {"tab from 42.5", '\t', 0, 85., 3.},
	    {"E", 'E', 0, 0, 11.},
	    {"digit 1 in a digit cell", '1', 8, 0, 11.},
	    {"digit 8 in a digit cell", '8', 8, 0, 11.},
	    {"1 without cells", '1', 0, 0, 5.},
	    {"E in a digit cell", 'E', 8, 0, 11.},
	    {"( in an all-letter cell", '(', 4, 0, 11.},
	    {"small capital e", 'e', 0, 0, (0.75 * 4 + 1.5) * 2},
	    {"precomposed small e acute", 0xE9, 0, 0, (0.75 * 4 + 1.5) * 2},
	    {"capital E acute", 0xC9, 0, 0, 11.},
	    {"combining acute", 0x301, 0, 0, 0.},
	    {"fullwidth E", 0xFF25, 0, 0, 15.},
	    {"no glyph", 'Q', 0, 0, 0.},
	    {"beyond Unicode", 0x110000, 0, 0, 0.},
	};
	for (auto &c : cases) EXPECT_DOUBLE_EQ(letter_width(tf, c.cp, c.mode, c.pen_x, 2.), c.width) << c.name;
	EXPECT_DOUBLE_EQ(glyph_width(tf, 0x301, 0, 0, 1.), 2.5); // its own advance, outside running text

	struct
	{
		const char *s;
		double width; // at scale 1
	} strings[] = {
	    {"EE", 9.5},
	    {"", 0.},
	    {"\xEE\x80\x93\xEE\x80\x91", 4.},  // spacers U+E013 U+E011: exactly 3 + 1
	    {"E\xCC\x81", 4.},                 // a mark adds nothing
	    {"E\tE", 44. + 4.},                // the tab stop at 44
	    {"E\xE2\x82", 4.},                 // measuring ends at an invalid sequence
	    {"\xD8\xA8\xD8\xA8", 1 + 1.5 + 3}, // beh beh: initial and final forms
	};
	for (auto &s : strings) EXPECT_DOUBLE_EQ(calc_strwidth(tf, s.s, 0, 1.), s.width) << s.s;
	int after = 0;
	EXPECT_DOUBLE_EQ(calc_strwidth_firstline(tf, "EE\n\nE", 0, -1, &after, 1.), 9.5);
	EXPECT_EQ(after, 4);
}

TEST_F(TextTest, PicturesOfMirroringMarksAndShaping)
{
	const double s = 4., ox = 100., oy = 100.;
	// "(" drawn right to left is ")" with its right edge at the pen
	for (auto [open, close] : {std::pair<uint32_t, uint32_t>{'(', ')'}, {')', '('}})
	{
		drawn.clear();
		draw_vector_char(tf, open, white, white, 0, -2, ox, oy, 0, 0, s, 0.8);
		auto rtl = drawn.px;
		drawn.clear();
		draw_vector_char(tf, close, white, white, 0, 2, ox, oy, -1. * s, 0, s, 0.8);
		EXPECT_FALSE(rtl.empty());
		EXPECT_EQ(rtl, drawn.px);
	}
	EXPECT_EQ(substitute_rtl_punctuation('['), ']');
	EXPECT_EQ(substitute_rtl_punctuation('}'), '{');
	EXPECT_EQ(substitute_rtl_punctuation('<'), '>');
	EXPECT_EQ(substitute_rtl_punctuation(0x2192), 0x2190);
	EXPECT_EQ(substitute_rtl_punctuation('E'), 'E');

	// E with a combining acute is the precomposed E acute; e with it the small-capital picture of U+00E9
	EXPECT_EQ(picture("E\xCC\x81", ox, oy, s), picture("\xC3\x89", ox, oy, s));
	EXPECT_EQ(picture("e\xCC\x81", ox, oy, s), picture("\xC3\xA9", ox, oy, s));
	EXPECT_NE(picture("e\xCC\x81", ox, oy, s), picture("E\xCC\x81", ox, oy, s));

	// two stacked marks: the circumflex over the acute is raised by the acute's height above 6 (1.5)
	auto stacked = picture("E\xCC\x81\xCC\x82", ox, oy, s);
	auto base = picture("E\xCC\x81", ox, oy, s);
	drawn.clear();
	const double wb = 5.5 * s, wm = 3.5 * s;
	draw_vector_char(tf, 0x302, white, white, 0, 2, ox, oy, (wb - wm) / 2, -1.5 * s, s, 0.8);
	EXPECT_EQ(stacked, base + drawn.px);

	// Arabic letters take their contextual forms
	EXPECT_EQ(picture("\xD8\xA8\xD8\xA8\xD8\xA8", ox, oy, s),
	          picture("\xEF\xBA\x91\xEF\xBA\x92\xEF\xBA\x90", ox, oy, s));

	// a Hebrew run holding digits inside Latin text: the letters right to left, the digits left to right
	// (U+E0A0 to U+E0A3 are left-to-right copies of alef, bet, gimel, dalet)
	EXPECT_EQ(picture("EE \xD7\x90\xD7\x91 12 \xD7\x92\xD7\x93 EE", 20, oy, 2.),
	          picture("EE \xEE\x82\xA3\xEE\x82\xA2 12 \xEE\x82\xA1\xEE\x82\xA0 EE", 20, oy, 2.));
	EXPECT_DOUBLE_EQ(calc_strwidth(tf, "\xD7\x90\xD7\x91 12", 0, 1.), 3.5 + 4.5 + 3.5 + 2.5 + 2.);
}

TEST_F(TextTest, ColourCodesLinesAndAlignment)
{
	// the second E in red: U+E003 switches the colour for the rest of the string and takes no room
	drawn.clear();
	draw_string(tf,
	            "E\xEE\x80\x83"
	            "E",
	            white, 0, NULL, 100, 100, 4., 1., 0.8);
	int white_calls = 0, red_calls = 0;
	for (auto &[i, c] : drawn.calls)
	{
		if (i % 400 < 100 + 5.5 * 4 - 3) white_calls += c.r == c.g && c.g == c.b && c.r > 30000;
		if (i % 400 > 100 + 5.5 * 4 - 1) red_calls += c.r > 30000 && c.g == 0 && c.b == 0;
	}
	EXPECT_GT(white_calls, 0);
	EXPECT_GT(red_calls, 0);
	EXPECT_EQ(bounds(picture("E\xEE\x80\x83"
	                         "E",
	                         100, 100, 4.)),
	          bounds(picture("EE", 100, 100, 4.)));

	// centred text: only the first line is centred, the next starts where it did
	auto one = bounds(picture("EE", 200, 100, 4., 1));
	auto lines = picture("EE\nE", 200, 100, 4., 1);
	auto second = bounds(picture("\nE", 200 - 4.75 * 4, 100, 4.));
	EXPECT_NEAR(one[0] + one[1], 400, 2); // centred on the pen
	EXPECT_EQ(bounds(lines)[0], one[0]);  // the lines share their start
	EXPECT_EQ(second[0], one[0]);
	EXPECT_NEAR(second[2] - one[2], 40, 1);                         // ten units down
	EXPECT_NEAR(bounds(picture("EE", 200, 100, 4., 2))[1], 200, 1); // right-aligned to the pen

	// a line feed, a tab: the pen returns to the line start and tabs stop at multiples of 44
	EXPECT_EQ(bounds(picture("\tE", 20, 100, 2.))[0], bounds(picture("E", 20 + 88, 100, 2.))[0]);
}

TEST_F(TextTest, GreekingAndTheSmallestScales)
{
	// at 0.1 one line per word, 2.5 x 0.1 pixels above the baseline, and no letters
	auto g = picture("EE EEE", 100.5, 100, 0.1);
	ASSERT_FALSE(g.empty());
	double sum = 0, sy = 0;
	for (auto &[i, v] : g) sum += v, sy += v * (double)(i / 400);
	EXPECT_NEAR(sy / sum, 100 - 0.25, 0.3);
	int calls = 0;
	drawn.clear();
	draw_string(tf, "EE EEE", white, 0, NULL, 100, 100, 0.1, 1., 0.8);
	for (auto &c : drawn.calls) calls += c.second.r > 0;
	EXPECT_GT(calls, 0);
	EXPECT_TRUE(picture("EE EEE", 100, 100, 0.009).empty());
	EXPECT_TRUE(picture("", 100, 100, 4.).empty());
	drawn.clear();
	draw_string_full(NULL, "E", white, 0, -1, 2, 100, 100, 0, 0, 4., 1., 0.8, 0.2, 0.01, 0, NULL);
	draw_string_full(tf, NULL, white, 0, -1, 2, 100, 100, 0, 0, 4., 1., 0.8, 0.2, 0.01, 0, NULL);
	EXPECT_TRUE(drawn.px.empty());

	// letters off the screen are culled, marks after them skipped
	EXPECT_TRUE(picture("E\xCC\x81", -200, 100, 4.).empty());
	// an invalid sequence ends the drawing
	EXPECT_EQ(picture("E\xFF"
	                  "E",
	                  100, 100, 4.),
	          picture("E", 100, 100, 4.));
}

TEST_F(TextTest, InsertRects)
{
	reset_insert_rect_array();
	EXPECT_TRUE(isnan_rect(get_insert_rect_zc(2)));
	EXPECT_TRUE(isnan_rect(get_insert_rect_zc(-1)));
	EXPECT_TRUE(isnan_rect(get_insert_rect_zc(100000)));

	// E, spacers U+E013 U+E011, insert marker U+E0102, E
	const char *s = "E\xEE\x80\x93\xEE\x80\x91\xF3\xA0\x84\x82"
	                "E";
	auto p = picture(s, 100, 100, 2.);
	ASSERT_GT(insert_rect_alloc, 2u);
	const rect_t r = rect_insert[2];
	EXPECT_DOUBLE_EQ(r.p0.x, 100 + 5.5 * 2);
	EXPECT_DOUBLE_EQ(r.p1.x - r.p0.x, (3 + 1) * 2.);
	EXPECT_DOUBLE_EQ(r.p0.y, 100);
	EXPECT_DOUBLE_EQ(r.p0.y - r.p1.y, 6 * 2.);
	EXPECT_TRUE(isnan_rect(rect_insert[0]));
	// the second E stands after the run (4 units and one spacing)
	EXPECT_EQ(bounds(p)[1], bounds(picture("E", 100 + (5.5 + 5.5) * 2, 100, 2.))[1]);
	EXPECT_DOUBLE_EQ(calc_strwidth(tf, s, 0, 1.), 5.5 + 4 + 1.5 + 4);

	const rect_t w = get_insert_rect_zc(2);
	EXPECT_NEAR(to_screen_coord_x(w.p0.x), r.p0.x, 1e-9);
	const rect_t h = insert_rect_change_height(-3, 9, w);
	EXPECT_NEAR(h.p1.y - h.p0.y, 2 * (w.p1.y - w.p0.y), 1e-9);
	EXPECT_NEAR(h.p0.y, w.p0.y - 0.5 * (w.p1.y - w.p0.y), 1e-9);
	reset_insert_rect_array();
	EXPECT_TRUE(isnan_rect(get_insert_rect_zc(2)));
}

// Where a click puts the caret of the focused field: the field's text drawn at scale 2 from (100, 100).
TEST_F(TextTest, ClickToCaret)
{
	textedit_t te{};
	struct
	{
		const char *name, *text;
		double x, y; // click in pixels
		int caret;
	} cases[] = {
	    {"left of the text", "EE\nE", 90, 95, 0},
	    {"right half of the first E", "EE\nE", 100 + 8, 95, 1},
	    {"left half of the second E", "EE\nE", 100 + 5.5 * 2 + 1, 95, 1},
	    {"beyond the first line", "EE\nE", 200, 95, 2},
	    {"on the second line", "EE\nE", 100 + 1, 100 + 16, 3},
	    {"beyond the last line", "EE\nE", 200, 100 + 16, 4},
	    {"below all lines", "EE\nE", 101, 190, 4},
	    {"above the text: first line", "EE\nE", 109, 20, 1},
	    // "E " then alef (2 bytes) and bet drawn right to left: bet at the left, alef at the right
	    {"left half of alef, the run's first letter", "E \xD7\x90\xD7\x91 E", 100 + 27.5, 95, 4},
	    {"left edge of bet, the run's end", "E \xD7\x90\xD7\x91 E", 100 + 19, 95, 6},
	    {"right of the run", "E \xD7\x90\xD7\x91 E", 100 + 38, 95, 7},
	};
	for (auto &c : cases)
	{
		textedit_clear_then_set_new_text(&te, c.text);
		cur_textedit = &te;
		te.locate = 1;
		te.click = xy(c.x, c.y);
		te.curpos = 0;
		draw_string(tf, te.string, white, 0, NULL, 100, 100, 2., 1., 0.8);
		EXPECT_EQ(te.curpos, c.caret) << c.name;
	}

	// the caret is drawn and its place kept in glyph units; Up and Down aim at the neighbouring lines
	textedit_clear_then_set_new_text(&te, "EEE\nEEE\nEEE");
	te.locate = 0;
	te.curpos = 6; // second line, after two letters
	drawn.clear();
	draw_string(tf, te.string, white, 0, NULL, 100, 100, 2., 1., 0.8);
	EXPECT_FALSE(drawn.calls.empty());
	EXPECT_DOUBLE_EQ(te.caret_u.x, 11.);
	EXPECT_DOUBLE_EQ(te.caret_u.y, 10.);
	te.prev_caret_u = te.caret_u;
	te.up_target = 0, te.down_target = 11;
	draw_string(tf, te.string, white, 0, NULL, 100, 100, 2., 1., 0.8);
	EXPECT_EQ(te.up_target, 2);
	EXPECT_EQ(te.down_target, 10);
	te.prev_caret_u = xy(0, 0); // first line: nothing above
	te.up_target = 0, te.down_target = 11;
	draw_string(tf, te.string, white, 0, NULL, 100, 100, 2., 1., 0.8);
	EXPECT_EQ(te.up_target, 0);
	EXPECT_EQ(te.down_target, 4);

	// a read-only field shows no caret; a selection is highlighted
	te.read_only = 1;
	drawn.clear();
	draw_string(tf, "", white, 0, NULL, 100, 100, 2., 1., 0.8);
	textedit_clear_then_set_new_text(&te, "E");
	te.curpos = 0;
	drawn.clear();
	draw_string(tf, te.string + 1, white, 0, NULL, 100, 100, 2., 1., 0.8);
	EXPECT_TRUE(drawn.calls.empty());
	te.read_only = 0;
	te.sel0 = 0, te.sel1 = 1;
	drawn.clear();
	draw_string(tf, te.string, white, 0, NULL, 100, 100, 2., 1., 0.8);
	int sel = 0;
	for (auto &c : drawn.calls) sel += c.second.b == text_sel_col.b && c.second.b != 0 && c.second.r != c.second.b;
	EXPECT_GT(sel, 0);
	cur_textedit = NULL;
	textedit_free(&te);
}

TEST_F(TextTest, CaretPhase)
{
	draw_textedit_cursor_state = {0., 0.};
	// the first drawing after a pause advances by at most 0.1 / 0.75
	draw_textedit_cursor(2, 100, 100, 4., 0.8);
	EXPECT_NEAR(draw_textedit_cursor_state.oscAn, 0.1 / 0.75, 1e-12);

	// at phase 0 the halves meet at the centre; a green bar 6 units high left of the pen
	draw_textedit_cursor_state = {textedit_time() + 1e9, 0.};
	drawn.clear();
	draw_textedit_cursor(2, 100, 100, 4., 0.8);
	auto b = bounds(drawn.px);
	EXPECT_NEAR(b[0], 100 - 3, 1);
	EXPECT_NEAR(b[2], 100 - 24, 2);
	EXPECT_NEAR(b[3], 100, 2);
	EXPECT_EQ(drawn.calls[0].second.r, 0);
	EXPECT_GT(drawn.calls[0].second.g, 0);
	int middle = 0;
	for (auto &[i, v] : drawn.px) middle += i / 400 == 88 && v > 1000;
	EXPECT_GT(middle, 0);

	// at phase 0.5 they are 3 units apart: the middle stays dark; red right to left
	draw_textedit_cursor_state = {textedit_time() + 1e9, 0.5};
	drawn.clear();
	draw_textedit_cursor(-2, 100, 100, 4., 0.8);
	middle = 0;
	for (auto &[i, v] : drawn.px) middle += i / 400 == 88 && v > 1000;
	EXPECT_EQ(middle, 0);
	EXPECT_GT(drawn.calls[0].second.r, 30000);
	EXPECT_NEAR(bounds(drawn.px)[0], 100 + 3, 1);
}

TEST_F(TextTest, PolynomialGrids)
{
	// c(u, v) = 0.5 + 0.25 u on one cell, box 0..2 by 0..2
	double coef[4] = {0.5, 0.25, 0., 0.};
	poly_grid_cell_t cell = {coef, xyi(1, 1), xy(0, 0)};
	poly_grid_cell_t *row = &cell;
	poly_grid_t g = {0, 0, 2, 2, 1, 1, 0.5, 0.5, &row, coef};
	EXPECT_DOUBLE_EQ(eval_polynomial_2d_flat_array(coef, xyi(1, 1), 2., 3.), 1.);
	double c2[6] = {1, 2, 3, 4, 5, 6}; // (1 + 2u + 3u^2) + v (4 + 5u + 6u^2)
	EXPECT_DOUBLE_EQ(eval_polynomial_2d_flat_array(c2, xyi(2, 1), 2., 0.5), 17 + 0.5 * 38);

	drawn.clear();
	draw_polynomial_grid(&g, white, recording_blend, 10, 20, 4.);
	// pixel (10 + 4u, 20 - 4v): u = 1 at x 14 gives 0.75^2
	EXPECT_EQ(drawn.px[20 * 400 + 14], (int64_t)floor(0.5625 * 32768 + 0.5));
	EXPECT_EQ(drawn.px[20 * 400 + 10], 8192);
	EXPECT_EQ(drawn.px.size(), 9u * 9u);
	// a float plane gets nothing
	f.r.use_frgb = 1;
	drawn.clear();
	draw_polynomial_grid(&g, white, recording_blend, 10, 20, 4.);
	EXPECT_TRUE(drawn.px.empty());
	f.r.use_frgb = 0;
	// outside the screen nothing, no crash
	draw_polynomial_grid(&g, white, recording_blend, -1e6, 1e9, 4.);
	EXPECT_TRUE(drawn.px.empty());
}

// The built-in font: spacers give exact insert widths, lowercase letters fall back to small capitals, and a
// mixed string of every feature draws without leaving the screen's light empty.
TEST_F(TextTest, BuiltInFont)
{
	vector_font_t *bf = make_font_from_zball(vector_font_zball, vector_font_zball_size);
	ASSERT_NE(bf, nullptr);
	font = bf;
	for (uint32_t cp = 0xE010; cp <= 0xE01C; cp++)
		EXPECT_DOUBLE_EQ(glyph_width(bf, cp, 0, 0, 1.), (cp - 0xE010) + bf->letter_spacing) << std::hex << cp;
	EXPECT_DOUBLE_EQ(calc_strwidth(bf, "\xEE\x80\x93\xEE\x80\x91", 0, 1.), 4.);
	int upper = 0;
	EXPECT_EQ(get_dominant_letter(bf, 'q', &upper), get_dominant_letter(bf, 'Q', NULL));
	EXPECT_DOUBLE_EQ(glyph_width(bf, 'q', 0, 0, 1.), get_letter(bf, 'Q')->width * 0.75 + bf->letter_spacing);

	drawn.clear();
	draw_string(
	    bf,
	    "Caf\xC3\xA9 (x) \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 42 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\n\t\xEE\x80\x83red",
	    white, 1, NULL, 200, 80, 3., 1., 0.8);
	EXPECT_GT(drawn.px.size(), 500u);
	font = tf;
	free_font(bf);
}

// Aliases that lead back to themselves and letters without any glyph draw nothing and end.
TEST_F(TextTest, AliasCyclesEnd)
{
	make_font_aliases_from_text(tf, "41 = 42\n42 = 41\n43 = 43\n");
	for (const char *s : {"A", "B", "C", "AB", "\xC3\x80"})
	{
		EXPECT_TRUE(picture(s, 100, 100, 2.).empty()) << s;
		EXPECT_DOUBLE_EQ(calc_strwidth(tf, s, 0, 1.), 0.) << s;
	}
	EXPECT_EQ(get_dominant_letter(tf, 'A', NULL), nullptr);
}

namespace
{
// The built-in font drawing one code point at a time through the text drawer.
struct BuiltInSigns : TextTest
{
	vector_font_t *bf = nullptr;
	void SetUp() override
	{
		TextTest::SetUp();
		bf = make_font_from_zball(vector_font_zball, vector_font_zball_size);
		ASSERT_NE(bf, nullptr);
		font = bf;
	}
	void TearDown() override
	{
		font = tf;
		free_font(bf);
		TextTest::TearDown();
	}
	std::map<int64_t, int64_t> sign(uint32_t cp, double scale = 4.)
	{
		drawn.clear();
		draw_vector_char(bf, cp, white, white, 0, 2, 100., 150., 0., 0., scale, 1.);
		return drawn.px;
	}
	// The top row of its ink (rows grow downwards).
	int64_t top(uint32_t cp) { return bounds(sign(cp))[2]; }
};
} // namespace

// Signs people type draw with glyphs of their own: ink for each, fractions wider than their digits, small
// capitals lower than the capitals, curly quotes and guillemets unlike their plain stand-ins.
TEST_F(BuiltInSigns, TypedSignsHaveInkAndTheirOwnShapes)
{
	const struct
	{
		const char *what;
		std::vector<uint32_t> cps;
	} signs[] = {
	    {"typography and letterlike",
	     {0x2020, 0x2021, 0x2030, 0x201E, 0x2122, 0x2116, 0x2103, 0x2109, 0x2126, 0x212B}},
	    {"currency", {0x20A0, 0x20A1, 0x20A2, 0x20A3, 0x20A5, 0x20A7, 0x20A8, 0x20AB, 0x20AD, 0x20AE,
	                  0x20AF, 0x20B0, 0x20B2, 0x20B3, 0x20B4, 0x20B5, 0x20B8, 0x20BA, 0x20AC, 0x20BD}},
	    {"operators", {0x2200, 0x2202, 0x2203, 0x2205, 0x2206, 0x2207, 0x2208, 0x2209, 0x220F, 0x2211,
	                   0x2215, 0x2217, 0x2219, 0x221D, 0x2220, 0x2227, 0x2228, 0x2229, 0x222A, 0x222B,
	                   0x2234, 0x2235, 0x223C, 0x2261, 0x2264, 0x2265, 0x2282, 0x2283, 0x2286, 0x2287}},
	    {"Latin-1 and quotes",
	     {0xAA, 0xB5, 0xBA, 0xBC, 0xBD, 0xBE, 0x2018, 0x201A, 0x201C, 0x201D, 0x2039, 0x203A, 0x2022}},
	    {"IPA", {0x262, 0x274, 0x276, 0x277, 0x278, 0x28F, 0x299, 0x29C, 0x29F, 0x2AC, 0x2AD, 0x2AE, 0x2AF}},
	    {"lowercase designs", {0xF0073, 0xF0077, 0xF0079, 0xF007A}},
	    {"Arabic", {0x66D, 0xFE70, 0xFE80, 0xFE8D, 0xFEA9, 0xFEED, 0xFEFB}},
	};
	for (auto &g : signs)
		for (uint32_t cp : g.cps)
		{
			EXPECT_GT(sign(cp).size(), 8u) << g.what << " " << std::hex << cp;
			EXPECT_NE(get_letter_glyphdata(bf, cp), nullptr) << g.what << " " << std::hex << cp;
		}
	for (uint32_t cp : {0xBCu, 0xBDu, 0xBEu})
	{
		std::vector<int64_t> f = bounds(sign(cp)), one = bounds(sign('1'));
		EXPECT_GT(f[1] - f[0], one[1] - one[0]) << std::hex << cp;
		EXPECT_GT(glyph_width(bf, cp, 0, 0., 1.), glyph_width(bf, '1', 0, 0., 1.)) << std::hex << cp;
	}
	struct
	{
		uint32_t small, capital;
	} small_capitals[] = {{0x262, 'G'}, {0x274, 'N'},   {0x28F, 'Y'},   {0x299, 'B'},   {0x29C, 'H'},
	                      {0x29F, 'L'}, {0xF0073, 'S'}, {0xF0077, 'W'}, {0xF0079, 'Y'}, {0xF007A, 'Z'}};
	for (auto &c : small_capitals)
	{
		EXPECT_GT(top(c.small), top(c.capital) + 2) << std::hex << c.small;
		EXPECT_NE(sign(c.small), sign(c.capital)) << std::hex << c.small;
	}
	struct
	{
		uint32_t sign, plain;
	} unlike[] = {{0x2018, '\''}, {0x201A, ','},  {0x201C, '"'},    {0x201D, '"'},   {0x2039, '<'},
	              {0x203A, '>'},  {0x2022, 0xB7}, {0x201C, 0x201D}, {0x2018, 0x2019}};
	for (auto &c : unlike) EXPECT_NE(sign(c.sign), sign(c.plain)) << std::hex << c.sign;
}

// Every code point listed in the fixture (what the font drew with ink before, and what it draws since) still
// draws with ink.
TEST_F(BuiltInSigns, EverySignOnceDrawnStillHasInk)
{
	std::istringstream in(
	    vn_test_read_file(vn_test_source_dir() + "/tests/vantorlib/gui/fixtures/vector_font_ink.txt"));
	std::string line;
	int listed = 0;
	std::vector<uint32_t> blank;
	while (std::getline(in, line))
	{
		unsigned lo, hi;
		const int n = sscanf(line.c_str(), "%X-%X", &lo, &hi);
		if (line.empty() || line[0] == '#' || n < 1) continue;
		if (n == 1) hi = lo;
		for (uint32_t cp = lo; cp <= hi; cp++, listed++)
			if (sign(cp, 2.).empty()) blank.push_back(cp);
	}
	EXPECT_GE(listed, 2000);
	std::string missing;
	for (uint32_t cp : blank)
	{
		char b[16];
		snprintf(b, sizeof b, " %04X", cp);
		missing += b;
	}
	EXPECT_TRUE(blank.empty()) << blank.size() << " without ink:" << missing;
}
