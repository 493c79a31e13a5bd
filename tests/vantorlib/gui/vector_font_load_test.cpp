// Vector fonts from fileballs and folders, substitutions, decompositions, saving, and malformed input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/gui/vector_font.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Builds small vector fonts from texts in memory or in temporary folders and checks the letters,
// shapes, saved files and messages that result. The archive tests join name and content pairs into
// one fileball and load it through its type_index.txt, while the folder tests write the same
// blocks to disk and go through make_font and save_font. A letter's shape exists only after
// process_one_glyph, so vobj, bb and width are read after that call. Messages are taken from
// stderr, and each capture must be collected before the next one starts.
typedef std::vector<std::pair<std::string, std::string>> files_t;

// After the header each file adds its name, its size in bytes and its raw content, each on a new
// line. {"a.txt", "xy"} gives "fileball 1.0\na.txt\n2\nxy". The size marks where a content ends,
// so contents may hold line feeds themselves.
static std::string fileball_text(const files_t &files)
{
	std::string s = "fileball 1.0";
	for (auto &f : files) s += "\n" + f.first + "\n" + std::to_string(f.second.size()) + "\n" + f.second;
	return s;
}

static vector_font_t *font_from_fileball(const files_t &files)
{
	// Passed as a C string, so a zero byte in a content would cut the archive short there.
	buffer_t b = buf_string_copy(fileball_text(files).c_str());
	fileball_t fb = fileball_extract_mem_to_struct(&b);
	vector_font_t *f = make_font_from_fileball(&fb, "type_index.txt");
	// The archive is gone before the font is returned, yet the tests go on reading glyph texts, so
	// the font must not point into it. The caller frees the font.
	free_fileball_struct(&fb);
	free_buf(&b);
	return f;
}

// 00C6 is only a copy of A shifted by 1, so it needs an A in the same font.
static const char *const block_a = "glyph 'A'\n\tp1 -2 0\n\tp2 0 6\n\tp3 2 0\n\tlines p1 to p3\n\n"
                                   "glyph 00C6\n\tcopy 'A'\n\tmove 1\n";
// This A is a single stroke 2 wide, where the one in block_a has two strokes over a width of 4, so
// tests can tell which was used. Sub-glyph 2 of 10A000 places sub-glyph 1 twice and lifts only the
// last copy by 1.
static const char *const block_b = "glyph 'A'\n\tp1 -1 0\n\tp2 1 6\n\tlines p1 p2\n"
                                   "glyph 10A000\n\tsubglyph 1\n\tp1 0 0\n\tp2 1 0\n\tlines p1 p2\n\tsubend\n"
                                   "\tsubglyph 2\n\tcopy 10A000 1\n\tcopy 10A000 1\n\tmove last 0 1\n\tsubend\n"
                                   "\tcopy 10A000 2\n";
static const char *const subst = "// aliases\n391 = 'A'\n3A3 = 10A000\n\n";

