// Two-column text files of points.
#pragma once

#include <cstddef>

#include "vantorlib/core/vector_types.h"

// Loads a two-column text file into a new array (the old one is freed); returns it, NULL when unreadable.
xy_t *parse_xy_array_file(const char *path, xy_t **array, size_t *count);
