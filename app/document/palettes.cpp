/*
 * Holds three zero-initialised document records, empty until pictures are loaded.
 */
#include "app/document/palettes.h"

layered_image_t palette{};
layered_image_t gradient{};
layered_image_t rainbow{};