// Both ranges cover A and b.txt is listed later, so its A is the one found. C6 lies outside the 0
// to 7F of a.txt and is loaded all the same: a range does not filter what its block holds.
TEST(VectorFontLoad, FileballLaterDefinitionWinsAliasesAndSubGlyphs)
{
	CaptureStderr();
	vector_font_t *f =
	    font_from_fileball({{"type_index.txt", "range 0 7F \"a.txt\"\nrange 0 10FFFF \"b.txt\"\n"
	                                           "range 0 FF \"missing.txt\"\n"
	                                           "substitutions \"subst.txt\"\ncjkdecomp \"cjk/x.txt\"\n"},
	                        {"a.txt", block_a},
	                        {"b.txt", block_b},
	                        {"subst.txt", subst}});
	// An exact match, so the ignored cjkdecomp line must stay silent although the archive has no
	// such file.
	EXPECT_EQ(GetCapturedStderr(), "Subfile \"missing.txt\" not found in make_font_block_from_struct()\n");
	ASSERT_NE(f, nullptr);
	// Two from a.txt (A, C6), two from b.txt (A, 10A000) and the two aliases 391 and 3A3.
	EXPECT_EQ(f->letter_count, 6); // the superseded A stays in the array
	letter_t *a = get_letter(f, 'A');
	EXPECT_STREQ(a->glyphdata, "p1 -1 0\np2 1 6\nlines p1 p2");
	EXPECT_STREQ(get_letter_glyphdata(f, 0xC6), "copy 'A'\nmove 1"); // trailing empty line dropped
	EXPECT_EQ(get_letter(f, 0x391)->alias, 'A');
	EXPECT_EQ(get_letter(f, 0x3A3)->alias, 0x10A000);
	EXPECT_EQ(f->cjkdec_index, nullptr); // ignored in fileballs

	process_one_glyph(f, get_letter_index(f, 0x10A000)); // sub-glyph 2 copies sub-glyph 1 twice
	vobj_t *o = get_letter_obj(f, 0x10A000);
	ASSERT_NE(o, nullptr);
	ASSERT_EQ(o->count, 2);
	EXPECT_EQ(o->seg[0].p1.y, 0.);
	EXPECT_EQ(o->seg[1].p1.y, 1.);
	// Only the shapes go, the glyph texts stay. get_letter_obj then gives null instead of building
	// one, so process_one_glyph has to run again.
	clear_font_vobjs(f); // rebuilt alike on the next use
	EXPECT_EQ(get_letter_obj(f, 0x10A000), nullptr);
	process_one_glyph(f, get_letter_index(f, 0x10A000));
	ASSERT_NE(get_letter_obj(f, 0x10A000), nullptr);
	EXPECT_EQ(get_letter_obj(f, 0x10A000)->count, 2);
	process_one_glyph(f, get_letter_index(f, 0x391)); // an alias is not built
	EXPECT_EQ(get_letter_obj(f, 0x391), nullptr);

	// One past 10FFFF, the last Unicode code point.
	EXPECT_EQ(get_letter_index(f, 0x110000), -1);
	EXPECT_EQ(get_letter_index(NULL, 'A'), -1);
	// C6 was loaded before 10A000 and the aliases, so these are looked up again to show that the
	// removal left their entries reachable.
	font_remove_letter(f, 0xC6);
	EXPECT_EQ(get_letter_index(f, 0xC6), -1);
	EXPECT_EQ(get_letter(f, 0x10A000)->codepoint, 0x10A000u);
	EXPECT_EQ(get_letter(f, 0x3A3)->alias, 0x10A000);
	free_font(f);
}

TEST(VectorFontLoad, MissingIndexGivesTheFallbackAndAnIndexWithoutRangesNothing)
{
	vector_font_t *f = font_from_fileball({{"other.txt", "x"}});
	EXPECT_GT(f->letter_count, 0);
	EXPECT_GE(get_letter_index(f, ' '), 0);
	free_font(f);
	// An index that is present but lists no block counts as loaded: the font stays empty and gets
	// no fallback glyphs.
	f = font_from_fileball({{"type_index.txt", "// nothing\n"}});
	EXPECT_EQ(f->letter_count, 0);
	free_font(f);
	CaptureStderr();
	f = make_font_from_zball("garbage", 7);
	GetCapturedStderr();
	EXPECT_GE(get_letter_index(f, ' '), 0);
	free_font(f);
}

