/*
 * Checks lookups of Unicode properties in two sources: the built-in table, read through
 * get_unicode_data, and tables that load_unicode_data_from_file builds from a database file. In
 * both, a code point leads to a page, the page to an index and the index to a record, and a range
 * shares the record of its first code point. A load returns records and page table as a pair, and
 * free_unicode_data releases both. The tests that compare the built-in table with the system
 * database skip when that file is not readable or its inputs differ. The rest covers text
 * direction and Arabic letter forms, which build on the same properties.
 */
#include "vantorlib/text/unicode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/test_env.h"
#include "support/test_files.h"

namespace
{

const char *const system_ucd = "/usr/share/unicode/UnicodeData.txt";
// Names the recorded inputs of the generated table. When they differ from what is installed, the
// two comparison tests skip, since a mismatch would then not mean that the table is out of date.
const char *const table_inputs = "vantorlib/text/generated/unicode_data_table.inputs";

// The record a loaded page table gives for cp, NULL when its page is missing.
const unicode_data_t *loaded_record(const unicode_data_t *data, unicode_lut_index_t **lut, uint32_t cp)
{
	// The high bits choose the page and the low bits the slot: 0x12345 gives page 36, slot 0x345.
	// cp is not checked, so it must be below 0x110000. A slot that was never set holds 0 and gives
	// record 0, not NULL, so callers also compare the codepoint.
	const unicode_lut_index_t *page = lut[cp >> UNICODE_LUT_PAGE_BITS];
	return page ? &data[page[cp & (UNICODE_LUT_PAGE_SIZE - 1)]] : nullptr;
}

// A small database in the standard format.
const char *const fixture_ucd = "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n"
                                "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
                                "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
                                "00A0;NO-BREAK SPACE;Zs;0;CS;<noBreak> 0020;;;;N;NON-BREAKING SPACE;;;;\n"
                                "00C0;LATIN CAPITAL LETTER A WITH GRAVE;Lu;0;L;0041 0300;;;;N;;;;00E0;\n"
                                "0300;COMBINING GRAVE ACCENT;Mn;230;NSM;;;;;N;;;;;\n"
                                "2066;LEFT-TO-RIGHT ISOLATE;Cf;0;LRI;;;;;N;;;;;\n"
                                "3000;<Test Range, First>;Lo;0;L;;;;;N;;;;;\n"
                                "5000;<Test Range, Last>;Lo;0;L;;;;;N;;;;;\n"
                                "FB01;LATIN SMALL LIGATURE FI;Ll;0;L;<compat> 0066 0069;;;;N;;;;;\n";

// The source tree: VN_SOURCE_DIR when the generator is found there, else the tree this file was compiled from.
std::string source_dir()
{
	// The generator script serves as the marker that the directory really is a source tree.
	std::string dir = vn_test_source_dir();
	if (access((dir + "/tools/gen_unicode_table.py").c_str(), R_OK) == 0) return dir;
	std::string here = __FILE__;
	// Cutting at the last "/tests/" turns /x/tests/vantorlib/text/unicode_test.cpp into /x.
	return here.substr(0, here.rfind("/tests/"));
}

} // namespace

// Kept first: under ctest every test runs in a process of its own, so this is the first lookup of its process.
TEST(UnicodeData, FirstLookupFromTwoThreads)
{
	// The latch lets neither thread go on until both have arrived, so their first lookups overlap
	// as closely as possible.
	std::latch start(2);
	unicode_data_t a[2], b[2];
	auto look = [&](int k)
	{
		start.arrive_and_wait();
		// Each thread writes its own slot k, so the results need no lock; they are read after both
		// joins.
		a[k] = get_unicode_data(0x41);
		b[k] = get_unicode_data(0x25000);
	};
	std::thread t0(look, 0), t1(look, 1);
	t0.join();
	t1.join();
	ASSERT_NE(codepoint_lut, nullptr);
	for (int k = 0; k < 2; k++)
	{
		EXPECT_EQ(a[k].codepoint, 0x41u);
		EXPECT_EQ(a[k].lowercase, 0x61u);
		// 0x25000 lies inside a range, so the record is that of the range's first code point,
		// 0x20000.
		EXPECT_EQ(b[k].codepoint, 0x20000u);
	}
}

