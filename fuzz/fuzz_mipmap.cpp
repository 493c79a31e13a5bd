// libFuzzer harness of the mipmap file reader: the bytes read as a mipmap file from memory; a mipmap that is
// accepted has every tile's pixels touched, its compressed tiles decoded, and is written out again.
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_common.h"
#include "vantorlib/graphics/compressed_texture.h"
#include "vantorlib/graphics/mipmap.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("mipmap");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0) return 0;
	FILE *f = fmemopen((void *)data, size, "rb");
	if (f == NULL) return 0;
	mipmap_t m;
	int ret = fread_mipmap(&m, f);
	fclose(f);
	if (ret != 0) return 0;
	for (int L = 0; L < m.lvl_count; L++)
	{
		const mipmap_level_t &l = m.lvl[L];
		for (int k = 0; l.tiles && k < l.tilecount.x * l.tilecount.y; k++)
		{
			raster_t t = l.tiles[k];
			if (t.buf)
			{
				fuzz_touch(t.buf, t.buf_size);
				if (t.buf_fmt == RASTER_BUF_FMT_COMPRESSED && raster_pixel_count(t.dim) <= 4096)
				{
					raster_t d = compressed_texture_to_frgb(t);
					free_raster(&d);
				}
			}
			for (int mode : {RASTER_MODE_SRGB, RASTER_MODE_LRGB, RASTER_MODE_FRGB, RASTER_MODE_SQRGB})
			{
				void *p = get_raster_buffer_for_mode(mode, t);
				if (p) fuzz_touch(p, raster_pixel_count(t.dim) * get_raster_mode_elem_size(mode));
			}
		}
	}
	FILE *out = fopen("/dev/null", "wb");
	if (out)
	{
		fwrite_mipmap(out, m);
		fclose(out);
	}
	free_mipmap(&m);
	return 0;
}
