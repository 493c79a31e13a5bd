// Text drawing and measuring with the vector font.
// Index: Characters, Marks and inserts, Measuring, The focused field, The renderer, Wrappers, The caret.
#include "vantorlib/gui/text_draw.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "vantorlib/core/buffer.h"
#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/vobj.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/poly_grid.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_insert.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/text/unicode.h"

// ---- Characters ----

lrgb_t text_sel_col = {0, 0, 0, 0};
textedit_cursor_state_t draw_textedit_cursor_state = {0., 0.};

// Starting distance for the nearest-caret searches: it stands for "nothing found yet", so an
// ordinary distance on the right line beats it.
#define FLT_MAX_D 3.4028234663852886e38
#define MAX_FALLBACK_DEPTH 8 // aliases and decompositions followed at most this deep

// Nesting of draw_vector_char on this thread. Aliases and decompositions recurse, so a font whose
// aliases form a ring ends here and not in a stack overflow.
static thread_local int fallback_depth = 0;

static int is_spacer(uint32_t c) { return c >= TEXT_SPACER_FIRST && c <= TEXT_SPACER_LAST; }

static int is_nsm(uint32_t c) { return get_unicode_data(c).bidi_category == bidicat_NSM; }

// Reads two bits of mode: 1 and 3 put every stroke letter in a fixed cell, 2 only the ASCII
// digits, 0 none.
static int uses_cell(int mode, uint32_t cp)
{
	const int cell = (mode >> TEXT_CELL_SHIFT) & 3;
	return cell == 1 || cell == 3 || (cell == 2 && cp >= '0' && cp <= '9');
}

// Letters are built on demand here, before their width, box or shape is read. NULL means that the
// font has no entry for cp.
static letter_t *built_letter(vector_font_t *font, uint32_t cp)
{
	const int i = get_letter_index(font, cp);
	if (i < 0) return NULL;
	process_one_glyph(font, i);
	return &font->letter[i];
}

static const lrgb_t *colour_code_table(void)
{
	// Indexed by code minus TEXT_COLOUR_FIRST, so the range up to TEXT_COLOUR_LAST must not grow
	// beyond these nine entries.
	static const lrgb_t t[9] = {
	    make_colour_lin(1, 1, 1, 1),    make_colour_lin(0, 0, 0, 1),    make_colour_lin(1, 0, 0, 1),
	    make_colour_lin(0, 0.5, 0, 1),  make_colour_lin(0, 0, 1, 1),    make_colour_lin(0.1, 0.3, 1, 1),
	    make_colour_lin(1, 0.55, 0, 1), make_colour_lin(0, 0.45, 1, 1), make_colour_lin(0.184, 0.184, 0.184, 1),
	};
	return t;
}

// Mirrors paired punctuation for right-to-left text. Most brackets sit next to their partner, so
// ')' (0x29) becomes 0x28; the square and curly ones are two code points apart (0x5B and 0x5D) and
// need their own cases.
uint32_t substitute_rtl_punctuation(uint32_t cp)
{
	// the arrows are mathematical symbols, swapped even where the character table lacks them
	if (cp == 0x2190) return 0x2192;
	if (cp == 0x2192) return 0x2190;
	const int cat = get_unicode_data(cp).category;
	if (cat == uccat_Sm)
	{
		if (cp == '<') return '>';
		if (cp == '>') return '<';
		return cp;
	}
	if (cat == uccat_Pe)
	{
		if (cp == ']') return '[';
		if (cp == '}') return '{';
		return cp - 1;
	}
	if (cat == uccat_Ps)
	{
		if (cp == '[') return ']';
		if (cp == '{') return '}';
		return cp + 1;
	}
	return cp;
}

