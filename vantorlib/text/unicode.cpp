// Character records: the lookup from code point to record, writing directions and Arabic contextual forms.
#include "vantorlib/text/unicode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Entry i here and in uccat_desc describes the same category, so both lists must change together
// and keep the order of the category values. A list shorter than uccat_count would still compile
// and leave null pointers at its end.
const char *const uccat_name[uccat_count] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl",
                                             "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc",
                                             "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
const char *const uccat_desc[uccat_count] = {"Letter, Uppercase",
                                             "Letter, Lowercase",
                                             "Letter, Titlecase",
                                             "Letter, Modifier",
                                             "Letter, Other",
                                             "Mark, Nonspacing",
                                             "Mark, Spacing Combining",
                                             "Mark, Enclosing",
                                             "Number, Decimal Digit",
                                             "Number, Letter",
                                             "Number, Other",
                                             "Punctuation, Connector",
                                             "Punctuation, Dash",
                                             "Punctuation, Open",
                                             "Punctuation, Close",
                                             "Punctuation, Initial quote",
                                             "Punctuation, Final quote",
                                             "Punctuation, Other",
                                             "Symbol, Math",
                                             "Symbol, Currency",
                                             "Symbol, Modifier",
                                             "Symbol, Other",
                                             "Separator, Space",
                                             "Separator, Line",
                                             "Separator, Paragraph",
                                             "Other, Control",
                                             "Other, Format",
                                             "Other, Surrogate",
                                             "Other, Private Use",
                                             "Other, Not Assigned"};

// Kept in step with bidicat_desc in the same way, entry by entry.
const char *const bidicat_name[bidicat_count] = {"L",  "LRE", "LRO", "R",   "AL", "RLE", "RLO", "PDF", "EN", "ES",
                                                 "ET", "AN",  "CS",  "NSM", "BN", "B",   "S",   "WS",  "ON"};
const char *const bidicat_desc[bidicat_count] = {"Left-to-Right",
                                                 "Left-to-Right Embedding",
                                                 "Left-to-Right Override",
                                                 "Right-to-Left",
                                                 "Right-to-Left Arabic",
                                                 "Right-to-Left Embedding",
                                                 "Right-to-Left Override",
                                                 "Pop Directional Format",
                                                 "European Number",
                                                 "European Number Separator",
                                                 "European Number Terminator",
                                                 "Arabic Number",
                                                 "Common Number Separator",
                                                 "Nonspacing Mark",
                                                 "Boundary Neutral",
                                                 "Paragraph Separator",
                                                 "Segment Separator",
                                                 "Whitespace",
                                                 "Other Neutrals"};

// Tags as they appear in the database, brackets included; canonical decompositions have no tag.
const char *const decomp_name[decomp_count] = {
    "<font>",     "<noBreak>", "<initial>", "<medial>", "<final>",  "<isolated>", "<circle>", "<super>", "<sub>",
    "<vertical>", "<wide>",    "<narrow>",  "<small>",  "<square>", "<fraction>", "<compat>", ""};
// Runs parallel to decomp_name; the empty tag at the end there pairs with "Canonical" here.
const char *const decomp_desc[decomp_count] = {"Font variant",
                                               "No-break version of a space or hyphen",
                                               "Initial presentation form",
                                               "Medial presentation form",
                                               "Final presentation form",
                                               "Isolated presentation form",
                                               "Encircled form",
                                               "Superscript form",
                                               "Subscript form",
                                               "Vertical layout presentation form",
                                               "Wide compatibility character",
                                               "Narrow compatibility character",
                                               "Small variant form",
                                               "Squared font variant",
                                               "Vulgar fraction form",
                                               "Compatibility character",
                                               "Canonical"};

// Two-level table from code point to index in unicode_data: the high bits pick a page, the low
// UNICODE_LUT_PAGE_BITS bits an entry in it. It stays null until build_unicode_lut has finished,
// and a null page means that no code point in it has a record.
unicode_lut_index_t **codepoint_lut = nullptr;

static std::once_flag unicode_once;

