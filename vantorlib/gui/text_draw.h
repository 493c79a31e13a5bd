// UTF-8 text drawn with a vector font into the current framebuffer, in screen pixels (y down): alignment of the
// first line, line feeds and tab stops, colour codes and spacers (private-use characters), insert rects,
// combining marks stacked over their base, right-to-left runs with mirrored punctuation, Arabic contextual forms,
// small capitals for letters the font lacks, greeking of text too small to read, and for the focused text field
// the selection, the caret, the click position and the Up and Down targets. Measuring functions alongside.
//
// A glyph point (gx, gy) drawn at pen (px, py) with scale s lands at (px + gx s, py - gy s); the pen is the
// baseline at the left edge of the next letter (right edge in right-to-left runs). Main thread only.
#pragma once

#include <cstdint>

#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/vector_font.h"

// mode: bits 0-1 alignment of the first line (0 left, 1 centred, 2 right); bits 2-3 fixed-width cells of 4 units
// (1 all letters centred in them, 2 only the digits, 3 all letters not centred); bit 5 lines stacked from the
// bottom in the word-wrapped layout.
#define TEXT_ALIGN_MASK 3
#define TEXT_CELL_SHIFT 2
#define TEXT_BOTTOM_UP 32

// direction: 2 left to right, -2 right to left, 1 weak left to right (numbers in right-to-left text).

// Private-use characters of drawn text.
#define TEXT_COLOUR_FIRST 0xE001 // to 0xE009: colour for the rest of the string
#define TEXT_COLOUR_LAST 0xE009
#define TEXT_SPACER_FIRST 0xE010 // to 0xE030: fixed-width spacers
#define TEXT_SPACER_LAST 0xE030
#define TEXT_INSERT_FIRST 0xE0100 // + k, k < 240, after a spacer run: insert rect k
#define TEXT_INSERT_COUNT 240

extern lrgb_t text_sel_col; // selection colour; a dark blue when still zero at its first use

// One letter with its fallbacks (alias, decomposition into base and mark, capital at 0.75 of the scale), pen
// given relative to the origin; 1 when something was drawn.
int draw_vector_char(vector_font_t *font, uint32_t cp, lrgb_t colour, lrgb_t fill_colour, int mode, int direction,
                     double ox, double oy, double px, double py, double scale, double thickness);
// Advance of a letter in pixels (a tab to the next stop from pen_x, relative to the line's start).
double glyph_width(vector_font_t *font, uint32_t cp, int mode, double pen_x, double scale);
// Advance in running text: 0 for marks, letter spacing + 6 for wide characters, else glyph_width.
double letter_width(vector_font_t *font, uint32_t cp, int mode, double pen_x, double scale);
// The letter shown for cp (built), following aliases, decompositions and capitals; NULL when none.
letter_t *get_dominant_letter(vector_font_t *font, uint32_t cp, int *uppercase_taken);
// The mirrored character of right-to-left runs.
uint32_t substitute_rtl_punctuation(uint32_t cp);
// A letter with the marks that follow it (in following, a NUL-terminated text), or a spacer run with its insert
// rect; returns the bytes consumed after the letter.
int draw_vector_char_lookahead(vector_font_t *font, uint32_t cp, const char *following, xy_t *pen, lrgb_t colour,
                               lrgb_t fill_colour, double ox, double oy, double scale, double thickness, int mode,
                               int direction);
// The spacers after spacer cp and the insert-rect marker that may end them; returns the bytes consumed.
int parse_insert_rect_charseq(xy_t *pen, int direction, uint32_t cp, const char *following, double ox, double oy,
                              double scale);

// The renderer. len -1: up to the terminator. Callers pass direction 2, greek_scale 0.2, min_scale 0.01, level 0
// and a NULL pointer. An invalid UTF-8 sequence ends the string.
void draw_string_full(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len, int direction,
                      double ox, double oy, double px, double py, double scale, double intensity, double thickness,
                      double greek_scale, double min_scale, int level, void *pointer);

// The focused field's work for the character at byte pos of its text (c 0 after the last one): selection, caret,
// click and Up/Down candidates. pen is relative to the origin (ox, oy).
void cursor_processing(vector_font_t *font, uint32_t c, int pos, xy_t pen, double ox, double oy, double scale,
                       int direction, int mode, int level, double thickness);
// When y and y_target lie within half_line and |x - x_target| beats *best: *best and *out take the distance and pos.
int check_closest_cursor(double *best, int *out, int pos, double x, double y, double x_target, double y_target,
                         double half_line);

// Widths in pixels.
double calc_strwidth_len(vector_font_t *font, const char *string, int mode, int len, double scale);
double calc_strwidth(vector_font_t *font, const char *string, int mode, double scale);
// Up to the first line feed; *index_after (optional) the index after the line and its line feeds.
double calc_strwidth_firstline(vector_font_t *font, const char *string, int mode, int len, int *index_after,
                               double scale);

void draw_string(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *pointer, double x, double y,
                 double scale, double intensity, double thickness);
void draw_string_len(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len, void *pointer, double x,
                     double y, double scale, double intensity, double thickness);
// Formatted text with the global font at a world point of the view.
void print_to_screen(lrgb_t colour, int mode, const char *format, double x, double y, double scale, double intensity,
                     ...) __attribute__((format(printf, 3, 8)));

// 1 when the font has a decomposition record for cp; the placeholder square of such a letter.
int is_cjkdec_glyph(const vector_font_t *font, uint32_t cp);
int draw_cjkdec_glyph(vector_font_t *font, uint32_t cp, double x, double y, double scale, double thickness);

// The text caret at pen (x, y) on the baseline: a 6-unit bar that splits in the middle and closes again every
// 0.75 s of drawing; green left to right, red right to left.
void draw_textedit_cursor(int direction, double x, double y, double scale, double thickness);
// The caret's time of its last drawing and its phase in [0, 1), shared by every field.
typedef struct
{
	double t0, oscAn;
} textedit_cursor_state_t;
extern textedit_cursor_state_t draw_textedit_cursor_state;
