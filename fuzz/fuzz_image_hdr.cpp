// Radiance HDR files through the library's image loader into every plane.
#include "fuzz/image_fixture.h"

FUZZ_IMAGE_HARNESS("hdr", FUZZ_HDR)