// Finds the letter whose width and box stand for cp, trying in turn its own shape, its alias
// chain, the first part of its decomposition and its uppercase form. For é without a shape it
// looks at 'e', and if that has none, at 'E' with uppercase_taken set. The order must match
// draw_vector_char, or text is measured differently from how it is drawn.
letter_t *get_dominant_letter(vector_font_t *font, uint32_t cp, int *uppercase_taken)
{
	if (uppercase_taken) *uppercase_taken = 0;
	if (font == NULL) return NULL;
	for (int step = 0; step < MAX_FALLBACK_DEPTH; step++)
	{
		letter_t *l = built_letter(font, cp);
		if (letter_is_drawable(l)) return l;
		if (l && l->alias)
		{
			// an alias that leads to a drawable letter, else the code point's own fallbacks
			uint32_t a = (uint32_t)l->alias;
			// The step limit also ends alias chains that lead back to themselves.
			for (int k = 0; k < MAX_FALLBACK_DEPTH && a; k++)
			{
				letter_t *t = built_letter(font, a);
				if (letter_is_drawable(t)) return t;
				a = t ? (uint32_t)t->alias : 0;
			}
		}
		const unicode_data_t ud = get_unicode_data(cp > 0x10FFFF ? 0x10FFFF : cp);
		if (ud.codepoint == 0) return NULL;
		if (ud.decomposition[0] && ud.decomposition[0] != cp)
		{
			cp = ud.decomposition[0];
			continue;
		}
		if (ud.uppercase && ud.uppercase != cp)
		{
			cp = ud.uppercase;
			if (uppercase_taken) *uppercase_taken = 1;
			continue;
		}
		return NULL;
	}
	return NULL;
}

// Width of the glyph with its letter spacing, times scale. Unlike letter_width it also gives
// combining marks their own width, which centring them needs. pen_x matters only for tabs.
double glyph_width(vector_font_t *font, uint32_t cp, int mode, double pen_x, double scale)
{
	if (font == NULL || cp > 0x10FFFF) return 0.;
	const double ls = font->letter_spacing;
	if (cp == '\t')
	{
		const double step = 8. * (ls + 4.) * scale;
		if (!(step > 0.) || !std::isfinite(pen_x)) return 0.;
		// Adding the letter spacing before rounding up keeps a tab at least that wide. With
		// spacing 1.5 and scale 1 the step is 44: from 10 the tab is 34 wide, from 42.5 it is 1.5,
		// and from 43 it goes on to 88.
		const double stop = ceil((pen_x + ls * scale) / step) * step;
		return stop - pen_x;
	}

	int upper = 0;
	const letter_t *l = get_dominant_letter(font, cp, &upper);
	double w = 0.;
	// Only the letter shrinks when an uppercase form stands in, not the spacing: width 4 with
	// spacing 1.5 gives 4 * 0.75 + 1.5 = 4.5. Triangle glyphs ignore the cell setting.
	if (l && l->vobj)
		w = uses_cell(mode, cp) ? ls + 4. : l->width * (upper ? 0.75 : 1.) + ls;
	else if (l && l->tri.count)
		w = l->width + ls;
	else if (is_cjkdec_glyph(font, cp))
		w = ls + 6.;
	return w * scale;
}

// How far the pen moves after cp. Combining marks give 0 because they are drawn over their base.
double letter_width(vector_font_t *font, uint32_t cp, int mode, double pen_x, double scale)
{
	if (font == NULL) return 0.;
	const unicode_data_t ud = get_unicode_data(cp > 0x10FFFF ? 0x10FFFF : cp);
	if (ud.bidi_category == bidicat_NSM) return 0.;
	if (ud.decomposition_type == decomp_wide) return (font->letter_spacing + 6.) * scale;
	return glyph_width(font, cp, mode, pen_x, scale);
}

static void draw_letter(vector_font_t *font, const letter_t *l, uint32_t cp, lrgb_t colour, lrgb_t fill, int mode,
                        int direction, double x, double y, double scale, double thickness)
{
	double off = uses_cell(mode, cp) && ((mode >> TEXT_CELL_SHIFT) & 3) != 3 ? (4. - l->width) / 2. : 0.;
	// Puts the edge of the letter's box on the pen: the left edge normally, the right edge for
	// right-to-left, where the letter extends leftwards.
	off -= direction == -2 ? l->bb[1] : l->bb[0];
	const xy_t p = xy(x + off * scale, y);
	if (l->vobj)
	{
		if (fb && fb->use_dqnq)
			draw_vobj_dqnq(l->vobj, p, scale, thickness, colour);
		else
			draw_vobj_fullarg(l->vobj, p, scale, 0., thickness, colour);
	}
	else if (l->tri.count)
	{
		// The polynomial grid is used only when drawing straight into the lrgb raster; with a draw
		// queue or the frgb raster the same glyph goes out as triangles.
		const int direct16 = fb && fb->use_drawq == 0 && fb->r.lrgb && fb->r.use_frgb == 0;
		if (l->poly_grid.cell && font->draw_tri_always == 0 && direct16)
			draw_polynomial_grid(&l->poly_grid, fill, blend_add, p.x, p.y, scale);
		else
			draw_vobj_tri(l->tri.tri, l->tri.count, p, scale, 0., 1., fill);
	}
}

