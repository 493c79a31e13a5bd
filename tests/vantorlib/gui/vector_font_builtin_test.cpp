// The built-in vector font: current with its generator, its coverage, spacers and design limits, the fallback font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/text/unicode.h"

// Drawable as the text drawer finds it: a glyph, an alias, a decomposition's base or mark, or the capital.
static int drawable(vector_font_t *f, uint32_t cp, int depth = 0)
{
	if (depth > 8 || cp == 0) return 0;
	int i = get_letter_index(f, cp);
	if (i >= 0)
	{
		process_one_glyph(f, i);
		letter_t *l = &f->letter[i];
		if (letter_is_drawable(l)) return 1;
		if (l->alias && drawable(f, (uint32_t)l->alias, depth + 1)) return 1;
	}
	unicode_data_t d = get_unicode_data(cp);
	if (d.codepoint != cp) return 0;
	if (d.decomposition[0] &&
	    (drawable(f, d.decomposition[0], depth + 1) || drawable(f, d.decomposition[1], depth + 1)))
		return 1;
	if (d.uppercase && d.uppercase != cp) return drawable(f, d.uppercase, depth + 1);
	return 0;
}

TEST(VectorFontBuiltin, CoversTheListAndKeepsTheDesignUnits)
{
	vector_font_t *f = vector_font_load_from_header();
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(font, f);
	ASSERT_GT(f->letter_count, 300);
	EXPECT_EQ(f->cjkdec_index, nullptr); // the fileball loader ignores the decomposition line

	struct
	{
		uint32_t lo, hi;
	} ranges[] = {{0x20, 0x7E},     {0xA0, 0x17F},      {0x391, 0x3A1},   {0x3A3, 0x3A9},
	              {0x400, 0x42F},   {0x5D0, 0x5EA},     {0x621, 0x63A},   {0x641, 0x64A},
	              {0xFE80, 0xFEFC}, {0xF0061, 0xF007A}, {0xE010, 0xE02F}, {0xF003A, 0xF003F}};
	const uint32_t singles[] = {0xB0,    0xBD,    0xD7,    0xB1,    0x2212,  0x221A,  0x221E, 0x2248, 0x2260,
	                            0x2026,  0x2013,  0x2014,  0x2190,  0x2192,  0x21E6,  0x21E7, 0x21E8, 0x21E9,
	                            0x2610,  0x2611,  0x2714,  0x274C,  0x26A0,  0x2A09,  0xFFFD, 0x2009, 0x200A,
	                            0x1F4C1, 0x1F4C4, 0x1F4CC, 0x1F5B4, 0xF2612, 0xF0100, 0x300,  0x301,  0x308,
	                            0xC6,    0xD0,    0xD8,    0xDE,    0xDF,    0x110,   0x126,  0x131,  0x141,
	                            0x14A,   0x152,   0x166,   0xC5,    0xE5};
	for (auto &r : ranges)
		for (uint32_t cp = r.lo; cp <= r.hi; cp++) EXPECT_TRUE(drawable(f, cp)) << std::hex << cp;
	for (uint32_t cp : singles) EXPECT_TRUE(drawable(f, cp)) << std::hex << cp;
	for (uint32_t cp = 'a'; cp <= 'z'; cp++) EXPECT_EQ(get_letter_index(f, cp), -1) << (char)cp;
	for (uint32_t cp : {0xC6u, 0xD0u, 0xD8u, 0xDEu, 0xDFu, 0x126u, 0x131u, 0x141u, 0x14Au, 0x152u, 0x166u})
		EXPECT_NE(get_letter_glyphdata(f, cp), nullptr) << std::hex << cp; // own glyphs, no decomposition

	// spacers exactly as wide as listed
	double widths[32];
	for (int i = 0; i <= 12; i++) widths[i] = i;
	for (int i = 1; i <= 6; i++) widths[12 + i] = i / 12.;
	for (int i = 0; i < 9; i++) widths[19 + i] = 24. + 12. * i;
	for (int i = 0; i < 4; i++) widths[28 + i] = 240. + 120. * i;
	for (int i = 0; i < 32; i++)
	{
		letter_t *l = get_letter(f, 0xE010 + i);
		ASSERT_NE(l, nullptr);
		process_one_glyph(f, get_letter_index(f, 0xE010 + i));
		EXPECT_EQ(l->width, (float)widths[i]) << std::hex << 0xE010 + i;
		EXPECT_EQ(l->vobj->count, 0);
	}

	// every glyph within +-12 units and above -2; digits fit the 4-unit cell; marks above the capitals
	for (int i = 0; i < f->letter_count; i++)
	{
		letter_t *l = &f->letter[i];
		process_one_glyph(f, i);
		if (l->vobj == NULL || l->vobj->count == 0) continue;
		rect_t r = vobj_bounding_rect(l->vobj);
		EXPECT_GE(r.p0.x, -12.) << std::hex << l->codepoint;
		EXPECT_LE(r.p1.x, 12.) << std::hex << l->codepoint;
		EXPECT_GE(r.p0.y, -2. - 1e-9) << std::hex << l->codepoint;
		EXPECT_LE(r.p1.y, 12.) << std::hex << l->codepoint;
		EXPECT_LE(l->point_count, 400);
	}
	for (uint32_t cp = '0'; cp <= '9'; cp++) EXPECT_LE(get_letter(f, cp)->width, 4.f) << (char)cp;
	for (uint32_t cp : {0x300u, 0x301u, 0x302u, 0x308u, 0x30Au})
	{
		letter_t *l = get_letter(f, cp);
		EXPECT_GE(l->bb[2], 6. + 8. / 12. - 1e-3) << std::hex << cp;
		EXPECT_LE(l->bb[3], 7. + 8. / 12. + 1e-3) << std::hex << cp;
	}
	free_font(f);
	EXPECT_EQ(font, nullptr);
}

