// Growable arrays, 2-D arrays, copies, fills, swaps, allocation lists, circular buffers and physical memory.
#include "vantorlib/core/memory.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include "vantorlib/core/log.h"

// ---- Growth ----

static void *load_ptr(const void *ptr_to_ptr)
{
	void *p;
	memcpy(&p, ptr_to_ptr, sizeof(void *));
	return p;
}

static void store_ptr(void *ptr_to_ptr, void *p) { memcpy(ptr_to_ptr, &p, sizeof(void *)); }

static size_t alloc_enough_locked(void *buffer, size_t needed, size_t as, size_t elem_size, uint8_t fill, double factor,
                                  vn_mutex_t *mutex)
{
	if (needed <= as) return as;

	// New allocated count, and its byte size; a size that cannot be represented counts as a failed allocation
	bool overflow = false;
	size_t new_as = needed;
	double want = ceil((double)needed * factor);
	if (want >= 18446744073709551616.0) // 2^64
		overflow = true;
	else if (want > (double)needed) // a NaN or shrinking factor keeps the exact count
		new_as = (size_t)want;
	if (new_as < needed) new_as = needed;

	size_t bytes = SIZE_MAX;
	if (__builtin_mul_overflow(new_as, elem_size, &bytes))
	{
		overflow = true;
		bytes = SIZE_MAX;
	}

	void *old = load_ptr(buffer);
	void *p = NULL;

	if (mutex) vn_mutex_lock(mutex);

	if (!overflow) p = realloc(old, bytes ? bytes : 1);

	if (p == NULL)
	{
		// The caller would write past the old allocation, so there is no way on
		wrfprintf(stderr, "realloc(*buffer=%p, size=%zu) failed.\n", old, bytes);
		abort();
	}

	store_ptr(buffer, p);
	memset((uint8_t *)p + as * elem_size, fill, (new_as - as) * elem_size);

	if (mutex) vn_mutex_unlock(mutex);

	return new_as;
}

size_t alloc_enough_pattern(void *buffer, size_t needed, size_t as, size_t elem_size, uint8_t fill, double factor)
{
	return alloc_enough_locked(buffer, needed, as, elem_size, fill, factor, NULL);
}

size_t alloc_enough_and_copy2(void *buffer, const void *src, size_t count, size_t as, size_t elem_size, double factor)
{
	as = alloc_enough_locked(buffer, count, as, elem_size, 0, factor, NULL);
	if (count && src) memmove(load_ptr(buffer), src, count * elem_size);
	return as;
}

size_t alloc_enough_mutex2(void *buffer, size_t needed, size_t as, size_t elem_size, vn_mutex_t *mutex, double factor)
{
	return alloc_enough_locked(buffer, needed, as, elem_size, 0, factor, mutex);
}

// ---- 2-D arrays ----

void *calloc_2d(size_t rows, size_t cols, size_t elem_size)
{
	size_t row_bytes;
	if (__builtin_mul_overflow(cols, elem_size, &row_bytes)) return NULL;

	void **array = (void **)calloc(rows ? rows : 1, sizeof(void *));
	if (array == NULL) return NULL;

	for (size_t i = 0; i < rows; i++)
	{
		array[i] = calloc(cols, elem_size);
		if (array[i] == NULL && row_bytes)
		{
			free_2d(array, i);
			return NULL;
		}
	}
	return array;
}

void *calloc_2d_contig_fullarg(size_t rows, size_t cols, size_t elem_size)
{
	size_t row_bytes, total;
	if (rows == 0 || __builtin_mul_overflow(cols, elem_size, &row_bytes) ||
	    __builtin_mul_overflow(rows, row_bytes, &total))
		return NULL;

	void *block = calloc(total ? total : 1, 1);
	if (block == NULL) return NULL;

	void *array = array_1d_to_2d_contig(block, rows, row_bytes);
	if (array == NULL) free(block);
	return array;
}

void *array_1d_to_2d_contig(void *block, size_t rows, size_t row_bytes)
{
	if (rows == 0) return NULL;

	void **array = (void **)calloc(rows, sizeof(void *));
	if (array == NULL) return NULL;

	for (size_t i = 0; i < rows; i++) array[i] = (uint8_t *)block + i * row_bytes;
	return array;
}

void *memcpy_2d(void *dst, void *src, size_t rows, size_t row_bytes)
{
	if (dst == NULL || src == NULL) return NULL;

	void **d = (void **)dst, **s = (void **)src;
	for (size_t i = 0; i < rows; i++) memcpy(d[i], s[i], row_bytes);
	return dst;
}

void *copy_2d(void *src, size_t rows, size_t row_bytes)
{
	if (src == NULL) return NULL;

	void **s = (void **)src;
	void **array = (void **)calloc(rows ? rows : 1, sizeof(void *));
	if (array == NULL) return NULL;

	for (size_t i = 0; i < rows; i++)
	{
		array[i] = copy_alloc(s[i], row_bytes);
		if (array[i] == NULL && s[i] && row_bytes)
		{
			free_2d(array, i);
			return NULL;
		}
	}
	return array;
}

void *copy_2d_contig(void *src, size_t rows, size_t cols, size_t elem_size)
{
	if (src == NULL) return NULL;

	void **array = (void **)calloc_2d_contig_fullarg(rows, cols, elem_size);
	if (array == NULL) return NULL;

	memcpy_2d(array, src, rows, cols * elem_size);
	return array;
}