int draw_vector_char(vector_font_t *font, uint32_t cp, lrgb_t colour, lrgb_t fill_colour, int mode, int direction,
                     double ox, double oy, double px, double py, double scale, double thickness)
{
	if (cp == 0 || font == NULL || fallback_depth >= MAX_FALLBACK_DEPTH) return 0;
	// Every path below leaves the loop by break, so that the decrement at the end is reached. A
	// return in between would leave the counter raised and in time stop all text on this thread.
	fallback_depth++;
	int result = 0;
	for (int step = 0; step < MAX_FALLBACK_DEPTH; step++)
	{
		if (direction == -2) cp = substitute_rtl_punctuation(cp);

		letter_t *l = built_letter(font, cp);
		if (letter_is_drawable(l))
		{
			draw_letter(font, l, cp, colour, fill_colour, mode, direction, ox + px, oy + py, scale,
			            thickness);
			result = 1;
			break;
		}
		// The alias counts only if something was drawn for it; otherwise the code point's own
		// decomposition and uppercase form are still tried.
		if (l && l->alias &&
		    draw_vector_char(font, (uint32_t)l->alias, colour, fill_colour, mode, direction, ox, oy, px, py,
		                     scale, thickness))
		{
			result = 1;
			break;
		}

		const unicode_data_t ud = get_unicode_data(cp > 0x10FFFF ? 0x10FFFF : cp);
		if (ud.codepoint == 0) break;
		if (ud.decomposition[0] && ud.decomposition[0] != cp)
		{
			const uint32_t base = ud.decomposition[0], mark = ud.decomposition[1];
			// The base is measured and drawn before the lowercase case below reduces scale, so
			// only the mark shrinks.
			const double wb = glyph_width(font, base, mode, 0., scale);
			int drawn = draw_vector_char(font, base, colour, fill_colour, mode, direction, ox, oy, px, py,
			                             scale, thickness);
			if (mark)
			{
				double wm;
				if (ud.category == uccat_Ll)
				{
					const double ls = font->letter_spacing;
					wm = ((glyph_width(font, mark, mode, 0., 1.) - ls) * 0.75 + ls) * scale;
					scale *= 0.75;
				}
				else
					wm = glyph_width(font, mark, mode, 0., scale);
				// Centres the mark on the base. Both widths contain the same spacing, which
				// cancels: 5.5 and 3.5 move the mark by 1, leftwards in right-to-left text.
				const double mx = px + (direction == -2 ? -1. : 1.) * (wb - wm) / 2.;
				drawn |= draw_vector_char(font, mark, colour, fill_colour, mode, direction, ox, oy, mx,
				                          py, scale, thickness);
			}
			if (drawn)
			{
				result = 1;
				break;
			}
		}
		if (ud.uppercase && ud.uppercase != cp)
		{
			cp = ud.uppercase;
			// Same 0.75 as in glyph_width, so that the drawn and the measured letter agree.
			scale *= 0.75;
			continue;
		}
		break;
	}
	fallback_depth--;
	return result;
}

// ---- Marks and inserts ----

