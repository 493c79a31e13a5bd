// Renders the editor's three bitmap fonts from DejaVu Sans through FreeType: for each, a strip of 224 glyph cells
// (byte codes 32 to 255: 0x80-0x9F as code page 1252, the rest Latin-1) and a limits image of the same size whose
// dark bar in each cell spans the glyph's advance (plus the font's letter spacing, which is negative).
//   gen_bitmap_fonts OUT_DIR          writes OUT_DIR/gfx/font/font{12,16,24}{,_limits}.png and fonts.inputs, the
//                                     packages they are made from
//   gen_bitmap_fonts --check DIR      renders into memory and compares with the committed files, within one grey
//                                     level (exit 1 on a difference); exit 77 when other packages are installed
//                                     than fonts.inputs names
// Grey images: 255 background, lower values ink. Ink starts at the same column in every cell.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/generator_common.h"
#include "vantorlib/files/files.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_write.h"

namespace
{
const char *const font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int first_code = 32, glyph_count = 224, ink_column = 2;

typedef struct
{
	const char *name;
	int pixel_size, cell_h, baseline, spacing; // spacing as the editor loads it
} font_spec_t;

const font_spec_t specs[] = {
    {"font12", 11, 14, 11, -5},
    {"font16", 14, 18, 14, -7},
    {"font24", 21, 27, 21, -11},
};

// The character a byte stands for: code page 1252 from 0x80 to 0x9F (0 where it has none), else Latin-1.
unsigned byte_to_unicode(int b)
{
	static const unsigned cp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
	                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
	                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
	return b >= 0x80 && b < 0xA0 ? cp1252[b - 0x80] : (unsigned)b;
}

typedef struct
{
	int w, h;
	std::vector<uint8_t> grey;
} grey_image_t;

typedef struct
{
	int ink_w, advance; // rendered ink width and the advance, in pixels
	FT_Int bitmap_top;
	int rows, pitch, width;
	std::vector<uint8_t> coverage;
} glyph_t;

int render_font(FT_Library lib, const font_spec_t &spec, grey_image_t *strip, grey_image_t *limits)
{
	FT_Face face;
	if (FT_New_Face(lib, font_path, 0, &face) || FT_Set_Pixel_Sizes(face, 0, spec.pixel_size))
	{
		fprintf(stderr, "cannot load %s\n", font_path);
		return 0;
	}
	std::vector<glyph_t> glyphs(glyph_count);
	int widest = 0;
	for (int i = 0; i < glyph_count; i++)
	{
		glyph_t &g = glyphs[i];
		unsigned cp = byte_to_unicode(first_code + i);
		g = glyph_t{0, 0, 0, 0, 0, 0, {}};
		if (cp == 0 || FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
		FT_GlyphSlot s = face->glyph;
		g.advance = (int)((s->advance.x + 32) >> 6);
		g.ink_w = (int)s->bitmap.width;
		g.width = (int)s->bitmap.width;
		g.rows = (int)s->bitmap.rows;
		g.pitch = s->bitmap.pitch;
		g.bitmap_top = s->bitmap_top;
		g.coverage.assign(s->bitmap.buffer, s->bitmap.buffer + (size_t)abs(g.pitch) * g.rows);
		// the ink starts at the fixed column, so the advance counts from the ink's left edge
		g.advance -= s->bitmap_left > 0 ? s->bitmap_left : 0;
		if (g.advance < 1) g.advance = 1;
		int bar = g.advance - spec.spacing + 1;
		widest = std::max(widest, std::max(g.ink_w, bar));
	}
	FT_Done_Face(face);

	const int cell_w = ink_column + widest + 2;
	strip->w = limits->w = cell_w;
	strip->h = limits->h = spec.cell_h * glyph_count;
	strip->grey.assign((size_t)cell_w * strip->h, 255);
	limits->grey.assign((size_t)cell_w * limits->h, 255);
	for (int i = 0; i < glyph_count; i++)
	{
		const glyph_t &g = glyphs[i];
		const int y0 = i * spec.cell_h;
		for (int r = 0; r < g.rows; r++)
		{
			int y = spec.baseline - g.bitmap_top + r;
			if (y < 0 || y >= spec.cell_h) continue; // what reaches outside the cell is cut
			for (int c = 0; c < g.width && ink_column + c < cell_w; c++)
			{
				uint8_t cov = g.coverage[(size_t)r * g.pitch + c];
				strip->grey[(size_t)(y0 + y) * cell_w + ink_column + c] = (uint8_t)(255 - cov);
			}
		}
		// the limits bar: width - 1 + spacing gives the advance back to the loader
		if (g.advance > 0 || byte_to_unicode(first_code + i))
		{
			int bar = std::max(g.advance, 1) - spec.spacing + 1;
			for (int y = 0; y < spec.cell_h; y++)
				for (int c = 0; c < bar && ink_column + c < cell_w; c++)
					limits->grey[(size_t)(y0 + y) * cell_w + ink_column + c] = 0;
		}
	}
	return 1;
}

// The grey bytes as opaque RGBA.
std::vector<uint8_t> grey_to_rgba(const grey_image_t &im)
{
	std::vector<uint8_t> rgba(im.grey.size() * 4);
	for (size_t i = 0; i < im.grey.size(); i++)
	{
		rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = im.grey[i];
		rgba[i * 4 + 3] = 255;
	}
	return rgba;
}

int write_grey_png(const std::string &path, const grey_image_t &im)
{
	return write_rgba_png(path, im.w, im.h, grey_to_rgba(im).data());
}

// Renderers of other FreeType versions may differ by a level.
int same_within_a_level(const std::string &path, const grey_image_t &im)
{
	return png_matches(path, im.w, im.h, grey_to_rgba(im).data(), 1);
}
} // namespace

int main(int argc, char **argv)
{
	std::string dir;
	int check;
	if (int status = generator_args(argc, argv, "gfx/font", &dir, &check)) return status;
	if (int status = generator_inputs(dir, "fonts.inputs", "fonts-dejavu-core libfreetype6", check)) return status;
	FT_Library lib;
	if (FT_Init_FreeType(&lib))
	{
		fprintf(stderr, "FreeType cannot start\n");
		return 1;
	}
	int ok = 1;
	for (const font_spec_t &spec : specs)
	{
		grey_image_t strip, limits;
		if (!render_font(lib, spec, &strip, &limits))
		{
			ok = 0;
			continue;
		}
		std::string base = dir + "/" + spec.name;
		if (check)
			ok &= same_within_a_level(base + ".png", strip) &
			      same_within_a_level(base + "_limits.png", limits);
		else
			ok &= write_grey_png(base + ".png", strip) & write_grey_png(base + "_limits.png", limits);
	}
	FT_Done_FreeType(lib);
	return ok ? 0 : 1;
}