void *memset_2d(void *array, int byte, size_t row_bytes, size_t rows)
{
	if (array == NULL) return NULL;

	void **a = (void **)array;
	for (size_t i = 0; i < rows; i++) memset(a[i], byte, row_bytes);
	return array;
}

void free_2d(void *array, size_t rows)
{
	if (array == NULL) return;

	void **a = (void **)array;
	for (size_t i = 0; i < rows; i++) free(a[i]);
	free(a);
}

// ---- Copies, fills and swaps ----

void *copy_alloc(const void *src, size_t size)
{
	if (src == NULL || size == 0) return NULL;

	void *copy = malloc(size);
	if (copy) memcpy(copy, src, size);
	return copy;
}

char *make_string_copy_fullarg(const char *string, const char *file, const char *function, int line)
{
	if (string == NULL) return NULL;

	size_t len = strlen(string);
	char *copy = (char *)calloc(len + 1, 1);
	if (copy) memcpy(copy, string, len);
	return copy;
}

void *memset32(void *dst, uint32_t value, size_t count)
{
	uint8_t *d = (uint8_t *)dst;
	for (size_t i = 0; i < count; i++) memcpy(&d[i * sizeof(value)], &value, sizeof(value));
	return dst;
}

void *memset64(void *dst, uint64_t value, size_t count)
{
	uint8_t *d = (uint8_t *)dst;
	for (size_t i = 0; i < count; i++) memcpy(&d[i * sizeof(value)], &value, sizeof(value));
	return dst;
}

void swap_mem(void *a, void *b, size_t size)
{
	uint8_t *pa = (uint8_t *)a, *pb = (uint8_t *)b;
	size_t i = 0;

	for (; i + 4 <= size; i += 4)
	{
		uint32_t ta, tb;
		memcpy(&ta, &pa[i], 4);
		memcpy(&tb, &pb[i], 4);
		memcpy(&pa[i], &tb, 4);
		memcpy(&pb[i], &ta, 4);
	}

	for (; i < size; i++) swap_byte(&pa[i], &pb[i]);
}

// ---- Lists of allocations ----

void add_to_alloc_list(void *block, alloc_list_t *list)
{
	list->as = alloc_enough_pattern(&list->ptr, list->count + 1, list->as, sizeof(void *), 0, 2.);
	list->ptr[list->count] = block;
	list->count++;
}

void *malloc_list(size_t size, alloc_list_t *list)
{
	void *p = malloc(size);
	if (p) add_to_alloc_list(p, list);
	return p;
}

void *calloc_list(size_t count, size_t size, alloc_list_t *list)
{
	void *p = calloc(count, size);
	if (p) add_to_alloc_list(p, list);
	return p;
}

void free_alloc_list(alloc_list_t *list)
{
	if (list == NULL) return;

	for (size_t i = 0; i < list->count; i++) free(list->ptr[i]);
	free(list->ptr);
	memset(list, 0, sizeof(*list));
}

// ---- Circular buffers ----

// Calls piece(ring index, linear index, element count) for each linear run of count elements from start,
// and returns the circular index after the last one.
template <typename F> static size_t circ_runs(size_t count, int64_t start, size_t size, F piece)
{
	if (size == 0) return 0;

	size_t idx = (size_t)circ_index(start, (int64_t)size), done = 0;
	while (done < count)
	{
		size_t n = count - done < size - idx ? count - done : size - idx;
		piece(idx, done, n);
		done += n;
		idx += n;
		if (idx == size) idx = 0;
	}
	return idx;
}

void memset_circular(void *ring, int byte, size_t elem_size, size_t count, int64_t start, size_t size)
{
	uint8_t *r = (uint8_t *)ring;
	circ_runs(count, start, size,
	          [&](size_t ri, size_t li, size_t n) { memset(&r[ri * elem_size], byte, n * elem_size); });
}

void memcpy_circular(void *dst, const void *ring, size_t elem_size, size_t count, int64_t start, size_t size)
{
	uint8_t *d = (uint8_t *)dst;
	const uint8_t *r = (const uint8_t *)ring;
	circ_runs(count, start, size,
	          [&](size_t ri, size_t li, size_t n)
	          { memcpy(&d[li * elem_size], &r[ri * elem_size], n * elem_size); });
}

size_t memcpy_to_circular(void *ring, const void *src, size_t elem_size, size_t count, int64_t start, size_t size)
{
	uint8_t *r = (uint8_t *)ring;
	const uint8_t *s = (const uint8_t *)src;
	return circ_runs(count, start, size,
	                 [&](size_t ri, size_t li, size_t n)
	                 { memcpy(&r[ri * elem_size], &s[li * elem_size], n * elem_size); });
}

// ---- The machine ----

int64_t physical_memory_bytes(void)
{
	// A smaller machine may be named in bytes (tests try sizes beyond it)
	const char *named = getenv("VN_PHYSICAL_MEMORY");
	if (named && named[0])
	{
		char *end = NULL;
		const long long v = strtoll(named, &end, 10);
		if (end && *end == 0 && v > 0) return (int64_t)v;
	}
	const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
	return pages > 0 && size > 0 ? (int64_t)pages * size : 0;
}