static int parse_insert_core(vector_font_t *f, xy_t *pen, int direction, uint32_t cp, const char *following, double ox,
                             double oy, double scale)
{
	// Handles a run of spacers followed by an insert code: the widths add up to the insert's
	// rectangle. Spacers of widths 6 and 4 at scale 2 report 20 by 12. The pen moves here only for
	// the later spacers (8); the caller advances it for the first. The text at following must end
	// in a zero byte, as no length is passed.
	const letter_t *l = f ? get_dominant_letter(f, cp, NULL) : NULL;
	double sum = l ? l->width : 0.;
	const double dsign = direction == -2 ? -1. : 1.;
	const xy_t first = *pen;
	int consumed = 0;
	for (;;)
	{
		int idx = 0;
		const uint32_t c = utf8_to_unicode32(following + consumed, &idx);
		if (c == UTF8_INVALID || c == 0) break;
		if (is_spacer(c))
		{
			const letter_t *s = f ? get_dominant_letter(f, c, NULL) : NULL;
			const double w = s ? s->width : 0.;
			sum += w;
			pen->x += dsign * w * scale;
			consumed += idx + 1;
			continue;
		}
		if (c >= TEXT_INSERT_FIRST && c < TEXT_INSERT_FIRST + TEXT_INSERT_COUNT)
		{
			report_insert_rect_pos(direction, (int)(c - TEXT_INSERT_FIRST), ox + first.x, oy + first.y,
			                       sum * scale, 6. * scale);
			consumed += idx + 1;
		}
		break;
	}
	return consumed;
}

int parse_insert_rect_charseq(xy_t *pen, int direction, uint32_t cp, const char *following, double ox, double oy,
                              double scale)
{
	return parse_insert_core(font, pen, direction, cp, following, ox, oy, scale);
}

// Mark widths of step 3 of draw_vector_char: reduced after a lowercase base.
static double mark_width(vector_font_t *font, uint32_t m, int mode, double scale, int lower_base)
{
	if (lower_base == 0) return glyph_width(font, m, mode, 0., scale);
	const double ls = font->letter_spacing;
	return ((glyph_width(font, m, mode, 0., 1.) - ls) * 0.75 + ls) * scale;
}

int draw_vector_char_lookahead(vector_font_t *font, uint32_t cp, const char *following, xy_t *pen, lrgb_t colour,
                               lrgb_t fill_colour, double ox, double oy, double scale, double thickness, int mode,
                               int direction)
{
	// Characters whose box of 12 units each way misses the clip rectangle are not drawn, but their
	// marks and spacers are still parsed, so the returned byte count and the pen do not depend on
	// what is visible.
	const xy_t p = xy(ox + pen->x, oy + pen->y);
	const double half = 12. * scale;
	const int culled =
	    fb == NULL ||
	    !check_box_box_intersection(rect(xy(p.x - half, p.y - half), xy(p.x + half, p.y + half)), fb->clip_rect);
	const int lower = get_unicode_data(cp > 0x10FFFF ? 0x10FFFF : cp).category == uccat_Ll;
	const double wb = culled ? 0. : glyph_width(font, cp, mode, 0., scale);
	if (culled == 0)
		draw_vector_char(font, cp, colour, fill_colour, mode, direction, ox, oy, pen->x, pen->y, scale,
		                 thickness);

	if (is_spacer(cp)) return parse_insert_core(font, pen, direction, cp, following, ox, oy, scale);

	const double dsign = direction == -2 ? -1. : 1.;
	const double mscale = lower ? 0.75 * scale : scale;
	double above = 0., below = 0.;
	int consumed = 0;
	for (;;)
	{
		int idx = 0;
		const uint32_t m = utf8_to_unicode32(following + consumed, &idx);
		if (m == UTF8_INVALID || m == 0 || !is_nsm(m)) break;
		consumed += idx + 1;
		if (culled) continue;

		const double wm = mark_width(font, m, mode, scale, lower);
		const double mx = pen->x + dsign * (wb - wm) / 2.;
		double dy = 0.;
		const letter_t *ml = get_dominant_letter(font, m, NULL);
		if (ml)
		{
			const double ymin = ml->bb[2], ymax = ml->bb[3];
			// Stacks marks outwards. A mark reaching from 6.5 to 8 is drawn in place and raises
			// the next one above by 2 units; one reaching down to -2 lowers the next one below by
			// 2. Glyph y points up and screen y down, hence the signs.
			if (ymin > 3. && ymax > 6.)
			{
				dy = -above * mscale;
				above += ymax - 6.;
			}
			else if (ymin < 0. && ymax < 3.)
			{
				dy = -below * mscale;
				below += ymin;
			}
		}
		draw_vector_char(font, m, colour, fill_colour, mode, direction, ox, oy, mx, pen->y + dy, mscale,
		                 thickness);
	}
	return consumed;
}

