// A count of bytes as the memory messages say it.
#pragma once

#include <cstddef>

// bytes in a unit that shows them, to three significant digits: "512 kB" below a megabyte, "96.4 MB" below a
// gigabyte, "8.5 GB" above ("0 kB" for nothing or less). Returns text.
char *bytes_text(double bytes, char *text, size_t size);

// The figures of a memory refusal: 1 when bytes fit in what this process has left (memory_room_fits), else 0 with
// the bytes and the room as texts in need and left (bytes_text, size bytes each).
int memory_fits_else_said(double bytes, char *need, char *left, size_t size);
