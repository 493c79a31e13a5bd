// libFuzzer harness of the image decoders: content dispatch (TIFF, FITS, JPEG, stb_image formats) into every
// plane, the raw TIFF reader and the FITS reader with its own channel count.
#include <cstdint>
#include <cstdlib>

#include "vantorlib/graphics/fits_read.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/tiff_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	raster_t r;
	load_image_mem_builtin(&r, data, size,
	                       RASTER_MODE_SRGB | RASTER_MODE_LRGB | RASTER_MODE_FRGB | RASTER_MODE_SQRGB);
	free_raster(&r);

	tiff_info_t info;
	free(load_tiff_mem_raw(data, size, &info));

	xyi_t dim;
	int channels = 0;
	free(load_tiff_mem(data, size, &dim, &channels));
	channels = 2;
	free(load_fts_mem(data, size, &dim, &channels));
	return 0;
}