// ---- Measuring ----

// Bytes of the character at s (at least 1) and its code point, UTF8_INVALID for an invalid sequence.
static uint32_t next_char(const char *s, int *size)
{
	int idx = 0;
	const uint32_t c = utf8_to_unicode32(s, &idx);
	*size = idx + 1;
	return c;
}

static uint32_t shaped(uint32_t c, const char *next, int next_len, int *prev_joins)
{
	uint32_t out = c;
	// The form depends on the previous letter, so it is chosen before prev_joins is updated. Marks
	// leave prev_joins alone, so a vowel sign between two letters does not break their joining.
	if (c >= 0x600 && c <= 0x6FF) out = get_arabic_form(c, next, next_len, *prev_joins);
	if (!is_nsm(c)) *prev_joins = unicode_arabic_can_connect(c, 1);
	return out;
}

double calc_strwidth_len(vector_font_t *font, const char *string, int mode, int len, double scale)
{
	if (font == NULL || string == NULL) return 0.;
	if (len < 0) len = (int)strlen(string);
	const double ls = font->letter_spacing * scale;
	double sum = 0.;
	int prev_spacer = 0, prev_joins = 0;
	for (int i = 0; i < len && string[i];)
	{
		int n;
		uint32_t c = next_char(string + i, &n);
		if (c == UTF8_INVALID) break;
		c = shaped(c, string + i + n, len - i - n, &prev_joins);
		double w = letter_width(font, c, mode, sum, scale);
		// A run of spacers carries letter spacing once, as parse_insert_core moves the pen. Two
		// spacers of width 4 with spacing 1.5 make 5.5 + 4, less the trailing 1.5, so 8.
		if (is_spacer(c) && prev_spacer) w -= ls;
		prev_spacer = is_spacer(c);
		sum += w;
		i += n;
	}
	// The spacing after the last character is not part of the width; callers that go on behind the
	// text must add it again. Empty text gives 0, not a negative width.
	sum -= ls;
	return sum > 0. ? sum : 0.;
}

double calc_strwidth(vector_font_t *font, const char *string, int mode, double scale)
{
	return calc_strwidth_len(font, string, mode, -1, scale);
}

double calc_strwidth_firstline(vector_font_t *font, const char *string, int mode, int len, int *index_after,
                               double scale)
{
	if (string == NULL)
	{
		if (index_after) *index_after = 0;
		return 0.;
	}
	if (len < 0) len = (int)strlen(string);
	int end = 0;
	while (end < len && string[end] && string[end] != '\n') end++;
	if (index_after)
	{
		// Skips the whole run of newlines: for "ab\n\ncd" the index is 4, while the width is that
		// of "ab".
		int i = end;
		while (i < len && string[i] == '\n') i++;
		*index_after = i;
	}
	return calc_strwidth_len(font, string, mode, end, scale);
}

// ---- The focused field ----

static thread_local double closest_deltapos[3]; // click, Up, Down
static int sel_lo = 0, sel_hi = 0;              // the focused field's selection while its text is drawn

// The focused field when string lies inside its text, else NULL.
static textedit_t *field_of(const char *string)
{
	textedit_t *te = cur_textedit;
	if (te == NULL || te->string == NULL) return NULL;
	// Compared as integers because the pointers may belong to different strings. The end is
	// included, so the empty text at the terminator still belongs to the field.
	const uintptr_t s = (uintptr_t)string, a = (uintptr_t)te->string;
	if (s < a || s > a + strlen(te->string)) return NULL;
	return te;
}

int check_closest_cursor(double *best, int *out, int pos, double x, double y, double x_target, double y_target,
                         double half_line)
{
	// The negated comparisons also turn away NaN. On equal distances the earlier position stays.
	if (!(fabs(y - y_target) < half_line)) return 0;
	const double d = fabs(x - x_target);
	if (!(d < *best)) return 0;
	*best = d;
	*out = pos;
	return 1;
}

