// The ICC version 4.4 profile embedded in written float TIFF files: a grey (one channel) or RGB monitor profile
// with sRGB primaries and a linear tone curve, written big-endian through the thread's I/O override.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes of a multi-localised text tag holding the UTF-8 text: 28 + 2 x its UTF-16 length, rounded up to 4.
int icc_mluc_size(const char *text);
// Bytes of the whole profile: 308 for one channel, 524 for any other count.
int get_icc_profile_size(int channels);

// Each returns the number of bytes written (a short count tells of a failed write).
size_t write_icc_profile_mluc(FILE *f, const char *text);
// A tag-table entry: signature, *offset, size; *offset then advances by size.
size_t write_icc_profile_tag(FILE *f, const char *signature, uint32_t *offset, uint32_t size);
size_t write_icc_linear_profile(FILE *f, int channels);
