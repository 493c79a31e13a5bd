/*
 * Refuses heap requests that would not fit in memory before the allocator is called, and leaves
 * the reason in the thread's last error. The allocating functions work out their byte count,
 * testing for overflow where sizes are multiplied, ask room_fits, and then call the C allocator,
 * whose own failure gets a different error code. A caller that gives up can print the reason with
 * room_said, provided no later error has replaced it.
 */
#include "vantorlib/core/room_alloc.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/bytes_text.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

int room_fits(double bytes, const char *what)
{
	// The limit is 4 MiB: 4194303 bytes pass unasked, 4194304 bytes are checked.
	if (bytes < (double)ROOM_CHECK_BYTES) return 1;
	char need[32], left[32];
	if (memory_fits_else_said(bytes, need, left, sizeof need)) return 1;
	vn_set_last_error(VN_ERR_TOO_LARGE, "%s would take %s of memory, more than the %s this process has left.",
	                  what ? what : "This", need, left);
	return 0;
}

static void said_out_of_memory(double bytes, const char *what)
{
	char need[32];
	vn_set_last_error(VN_ERR_MEMORY, "%s: out of memory for %s.", what ? what : "This",
	                  bytes_text(bytes, need, sizeof need));
}

void *room_malloc(size_t bytes, const char *what)
{
	if (!room_fits((double)bytes, what)) return NULL;
	void *p = malloc(bytes ? bytes : 1);
	if (p == NULL) said_out_of_memory((double)bytes, what);
	return p;
}

static void said_uncountable(const char *what)
{
	vn_set_last_error(VN_ERR_TOO_LARGE, "%s would take more memory than can be counted.", what ? what : "This");
}

void *room_calloc(size_t count, size_t size, const char *what)
{
	size_t bytes = 0;
	if (__builtin_mul_overflow(count, size, &bytes))
	{
		said_uncountable(what);
		return NULL;
	}
	if (!room_fits((double)bytes, what)) return NULL;
	// When the product is 0, one byte is requested, so that NULL still means failure and not an
	// empty array.
	void *p = calloc(bytes ? count : 1, bytes ? size : 1);
	if (p == NULL) said_out_of_memory((double)bytes, what);
	return p;
}

void *room_realloc(void *ptr, size_t old_bytes, size_t bytes, const char *what)
{
	// Growing from 10 MiB to 12 MiB asks for 2 MiB, which is under the checking limit; shrinking
	// asks nothing.
	if (bytes > old_bytes && !room_fits((double)(bytes - old_bytes), what)) return NULL;
	void *p = realloc(ptr, bytes ? bytes : 1);
	if (p == NULL) said_out_of_memory((double)bytes, what);
	return p;
}

void *room_memalign(size_t alignment, size_t bytes, const char *what)
{
	if (!room_fits((double)bytes, what)) return NULL;
	void *p = NULL;
	if (posix_memalign(&p, alignment, bytes ? bytes : 1) != 0)
	{
		said_out_of_memory((double)bytes, what);
		return NULL;
	}
	return p;
}

void *room_calloc_2d_contig(size_t rows, size_t cols, size_t elem_size, const char *what)
{
	size_t row_bytes = 0, total = 0, pointers = 0;
	if (rows == 0) return NULL;
	// The last test subtracts because total + pointers could itself wrap round; once it passes,
	// the sum below is exact.
	if (__builtin_mul_overflow(cols, elem_size, &row_bytes) || __builtin_mul_overflow(rows, row_bytes, &total) ||
	    __builtin_mul_overflow(rows, sizeof(void *), &pointers) || total > SIZE_MAX - pointers)
	{
		said_uncountable(what);
		return NULL;
	}
	if (!room_fits((double)(total + pointers), what)) return NULL;
	void *block = calloc(total ? total : 1, 1);
	void *array = block ? array_1d_to_2d_contig(block, rows, row_bytes) : NULL;
	if (array == NULL)
	{
		// The block still belongs to this function when no row array was made; free(NULL) covers a
		// failed calloc.
		free(block);
		said_out_of_memory((double)total, what);
	}
	return array;
}

void room_said(void) { wrfprintf(stderr, "%s\n", vn_last_error_text()); }

void *room_copy_2d(void *src, size_t rows, size_t cols, size_t elem_size, const char *what)
{
	if (src == NULL) return NULL;
	void *array = room_calloc_2d_contig(rows, cols, elem_size, what);
	return array ? memcpy_2d(array, src, rows, cols * elem_size) : NULL;
}