void cursor_processing(vector_font_t *font, uint32_t c, int pos, xy_t pen, double ox, double oy, double scale,
                       int direction, int mode, int level, double thickness)
{
	// Runs before each character is drawn, so the selection lies under the letter, and once at the
	// end of the run with c = 0. Pen positions are relative to (ox, oy).
	textedit_t *te = cur_textedit;
	if (te == NULL || font == NULL) return;
	const double d = direction == -2 ? -1. : 1.;
	const double h = 0.5 * font->letter_spacing * scale;
	const double half_line = font->line_vspacing * scale / 2.;
	const double X = ox + pen.x, Y = oy + pen.y;

	if (c && sel_lo != sel_hi && pos >= sel_lo && pos < sel_hi)
	{
		if (text_sel_col.r == 0 && text_sel_col.g == 0 && text_sel_col.b == 0 && text_sel_col.a == 0)
			text_sel_col = lrgb_t{0x6C, 0x396, 0xCCD, 0x8000};
		const double w = glyph_width(font, c, mode, 0., scale);
		// Shifted back by half the letter spacing, so the edges fall in the middle of the gaps and
		// neighbouring rectangles meet.
		draw_rect_full(rect(xy(X - h * d, Y + 2. * scale), xy(X + (w - h) * d, Y - 8. * scale)), thickness,
		               text_sel_col, cur_blend, 1.);
	}

	// the end of a sub-run is where the parent's next character stands, which shows the caret there
	if (pos == te->curpos && te->locate == 0 && (c || level == 0))
	{
		if (te->read_only == 0) draw_textedit_cursor(direction, X, Y, scale, thickness);
		// Kept without scale, so the Up and Down search still finds the place after the text scale
		// changes.
		te->caret_u = xy(pen.x / scale, pen.y / scale);
	}

	if (te->locate)
	{
		// The caret stands half a spacing before the pen, so the click is moved by the same
		// amount. The 3 units bring a click at mid-letter down to the baseline, and the lower
		// limit of 0 sends clicks above the text to its first line.
		const double cx = te->click.x - ox + h * d, cy = fmax(0., te->click.y - oy + 3. * scale);
		check_closest_cursor(&closest_deltapos[0], &te->curpos, pos, pen.x, pen.y, cx, cy, half_line);
	}

	const xy_t pc = te->prev_caret_u;
	const double tx = pc.x * scale + h * d;
	const double lv = font->line_vspacing;
	check_closest_cursor(&closest_deltapos[1], &te->up_target, pos, pen.x, pen.y, tx, (pc.y - lv + 3.) * scale,
	                     half_line);
	check_closest_cursor(&closest_deltapos[2], &te->down_target, pos, pen.x, pen.y, tx, (pc.y + lv + 3.) * scale,
	                     half_line);
}

// ---- The renderer ----

static void greek_word(xy_t start, xy_t pen, double ox, double oy, double scale, double ls, double dsign, lrgb_t colour,
                       double thickness)
{
	if (pen.x == start.x) return;
	const double y = -2.5 * scale;
	draw_line_thin(xy(ox + start.x, oy + start.y + y), xy(ox + pen.x - dsign * ls, oy + pen.y + y), thickness,
	               colour, cur_blend, 3.);
}

