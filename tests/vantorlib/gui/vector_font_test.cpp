// Glyph text compilation, font loading from text, fileballs and folders, and saving.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/gui/vector_font.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A font from block text; the caller frees it.
static vector_font_t *font_from_text(const std::string &text)
{
	// Takes block text through the parser only; glyph lines are compiled later by built(), one
	// glyph at a time, so errors in a glyph's commands appear there and not here.
	vector_font_t *f = init_font();
	// The parser is given a writable char pointer, so it works on a copy and the caller's string
	// stays unchanged.
	std::string copy = text;
	make_font_block_from_text(f, copy.data(), "test");
	return f;
}

// Finds the glyph by code point and compiles it on demand. The result points into the font's own
// letter array: don't free it, and don't use it after free_font(). An unknown code point gives
// NULL.
static letter_t *built(vector_font_t *f, uint32_t cp)
{
	int i = get_letter_index(f, cp);
	if (i < 0) return NULL;
	process_one_glyph(f, i);
	return &f->letter[i];
}

// Writes the compiled segments as "(x1,y1)-(x2,y2)" joined by spaces, so one string compare checks
// count, order and direction. A NULL letter, a missing vobj and a glyph without segments all give
// an empty string. %g keeps six significant digits, so 2/3 reads 0.666667.
static std::string segs(const letter_t *l)
{
	std::string s;
	char buf[96];
	for (int i = 0; l && l->vobj && i < l->vobj->count; i++)
	{
		const seg_t &g = l->vobj->seg[i];
		snprintf(buf, sizeof buf, "%s(%g,%g)-(%g,%g)", i ? " " : "", g.p1.x, g.p1.y, g.p2.x, g.p2.y);
		s += buf;
	}
	return s;
}

TEST(VectorFont, LinesRangesBothWaysAndTheForbiddenRange)
{
	vector_font_t *f = font_from_text("glyph 'A'\np1 0 0\np2 1 0\np3 2 0\np4 3 0\nlines p1 to p4\n"
	                                  "glyph 'B'\ncopy 'A'\nglyph 'C'\np1 0 0\np2 1 0\np3 2 0\np4 3 0\n"
	                                  "lines p4 to p1\nglyph 'D'\np1 0 0\np3 1 1\nlines p3 to p3 p1\n");
	EXPECT_EQ(segs(built(f, 'A')), "(0,0)-(1,0) (1,0)-(2,0) (2,0)-(3,0)");
	EXPECT_EQ(segs(built(f, 'C')), "(3,0)-(2,0) (2,0)-(1,0) (1,0)-(0,0)");
	// The message is printed while the glyph compiles, so the capture has to start before built().
	CaptureStderr();
	letter_t *d = built(f, 'D');
	EXPECT_EQ(GetCapturedStderr(), "Forbidden \"p3 to p3\" in line \"lines p3 to p3 p1\"\n");
	// The bad range voids the whole line: the p1 after it adds no segment either.
	EXPECT_EQ(d->vobj->count, 0);
	free_font(f);
}

