// Softimage PIC files through the library's image loader into every plane.
#include "fuzz/image_fixture.h"

FUZZ_IMAGE_HARNESS("pic", FUZZ_PIC)