TEST(VectorFontLoad, FolderSaveAndReloadAreIdentical)
{
	std::string dir = vn_test_tmpdir("vfont-save");
	vn_test_write_file(dir, "a.txt", block_a);
	vn_test_write_file(dir, "b.txt", block_b);
	vn_test_write_file(dir, "subst.txt", subst);
	vn_test_write_file(dir, "cjk.txt", "\xE5\x9B\x9E 0 A A\n\xFF 0 A\n\xF4\x90\x80\x80 0 A\nX\n");
	// The CR before each line feed must not disturb the parsing.
	std::string index = vn_test_write_file(dir, "index.txt",
	                                       "range 0 7F \"a.txt\"\r\nrange 80 10FFFF \"b.txt\"\r\n"
	                                       "substitutions \"subst.txt\"\r\ncjkdecomp \"cjk.txt\"\r\n");
	CaptureStderr();
	vector_font_t *f = make_font(index.c_str());
	std::string err = GetCapturedStderr();
	EXPECT_NE(err.find("Decomposition line 2: invalid character"), std::string::npos) << err;
	EXPECT_NE(err.find("Decomposition line 3: invalid character"), std::string::npos) << err;

	// side by side: two A of width 2
	int i = get_letter_index(f, 0x56DE);
	ASSERT_GE(i, 0);
	process_one_glyph(f, i);
	letter_t *d = &f->letter[i];
	ASSERT_NE(d->vobj, nullptr);
	// One stroke from each A of b.txt; the A of a.txt would give four. Two widths of 2 centred on
	// 0 span -2 to 2.
	EXPECT_EQ(d->vobj->count, 2);
	EXPECT_NEAR(d->bb[0], -2., 1e-6);
	EXPECT_NEAR(d->bb[1], 2., 1e-6);
	EXPECT_NEAR(d->width, 4., 1e-6);

	ASSERT_EQ(save_font(f, index.c_str()), 1);
	// the superseded A is not written; A goes to the first range covering it
	EXPECT_EQ(vn_test_read_file(dir + "/a.txt"), "glyph 'A'\n\tp1 -1 0\n\tp2 1 6\n\tlines p1 p2\n\n\n");
	vector_font_t *g = make_font(index.c_str());
	for (int k = 0; k < f->letter_count; k++)
	{
		letter_t *l = &f->letter[k];
		// The superseded A is still in the array, but its code point leads to the later entry. It
		// was not saved, so comparing it with the reloaded A would fail.
		if (get_letter_index(f, l->codepoint) != k) continue;
		letter_t *m = get_letter(g, l->codepoint);
		ASSERT_NE(m, nullptr) << l->codepoint;
		// EXPECT_STREQ tells a null pointer from an empty string, so both are mapped to "".
		EXPECT_STREQ(l->glyphdata ? l->glyphdata : "", m->glyphdata ? m->glyphdata : "") << l->codepoint;
		EXPECT_EQ(l->alias, m->alias);
	}
	free_font(g);
	CaptureStderr();
	// The test neither reads nor frees f after this call and treats it as handed over.
	vector_font_t *r = remake_font(NULL, f); // the remembered index
	GetCapturedStderr();
	EXPECT_GE(get_letter_index(r, 0x56DE), 0);
	free_font(r);
}

TEST(VectorFontLoad, SaveStaysInsideTheFolderAndKeepsOldFilesOnFailure)
{
	std::string dir = vn_test_tmpdir("vfont-escape");
	std::string outside = vn_test_tmpdir("vfont-outside");
	vn_test_write_file(outside, "x.txt", "keep");
	// Two ways out of the folder, a relative path through the parent and an absolute one. The last
	// component of the outside path is appended to "../", which reaches the file when both
	// temporary folders share a parent.
	std::string index = vn_test_write_file(dir, "index.txt",
	                                       "range 0 7F \"../" + outside.substr(outside.rfind('/') + 1) +
	                                           "/x.txt\"\nrange 0 7F \"" + outside + "/x.txt\"\n");
	vector_font_t *f = init_font();
	std::string text = block_a;
	make_font_block_from_text(f, text.data(), "a");
	CaptureStderr();
	EXPECT_EQ(save_font(f, index.c_str()), 0);
	std::string err = GetCapturedStderr();
	EXPECT_NE(err.find("outside the font's folder"), std::string::npos) << err;
	EXPECT_EQ(vn_test_read_file(outside + "/x.txt"), "keep");
	free_font(f);

	// a block that cannot be replaced (a folder stands at its name) fails with the message; the other is written
	ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
	vn_test_write_file(dir + "/sub/keep.txt", "keep");
	vn_test_write_file(dir, "b.txt", "old");
	// The failing block comes first, so a written b.txt shows that saving continues after a
	// failure, even though the result is 0.
	index = vn_test_write_file(dir, "index2.txt", "range 0 7F \"sub\"\nrange 0 FF \"b.txt\"\n");
	f = init_font();
	// Filled afresh because make_font_block_from_text takes a writable buffer and may have changed
	// it.
	text = block_a;
	make_font_block_from_text(f, text.data(), "a");
	CaptureStderr();
	EXPECT_EQ(save_font(f, index.c_str()), 0);
	err = GetCapturedStderr();
	EXPECT_NE(err.find("Couldn't save font block to file '" + dir + "/sub'."), std::string::npos) << err;
	EXPECT_EQ(vn_test_read_file(dir + "/sub/keep.txt"), "keep");
	// Only C6: A belongs to the first range covering it, and b.txt does not take it over although
	// that block failed.
	EXPECT_EQ(vn_test_read_file(dir + "/b.txt"), "glyph 00C6\n\tcopy 'A'\n\tmove 1\n\n\n");
	free_font(f);

	// an unreadable index adds the fallback glyphs and writes nothing
	f = init_font();
	EXPECT_EQ(save_font(f, (dir + "/none.txt").c_str()), 0);
	EXPECT_GE(get_letter_index(f, 'A'), 0);
	free_font(f);
}

