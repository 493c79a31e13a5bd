// TGA files (inputs that no other signature claims) through the library's image loader into every plane.
#include "fuzz/image_fixture.h"

FUZZ_IMAGE_HARNESS("tga", FUZZ_TGA)
