/*
 * Loads bitmap fonts from pairs of grey images, measures their glyphs and draws or erases label
 * text in a 32-bit pixel buffer. Loading fills the font and then measures it, and both drawing and
 * width calculation rely on those measures. Drawing and erasing share one glyph walk that handles
 * clipping and pen movement, and differ only in what they do to each pixel. The plain variants
 * pass the screen's size on to the sized ones.
 */
#include "app/ui/bitmap_font.h"

#include <cstdlib>
#include <cstring>

#include "app/ui/view_render.h"
#include "app/commands/doc_files.h"
#include "vantorlib/core/log.h"

bitmap_font_t futura12, futura16, futura24;

// The old pointers are freed, so a font must be zeroed or already loaded before its first use
// here; the globals start zeroed.
void font_free(bitmap_font_t *font)
{
	free(font->strip);
	free(font->limits);
	memset(font, 0, sizeof(*font));
}

// Ink is 255 minus the grey value, added up column by column from each side until the total passes
// 7, which lets faint specks be ignored. Column inks of 3, 4 and 5 total 3, 7 and 12, so left
// becomes 2. The width is the difference of the two column indices: left 2 and right 9 give 7.
void font_measure(bitmap_font_t *font)
{
	const int w = font->cell_w, ch = font->cell_h;
	for (int i = 0; i < BITMAP_FONT_GLYPHS; i++)
	{
		const uint8_t *cell = &font->limits[(size_t)i * ch * w];
		auto column_ink = [&](int x)
		{
			int sum = 0;
			for (int y = 0; y < ch; y++) sum += 255 - cell[(size_t)y * w + x];
			return sum;
		};
		int left = 0, right = 0, sum = 0;
		for (left = 0; left < w; left++)
			if ((sum += column_ink(left)) > 7) break;
		sum = 0;
		for (right = w - 1; right >= 0; right--)
			if ((sum += column_ink(right)) > 7) break;
		if (left >= w) // an empty cell
			left = right = 0;
		font->left[i] = (int16_t)left;
		font->width[i] = (int16_t)(right - left > 0 ? right - left : 16);
	}
}

int font_load(bitmap_font_t *font, const char *strip_path, const char *limits_path, int spacing)
{
	font_free(font);
	int sw, sh, lw, lh;
	uint8_t *strip = load_image_gq(strip_path, &sw, &sh, 1);
	uint8_t *limits = strip ? load_image_gq(limits_path, &lw, &lh, 1) : NULL;
	const char *problem = NULL;
	if (!strip)
		problem = "cannot be loaded";
	else if (!limits)
		problem = "has no limits image that can be loaded";
	else if (lw != sw || lh != sh)
		problem = "and its limits image differ in size";
	else if (lh < BITMAP_FONT_GLYPHS)
		problem = "has fewer than 224 rows";
	if (problem)
	{
		wrfprintf(stderr, "The bitmap font %s %s (%s)\n", strip_path, problem, limits_path);
		free(strip);
		free(limits);
		return 0;
	}
	font->cell_w = lw;
	// Integer division: 4500 rows give cells 20 high, and the last 20 rows go unused.
	font->cell_h = lh / BITMAP_FONT_GLYPHS;
	font->glyph_count = BITMAP_FONT_GLYPHS;
	font->spacing = spacing;
	// The font owns both images from here on, and font_free releases them.
	font->strip = strip;
	font->limits = limits;
	font_measure(font);
	return 1;
}