// Malformed glyph texts: a message naming the glyph and its line, no point or line outside the work area, and
// no NaN in a box.
TEST(VectorFontLoad, MalformedGlyphTextsGiveMessagesAndStayFinite)
{
	// 10 + 120 = 130 bytes, over the limit of 127.
	std::string many_points, many_lines, long_line = "p1 0 0 // " + std::string(120, 'x');
	// All 401 lines set the same p1, so the limit counts points set, not different slots.
	for (int i = 1; i <= 401; i++) many_points += "p1 0 0\n";
	for (int i = 0; i < 401; i++) many_lines += "lines p1 p2\n";
	// The messages show the limits: p999999999 is reported as slot 100000, so the number is capped
	// first, and a rect at p398 needs slots 398 to 401, of which 400 is the first outside.
	struct
	{
		const char *name;
		std::string text;
		const char *message; // expected in the output, "" for none
	} cases[] = {
	    {"huge point number", "p999999999 1 1\nlines p1 p999999999", "point slot 100000 outside"},
	    {"negative slot", "p-5 1 1", "point slot -5 outside"},
	    {"slot 400", "p400 1 1", "point slot 400 outside"},
	    {"401 points", many_points + "lines p1 p2", "more than 400 points"},
	    {"401 lines", "p1 0 0\np2 1 1\n" + many_lines, "l->line_count has become too large in font_add_line()"},
	    {"128-byte line", long_line + "\np2 1 1", "longer than 127 bytes"},
	    {"circle of 0 sides", "circle p1 p4 0 1 0 0 0\nlines p1 to p4", "circle of 0 sides"},
	    {"nan", "p1 nan 0\np2 1 1\nlines p1 p2", "not finite"},
	    {"inf", "p1 0 0\np2 1 1\nlines p1 p2\nscale inf", "not finite"},
	    {"1e999", "p1 1e999 0\np2 1 1\nlines p1 p2\nbounds -1e999 1", "not finite"},
	    {"huge scale", "p1 1e300 1e300\np2 1 1\nlines p1 p2\nscale 1e300\nrotate 1", ""},
	    {"mirror of a huge range", "p1 1 1\nmirror v0 p1 p100000 p2", "outside"},
	    {"rect at the end", "rect p398 0 0 1 1", "point slot 400 outside"},
	    {"copy cycle", "copy 'Q'", "nested too deeply"},
	    {"copies doubling at each depth", "subglyph 2\ncopy 'Z' 2\ncopy 'Z' 2\nsubend\ncopy 'Z' 2",
	     "more copies than a glyph may make"},
	    {"garbage", "\x01\x02 p\xff lines to to p copy '\nsubglyph\nscale last\nlines p1 to", ""},
	};
	for (auto &c : cases)
	{
		// Q and R copy each other for the cycle case. In the doubling case sub-glyph 2 calls
		// itself twice, so depth 20 alone would mean 2^20 copies, over a million; a depth limit by
		// itself would not keep that short, hence the separate limit on copies.
		std::string text = "glyph 'Z'\n" + c.text + "\nglyph 'Q'\ncopy 'R'\nglyph 'R'\ncopy 'Q'\n";
		vector_font_t *f = init_font();
		make_font_block_from_text(f, text.data(), "t");
		CaptureStderr();
		int i = get_letter_index(f, 'Z');
		process_one_glyph(f, i);
		std::string err = GetCapturedStderr();
		letter_t *l = &f->letter[i];
		// An empty message is found at position 0, so those cases pass here whatever was printed.
		EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
		if (c.message[0])
		{
			EXPECT_NE(err.find("Glyph "), std::string::npos) << c.name;
		}
		ASSERT_NE(l->vobj, nullptr) << c.name;
		for (int k = 0; k < 4; k++) EXPECT_FALSE(std::isnan(l->bb[k])) << c.name;
		EXPECT_FALSE(std::isnan(l->width)) << c.name;
		// One sum checks two coordinates, since an infinity or NaN in either can't give a finite
		// result.
		for (int k = 0; k < l->vobj->count; k++)
			EXPECT_TRUE(std::isfinite(l->vobj->seg[k].p1.x + l->vobj->seg[k].p2.y)) << c.name;
		EXPECT_LE(l->line_count, 400);
		EXPECT_LE(l->point_count, 400);
		free_font(f);
	}
}