void draw_string_full(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len, int direction,
                      double ox, double oy, double px, double py, double scale, double intensity, double thickness,
                      double greek_scale, double min_scale, int level, void *pointer)
{
	if (font == NULL || string == NULL || !(scale >= min_scale)) return;
	// Only the outermost call resets the distances; nested runs compete with it for the same
	// nearest positions.
	if (level == 0)
		for (double &d : closest_deltapos) d = FLT_MAX_D;
	if (len < 0) len = (int)strlen(string);

	const double ls = font->letter_spacing * scale;
	const double dsign = direction == -2 ? -1. : 1.;

	// The pen starts at the reading start of the line. For a first line of width 40, left
	// alignment starts at 0, or at 40 for right-to-left; centring at -20 or 20; right alignment at
	// -40 or 0. Later lines reuse this offset.
	const double w = calc_strwidth_firstline(font, string, mode, len, NULL, scale);
	double line_start = 0.;
	switch (mode & TEXT_ALIGN_MASK)
	{
	case 1:
		line_start = direction == -2 ? w / 2. : -w / 2.;
		break;
	case 2:
		line_start = direction == -2 ? 0. : -w;
		break;
	default:
		line_start = direction == -2 ? w : 0.;
		break;
	}
	// Direction 1 is a left-to-right run inside right-to-left text: the parent's pen stands at the
	// run's right end, so the run begins its own width further left.
	if (direction == 1) line_start -= w;
	xy_t pen = xy(px + line_start, py);
	double cur_line_start = pen.x;

	lrgb_t cur_colour = colour;
	const double f = intensity_scaling(scale, 2.);
	lrgb_t line_col = colour_mul(colour, intensity * f), fill_col = colour_mul(colour, intensity);

	textedit_t *te = field_of(string);
	const int off = te ? (int)(string - te->string) : 0;
	if (te && level == 0)
	{
		// The end of the text is the answer when no character lies near enough to the click.
		if (te->locate) te->curpos = (int)strlen(te->string);
		sel_lo = te->sel0 < te->sel1 ? te->sel0 : te->sel1;
		sel_hi = te->sel0 < te->sel1 ? te->sel1 : te->sel0;
	}

	const int greek = level == 0 && scale < greek_scale;
	xy_t word_start = pen;
	int prev_joins = 0;
	int i = 0;
	while (i < len && string[i])
	{
		int n;
		const uint32_t orig = next_char(string + i, &n);
		if (orig == UTF8_INVALID) break;
		const uint32_t c = shaped(orig, string + i + n, len - i - n, &prev_joins);

		if (greek == 0)
		{
			const int cdir = bidicat_direction(get_unicode_data(orig).bidi_category);
			if ((cdir == -2 && direction != -2) || (cdir > 0 && direction == -2))
			{
				const int subdir = cdir == -2 ? -2 : 1;
				int sub = find_len_bidi_section(string + i, len - i, subdir);
				// At least one character is taken, or i would not advance and the loop would never
				// end.
				if (sub < n) sub = n;
				// The nested run gets the colour before intensity is applied, since it multiplies
				// that in itself. It starts at the pen, so the alignment bits are removed. Colour
				// codes inside it do not carry over to the text after it.
				draw_string_full(font, string + i, cur_colour, mode & ~TEXT_ALIGN_MASK, sub, subdir, ox,
				                 oy, pen.x, pen.y, scale, intensity, thickness, greek_scale, min_scale,
				                 level + 1, pointer);
				// The measured width lacks the trailing spacing, so it is added: a run of 20 with
				// spacing 1.5 moves the pen by 21.5.
				pen.x += dsign * (ls + calc_strwidth_len(font, string + i, mode, sub, scale));
				i += sub;
				continue;
			}
		}

		if (te) cursor_processing(font, c, off + i, pen, ox, oy, scale, direction, mode, level, thickness);

		if (c >= TEXT_COLOUR_FIRST && c <= TEXT_COLOUR_LAST)
		{
			cur_colour = colour_code_table()[c - TEXT_COLOUR_FIRST];
			line_col = colour_mul(cur_colour, intensity * f);
			fill_col = colour_mul(cur_colour, intensity);
			i += n;
			continue;
		}
		if (c == '\n')
		{
			if (greek) greek_word(word_start, pen, ox, oy, scale, ls, dsign, line_col, thickness);
			pen.x = cur_line_start = line_start;
			pen.y += font->line_vspacing * scale;
			word_start = pen;
			i += n;
			continue;
		}

		int consumed = 0;
		if (greek && (c == ' ' || c == '\t'))
			greek_word(word_start, pen, ox, oy, scale, ls, dsign, line_col, thickness);
		if (greek == 0)
			consumed = draw_vector_char_lookahead(font, c, string + i + n, &pen, line_col, fill_col, ox, oy,
			                                      scale, thickness, mode, direction);
		// Tabs need the distance from the line start as a positive number in both directions:
		// right-to-left from 40 to 30 gives 10.
		pen.x += dsign * letter_width(font, c, mode, dsign * (pen.x - cur_line_start), scale);
		if (greek && (c == ' ' || c == '\t')) word_start = pen;
		// Marks and inserts already handled by the lookahead are skipped, so they are not drawn
		// twice and the caret gets no position between them and their base.
		i += n + consumed;
	}
	if (greek) greek_word(word_start, pen, ox, oy, scale, ls, dsign, line_col, thickness);
	// The position behind the last character, without which the caret could not be shown or placed
	// at the end.
	if (te) cursor_processing(font, 0, off + i, pen, ox, oy, scale, direction, mode, level, thickness);
}

