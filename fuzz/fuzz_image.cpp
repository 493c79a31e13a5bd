// libFuzzer harness of the image decoders: content dispatch (TIFF, FITS, JPEG, stb_image formats) into the
// planes, the raw TIFF reader and the FITS reader with its own channel count.
#include <cstdint>
#include <cstdlib>

#include "fuzz/image_fixture.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_image_setup("image");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz_decode_image_all(data, size);

	tiff_info_t info;
	free(load_tiff_mem_raw(data, size, &info));

	xyi_t dim;
	int channels = 0;
	free(load_tiff_mem(data, size, &dim, &channels));
	channels = 2;
	free(load_fts_mem(data, size, &dim, &channels));
	return 0;
}