TEST(VectorFontLoad, MalformedIndexesBlocksAndDecompositions)
{
	// None of these yields a usable range. The index itself exists, so the font must be empty and
	// not the fallback.
	const char *indexes[] = {"range",
	                         "range 0",
	                         "range 0 7F",
	                         "range 0 7F \"",
	                         "range 0 7F \"\"",
	                         "substitutions",
	                         "substitutions \"",
	                         "range 0 7F \"a.txt",
	                         "rangeXXXXXXXXXXXXXXXXXXXXXXXXXX 0 7F \"a.txt\""};
	for (const char *ix : indexes)
	{
		CaptureStderr();
		// a.txt is in the archive, so accepting a broken line by mistake would show up as letters.
		vector_font_t *f = font_from_fileball({{"type_index.txt", ix}, {"a.txt", block_a}});
		GetCapturedStderr();
		EXPECT_EQ(f->letter_count, 0) << ix;
		free_font(f);
	}
	// a truncated fileball, headers with bad code points, lines before the first header, self-aliases
	CaptureStderr();
	std::string fbt = fileball_text({{"type_index.txt", "range 0 7F \"a.txt\""}, {"a.txt", block_a}});
	// a.txt still states its full size but lacks its last 20 bytes, while the index text before it
	// is whole.
	buffer_t b = buf_string_copy(fbt.substr(0, fbt.size() - 20).c_str());
	fileball_t fb = fileball_extract_mem_to_struct(&b);
	vector_font_t *f = make_font_from_fileball(&fb, "type_index.txt");
	free_fileball_struct(&fb);
	free_buf(&b);
	EXPECT_GE(get_letter_index(f, 'A'), 0); // an invalid archive has no index: the fallback font
	free_font(f);
	f = init_font();
	std::string text = "stray line\nglyph 'A'\np1 0 0\nglyph 110000\np1 1 1\nglyph 12\nlines p1 p1\n";
	make_font_block_from_text(f, text.data(), "bad");
	// 43 = 44 is accepted first, so 44 = 43 is the line that would close the cycle. FFFFFFFFF has
	// nine digits, more than 32 bits hold, and 110000 is no valid target.
	make_font_aliases_from_text(f, "42 = 42\n43 = 44\n44 = 43\nFFFFFFFFF = 'A'\n45 = 110000\n");
	// 4E00 is listed as made of itself, and 999999 and -1 stand where the first test folder has 0.
	cjkdec_load_text(f, "\xE4\xB8\x80 999999 \xE4\xB8\x80 \xE4\xB8\x80\n\xE4\xB8\x81 -1\n");
	std::string err = GetCapturedStderr();
	EXPECT_NE(err.find("line 4: invalid code point"), std::string::npos) << err;
	EXPECT_STREQ(get_letter_glyphdata(f, 'A'), "p1 0 0"); // neither the stray line nor the bad glyph's
	EXPECT_EQ(get_letter_index(f, 'B'), -1);              // a self-alias is refused
	EXPECT_EQ(get_letter(f, 'D'), nullptr);               // so is the alias closing a cycle
	EXPECT_EQ(get_letter_index(f, 'E'), -1);
	// Nothing is asserted in the loop: returning from every call is the check, and endless
	// recursion would show as a crash or hang.
	for (int i = 0; i < f->letter_count; i++) process_one_glyph(f, i); // the self-decomposition ends
	free_font(f);
}
