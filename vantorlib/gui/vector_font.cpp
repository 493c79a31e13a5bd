// Vector fonts: the font record, its letters and the code-point look-up.
#include "vantorlib/gui/vector_font.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

// Holds a font's letters in a growable array and finds them through a two-level table from code
// point to array index. Table pages of 256 entries are made on first use, and a missing page or an
// entry of -1 means no letter. Creating a letter may move the array and removing one shifts the
// letters after it, so a letter pointer must not be kept across either, nor an index across a
// removal.
vector_font_t *font = NULL;

// clang-format off
const char *const cjkdec_type_name[CJKDEC_TYPE_COUNT] = {
	"a", "a_m", "a_s", "a_t", "ba", "ba_o", "bd", "bd_m", "bd_t", "built", "c", "cbl_o", "ctl_t", "ctlbr_t", "d",
	"d_m", "d_o", "d_s", "d_t", "lock", "mb", "mc", "me", "ml", "mo", "mo0", "mo2", "mo4", "mo5", "mr", "msp", "mt",
	"mtl", "r_a", "r3a", "r3d", "r3d_m", "r3gw", "r3st", "r3stl", "r3str", "r3tr", "r4a", "r4d", "r4dia", "r4ref_t",
	"r4sq", "r5p", "r5x", "ra", "ra_m", "rd", "rd_m", "rd_s", "rd_t", "refh", "refr", "refv", "rot", "rrefd",
	"rrefl", "rrefl_m", "rrefr", "rrefr_m", "rrefr_o", "rrefr_t", "rrotd", "rrotr", "rrotu", "rs", "rsb", "rsbr",
	"rsq", "rst", "rstl", "s", "s_t", "sb", "sbl", "sbl_m", "sbl_o", "sbr", "sl", "sl_m", "sl_s", "sr", "st", "st_t",
	"stl", "stl_m", "stl_s", "str", "str_o", "w", "w_o", "w_t", "wa", "wb", "wbl", "wbr", "wd", "wl", "wl_t", "wr",
	"wt", "wt_t", "wtl", "wtr"};
// clang-format on

vector_font_t *init_font()
{
	vector_font_t *f = (vector_font_t *)calloc(1, sizeof(vector_font_t));
	if (f == NULL) return NULL;
	f->letter_as = (int)alloc_enough_pattern(&f->letter, 256, 0, sizeof(letter_t), 0, 1.);
	f->letter_spacing = 1.5;
	f->line_vspacing = 10.;
	return f;
}

static void free_letter_contents(letter_t *l)
{
	// Pointers are cleared as they are freed, so a letter that stays in the array holds nothing
	// that could be freed twice.
	free_vobj(l->vobj);
	l->vobj = NULL;
	free(l->tri.tri);
	l->tri.tri = NULL;
	l->tri.count = 0;
	if (l->poly_grid.cell) free_2d(l->poly_grid.cell, 1);
	l->poly_grid.cell = NULL;
	free(l->poly_grid.coef);
	l->poly_grid.coef = NULL;
	free(l->glyphdata);
	l->glyphdata = NULL;
}

void free_font(vector_font_t *f)
{
	if (f == NULL) return;
	for (int i = 0; i < f->letter_count; i++) free_letter_contents(&f->letter[i]);
	free(f->letter);
	// 4352 pages of 256 entries cover 0x110000 code points, up to U+10FFFF; pages never used are
	// NULL, which free accepts.
	for (int i = 0; i < 4352; i++) free(f->cp_lut[i]);
	free(f->cjkdec_index);
	free(f->cjkdec_data);
	if (font == f) font = NULL;
	free(f);
}

void clear_font_vobjs(vector_font_t *f)
{
	if (f == NULL) return;
	for (int i = 0; i < f->letter_count; i++)
	{
		// Only the drawing objects go; glyphdata and the table stay, so the letters can still be
		// looked up.
		free_vobj(f->letter[i].vobj);
		f->letter[i].vobj = NULL;
	}
}

int font_alloc_one(vector_font_t *f)
{
	f->letter_as = (int)alloc_enough_pattern(&f->letter, (size_t)f->letter_count + 1, (size_t)f->letter_as,
	                                         sizeof(letter_t), 0, 2.);
	memset(&f->letter[f->letter_count], 0, sizeof(letter_t));
	return f->letter_count++;
}

static void font_set_lut(vector_font_t *f, uint32_t cp, int index)
{
	// The high bits choose the page and the low byte the entry: U+0416 is entry 22 of page 4.
	int page = cp >> 8;
	if (f->cp_lut[page] == NULL)
	{
		f->cp_lut[page] = (int *)malloc(256 * sizeof(int));
		if (f->cp_lut[page] == NULL) return;
		for (int i = 0; i < 256; i++) f->cp_lut[page][i] = -1;
	}
	f->cp_lut[page][cp & 255] = index;
}

int font_create_letter(vector_font_t *f, uint32_t cp)
{
	if (f == NULL || cp > 0x10FFFF) return -1;
	int index = font_alloc_one(f);
	f->letter[index].codepoint = cp;
	font_set_lut(f, cp, index);
	return index;
}

void font_remove_letter(vector_font_t *f, uint32_t cp)
{
	int index = get_letter_index(f, cp);
	if (index < 0) return;

	free_letter_contents(&f->letter[index]);
	memmove(&f->letter[index], &f->letter[index + 1], (size_t)(f->letter_count - index - 1) * sizeof(letter_t));
	f->letter_count--;
	// After the move the old last slot still holds a copy of the last letter's pointers; zeroing
	// it leaves each with one owner.
	memset(&f->letter[f->letter_count], 0, sizeof(letter_t));

	// Entries that pointed past the gap move down one place
	for (int page = 0; page < 4352; page++)
		if (f->cp_lut[page])
			for (int i = 0; i < 256; i++)
				if (f->cp_lut[page][i] > index) f->cp_lut[page][i]--;
	// The loop changes only entries above index, so the removed letter's own entry is cleared
	// here. With index 5 removed, 6 becomes 5 and this one -1.
	font_set_lut(f, cp, -1);
}

int get_letter_index(const vector_font_t *f, uint32_t cp)
{
	// The range check keeps cp >> 8 at 4351 or less, inside the page table.
	if (f == NULL || cp > 0x10FFFF) return -1;
	const int *page = f->cp_lut[cp >> 8];
	if (page == NULL) return -1;
	return page[cp & 255];
}

letter_t *get_letter(vector_font_t *f, uint32_t cp)
{
	int index = get_letter_index(f, cp);
	return index < 0 ? NULL : &f->letter[index];
}

vobj_t *get_letter_obj(vector_font_t *f, uint32_t cp)
{
	letter_t *l = get_letter(f, cp);
	return l ? l->vobj : NULL;
}

char *get_letter_glyphdata(vector_font_t *f, uint32_t cp)
{
	letter_t *l = get_letter(f, cp);
	// NULL means either no such letter or a letter without glyph data.
	return l ? l->glyphdata : NULL;
}
