// The draw queue's data buffer (the OpenCL buffer data_cl and its host mirror data) and the data table of host
// buffers copied into it, found again by host pointer and size so that an image drawn every frame is copied once.
// All functions work on the current framebuffer fb, on the drawing thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/graphics/framebuffer.h"

#define DATA_TABLE_HASH_BUCKETS 65536

// Allocates a zero-filled mirror of megabytes MB and, in OpenCL mode, data_cl of that size (releasing the old
// one); empties the table with room for 128 entries. On a failed creation prints the failure and returns.
void data_cl_alloc(int megabytes);
// Negative size: frees the buffer and the mirror. Otherwise grows both so that at least size more bytes fit.
void data_cl_realloc(int64_t size);
// The grown size for size more bytes: old plus the smallest positive multiple of a step of half (above 200 MB a
// quarter of) the largest power of two not above old + size.
size_t data_cl_next_size(size_t old, size_t size);

// Byte offset of host's copy in the buffer, placed when it has none; 0 when size is 0 or no room can be made.
// A table entry for host of another size is replaced. align is a power of two; index_hint may be null and is
// set to the entry's position (-1 on failure).
size_t cl_add_buffer_to_data_table(void *host, size_t size, size_t align, int32_t *index_hint);

// The plane of r that the data table holds and that a blit entry describes: the raw buffer, else sqrgb, srgb,
// frgb, lrgb. Sets its address, byte size and alignment; returns the blit format code (the raw buffer's buf_fmt,
// 1 sqrgb, 2 srgb, 0 frgb, 3 lrgb), or -1 for a raster without pixels.
int cl_raster_data_plane(const raster_t *r, void **ptr, size_t *size, size_t *align);
// Offset of the chosen plane of r (r->table_index is the hint; -1 when it could not be placed); 0 without pixels.
size_t cl_add_raster_to_data_table(raster_t *r);

// Inserts {start, start + size, 0, host} at *insert_index, stores the position through index_out when given and
// copies size bytes of host into the mirror at start; returns start.
size_t cl_add_data_table_entry(int32_t *insert_index, size_t start, void *host, size_t size, int32_t *index_out);
// Removes entry i (later entries move down) and asks for a new free-space search.
void cl_data_table_remove_entry(int32_t i);
// Ages every entry and removes those that were not used during the last whole frame.
void cl_data_table_prune_unused(void);
// Uploads the pending range and moves the write position to the largest free gap.
void cl_data_find_max_free_space(void);
// Whether size bytes fit between the write position rounded up to align and the end of the free gap.
int cl_data_check_enough_room(size_t align, size_t size);

// Non-blocking write of size bytes from host to data_cl at offset, in OpenCL mode and while not minimised.
void cl_copy_buffer_to_device(void *host, size_t offset, size_t size);
// Uploads the chosen plane of r to offset.
void cl_copy_raster_to_device(size_t offset, raster_t r);

// The host-pointer hash index (buckets from the first placement; nothing inserts into it yet).
cl_data_hash_pair_t *hash_table_get_elem(void *host, int bucket);
int32_t hash_table_get_index(void *host, int bucket);
