// Unicode character data: the built-in table of character records, its lookup by code point, writing directions
// and Arabic contextual forms. Also brings in the UTF conversions and the database-file loader.
#pragma once

#include <cstdint>

#include "vantorlib/text/utf.h"

// One character record.
typedef struct
{
	uint32_t codepoint;
	const char *name;              // only records that open or close a range carry a name in the built-in table
	uint8_t category;              // general category, see the uccat_* indices
	uint8_t bidi_category;         // bidirectional class, see the bidicat_* indices
	int8_t decomposition_type;     // -1 none, 0 font ... 15 compat, 16 canonical
	uint32_t decomposition[2];     // first two code points of the decomposition, 0 when absent
	uint32_t uppercase, lowercase; // simple case mappings, 0 when absent
} unicode_data_t;

// clang-format off
// General categories in the standard's order.
enum
{
	uccat_Lu, uccat_Ll, uccat_Lt, uccat_Lm, uccat_Lo, uccat_Mn, uccat_Mc, uccat_Me, uccat_Nd, uccat_Nl,
	uccat_No, uccat_Pc, uccat_Pd, uccat_Ps, uccat_Pe, uccat_Pi, uccat_Pf, uccat_Po, uccat_Sm, uccat_Sc,
	uccat_Sk, uccat_So, uccat_Zs, uccat_Zl, uccat_Zp, uccat_Cc, uccat_Cf, uccat_Cs, uccat_Co, uccat_Cn,
	uccat_count
};

// Bidirectional classes in the order of the bidirectional algorithm's class table.
enum
{
	bidicat_L, bidicat_LRE, bidicat_LRO, bidicat_R, bidicat_AL, bidicat_RLE, bidicat_RLO, bidicat_PDF,
	bidicat_EN, bidicat_ES, bidicat_ET, bidicat_AN, bidicat_CS, bidicat_NSM, bidicat_BN, bidicat_B,
	bidicat_S, bidicat_WS, bidicat_ON,
	bidicat_count
};

// Decomposition types: the standard's tags in order, then canonical (no tag).
enum
{
	decomp_none = -1,
	decomp_font, decomp_noBreak, decomp_initial, decomp_medial, decomp_final, decomp_isolated, decomp_circle,
	decomp_super, decomp_sub, decomp_vertical, decomp_wide, decomp_narrow, decomp_small, decomp_square,
	decomp_fraction, decomp_compat, decomp_canonical,
	decomp_count
};
// clang-format on

// Page table: UNICODE_LUT_PAGES pages of UNICODE_LUT_PAGE_SIZE record indices each, a page allocated only when
// some record's code point falls in it. Indices are 32-bit so that a full database file never wraps them.
#define UNICODE_LUT_PAGE_BITS 11
#define UNICODE_LUT_PAGE_SIZE (1 << UNICODE_LUT_PAGE_BITS)
#define UNICODE_LUT_PAGES 544
typedef int32_t unicode_lut_index_t;

// The built-in table, sorted by code point, U+0000 to U+10FFFD (generated).
extern const unicode_data_t unicode_data[];
extern const int32_t unicode_data_count;
// The lookup from code point to record index of the built-in table, built by init_unicode_data().
extern unicode_lut_index_t **codepoint_lut;

// Abbreviations (used by the loader) and descriptions (used by get_ucd_cat) of the three enumerations.
extern const char *const uccat_name[uccat_count], *const uccat_desc[uccat_count];
extern const char *const bidicat_name[bidicat_count], *const bidicat_desc[bidicat_count];
extern const char *const decomp_name[decomp_count], *const decomp_desc[decomp_count];

// Builds codepoint_lut once, safely when several threads arrive together; later calls return at once.
void init_unicode_data();
// The record of cp (cp above U+10FFFF is taken as U+10FFFF); builds the lookup on first use. A code point whose page
// holds no record gives a blank record (code point 0, empty name, decomposition type -1); one without a record of
// its own inside an allocated page gives the record of U+0000.
unicode_data_t get_unicode_data(uint32_t cp);
// Description string index of table 1 (categories), 2 (bidi classes) or 3 (decomposition types); "-" for a negative
// index, "?" for another table number or an index beyond the table.
const char *get_ucd_cat(int table, int index);
// Stores index for cp in a page table of the layout above, allocating the page (zero-filled) when missing.
// Code points above U+10FFFF are ignored.
void unicode_data_set_lut(unicode_lut_index_t **lut, uint32_t cp, unicode_lut_index_t index);
// Stores index at every code point from first to last inclusive, allocating the pages it writes into.
void unicode_lut_fill_range(unicode_lut_index_t **lut, uint32_t first, uint32_t last, unicode_lut_index_t index);

// Writing direction of a bidi class: 2 strong left-to-right (L, LRE, LRO), -2 strong right-to-left (R, AL, RLE, RLO),
// 10 PDF, 1 weak (EN, ES, ET, AN, CS), 0 for the others and for any class above 18.
int bidicat_direction(int bidi_class);
// Byte length of the run of direction dir at the start of s (len < 0: the whole string). Characters of other
// directions between two characters of direction dir belong to the run; marks stay with the letter they follow;
// a line feed ends the run. dir 2 returns len unchanged.
int find_len_bidi_section(const uint8_t *s, int len, int dir);
static inline int find_len_bidi_section(const char *s, int len, int dir)
{
	return find_len_bidi_section((const uint8_t *)s, len, dir);
}

// For the Arabic letters U+0622 to U+064A: 1 when a presentation form shows that cp joins the letter before it
// (forward 0: a medial or final form exists) or the letter after it (forward 1: a medial or initial form exists).
int unicode_arabic_can_connect(uint32_t cp, int forward);
// The presentation form of cp for form 2 (initial), 3 (medial) or 4 (final); cp itself for other forms, for code
// points outside U+0622 to U+064A or when no such form exists.
uint32_t find_arabic_form(uint32_t cp, int form);
// The contextual form of an Arabic letter given the text after it (next, next_len bytes; marks are skipped) and
// whether the letter before joins towards it. Code points outside U+0600 to U+06FF are returned unchanged.
uint32_t get_arabic_form(uint32_t cp, const uint8_t *next, int next_len, int prev_joins);
static inline uint32_t get_arabic_form(uint32_t cp, const char *next, int next_len, int prev_joins)
{
	return get_arabic_form(cp, (const uint8_t *)next, next_len, prev_joins);
}

#include "vantorlib/text/unicode_db.h"