TEST(UnicodeData, Records)
{
	unicode_data_t r = get_unicode_data(0x41);
	EXPECT_EQ(r.category, uccat_Lu);
	EXPECT_EQ(r.bidi_category, bidicat_L);
	EXPECT_EQ(r.lowercase, 0x61u);
	EXPECT_EQ(r.decomposition_type, decomp_none);

	// The letter with grave splits into A (0x41) and the combining grave accent (0x300).
	r = get_unicode_data(0xC0);
	EXPECT_EQ(r.decomposition_type, decomp_canonical);
	EXPECT_EQ(r.decomposition[0], 0x41u);
	EXPECT_EQ(r.decomposition[1], 0x300u);

	r = get_unicode_data(0xFF21); // fullwidth A
	EXPECT_EQ(r.decomposition_type, decomp_wide);
	EXPECT_EQ(r.lowercase, 0xFF41u);

	r = get_unicode_data(0x05D0); // alef
	EXPECT_EQ(r.bidi_category, bidicat_R);
	// Arabic letters have a class of their own, AL, apart from the R of Hebrew.
	EXPECT_EQ(get_unicode_data(0x0628).bidi_category, bidicat_AL);
	EXPECT_EQ(get_unicode_data(0x0301).bidi_category, bidicat_NSM);
	EXPECT_EQ(get_unicode_data(0x10900).codepoint, 0x10900u); // Phoenician
	// Like the line above, this needs code points wider than 16 bits.
	EXPECT_EQ(get_unicode_data(0x1F612).codepoint, 0x1F612u);
}

TEST(UnicodeData, RangesAndGaps)
{
	// The built-in table covers this block with one shared record, so r.codepoint is the start of
	// the range and not the cp asked for. ASSERT stops at the first mismatch instead of reporting
	// up to 1982 of them.
	for (uint32_t cp = 0x2001; cp <= 0x27BE; cp++)
	{
		unicode_data_t r = get_unicode_data(cp);
		ASSERT_EQ(r.codepoint, 0x2000u) << std::hex << cp;
		ASSERT_STREQ(r.name, "<Symbols>");
		ASSERT_EQ(r.category, uccat_So);
		ASSERT_EQ(r.bidi_category, bidicat_ON);
	}
	// The end of a range has a record of its own, which keeps the "Last" in its name.
	EXPECT_STREQ(get_unicode_data(0x27BF).name, "<Symbols, Last>");

	// Inside ranges, including pages that hold no record of their own
	struct
	{
		// cp is the code point asked for, first the start of the range it must resolve to.
		uint32_t cp, first;
		const char *name;
	} ranges[] = {
	    {0x25000, 0x20000, "<CJK Ideograph Extension B>"},      {0x2B800, 0x2B740, "<CJK Ideograph Extension D>"},
	    {0xE0150, 0xE0100, "<Variation Selectors Supplement>"}, {0xF8000, 0xF0000, "<Plane 15 Private Use>"},
	    {0x108000, 0x100000, "<Plane 16 Private Use>"},
	};
	for (auto &c : ranges)
	{
		unicode_data_t r = get_unicode_data(c.cp);
		EXPECT_EQ(r.codepoint, c.first) << std::hex << c.cp;
		EXPECT_STREQ(r.name, c.name);
	}
	// Properties of the range record hold for the code points inside it, not just its name.
	EXPECT_EQ(get_unicode_data(0xE0150).bidi_category, bidicat_NSM);

	// A gap inside an allocated page gives the record of U+0000, an unallocated page the blank record
	EXPECT_EQ(get_unicode_data(0x0378).codepoint, 0u);
	EXPECT_EQ(get_unicode_data(0x0378).category, uccat_Cc);
	unicode_data_t blank = get_unicode_data(0x3000);
	// Codepoint 0 is also what U+0000 and gaps return, so by itself it does not tell a caller that
	// a code point is missing.
	EXPECT_EQ(blank.codepoint, 0u);
	EXPECT_EQ(blank.category, 0);
	EXPECT_EQ(blank.decomposition_type, decomp_none);
	EXPECT_STREQ(blank.name, "");
	// Beyond the last code point
	EXPECT_EQ(get_unicode_data(0xFFFFFFFF).codepoint, get_unicode_data(0x10FFFF).codepoint);
	// This is the last record of the table; 0xFFFFFFFF above is treated like 0x10FFFF.
	EXPECT_EQ(get_unicode_data(0x10FFFD).codepoint, 0x10FFFDu);
}

