// JPEG decoding into 8-bit RGBA through libjpeg, which stays sound on damaged files.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when the size is at least 3 and the data begins with FF D8 FF (a start-of-image marker and the next marker),
// else 0.
int check_data_is_jpeg(const uint8_t *data, size_t size);

// Decodes into a new malloc'ed block of w * h RGBA pixels (alpha 255), NULL after a message (and the thread's
// last error) when the data cannot be decoded, hold a colour model other than grey, RGB or YCbCr, or describe more
// than max_pixels pixels. A stream cut short keeps what was decoded, the rest grey.
uint8_t *jpeg_decode_rgba8_mem(const uint8_t *data, size_t size, int *w, int *h, uint64_t max_pixels);
