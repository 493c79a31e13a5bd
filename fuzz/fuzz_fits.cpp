// FITS files: the reader with one and with three channels, and the library's image loader into every plane.
// Inputs without a FITS header are passed over.
#include <cstdint>
#include <cstdlib>

#include "fuzz/image_fixture.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_image_setup("fits");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!is_file_fts_mem(data, size)) return 0;

	for (int want : {1, 3})
	{
		xyi_t dim;
		int channels = want;
		float *p = load_fts_mem(data, size, &dim, &channels);
		fuzz_touch_ends(p, (size_t)raster_pixel_count(dim) * (size_t)channels, sizeof(float));
		free(p);
	}
	fuzz_decode_image_all(data, size);
	return 0;
}
