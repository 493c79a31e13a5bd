// Text that enters a field from the clipboard or a text-input event, then drawn, measured and wrapped. The first
// byte chooses a single-line (even) or multi-line (odd) field; the rest is typed at the caret, pasted over a
// selection, undone and redone, and drawn with the fallback font.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_common.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_undo.h"
#include "vantorlib/gui/text_wrap.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/text/utf.h"

static framebuffer_t frame;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("text_edit");
	font = init_font();
	font_add_fallback_glyphs(font);
	frame = init_framebuffer(xyi(160, 90), xyi(0, 0), RASTER_MODE_LRGB);
	fb = &frame;
	zc = init_zoom(NULL, 0.8);
	calc_screen_limits(&zc);
	return 0;
}

static void check_field(const textedit_t *te)
{
	const int len = (int)strlen(te->string);
	if (te->curpos < 0 || te->curpos > len || (size_t)len >= te->alloc) abort();
	// what entered the field is valid UTF-8 throughout
	for (int i = 0; i < len;)
	{
		const int n = utf8_char_size(te->string + i);
		if (n <= 0 || utf8_to_unicode32(te->string + i, NULL) == UTF8_INVALID) abort();
		i += n;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > 4096) return 0;
	const std::string text((const char *)data + 1, size - 1);
	const lrgb_t white = {32768, 32768, 32768, 32768};

	textedit_t te{};
	textedit_init(&te, 1);
	te.multiline = data[0] & 1;
	cur_textedit = &te;
	textedit_add(&te, text.c_str());
	check_field(&te);
	te.sel0 = 0, te.sel1 = te.curpos; // pasted over everything typed
	textedit_add(&te, text.c_str());
	check_field(&te);
	textundo_undo(&te);
	textundo_redo(&te);
	check_field(&te);

	te.locate = 1;
	te.click = xy(data[0] % 160, 40);
	draw_string(font, te.string, white, data[0] & 3, NULL, 10, 40, 1.5, 1., 0.8);
	te.locate = 0;
	draw_string(font, te.string, white, 0, NULL, 10, 40, 0.1, 1., 0.8);
	calc_strwidth(font, text.c_str(), 8, 1.);

	word_stats_t st;
	make_word_stats(&st, font, text.c_str(), 0);
	free_word_stats(st);
	draw_string_bestfit(font, text.c_str(), white, 1, 1., 1., 1., 0.8, rect(xy(0, 0), xy(159, 89)));
	draw_string_bestfit_asis(font, text.c_str(), white, 0, NULL, 1. / 12, 1e30, 1., 0.8,
	                         rect(xy(0, 0), xy(159, 89)));

	cur_textedit = NULL;
	textedit_free(&te);
	return 0;
}