// Presentation forms of the Arabic letters U+0622 to U+064A: initial, medial, final (0 when none).
enum
{
	arabic_first = 0x0622,
	arabic_last = 0x064A,
	// The block of code points that build_unicode_lut searches for presentation forms of the
	// letters above.
	arabic_forms_first = 0xFE70,
	arabic_forms_last = 0xFEFF
};
// The column is the decomposition type minus decomp_initial, which relies on initial, medial and
// final being consecutive values. It is filled by build_unicode_lut, so readers must call
// init_unicode_data first or they see zeros.
static uint32_t arabic_forms[arabic_last - arabic_first + 1][3];

// Stands in for a record when the table or the page is missing, so lookups have something to
// return in each case.
static const unicode_data_t unicode_blank_record = {0, "", 0, 0, -1, {0, 0}, 0, 0};

void unicode_data_set_lut(unicode_lut_index_t **lut, uint32_t cp, unicode_lut_index_t index)
{
	if (lut == nullptr || cp > 0x10FFFF) return;
	// A reference to the slot, so that a newly allocated page is stored in lut itself.
	unicode_lut_index_t *&page = lut[cp >> UNICODE_LUT_PAGE_BITS];
	if (page == nullptr)
	{
		// The zeroed page makes entries that are never set refer to record 0. A reader that must
		// know whether a code point has its own record has to compare the record's codepoint, as
		// the Arabic scan below does.
		page = (unicode_lut_index_t *)calloc(UNICODE_LUT_PAGE_SIZE, sizeof(unicode_lut_index_t));
		// Without memory the entry is dropped and the page stays null, which lookups treat as
		// having no record.
		if (page == nullptr) return;
	}
	page[cp & (UNICODE_LUT_PAGE_SIZE - 1)] = index;
}

// Stores index at every code point from first to last inclusive, page by page, allocating the pages it writes into.
void unicode_lut_fill_range(unicode_lut_index_t **lut, uint32_t first, uint32_t last, unicode_lut_index_t index)
{
	last = std::min<uint32_t>(last, 0x10FFFF);
	for (uint32_t cp = first; cp <= last;)
	{
		// Setting the low bits gives the last code point of cp's page. If pages had 256 entries,
		// the range 0x1F0 to 0x310 would be filled in three steps: 0x1F0 to 0x1FF, 0x200 to 0x2FF
		// and 0x300 to 0x310.
		uint32_t page_end = (cp | (UNICODE_LUT_PAGE_SIZE - 1));
		uint32_t end = std::min(page_end, last);
		unicode_data_set_lut(lut, cp, index); // allocates the page
		unicode_lut_index_t *page = lut[cp >> UNICODE_LUT_PAGE_BITS];
		// The page can still be null after a failed allocation; that part of the range is then
		// skipped and the loop goes on.
		if (page)
			std::fill(&page[cp & (UNICODE_LUT_PAGE_SIZE - 1)],
			          &page[(end & (UNICODE_LUT_PAGE_SIZE - 1)) + 1], index);
		if (end == last) break;
		cp = end + 1;
	}
}