TEST(VectorFont, NumbersCommandsAndBounds)
{
	vector_font_t *f =
	    font_from_text("glyph 'A'\n"
	                   "p1 1;6 -0;8\np2 2 3\nlines p1 p2\nscale -1\n" // both axes mirrored
	                   "glyph 'B'\np1 1 1\np2 2 2\nlines p1 p2\nmove 1\n"
	                   "glyph 'C'\np1 -5 -1\np2 9 8\nlines p1 p2\nbounds -1 1\nvbounds 0 6\n"
	                   "glyph 'D'\nrect p1 0 0 2 1\nlines p1 p2 p4 p3 p1\n"
	                   "glyph 'E'\np1 1 0\nmirror v0 p1 p1 p2\nmirror h3 p1 p1 p3\nlines p1 p2 p3\n"
	                   "glyph 'F'\ncircle p1 p4 4 1 0 0 0\nlines p1 to p4\n"
	                   "glyph 'G'\np1 0 0\np2 0 1\ncurveseg p3 3 1\ncurveseg p4 3a 2x\nlines p1 to p4\n"
	                   "glyph 'H'\np1 1 0\np2 1 0\nlines p1 p2\nrotate 3\n"
	                   "glyph ' '\nbounds -1 1\n");
	// Digits after ';' are twelfths: 1;6 is 1.5 and -0;8 is -0.666667, the sign holding even with
	// a zero whole part. The mirroring then flips both signs.
	EXPECT_EQ(segs(built(f, 'A')), "(-1.5,0.666667)-(-2,-3)");
	// A single number moves x alone.
	EXPECT_EQ(segs(built(f, 'B')), "(2,1)-(3,2)");
	// The given bounds replace the extent of the drawing, which runs from -5 to 9 and from -1 to
	// 8; the width is 1 - (-1) = 2.
	letter_t *c = built(f, 'C');
	EXPECT_EQ(c->bb[0], -1.f);
	EXPECT_EQ(c->bb[1], 1.f);
	EXPECT_EQ(c->bb[2], 0.f);
	EXPECT_EQ(c->bb[3], 6.f);
	EXPECT_EQ(c->width, 2.f);
	EXPECT_EQ(segs(built(f, 'D')), "(0,0)-(2,0) (2,0)-(2,1) (2,1)-(0,1) (0,1)-(0,0)");
	// p2 is p1 mirrored in x = 0, and p3 is p1 mirrored in y = 3, which takes y from 0 to 6.
	EXPECT_EQ(segs(built(f, 'E')), "(1,0)-(-1,0) (-1,0)-(1,6)");
	letter_t *fl = built(f, 'F'); // a square around the unit circle, first vertex straight up
	ASSERT_EQ(fl->vobj->count, 3);
	EXPECT_NEAR(fl->vobj->seg[0].p1.y, sqrt(2.), 1e-12);
	EXPECT_NEAR(fl->vobj->seg[0].p2.x, sqrt(2.), 1e-12);
	letter_t *g = built(f, 'G'); // up 1, turn right by 90 degrees, then right for twice the last length
	ASSERT_EQ(g->vobj->count, 3);
	EXPECT_NEAR(g->vobj->seg[1].p2.x, 1., 1e-12);
	EXPECT_NEAR(g->vobj->seg[1].p2.y, 1., 1e-12);
	EXPECT_NEAR(g->vobj->seg[2].p2.x, 3., 1e-12);
	letter_t *h = built(f, 'H'); // a quarter turn clockwise takes (1, 0) to (0, -1)
	EXPECT_NEAR(h->vobj->seg[0].p1.x, 0., 1e-12);
	EXPECT_NEAR(h->vobj->seg[0].p1.y, -1., 1e-12);
	// A glyph with bounds and no lines still gets a vobj, an empty one, and its width comes from
	// the bounds.
	letter_t *sp = built(f, ' ');
	ASSERT_NE(sp->vobj, nullptr);
	EXPECT_EQ(sp->vobj->count, 0);
	EXPECT_EQ(sp->width, 2.f);
	free_font(f);
}

TEST(VectorFont, CopiesSubGlyphsSelectorsAndNegativePoints)
{
	vector_font_t *f = font_from_text("glyph 'A'\np1 0 0\np2 1 1\nlines p1 p2\n"
	                                  "subglyph 1\np1 5 5\np2 6 6\nlines p1 p2\nsubend\n"
	                                  "glyph 'B'\ncopy 'A'\np-1 2 0\n"                // moves A's p1
	                                  "glyph 'C'\ncopy 41 1\n"                        // only A's sub-glyph 1
	                                  "glyph 'D'\ncopy 'A'\ncopy 'A'\nmove last 10\n" // only the second copy
	                                  "glyph 'E'\ncopy 'A'\np1 0 0\np2 0 1\nlines p1 p2\nmove loc 5\n"
	                                  "glyph 'F'\ncopy 'A'\nscale all 2\n"
	                                  "glyph 'G'\ncopy 'G'\np1 0 0\np2 1 0\nlines p1 p2\n");
	EXPECT_EQ(segs(built(f, 'B')), "(2,0)-(1,1)");
	// 41 is the hexadecimal code point of 'A'. The plain copies in the other glyphs leave the
	// sub-glyph out.
	EXPECT_EQ(segs(built(f, 'C')), "(5,5)-(6,6)");
	EXPECT_EQ(segs(built(f, 'D')), "(0,0)-(1,1) (10,0)-(11,1)");
	// "move loc" shifts the glyph's own lines and leaves the copied ones, while "scale all" in F
	// reaches the copied ones too.
	EXPECT_EQ(segs(built(f, 'E')), "(0,0)-(1,1) (5,0)-(5,1)");
	EXPECT_EQ(segs(built(f, 'F')), "(0,0)-(2,2)");
	CaptureStderr();
	// The self-copy is refused with a message, and the rest of the glyph still compiles.
	EXPECT_EQ(segs(built(f, 'G')), "(0,0)-(1,0)");
	EXPECT_EQ(GetCapturedStderr(), "Error in process_glyphdata_core(): glyph 0047 tries to copy itself.\n");
	free_font(f);
}