// Every block file of the index loads on its own with at least its listed number of glyphs and its named contents;
// the blocks whose contents are fixed hold exactly those code points (or that many), and each of their glyphs
// compiles quietly into lines.
TEST(VectorFontBuiltin, EveryBlockHoldsItsGlyphs)
{
	buffer_t inflated = gz_decompress_to_buffer(vector_font_zball, vector_font_zball_size);
	fileball_t fb = fileball_extract_mem_to_struct(&inflated);
	fileball_subfile_t *index = fileball_find_subfile(&fb, "type_index.txt");
	ASSERT_NE(index, nullptr);
	std::vector<std::string> names;
	for (const char *line = index->data; line && *line; line = strchr(line, '\n') ? strchr(line, '\n') + 1 : NULL)
	{
		unsigned lo, hi;
		char name[128];
		if (sscanf(line, "range %X %X \"%127[^\"]\"", &lo, &hi, name) == 3) names.push_back(name);
	}
	ASSERT_EQ(names.size(), 31u);

	struct
	{
		const char *name;
		int count;
		std::vector<std::pair<uint32_t, uint32_t>> listed; // every code point of these ranges, and no other
	} fixed[] = {
	    {"hiragana.txt", 91, {{0x3041, 0x3096}, {0x309B, 0x309F}}},
	    {"katakana.txt", 96, {{0x30A0, 0x30FF}}},
	    {"cjk_strokes.txt", 36, {{0x31C0, 0x31E3}}},
	    {"cjk_radicals.txt", 14, {}},
	    {"cjk_ideographs.txt", 66, {}},
	    {"phoenician.txt", 26, {{0x10900, 0x10919}}},
	    {"private_cjk.txt", 4, {}},
	    {"private_use.txt", 32, {{0xE010, 0xE02F}}},
	    {"control_pictures.txt", 5, {{0x2400, 0x2400}, {0x2409, 0x240A}, {0x240D, 0x240D}, {0x2421, 0x2421}}},
	    {"misc_symbols.txt", 4, {{0x1F4C1, 0x1F4C1}, {0x1F4C4, 0x1F4C4}, {0x1F4CC, 0x1F4CC}, {0x1F5B4, 0x1F5B4}}},
	    {"suppl_private_use.txt", 8, {{0xF003A, 0xF003F}, {0xF0100, 0xF0100}, {0xF2612, 0xF2612}}},
	    {"unclassified.txt", 7, {}},
	};
	// every block of the index, in its order, with the number of glyphs it holds at least
	const struct
	{
		const char *name;
		int count;
	} blocks[] = {
	    {"basic_latin.txt", 69},
	    {"latin_sup.txt", 35},
	    {"latin_extA.txt", 17},
	    {"latin_extB.txt", 103},
	    {"ipa.txt", 59},
	    {"combining_diacritical_marks.txt", 107},
	    {"greek.txt", 50},
	    {"cyrillic.txt", 55},
	    {"armenian.txt", 59},
	    {"hebrew.txt", 31},
	    {"arabic.txt", 61},
	    {"arabic_forms_a.txt", 10},
	    {"arabic_forms_b.txt", 88},
	    {"superscripts_subscripts.txt", 42},
	    {"arrows.txt", 36},
	    {"math_operators.txt", 10},
	    {"control_pictures.txt", 5},
	    {"enclosed_alphanumerics.txt", 47},
	    {"cjk_radicals.txt", 14},
	    {"2xxx.txt", 32},
	    {"hiragana.txt", 91},
	    {"katakana.txt", 96},
	    {"cjk_strokes.txt", 36},
	    {"cjk_ideographs.txt", 66},
	    {"private_use.txt", 32},
	    {"phoenician.txt", 26},
	    {"misc_symbols.txt", 4},
	    {"small_latin.txt", 22},
	    {"private_cjk.txt", 4},
	    {"suppl_private_use.txt", 8},
	    {"unclassified.txt", 7},
	};
	ASSERT_EQ(names.size(), sizeof blocks / sizeof blocks[0]);
	// what the blocks are named for
	const struct
	{
		const char *name;
		std::vector<std::pair<uint32_t, uint32_t>> cps;
	} named[] = {
	    {"basic_latin.txt", {{0x20, 0x60}, {0x7B, 0x7E}}},
	    {"latin_sup.txt",
	     {{0xA1, 0xAC},
	      {0xAE, 0xBF},
	      {0xC5, 0xC6},
	      {0xD0, 0xD0},
	      {0xD8, 0xD8},
	      {0xDE, 0xDF},
	      {0xE5, 0xE5},
	      {0xFE, 0xFE}}},
	    {"math_operators.txt",
	     {{0x2212, 0x2212}, {0x221A, 0x221A}, {0x221E, 0x221E}, {0x2248, 0x2248}, {0x2260, 0x2260}}},
	    {"enclosed_alphanumerics.txt", {{0x2460, 0x2473}, {0x24B6, 0x24CF}}},
	    {"2xxx.txt",
	     {{0x2009, 0x200A},
	      {0x2013, 0x2014},
	      {0x2026, 0x2026},
	      {0x20AC, 0x20AC},
	      {0x20DE, 0x20DF},
	      {0x2318, 0x2318},
	      {0x2605, 0x2606},
	      {0x2610, 0x2612},
	      {0x26A0, 0x26A0},
	      {0x2713, 0x2718}}},
	    {"small_latin.txt", {{0xF0061, 0xF007A}}},
	};
	int total = 0;
	vector_font_t *whole = make_font_from_fileball(&fb, "type_index.txt");
	for (size_t b = 0; b < names.size(); b++)
	{
		const std::string &name = names[b];
		vector_font_t *f = init_font();
		EXPECT_EQ(make_font_block_from_struct(f, &fb, name.c_str()), 1) << name;
		EXPECT_EQ(name, blocks[b].name);
		EXPECT_GE(f->letter_count, blocks[b].count) << name;
		total += f->letter_count;
		for (auto &nm : named)
			if (name == nm.name)
			{
				for (auto &r : nm.cps)
					for (uint32_t cp = r.first; cp <= r.second; cp++)
						EXPECT_GE(get_letter_index(f, cp), 0) << name << " " << std::hex << cp;
			}
		for (auto &fx : fixed)
		{
			if (name != fx.name) continue;
			EXPECT_EQ(f->letter_count, fx.count) << name;
			int listed = 0;
			for (auto &r : fx.listed)
				for (uint32_t cp = r.first; cp <= r.second; cp++, listed++)
					EXPECT_GE(get_letter_index(f, cp), 0) << name << " " << std::hex << cp;
			if (!fx.listed.empty())
			{
				EXPECT_EQ(listed, fx.count) << name;
			}
			for (int i = 0; i < f->letter_count; i++)
			{
				uint32_t cp = f->letter[i].codepoint;
				int w = get_letter_index(whole, cp);
				ASSERT_GE(w, 0) << std::hex << cp;
				testing::internal::CaptureStderr();
				process_one_glyph(whole, w);
				EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << std::hex << cp;
				ASSERT_NE(whole->letter[w].vobj, nullptr) << std::hex << cp;
				if (cp < 0xE010 || cp > 0xE02F) // the spacers have only their widths
				{
					EXPECT_GT(whole->letter[w].vobj->count, 0) << std::hex << cp;
				}
			}
		}
		free_font(f);
	}
	EXPECT_GE(total, 1322);
	// and letters drawn with the glyph of another code point, each reaching a drawn glyph and none standing in
	// for a glyph of its own
	fileball_subfile_t *subst = fileball_find_subfile(&fb, "substitutions.txt");
	ASSERT_NE(subst, nullptr);
	int aliases = 0;
	for (const char *line = subst->data; line && *line; line = strchr(line, '\n') ? strchr(line, '\n') + 1 : NULL)
	{
		unsigned cp;
		char target[16];
		if (sscanf(line, "%X = %15s", &cp, target) != 2) continue;
		aliases++;
		EXPECT_TRUE(drawable(whole, cp)) << std::hex << cp;
		for (const std::string &name : names)
		{
			vector_font_t *f = init_font();
			make_font_block_from_struct(f, &fb, name.c_str());
			EXPECT_EQ(get_letter_index(f, cp), -1) << std::hex << cp << " has a glyph in " << name;
			free_font(f);
		}
	}
	EXPECT_GE(aliases, 40);
	// the unclassified glyphs: the full stop, the replacement character, a face and four ideographs of the
	// extensions
	for (uint32_t cp : {0x3002u, 0xFFFDu, 0x1F612u}) EXPECT_GE(get_letter_index(whole, cp), 0) << std::hex << cp;
	int extension = 0;
	for (int i = 0; i < whole->letter_count; i++)
		extension += whole->letter[i].codepoint >= 0x20000 && whole->letter[i].codepoint <= 0x2FFFF;
	EXPECT_EQ(extension, 4);
	// the hair strokes repeat one stroke through sub-glyphs that copy each other
	letter_t *hair = get_letter(whole, 0x10A000);
	ASSERT_NE(hair, nullptr);
	EXPECT_EQ(hair->vobj->count, 3);
	free_font(whole);
	free_fileball_struct(&fb);
	free_buf(&inflated);
}

