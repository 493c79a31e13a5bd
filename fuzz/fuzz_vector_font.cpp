// Vector font input: the bytes up to the first zero are block text, the next part substitutions, the next CJK
// decompositions; every letter is then built. The whole input is also read as a fileball with its index.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_common.h"
#include "vantorlib/gui/vector_font.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("vector_font");
	return 0;
}

static void build_all(vector_font_t *f)
{
	for (int i = 0; i < f->letter_count; i++)
	{
		process_one_glyph(f, i);
		letter_t *l = &f->letter[i];
		if (l->vobj) fuzz_touch(l->vobj->seg, (size_t)l->vobj->count * sizeof(seg_t));
		if (l->glyphdata) fuzz_touch(l->glyphdata, strlen(l->glyphdata));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string all((const char *)data, size), part[3];
	size_t start = 0;
	for (int i = 0; i < 3 && start <= all.size(); i++)
	{
		size_t end = all.find('\0', start);
		if (end == std::string::npos) end = all.size();
		part[i] = all.substr(start, end - start);
		start = end + 1;
	}

	vector_font_t *f = init_font();
	make_font_block_from_text(f, part[0].data(), "fuzz");
	make_font_aliases_from_text(f, part[1].c_str());
	cjkdec_load_text(f, part[2].c_str());
	build_all(f);
	clear_font_vobjs(f);
	if (f->letter_count) font_remove_letter(f, f->letter[0].codepoint);
	build_all(f);
	free_font(f);

	buffer_t b = buf_string_copy(all.c_str());
	fileball_t fb = fileball_extract_mem_to_struct(&b);
	f = make_font_from_fileball(&fb, "type_index.txt");
	build_all(f);
	free_font(f);
	free_fileball_struct(&fb);
	free_buf(&b);
	return 0;
}
