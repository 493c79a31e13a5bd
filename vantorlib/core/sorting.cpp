/*
 * Sorts arrays through indices, searches them, compares values and strings, and computes hashes.
 * make_order_index_array leaves the array itself untouched: it puts the array, element size and
 * comparison in thread-local variables, cmp_array_entry reads them during the sort, and the
 * earlier values are put back afterwards. With invert, index_value_permutation then turns the
 * order into ranks. The comparison functions take pointers to elements, so they serve both the
 * sort and the binary search.
 */
#include "vantorlib/core/sorting.h"
#include "vantorlib/core/vector_types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <xxhash.h>

thread_local const void *array_to_order = NULL;
thread_local size_t elem_size_to_order = 0;
thread_local cmp_func_t cmp_for_ordering = NULL;

static inline const void *elem_at(const void *array, size_t i, size_t elem_size)
{
	return (const uint8_t *)array + i * elem_size;
}

size_t array_find_index_by_cmp(const void *key, const void *array, size_t count, size_t elem_size, cmp_func_t cmp)
{
	if (array == NULL || count == 0 || cmp == NULL) return 0;

	if (cmp(key, elem_at(array, 0, elem_size)) <= 0) return 0;
	// This also settles a one-element array, so the search below starts with at least two
	// elements.
	if (cmp(key, elem_at(array, count - 1, elem_size)) >= 0) return count - 1;

	// Element 0 is before the key and element count-1 after it: find the first element after the key
	// in (0, count-1]; the answer is the one before it
	size_t lo = 1, hi = count - 1;
	// For {10, 20, 30, 40} and key 20, mid 2 (30) gives hi = 2, then mid 1 (20) gives lo = 2, and
	// the result is index 1. Equal elements move lo on, so the last of several equals is found.
	while (lo < hi)
	{
		size_t mid = lo + (hi - lo) / 2;
		if (cmp(key, elem_at(array, mid, elem_size)) < 0)
			hi = mid;
		else
			lo = mid + 1;
	}
	return lo - 1;
}

char *strstr_i(const char *text, const char *pattern)
{
	if (text == NULL || pattern == NULL || text[0] == '\0') return NULL;

	for (const char *t = text; *t; t++)
	{
		// The casts matter because tolower is undefined for negative char values other than EOF.
		// An empty pattern matches at the first character.
		size_t i = 0;
		while (pattern[i] && t[i] && tolower((unsigned char)t[i]) == tolower((unsigned char)pattern[i])) i++;
		if (pattern[i] == '\0') return (char *)t;
		if (t[i] == '\0') // the rest of the text is shorter than the pattern
			return NULL;
	}
	return NULL;
}

int cmp_array_entry(const void *a, const void *b)
{
	// The entries are indices, not elements; the three ordering variables must be set on this
	// thread before the call.
	size_t ia = *(const size_t *)a, ib = *(const size_t *)b;
	return cmp_for_ordering(elem_at(array_to_order, ia, elem_size_to_order),
	                        elem_at(array_to_order, ib, elem_size_to_order));
}

size_t *make_order_index_array(const void *array, size_t *indices, size_t count, size_t elem_size, cmp_func_t cmp,
                               int invert)
{
	if (indices == NULL)
	{
		indices = (size_t *)calloc(count ? count : 1, sizeof(size_t));
		if (indices == NULL) return NULL;
		for (size_t i = 0; i < count; i++) indices[i] = i;
	}
	if (count == 0 || array == NULL || cmp == NULL) return indices;

	// Keep the caller's state so that a comparison may itself sort
	const void *prev_array = array_to_order;
	size_t prev_elem_size = elem_size_to_order;
	cmp_func_t prev_cmp = cmp_for_ordering;
	array_to_order = array;
	elem_size_to_order = elem_size;
	cmp_for_ordering = cmp;

	// A merge sort stays inside the array even when cmp is not a consistent order (NaN doubles)
	std::stable_sort(indices, indices + count,
	                 [](const size_t &a, const size_t &b) { return cmp_array_entry(&a, &b) < 0; });

	array_to_order = prev_array;
	elem_size_to_order = prev_elem_size;
	cmp_for_ordering = prev_cmp;

	// For {30, 10, 20} the sorted indices are {1, 2, 0}; inverted they become {2, 0, 1}, so
	// element 0 has rank 2. Equal elements get different ranks, in the order their indices had
	// before the sort.
	if (invert) index_value_permutation(indices, count);
	return indices;
}