TEST(VectorFontBuiltin, FallbackFontHoldsItsGlyphs)
{
	vector_font_t *f = init_font();
	font_add_fallback_glyphs(f);
	EXPECT_EQ(f->letter_count, 108);
	for (uint32_t cp : {0x20u, 0x41u, 0x60u, 0x7Cu, 0xB0u, 0x2610u, 0x2611u, 0x2714u, 0x2A09u, 0x1F4CCu, 0xF0100u,
	                    0xF2612u, 0xF003Au, 0xF003Cu, 0xE010u, 0xE02Fu})
	{
		int i = get_letter_index(f, cp);
		ASSERT_GE(i, 0) << std::hex << cp;
		testing::internal::CaptureStderr();
		process_one_glyph(f, i);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << std::hex << cp;
		EXPECT_NE(f->letter[i].vobj, nullptr);
	}
	EXPECT_EQ(get_letter_index(f, '^'), -1);
	EXPECT_EQ(get_letter_index(f, 'a'), -1);
	free_font(f);
}

// The generator run into a temporary folder reproduces the committed font folder and fallback table, and the
// compiled-in fileball inflates to the committed folder.
TEST(VectorFontBuiltin, GeneratedFilesAreCurrent)
{
	const char *const inputs = "vantorlib/gui/generated/vector_font.inputs";
	if (std::string why = vn_test_generated_inputs_differ(inputs); !why.empty()) GTEST_SKIP() << why;
	std::string src = vn_test_source_dir(), out = vn_test_tmpdir("vfont-gen");
	std::string gen = src + "/vantorlib/gui/generated";
	std::string cmd = std::string("'") + VN_GEN_VECTOR_FONT + "' '" + src + "' '" + out + "' 2>/dev/null";
	ASSERT_EQ(system(cmd.c_str()), 0) << cmd;

	auto ball = [](const std::string &dir)
	{
		const char *paths[] = {dir.c_str()};
		buffer_t b = fileball_make_uncompressed(paths, 1, -1);
		std::string s(b.buf ? b.buf : "", b.len);
		free_buf(&b);
		return s;
	};
	std::string committed = ball(gen + "/vector_font");
	EXPECT_GT(committed.size(), 10000u);
	EXPECT_TRUE(ball(out + "/vector_font") == committed) << "regenerate with gen_vector_font SOURCE_DIR "
	                                                        "vantorlib/gui/generated";
	for (const char *name : {"/vector_font_fallback.cpp", "/vector_font_licences.txt", "/vector_font.inputs"})
		EXPECT_TRUE(vn_test_read_file(out + name) == vn_test_read_file(gen + name)) << name;

	buffer_t inflated = gz_decompress_to_buffer(vector_font_zball, vector_font_zball_size);
	EXPECT_TRUE(std::string(inflated.buf ? inflated.buf : "", inflated.len) == committed);

	// the font loaded from a copy of its folder and saved back rewrites its block files byte for byte
	std::string copy = vn_test_tmpdir("vfont-resave");
	EXPECT_EQ(fileball_extract_mem_to_path(&inflated, copy.c_str()), 33);
	free_buf(&inflated);
	vector_font_t *f = make_font((copy + "/type_index.txt").c_str());
	EXPECT_EQ(save_font(f, (copy + "/type_index.txt").c_str()), 1);
	free_font(f);
	EXPECT_TRUE(ball(copy) == committed);
}
