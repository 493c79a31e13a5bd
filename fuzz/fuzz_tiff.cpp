// TIFF files: the raw sample reader, the float reader with the file's channel count and with one channel, and the
// library's image loader into every plane. Inputs without a TIFF header are passed over.
#include <cstdint>
#include <cstdlib>

#include "fuzz/image_fixture.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_image_setup("tiff");
	return 0;
}

// Reads the ends of the w * h * channels floats of a result.
static void check_pixels(float *p, xyi_t dim, int channels)
{
	if (channels > 0) fuzz_touch_ends(p, (size_t)raster_pixel_count(dim) * (size_t)channels, sizeof(float));
	free(p);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!is_file_tiff_mem(data, size)) return 0;

	tiff_info_t info;
	uint8_t *raw = load_tiff_mem_raw(data, size, &info);
	if (info.bits_per_sample % 8 == 0)
		fuzz_touch_ends(raw, (size_t)info.width * info.height * info.samples_per_pixel,
		                info.bits_per_sample / 8);
	free(raw);

	xyi_t dim;
	int channels = 0;
	float *p = load_tiff_mem(data, size, &dim, &channels);
	check_pixels(p, dim, channels);
	channels = 1;
	p = load_tiff_mem(data, size, &dim, &channels);
	check_pixels(p, dim, channels);

	fuzz_decode_image_all(data, size);
	return 0;
}
