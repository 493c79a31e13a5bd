// Sorting, searching and hashes over arrays, strings and bytes.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int (*cmp_func_t)(const void *, const void *);

// Searching.
// For an array sorted ascending by cmp(key, element): the largest index whose element is not after the key,
// 0 when none is, when the key is not after the first element, and for a NULL or empty array.
size_t array_find_index_by_cmp(const void *key, const void *array, size_t count, size_t elem_size, cmp_func_t cmp);
// First occurrence of pattern in text, ignoring letter case; NULL when none or either is NULL.
char *strstr_i(const char *text, const char *pattern);

// Ordering. The sort reads the array, its element size and cmp through these per-thread variables.
extern thread_local const void *array_to_order;
extern thread_local size_t elem_size_to_order;
extern thread_local cmp_func_t cmp_for_ordering;

// Sorts indices so that array[indices[0]], array[indices[1]], ... ascend by cmp(element_a, element_b).
// NULL indices: a new array 0 ... count-1 is allocated (free() it). invert: indices[i] becomes the rank of element i.
size_t *make_order_index_array(const void *array, size_t *indices, size_t count, size_t elem_size, cmp_func_t cmp,
                               int invert);
// cmp_for_ordering applied to the elements that two size_t indices designate.
int cmp_array_entry(const void *a, const void *b);
// Replaces a permutation of 0 ... count-1 by its inverse, in place.
void index_value_permutation(size_t *perm, size_t count);
// Smallest power of two strictly above |n|, with n's sign; 0 for 0 and when the result does not fit.
int64_t next_power_of_2(int64_t n);

// Comparisons for sorting: -1, 0 or 1.
int cmp_uint8(const void *a, const void *b);
int cmp_uint64(const void *a, const void *b);
int cmp_uint64_inv(const void *a, const void *b);
int cmp_double(const void *a, const void *b); // -1 when either is NaN
int cmp_xy_by_x(const void *a, const void *b);
// Natural order: runs of digits compare by numeric value ("file9" before "file10").
int strcmp_logical(const char *a, const char *b);

// 64-bit hashes (XXH64, seed 0).
uint64_t get_pointer_hash(const void *p);
uint64_t get_buffer_hash(const void *data, size_t size);
uint64_t get_string_hash(const char *s);
// Hash of the rows laid end to end.
uint64_t get_2D_buffer_hash(const void *const *rows, size_t row_size, size_t row_count);
