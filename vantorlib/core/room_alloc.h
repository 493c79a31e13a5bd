// Large blocks taken only where they fit: each asks the memory rule (memory_room_fits) before it is made, so that
// a block that would pass what this process has left is refused in words instead of getting the process killed.
#pragma once

#include <cstddef>

// Blocks smaller than this ask nothing: the margin of memory_room_of covers them.
constexpr size_t ROOM_CHECK_BYTES = (size_t)4 << 20;

// bytes from the heap, or NULL when they would pass what this process has left or the allocator refuses them; the
// thread's last error then says why, naming what ("what would take 96.4 MB of memory, more than the 20.1 MB this
// process has left."; VN_ERR_TOO_LARGE) or ("what: out of memory for 96.4 MB."; VN_ERR_MEMORY).
void *room_malloc(size_t bytes, const char *what);
// count * size zeroed bytes, as room_malloc; NULL also when the product overflows.
void *room_calloc(size_t count, size_t size, const char *what);
// ptr grown or shrunk to bytes, as room_malloc counts the growth; NULL on failure with ptr left as it was.
void *room_realloc(void *ptr, size_t old_bytes, size_t bytes, const char *what);
// bytes aligned to alignment (a power of two, a multiple of sizeof(void *)), as room_malloc; free with free().
void *room_memalign(size_t alignment, size_t bytes, const char *what);
// A zeroed rows x cols array of elem_size elements in one block, as calloc_2d_contig lays it out (free with
// free_2d(array, 1)), the block and its row pointers counted as room_calloc counts; NULL as room_calloc.
void *room_calloc_2d_contig(size_t rows, size_t cols, size_t elem_size, const char *what);
// The thread's last error (a refusal's words) told on stderr, as the callers that give up on a refusal tell it.
void room_said(void);
// 1 when bytes more fit in what this process has left, else 0 with the last error set as room_malloc sets it.
int room_fits(double bytes, const char *what);
// A copy of src (rows x cols, row pointers) in that layout, as room_calloc_2d_contig; NULL when src is NULL.
void *room_copy_2d(void *src, size_t rows, size_t cols, size_t elem_size, const char *what);