// Runs once, through init_unicode_data. It fills the table from the records, then uses the
// finished table to collect the Arabic forms, and makes the table visible at the end.
static void build_unicode_lut()
{
	unicode_lut_index_t **lut = (unicode_lut_index_t **)calloc(UNICODE_LUT_PAGES, sizeof(unicode_lut_index_t *));
	if (lut == nullptr) return; // lookups then give blank records

	for (int32_t i = 0; i < unicode_data_count; i++)
	{
		const unicode_data_t &r = unicode_data[i];
		// The record's own entry is set before the range check below, which needs the two ends of
		// a range to be neighbours in unicode_data. If records 10 and 11 were the ends 0x3400 and
		// 0x4DBF, then 0x3401 to 0x4DBE would map to record 10.
		unicode_data_set_lut(lut, r.codepoint, i);
		// The end of a range: everything between the range's first record and this one maps to the first
		if (i > 0 && r.name && strstr(r.name, "Last") && unicode_data[i - 1].codepoint + 1 < r.codepoint)
			unicode_lut_fill_range(lut, unicode_data[i - 1].codepoint + 1, r.codepoint - 1, i - 1);
	}

	// Which presentation forms each Arabic letter has (the first one found of each type)
	for (uint32_t cp = arabic_forms_first; cp <= arabic_forms_last; cp++)
	{
		const unicode_lut_index_t *page = lut[cp >> UNICODE_LUT_PAGE_BITS];
		if (page == nullptr) continue;
		const unicode_data_t &r = unicode_data[page[cp & (UNICODE_LUT_PAGE_SIZE - 1)]];
		// The codepoint test rejects unset entries, which lead to record 0. The type test lets
		// initial, medial and final forms through; isolated ones are not stored.
		if (r.codepoint != cp || r.decomposition_type < decomp_initial || r.decomposition_type > decomp_final)
			continue;
		// The first code point of the decomposition is taken as the letter the form belongs to.
		uint32_t base = r.decomposition[0];
		if (base < arabic_first || base > arabic_last) continue;
		uint32_t &slot = arabic_forms[base - arabic_first][r.decomposition_type - decomp_initial];
		// Keeping the first form matters because ligatures also decompose to a sequence that
		// starts with a letter: U+FEDE, the final form of U+0644, must not be replaced by U+FEF6,
		// whose decomposition begins with U+0644 as well.
		if (slot == 0) slot = cp;
	}

	// Assigned last, so a non-null pointer stands for a completely built table and filled Arabic
	// forms.
	codepoint_lut = lut;
}

// Threads that arrive during the first call wait until the build is done. A build that ran out of
// memory returns normally, so it counts as done and is not tried again.
void init_unicode_data() { std::call_once(unicode_once, build_unicode_lut); }

unicode_data_t get_unicode_data(uint32_t cp)
{
	init_unicode_data();
	// Values past the last code point are treated as U+10FFFF, which keeps the page index inside
	// the table.
	if (cp > 0x10FFFF) cp = 0x10FFFF;
	if (codepoint_lut == nullptr) return unicode_blank_record;
	const unicode_lut_index_t *page = codepoint_lut[cp >> UNICODE_LUT_PAGE_BITS];
	if (page == nullptr) return unicode_blank_record;
	return unicode_data[page[cp & (UNICODE_LUT_PAGE_SIZE - 1)]];
}

// Gives the description for an index in table 1 (general categories), 2 (writing directions) or 3
// (decompositions). A negative index gives "-", and an unknown table or too large an index gives
// "?". The strings are static.
const char *get_ucd_cat(int table, int index)
{
	const char *const *names;
	int count;
	switch (table)
	{
	case 1:
		names = uccat_desc, count = uccat_count;
		break;
	case 2:
		names = bidicat_desc, count = bidicat_count;
		break;
	case 3:
		names = decomp_desc, count = decomp_count;
		break;
	default:
		return "?";
	}
	if (index < 0) return "-";
	if (index >= count) return "?";
	return names[index];
}

// Reduces the classes to 2 for left-to-right, -2 for right-to-left, 1 for numbers with their
// separators, 10 for the end of an embedding and 0 for the rest. find_len_bidi_section depends on
// the order of these values: its test for 2 or more catches both left-to-right and the 10.
int bidicat_direction(int bidi_class)
{
	switch (bidi_class)
	{
	case bidicat_L:
	case bidicat_LRE:
	case bidicat_LRO:
		return 2;
	case bidicat_R:
	case bidicat_AL:
	case bidicat_RLE:
	case bidicat_RLO:
		return -2;
	case bidicat_PDF:
		return 10;
	case bidicat_EN:
	case bidicat_ES:
	case bidicat_ET:
	case bidicat_AN:
	case bidicat_CS:
		return 1;
	default:
		return 0;
	}
}