namespace
{
inline int glyph_index(uint8_t b) { return b >= 32 ? b - 32 : 0; }

// x is the right edge with flag 16, the left edge with flag 2 and the centre with neither; 16 wins
// over 2. For x 100 and a width of 30 the text starts at 70, 100 or 85.
int label_x(const text_label_t *label, const char *text, int x)
{
	if (label->flags & 16) return x - text_width(text, label->font);
	if (!(label->flags & 2)) return x - text_width(text, label->font) / 2;
	return x;
}

// Calls put(screen pixel, cell value) for every cell pixel of every drawn glyph inside the screen.
template <typename F>
void for_each_text_pixel(const bitmap_font_t *f, const char *text, int x, int y, F put, uint32_t *screen, int sw,
                         int sh)
{
	if (!f->strip || !screen) return;
	int pen = x + f->spacing / 2 - f->left[0];
	for (const uint8_t *p = (const uint8_t *)text; *p; p++)
	{
		const int b = *p;
		if (b >= 32)
		{
			const uint8_t *cell = &f->strip[(size_t)(b - 32) * f->cell_h * f->cell_w];
			for (int cy = 0; cy < f->cell_h; cy++)
			{
				const int sy = y + cy;
				if (sy < 0 || sy >= sh) continue;
				for (int cx = 0; cx < f->cell_w; cx++)
				{
					const int sx = pen + cx;
					if (sx < 0 || sx >= sw) continue;
					put(&screen[(size_t)sy * sw + sx], cell[(size_t)cy * f->cell_w + cx]);
				}
			}
		}
		// The pen moves on even when a glyph was clipped or not drawn, so the rest of the text
		// keeps its place.
		pen += f->spacing + f->width[glyph_index((uint8_t)b)];
	}
}
} // namespace

// Starts from the same offset as the drawing pen, then swaps the last glyph's spacing for 3
// pixels. With spacing 2, left[0] 0 and widths 7 and 16 that is 1 + 9 + 18 - 2 + 3 = 29. A null
// string measures like an empty one.
int text_width(const char *string, const bitmap_font_t *font)
{
	int w = font->spacing / 2 - font->left[0];
	for (const uint8_t *p = (const uint8_t *)string; p && *p; p++)
		w += font->spacing + font->width[glyph_index(*p)];
	return w - font->spacing + 3;
}

void erase_text(text_label_t *label, uint32_t *screen) { erase_text_sized(label, screen, SCRN_W, SCRN_H); }

void blit_text(text_label_t *label, uint32_t *screen, int colour, int erase, int mode)
{
	blit_text_sized(label, screen, SCRN_W, SCRN_H, colour, erase, mode);
}

void erase_text_sized(text_label_t *label, uint32_t *screen, int sw, int sh)
{
	if (!label->font || !label->prev_text || !label->prev_text[0]) return;
	const uint32_t background = palette_pixel(1);
	for_each_text_pixel(
	    label->font, label->prev_text, label_x(label, label->prev_text, label->prev_x), label->prev_y,
	    [&](uint32_t *d, uint8_t v)
	    {
		    // Only pixels the old text had inked are repainted, so font and flags must still be
		    // those it was drawn with.
		    if (v != 255) *d = background;
	    },
	    screen, sw, sh);
}

void blit_text_sized(text_label_t *label, uint32_t *screen, int sw, int sh, int colour, int erase, int mode)
{
	if (!label->font || !label->text) return;
	const uint32_t c = palette_pixel(colour);
	const int cc[3] = {(int)(c & 255), (int)((c >> 8) & 255), (int)((c >> 16) & 255)};
	// Erasing comes first, or it would wipe new text that overlaps the old. It also happens when
	// the mode is one that draws nothing.
	if ((label->flags & 4) && erase) erase_text_sized(label, screen, sw, sh);
	if (mode != 0 && mode != 1) return;
	for_each_text_pixel(
	    label->font, label->text, label_x(label, label->text, label->x), label->y,
	    [&](uint32_t *d, uint8_t v)
	    {
		    uint8_t *px = (uint8_t *)d;
		    // Pure background is skipped because blending would still darken it: 100 * 255 / 256
		    // is 99. For v 128, colour 200 over 100 gives 99 + 50 = 149.
		    if (mode == 0 && v != 255)
			    for (int k = 0; k < 3; k++) px[k] = (uint8_t)((255 - v) * cc[k] / 256 + px[k] * v / 256);
		    else if (mode == 1 && v <= 253)
		    {
			    // g runs from 127 at full ink down to 1 at v 253; it would be 0 at 254 and 255,
			    // which the test above leaves out.
			    const int g = 127 - v / 2;
			    for (int k = 0; k < 3; k++) px[k] = (uint8_t)(g * cc[k] / 256 + px[k] * (255 - g) / 256);
		    }
	    },
	    screen, sw, sh);
}
