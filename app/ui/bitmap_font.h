// The main window's proportional bitmap fonts: a strip of 224 glyph cells (byte codes 32 to 255) with a limits
// image that marks each glyph's extent, drawn straight into the 32-bit screen buffer in one palette colour.
#pragma once

#include <cstdint>

#include "app/commands/controls.h"

constexpr int BITMAP_FONT_GLYPHS = 224;

struct bitmap_font_t
{
	int32_t cell_w, cell_h;            // cell size: the strip's width and its height / 224
	int32_t glyph_count;               // 224 (codes 32 to 255)
	int32_t spacing;                   // added to every advance (negative: tighter)
	uint8_t *strip;                    // one grey byte a pixel: 255 background, lower values ink
	uint8_t *limits;                   // the limits image, same size and form
	int16_t left[BITMAP_FONT_GLYPHS];  // first inked column of each glyph
	int16_t width[BITMAP_FONT_GLYPHS]; // width of its inked columns
};

extern bitmap_font_t futura12, futura16, futura24;

// Loads the strip and limits images (grey) and measures every glyph. 1 on success; 0 after a message naming the
// file when an image is missing, the two sizes differ or there are fewer than 224 rows (the font is then empty).
int font_load(bitmap_font_t *font, const char *strip_path, const char *limits_path, int spacing);
// Frees the images and clears the font.
void font_free(bitmap_font_t *font);
// The measures from the limits image (w x h grey bytes): left and width of each glyph, width 16 where it comes out
// 0. The font's images and cell size must be set.
void font_measure(bitmap_font_t *font);

// Width in pixels of string drawn with font (bytes outside 32 to 255 advance like a space).
int text_width(const char *string, const bitmap_font_t *font);
// Draws the label's text at its position in palette colour colour (mode 0 full, mode 1 half strength), first
// erasing its previous rendering when its flags have 4 and erase is set. Clipped to SCRN_W x SCRN_H.
void blit_text(text_label_t *label, uint32_t *screen, int colour, int erase, int mode);
// Paints the label's prev_text at its previous position in palette pixel 1.
void erase_text(text_label_t *label, uint32_t *screen);
// The same into a buffer of sw x sh pixels other than the screen buffer (the window with its menu bar).
void blit_text_sized(text_label_t *label, uint32_t *screen, int sw, int sh, int colour, int erase, int mode);
void erase_text_sized(text_label_t *label, uint32_t *screen, int sw, int sh);