// Returns how many bytes from the start of s belong to a section of direction dir, in the values
// of bidicat_direction. For dir 2 the given len is handed back without a look at the text;
// otherwise a negative len means up to the terminator.
int find_len_bidi_section(const uint8_t *s, int len, int dir)
{
	if (dir == 2) return len;
	if (s == nullptr) return 0;
	if (len < 0) len = (int)strlen((const char *)s);

	// result is the byte length accepted so far, last_base the start of the latest character that
	// is not a mark.
	int result = 0, last_base = 0;
	for (int i = 0; i < len && s[i]; i++)
	{
		int start = i;
		// The decoder also moves i, to the last byte of the character, so i + 1 below is the
		// position after it.
		uint32_t cp = utf8_to_unicode32(&s[i], &i);
		if (cp == '\n') return result;
		int cls = get_unicode_data(cp).bidi_category;
		int d = bidicat_direction(cls);
		// A right-to-left section may run across neutrals and numbers and ends at left-to-right
		// text or a PDF. A number section ends at the first character of any other kind, spaces
		// included.
		if (dir == -2 && d >= 2) return result;
		if (dir == 1 && d != 1) return result;
		// Neutrals do not extend the result by themselves; a later character of the right
		// direction takes them in. Two Hebrew letters of two bytes each and a space give 4; one
		// more Hebrew letter makes it 7, while a Latin letter leaves it at 4.
		if (d == dir) result = i + 1;

		// Marks stay with the letter they follow
		if (cls == bidicat_NSM)
		{
			// Marks do not move last_base, so several in a row all stay with their letter: a
			// two-byte letter with two two-byte marks takes result from 2 to 4 and then 6.
			if (result >= last_base) result = i + 1;
		}
		else
			last_base = start;
	}
	return result;
}

int unicode_arabic_can_connect(uint32_t cp, int forward)
{
	if (cp < arabic_first || cp > arabic_last) return 0;
	init_unicode_data();
	const uint32_t *forms = arabic_forms[cp - arabic_first];
	// A medial form implies joining on both sides, so the direction does not matter. Otherwise an
	// initial form shows a join to the next letter and a final form one to the previous. U+0627
	// has a final form but no initial or medial one, so it joins backward and not forward.
	if (forms[decomp_medial - decomp_initial]) return 1;
	if (forward) return forms[decomp_initial - decomp_initial] != 0;
	return forms[decomp_final - decomp_initial] != 0;
}

uint32_t find_arabic_form(uint32_t cp, int form)
{
	// A request for the isolated form falls outside the accepted types and returns the plain
	// letter, as does a form the letter lacks.
	if (cp < arabic_first || cp > arabic_last || form < decomp_initial || form > decomp_final) return cp;
	init_unicode_data();
	uint32_t f = arabic_forms[cp - arabic_first][form - decomp_initial];
	return f ? f : cp;
}

uint32_t get_arabic_form(uint32_t cp, const uint8_t *next, int next_len, int prev_joins)
{
	// Indexed by 2 * joins_next + joins_prev: no join gives isolated, previous alone final, next
	// alone initial, both medial.
	static const int form_table[4] = {decomp_isolated, decomp_final, decomp_initial, decomp_medial};

	if (cp < 0x0600 || cp > 0x06FF) return cp;

	// The && turns any non-zero prev_joins into 1, which the table index needs. The caller says
	// through prev_joins whether the letter before can join forward.
	int joins_prev = unicode_arabic_can_connect(cp, 0) && prev_joins;
	int joins_next = 0;
	if (unicode_arabic_can_connect(cp, 1) && next)
	{
		// The first character after the marks decides
		for (int i = 0; i < next_len && next[i]; i++)
		{
			uint32_t c = utf8_to_unicode32(&next[i], &i);
			// Vowel marks do not break a join, so they are passed over. If nothing but marks
			// follows, joins_next stays 0.
			if (get_unicode_data(c).bidi_category == bidicat_NSM) continue;
			joins_next = unicode_arabic_can_connect(c, 0);
			break;
		}
	}

	// U+0628 followed by U+0627 with prev_joins 0 gives index 2, the initial form, U+FE91.
	return find_arabic_form(cp, form_table[2 * joins_next + joins_prev]);
}
