// libFuzzer harness of the compressed texture decoder: two bytes give the texture's size (1 to 64 pixels a
// side), the rest is the stream, copied so that any read past its end is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_common.h"
#include "vantorlib/graphics/compressed_texture.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("texture");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	raster_t t = make_raster_empty();
	t.dim = xyi(data[0] % 64 + 1, data[1] % 64 + 1);
	t.buf_size = size - 2;
	t.buf = malloc(t.buf_size ? t.buf_size : 1);
	if (t.buf == NULL) return 0;
	memcpy(t.buf, data + 2, t.buf_size);
	t.buf_fmt = RASTER_BUF_FMT_COMPRESSED;
	raster_t out = compressed_texture_to_frgb(t);
	if (out.frgb) fuzz_touch(out.frgb, raster_pixel_count(out.dim) * sizeof(frgb_t));
	free_raster(&out);
	free_raster(&t);
	return 0;
}