// ---- Wrappers ----

void draw_string_len(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len, void *pointer, double x,
                     double y, double scale, double intensity, double thickness)
{
	draw_string_full(font, string, colour, mode, len, 2, x, y, 0., 0., scale, intensity, thickness, 0.2, 0.01, 0,
	                 pointer);
}

void draw_string(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *pointer, double x, double y,
                 double scale, double intensity, double thickness)
{
	draw_string_len(font, string, colour, mode, -1, pointer, x, y, scale, intensity, thickness);
}

void print_to_screen(lrgb_t colour, int mode, const char *format, double x, double y, double scale, double intensity,
                     ...)
{
	// One buffer serves all calls, so this must not run on two threads at once.
	static buffer_t buf = {};
	clear_buf(&buf);
	va_list args;
	// The values for format come after intensity, not directly after format.
	va_start(args, intensity);
	vbufprintf(&buf, format, args);
	va_end(args);
	if (buf.buf == NULL) return;
	draw_string(font, buf.buf, colour, mode, NULL, to_screen_coord_x(x), to_screen_coord_y(y), scale * zc.scrscale,
	            intensity, drawing_thickness);
}

int is_cjkdec_glyph(const vector_font_t *font, uint32_t cp)
{
	return font && font->cjkdec_index && cp < 0x110000 && font->cjkdec_index[cp] >= 0;
}

int draw_cjkdec_glyph(vector_font_t *font, uint32_t cp, double x, double y, double scale, double thickness)
{
	if (is_cjkdec_glyph(font, cp) == 0) return 0;
	draw_rect_full(rect(xy(x, y), xy(x + 6. * scale, y - 6. * scale)), thickness,
	               make_colour_lin(0.01, 0.01, 0.01, 1), cur_blend, 1.);
	return 1;
}

// ---- The caret ----

void draw_textedit_cursor(int direction, double x, double y, double scale, double thickness)
{
	textedit_cursor_state_t &st = draw_textedit_cursor_state;
	const double now = textedit_time();
	double elapsed = now - st.t0;
	// A clock that steps back or gives NaN counts as no time, and a long pause as 0.1 s, so the
	// caret does not jump. One cycle takes 0.75 s.
	if (!(elapsed >= 0.)) elapsed = 0.;
	if (elapsed > 0.1) elapsed = 0.1;
	st.t0 = now;
	st.oscAn = fmod(st.oscAn + elapsed / 0.75, 1.);

	// g runs from 0 up to 1.5 at mid-cycle and back (1.125 at p = 0.25). The two 3-unit strokes
	// part by that much each way from a point 3 units above the baseline; at 0 they form one
	// 6-unit caret.
	const double p = st.oscAn, g = (1. - (2. * p - 1.) * (2. * p - 1.)) * 1.5;
	const double ls = font ? font->letter_spacing : 1.5;
	const double cx = x + (direction >= 0 ? -0.5 : 0.5) * ls * scale, cy = y - 3. * scale;
	// The colour shows the run's direction: one for left-to-right, the other for right-to-left.
	const lrgb_t col = direction >= 1 ? make_colour_lin(0, 0.5, 0, 0) : make_colour_lin(1, 0.125, 0, 0);
	draw_line_thin(xy(cx, cy - g * scale), xy(cx, cy - (3. + g) * scale), thickness, col, cur_blend, 1.);
	draw_line_thin(xy(cx, cy + g * scale), xy(cx, cy + (3. + g) * scale), thickness, col, cur_blend, 1.);
}