TEST(UnicodeData, BuiltInTableIsSorted)
{
	ASSERT_GT(unicode_data_count, 2000);
	// The strict comparison rules out duplicates as well as wrong order. It starts at 1 because
	// each record is compared with the one before it.
	for (int32_t i = 1; i < unicode_data_count; i++)
		ASSERT_LT(unicode_data[i - 1].codepoint, unicode_data[i].codepoint) << i;
	EXPECT_EQ(unicode_data[unicode_data_count - 1].codepoint, 0x10FFFDu);
}

TEST(UnicodeData, GeneratedTableIsCurrent)
{
	if (access(system_ucd, R_OK) != 0 || access("/usr/bin/python3", X_OK) != 0)
		GTEST_SKIP() << "needs " << system_ucd << " and /usr/bin/python3";
	if (std::string why = vn_test_generated_inputs_differ(table_inputs); !why.empty()) GTEST_SKIP() << why;
	std::string src = source_dir();
	// With --check the script is handed the existing table to compare; exit status 0 means that it
	// matches. The single quotes keep paths with spaces in one piece for the shell.
	std::string cmd = "/usr/bin/python3 '" + src + "/tools/gen_unicode_table.py' --ucd '" + system_ucd +
	                  "' --check '" + src + "/vantorlib/text/generated/unicode_data_table.cpp'";
	EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST(UnicodeData, BuiltInTableMatchesTheDatabase)
{
	if (access(system_ucd, R_OK) != 0) GTEST_SKIP() << "needs " << system_ucd;
	if (std::string why = vn_test_generated_inputs_differ(table_inputs); !why.empty()) GTEST_SKIP() << why;
	unicode_lut_index_t **lut = nullptr;
	// lut is filled through the pointer. Its entries are indices into data, so the two are useful
	// only together.
	unicode_data_t *data = load_unicode_data_from_file(system_ucd, &lut);
	ASSERT_NE(data, nullptr);
	int32_t count = unicode_data_loaded_count(data);
	EXPECT_GT(count, 32767); // indices beyond 16 bits

	for (int32_t i = 0; i < unicode_data_count; i++)
	{
		const unicode_data_t &b = unicode_data[i];
		if (b.name[0]) // range records are synthetic or renamed
			continue;
		const unicode_data_t *r = loaded_record(data, lut, b.codepoint);
		ASSERT_NE(r, nullptr);
		// This comes before the other fields: a missing record would resolve to record 0, and
		// every later comparison would then be misleading.
		ASSERT_EQ(r->codepoint, b.codepoint);
		EXPECT_EQ(r->category, b.category) << std::hex << b.codepoint;
		EXPECT_EQ(r->bidi_category, b.bidi_category) << std::hex << b.codepoint;
		EXPECT_EQ(r->decomposition_type, b.decomposition_type) << std::hex << b.codepoint;
		EXPECT_EQ(r->decomposition[0], b.decomposition[0]);
		EXPECT_EQ(r->decomposition[1], b.decomposition[1]);
		EXPECT_EQ(r->uppercase, b.uppercase);
		EXPECT_EQ(r->lowercase, b.lowercase);
	}
	// This code point has no line in the database file and is reached through the filled range.
	// The ", First" of the file's name is gone.
	const unicode_data_t *r = loaded_record(data, lut, 0x25000);
	ASSERT_NE(r, nullptr);
	EXPECT_STREQ(r->name, "<CJK Ideograph Extension B>");
	const unicode_data_t &last = data[count - 1];
	// Comparing addresses shows that the highest index survives storage in the page table.
	EXPECT_EQ(loaded_record(data, lut, last.codepoint), &last);
	free_unicode_data(data, lut);
}

TEST(UnicodeData, DescriptionNames)
{
	struct
	{
		int table, index;
		const char *s;
	} cases[] = {
	    {1, uccat_Lu, "Letter, Uppercase"},
	    {1, uccat_Cn, "Other, Not Assigned"},
	    {2, bidicat_ON, "Other Neutrals"},
	    {3, decomp_canonical, "Canonical"},
	    {1, -1, "-"},
	    {3, decomp_none, "-"},
	    {0, 0, "?"},
	    {4, 0, "?"},
	    {1, uccat_count, "?"},
	    {2, 255, "?"},
	    {3, decomp_count, "?"},
	};
	for (auto &c : cases) EXPECT_STREQ(get_ucd_cat(c.table, c.index), c.s) << c.table << " " << c.index;
}

TEST(UnicodeData, PageTableWrites)
{
	// The page pointers must start as NULL, since that is how a page not yet allocated is
	// recognised.
	unicode_lut_index_t **lut = (unicode_lut_index_t **)calloc(UNICODE_LUT_PAGES, sizeof *lut);
	unicode_data_set_lut(lut, 0x12345, 7);
	// The last valid code point, 0x10FFFF, is in page 543, so this one would fall in page 544,
	// past the end of the table.
	unicode_data_set_lut(lut, 0x110000, 9); // out of range: ignored
	int pages = 0;
	for (int p = 0; p < UNICODE_LUT_PAGES; p++) pages += lut[p] != nullptr;
	EXPECT_EQ(pages, 1);
	// 0x12345 >> 11 is 36 and the slot is 0x345. Plain numbers are used here, so a change of the
	// page size shows up.
	EXPECT_EQ(lut[0x12345 >> 11][0x12345 & 2047], 7);
	EXPECT_EQ(lut[0x12345 >> 11][0], 0); // zero-filled

	// A fill across page boundaries allocates what it writes into and nothing else
	unicode_lut_fill_range(lut, 0x7FE, 0x1001, 40000);
	// The end is inclusive: 0x7FE to 0x1001 covers the last two slots of page 0, all of page 1 and
	// the first two of page 2. The index 40000 does not fit a signed 16-bit integer.
	EXPECT_EQ(lut[0][0x7FD], 0);
	EXPECT_EQ(lut[0][0x7FE], 40000);
	for (int k = 0; k < 2048; k++) ASSERT_EQ(lut[1][k], 40000);
	EXPECT_EQ(lut[2][1], 40000);
	EXPECT_EQ(lut[2][2], 0);
	EXPECT_EQ(lut[3], nullptr);
	unicode_lut_fill_range(lut, 0x10FFFE, 0xFFFFFFFF, 1); // clipped at the last code point
	// Slot 2047 of page 543 is U+10FFFF itself, so clipping still includes the last code point.
	EXPECT_EQ(lut[543][2047], 1);
	// No records were loaded, so there is just the page table to release.
	free_unicode_data(nullptr, lut);
}

TEST(UnicodeData, BidiDirection)
{
	// Indexed by the order of the bidicat enumeration. The loop runs to bidicat_count, so a new
	// class needs an entry here at its own position, or the read goes past the end.
	const int dirs[] = {2, 2, 2, -2, -2, -2, -2, 10, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
	for (int c = 0; c < bidicat_count; c++) EXPECT_EQ(bidicat_direction(c), dirs[c]) << c;
	EXPECT_EQ(bidicat_direction(19), 0);
	// 255 is the value the loader stores for a class the enumeration lacks, and it must count as
	// neutral.
	EXPECT_EQ(bidicat_direction(255), 0);
}

TEST(UnicodeData, BidiSections)
{
	const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // 4 Hebrew letters, 8 bytes
	const std::string qamats = "\xD6\xB8";                         // Hebrew point, a mark
	struct
	{
		// Lengths are in bytes, and a len of -1 means up to the terminator. dir uses the values of
		// bidicat_direction, so -2 takes in Hebrew and Arabic letters alike. In the second case 8
		// + 2 + 8 gives 18, and the trailing " x" is left out.
		std::string text;
		int len, dir, expected;
	} cases[] = {
	    {shalom + ", world", -1, -2, 8},             // neutrals after the last letter are left out
	    {shalom + ", " + shalom + " x", -1, -2, 18}, // neutrals between two letters belong
	    {shalom + ", world", 5, 2, 5},               // left to right: unchanged
	    {shalom + "\n" + shalom, -1, -2, 8},         // a line feed ends the run
	    {shalom + qamats + " a", -1, -2, 10},        // marks stay with their letter
	    {shalom, 4, -2, 4},                          // limited by len
	    {shalom, 0, -2, 0},
	    {shalom, 100, -2, 8}, // len beyond the string: stops at the terminator
	    {"123 abc", -1, 1, 3},
	    {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", -1, -2, 10}, // Arabic letters
	    {"abc", -1, -2, 0},
	};
	for (auto &c : cases)
	{
		char *s = strdup(c.text.c_str()); // exact size, so reads past the end are caught
		// The search must not split a letter: each Hebrew letter here takes two bytes, so len 4
		// covers two of them.
		EXPECT_EQ(find_len_bidi_section(s, c.len, c.dir), c.expected) << c.text << " len " << c.len;
		free(s);
	}
}

TEST(UnicodeData, ArabicForms)
{
	const char *beh = "\xD8\xA8";               // U+0628
	const char *fatha_beh = "\xD9\x8E\xD8\xA8"; // a mark, then U+0628
	struct
	{
		// cp is the letter, next the text after it, and prev_joins tells whether the letter before
		// connects to it. Without a neighbour to join, the expected value is the plain letter and
		// not its isolated presentation form. Alef takes its final form after a joining letter,
		// whatever follows.
		uint32_t cp;
		const char *next;
		int prev_joins;
		uint32_t expected;
	} cases[] = {
	    {0x0628, beh, 0, 0xFE91},                                 // initial
	    {0x0628, beh, 1, 0xFE92},                                 // medial
	    {0x0628, "", 1, 0xFE90},                                  // final
	    {0x0628, "", 0, 0x0628},                                  // isolated
	    {0x0628, fatha_beh, 0, 0xFE91},                           // marks are skipped
	    {0x0628, "\xD9\x8E", 0, 0x0628},                          // only marks follow
	    {0x0628, "a", 0, 0x0628},                                 // a Latin letter does not join
	    {0x0627, beh, 1, 0xFE8E},                                 // alef joins only backwards
	    {0x0627, beh, 0, 0x0627},        {0x0644, "", 1, 0xFEDE}, // lam final, not a lam-alef ligature
	    {0x0041, beh, 1, 0x0041},
	};
	for (auto &c : cases)
		EXPECT_EQ(get_arabic_form(c.cp, c.next, (int)strlen(c.next), c.prev_joins), c.expected)
		    << std::hex << c.cp << " " << c.next;
	// With no following text at all, a joining letter before still asks for the final form. The
	// cast gives the null pointer a definite type.
	EXPECT_EQ(get_arabic_form(0x0628, (const uint8_t *)nullptr, 0, 1), 0xFE90u);

	// The second argument is the side: 0 asks about the letter before, 1 about the letter after.
	// Alef therefore gives 1 and then 0.
	EXPECT_EQ(unicode_arabic_can_connect(0x0628, 0), 1);
	EXPECT_EQ(unicode_arabic_can_connect(0x0628, 1), 1);
	EXPECT_EQ(unicode_arabic_can_connect(0x0627, 0), 1);
	EXPECT_EQ(unicode_arabic_can_connect(0x0627, 1), 0);
	EXPECT_EQ(unicode_arabic_can_connect(0x0621, 0), 0); // hamza: outside the letters that join
	EXPECT_EQ(unicode_arabic_can_connect(0x0041, 0), 0);
	// The code point itself comes back when there is no separate form to give, as for the isolated
	// beh and for the initial form of alef, which does not exist.
	EXPECT_EQ(find_arabic_form(0x0628, decomp_isolated), 0x0628u);
	EXPECT_EQ(find_arabic_form(0x0628, decomp_initial), 0xFE91u);
	EXPECT_EQ(find_arabic_form(0x0627, decomp_initial), 0x0627u);
}

TEST(UnicodeDb, LoadsRecordsAndRanges)
{
	std::string dir = vn_test_tmpdir("ucd");
	std::string path = vn_test_write_file(dir, "UnicodeData.txt", fixture_ucd);
	unicode_lut_index_t **lut = nullptr;
	unicode_data_t *data = load_unicode_data_from_file(path.c_str(), &lut);
	ASSERT_NE(data, nullptr);
	ASSERT_NE(lut, nullptr);
	// Ten lines give ten records. The range adds nothing to the count, as its inner code points
	// share the first record.
	EXPECT_EQ(unicode_data_loaded_count(data), 10);

	const unicode_data_t *r = loaded_record(data, lut, 0x61);
	ASSERT_NE(r, nullptr);
	EXPECT_STREQ(r->name, "LATIN SMALL LETTER A");
	EXPECT_EQ(r->category, uccat_Ll);
	EXPECT_EQ(r->uppercase, 0x41u);
	// 0 means that there is no mapping, not that the letter maps to itself.
	EXPECT_EQ(r->lowercase, 0u);

	r = loaded_record(data, lut, 0xA0);
	EXPECT_EQ(r->decomposition_type, decomp_noBreak);
	EXPECT_EQ(r->decomposition[0], 0x20u);
	EXPECT_EQ(r->bidi_category, bidicat_CS);
	r = loaded_record(data, lut, 0xC0);
	// A decomposition without a tag in angle brackets is canonical; a tag such as <compat> selects
	// the type.
	EXPECT_EQ(r->decomposition_type, decomp_canonical);
	EXPECT_EQ(r->decomposition[1], 0x300u);
	r = loaded_record(data, lut, 0xFB01);
	EXPECT_EQ(r->decomposition_type, decomp_compat);
	EXPECT_EQ(r->decomposition[0], 0x66u);
	EXPECT_EQ(r->decomposition[1], 0x69u);
	// An empty decomposition field is no decomposition
	r = loaded_record(data, lut, 0x300);
	EXPECT_EQ(r->decomposition_type, decomp_none);
	EXPECT_EQ(r->decomposition[0], 0u);
	EXPECT_EQ(r->bidi_category, bidicat_NSM);
	// A class the enumeration lacks
	EXPECT_EQ(loaded_record(data, lut, 0x2066)->bidi_category, 255);

	// The range spans pages 6 to 10; those without a record of their own are allocated by the fill
	for (uint32_t cp : {0x3001u, 0x4000u, 0x47FFu, 0x4FFFu})
	{
		// 0x47FF is the last slot of page 8 and 0x4FFF the last before the range's end record, so
		// both edges of the fill are covered.
		r = loaded_record(data, lut, cp);
		ASSERT_NE(r, nullptr) << std::hex << cp;
		EXPECT_EQ(r->codepoint, 0x3000u);
		EXPECT_STREQ(r->name, "<Test Range>");
	}
	EXPECT_STREQ(loaded_record(data, lut, 0x5000)->name, "<Test Range, Last>");
	// The page after the range stays unallocated, so the fill does not run on.
	EXPECT_EQ(lut[0x6000 >> 11], nullptr);

	free_unicode_data(data, lut);
	// The file goes first, because a directory must be empty to be removed.
	remove(path.c_str());
	remove(dir.c_str());
}

TEST(UnicodeDb, ManyRecordsKeepTheirIndices)
{
	std::string dir = vn_test_tmpdir("ucd");
	std::string text;
	// More records than a signed 16-bit index can count, so a narrower index type would point to
	// wrong records.
	const int n = 40000;
	char line[80];
	for (int i = 0; i < n; i++)
	{
		snprintf(line, sizeof line, "%04X;;Lo;0;L;;;;;N;;;;;\n", 0x10000 + i);
		text += line;
	}
	std::string path = vn_test_write_file(dir, "big.txt", text);
	unicode_lut_index_t **lut = nullptr;
	unicode_data_t *data = load_unicode_data_from_file(path.c_str(), &lut);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(unicode_data_loaded_count(data), n);
	// 32767 and 32768 lie on either side of the signed 16-bit limit; the first and last records
	// cover the ends.
	for (int i : {0, 32767, 32768, n - 1})
	{
		const unicode_data_t *r = loaded_record(data, lut, 0x10000 + i);
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(r->codepoint, (uint32_t)(0x10000 + i));
		// An empty name field loads as NULL, whereas records of the built-in table have a name
		// that can be read, possibly empty. Code that handles both must check for NULL first.
		EXPECT_EQ(r->name, nullptr);
	}
	free_unicode_data(data, lut);
	remove(path.c_str());
	remove(dir.c_str());
}

TEST(UnicodeDb, BadFiles)
{
	std::string dir = vn_test_tmpdir("ucd");
	// Starts as a non-null value that is never followed, so the check for NULL below proves that a
	// failed load resets it.
	unicode_lut_index_t **lut = (unicode_lut_index_t **)1;

	testing::internal::CaptureStderr();
	EXPECT_EQ(load_unicode_data_from_file((dir + "/missing.txt").c_str(), &lut), nullptr);
	// The message names the standard file, not the path that was given.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "UnicodeData.txt file not found.\n");
	EXPECT_EQ(lut, nullptr);

	std::string garbage;
	// The fixed seed makes the bytes the same on every run with the same C library.
	srand(5);
	for (int i = 0; i < 4096; i++) garbage += (char)(rand() & 0xFF);
	std::string fixture = fixture_ucd;
	// An array and not a pointer: sizeof - 1 covers the bytes after the embedded zero, where a
	// plain C string would end at "NUL".
	static const char nul_raw[] = "0045;NUL\0INSIDE;Lu;0;L;;;;;N;;;;;\n";
	const std::string bad_lines = "ZZZZ;BAD HEX;Lu;0;L;;;;;N;;;;;\n"
	                              "110000;TOO LARGE;Lu;0;L;;;;;N;;;;;\n"
	                              "0042;FEW FIELDS;Lu;0;L\n"
	                              "0043;BAD DECOMPOSITION;Lu;0;L;<compat> 12G4;;;;N;;;;;\n"
	                              "0044;BAD MAPPING;Lu;0;L;;;;;N;;;;XYZ;\n" +
	                              std::string(nul_raw, sizeof nul_raw - 1) + std::string(300, 'x') + "\n" +
	                              "0046;<Lone, Last>;Lu;0;L;;;;;N;;;;;\n" // a range end with nothing before it
	                              "0040;<Backwards, Last>;Lu;0;L;;;;;N;;;;;\n"; // one that ends below its start
	struct
	{
		// The truncated case cuts the last fixture line after its fifth field, so that line is
		// dropped and the other nine load. A complete line without its line feed is accepted. A
		// file that yields no record at all counts as a failed load.
		const char *name;
		std::string text;
		int records; // 0: the load fails
	} cases[] = {
	    {"empty", "", 0},
	    {"garbage", garbage, 0},
	    {"blank lines", "\n\n\r\n", 0},
	    {"truncated", fixture.substr(0, fixture.size() - 30), 9},
	    {"no final line feed", "0041;A;Lu;0;L;;;;;N;;;;0061;", 1},
	    {"bad lines", bad_lines, 2},
	};

	for (auto &c : cases)
	{
		std::string path = vn_test_write_file(dir, "case.txt", c.text);
		testing::internal::CaptureStderr();
		unicode_data_t *data = load_unicode_data_from_file(path.c_str(), &lut);
		std::string err = testing::internal::GetCapturedStderr();
		// A failed load must return NULL, clear lut and say something on stderr, so there is
		// nothing to free.
		if (c.records == 0)
		{
			EXPECT_EQ(data, nullptr) << c.name;
			EXPECT_EQ(lut, nullptr) << c.name;
			EXPECT_FALSE(err.empty()) << c.name;
		}
		else
		{
			ASSERT_NE(data, nullptr) << c.name;
			EXPECT_EQ(unicode_data_loaded_count(data), c.records) << c.name;
			free_unicode_data(data, lut);
		}
		remove(path.c_str());
	}

	// Each bad line is named
	std::string path = vn_test_write_file(dir, "case.txt", bad_lines);
	testing::internal::CaptureStderr();
	unicode_data_t *data = load_unicode_data_from_file(path.c_str(), &lut);
	std::string err = testing::internal::GetCapturedStderr();
	for (int n = 1; n <= 7; n++)
		EXPECT_NE(err.find("line " + std::to_string(n) + " is malformed"), std::string::npos) << err;
	EXPECT_EQ(err.find("line 8 "), std::string::npos) << err;
	free_unicode_data(data, lut);
	remove(path.c_str());
	remove(dir.c_str());
}