void index_value_permutation(size_t *perm, size_t count)
{
	if (perm == NULL || count == 0) return;

	// A value not below count would index outside the array
	for (size_t i = 0; i < count; i++)
		if (perm[i] >= count) return;

	// Rewritten entries carry + count so that each cycle is walked once
	for (size_t i = 0; i < count; i++)
	{
		if (perm[i] >= count) continue;

		// Follows one cycle, storing in each entry the index that pointed to it. {1, 2, 0} becomes
		// {5, 3, 4} with the mark of + 3, and {2, 0, 1} once the mark is taken off.
		size_t from = i, to = perm[i];
		while (1)
		{
			size_t next = perm[to];
			if (next >= count && to != i) // a repeated value: not a permutation
				break;
			perm[to] = from + count;
			if (to == i) break;
			from = to;
			to = next;
		}
	}

	for (size_t i = 0; i < count; i++)
		if (perm[i] >= count) perm[i] -= count;
}

int64_t next_power_of_2(int64_t n)
{
	// INT64_MIN is turned away here because negating it below would overflow; __builtin_clzll is
	// undefined for 0.
	if (n == 0 || n == INT64_MIN) return 0;

	uint64_t m = n < 0 ? (uint64_t)-n : (uint64_t)n;
	// For 5, bit is 3 and the result 8; for 8, bit is 4 and the result 16; -5 gives -8.
	int bit = 64 - __builtin_clzll(m); // smallest power strictly above m is 2^bit
	if (n > 0) return bit <= 62 ? (int64_t)1 << bit : 0;
	if (bit <= 62) return -((int64_t)1 << bit);
	// -2^63 fits in an int64_t although +2^63 does not, so the negative side reaches one power
	// further.
	return bit == 63 ? INT64_MIN : 0;
}

int cmp_uint8(const void *a, const void *b)
{
	uint8_t va = *(const uint8_t *)a, vb = *(const uint8_t *)b;
	return (va > vb) - (va < vb);
}

int cmp_uint64(const void *a, const void *b)
{
	uint64_t va = *(const uint64_t *)a, vb = *(const uint64_t *)b;
	// Subtracting the values instead would wrap and lose the sign in the int result.
	return (va > vb) - (va < vb);
}

int cmp_uint64_inv(const void *a, const void *b) { return cmp_uint64(b, a); }

int cmp_double(const void *a, const void *b)
{
	double va = *(const double *)a, vb = *(const double *)b;
	if (va > vb) return 1;
	if (va == vb) return 0;
	return -1;
}

int cmp_xy_by_x(const void *a, const void *b) { return cmp_double(&((const xy_t *)a)->x, &((const xy_t *)b)->x); }

static inline int is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int strcmp_logical(const char *a, const char *b)
{
	if (a == NULL || b == NULL) return (a != NULL) - (b != NULL);

	while (1)
	{
		unsigned char ca = *a, cb = *b;

		// The string that ends first sorts first, so "file" comes before "file1".
		if (ca == 0 || cb == 0) return (ca > cb) - (ca < cb);

		if (is_digit(ca) && is_digit(cb))
		{
			char *end_a, *end_b;
			double na = strtod(a, &end_a);
			double nb = strtod(b, &end_b);
			if (na < nb) return -1;
			if (na > nb) return 1;
			// Equal numbers may differ in length: "a07" and "a7" both move past their number and
			// compare equal.
			a = end_a;
			b = end_b;
			continue;
		}

		if (ca != cb) return ca > cb ? 1 : -1;
		a++;
		b++;
	}
}

// Hashes the bytes of the address itself, not what it points to.
uint64_t get_pointer_hash(const void *p) { return XXH64(&p, sizeof(p), 0); }

uint64_t get_buffer_hash(const void *data, size_t size)
{
	// NULL data hashes like an empty buffer, whatever size was passed.
	if (data == NULL) size = 0;
	return XXH64(data, size, 0);
}

uint64_t get_string_hash(const char *s) { return get_buffer_hash(s, s ? strlen(s) : 0); }

uint64_t get_2D_buffer_hash(const void *const *rows, size_t row_size, size_t row_count)
{
	// The streaming state gives the same hash as one contiguous buffer without copying the rows
	// together. NULL rows add nothing, and a failed state allocation gives 0.
	XXH64_state_t *state = XXH64_createState();
	if (state == NULL) return 0;
	XXH64_reset(state, 0);
	if (rows)
		for (size_t y = 0; y < row_count; y++)
			if (rows[y]) XXH64_update(state, rows[y], row_size);
	uint64_t h = XXH64_digest(state);
	XXH64_freeState(state);
	return h;
}
