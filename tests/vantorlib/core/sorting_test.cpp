/*
 * Checks the search, ordering, comparison, hashing and string helpers of sorting.h, mostly with
 * tables of inputs and hand-worked results. Where a table would prove too little, the expected
 * result is worked out by a second route, such as a linear scan or the definition of an inverse
 * permutation. Random inputs come from generators with fixed seeds, so that a failure repeats. An
 * index array that make_order_index_array allocates belongs to the test, which releases it with
 * free().
 */
#include <gtest/gtest.h>
#include "vantorlib/core/sorting.h"
#include "vantorlib/core/vector_types.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>
#include <xxhash.h>

// Gives -1, 0 or 1 from two tests instead of a subtraction, which could overflow for ints far
// apart.
static int cmp_int(const void *a, const void *b)
{
	int va = *(const int *)a, vb = *(const int *)b;
	return (va > vb) - (va < vb);
}

// Reduces a comparison result to -1, 0 or 1, so that a test depends on its sign and not on its
// size.
static int sign(int v) { return (v > 0) - (v < 0); }

TEST(Sorting, FindIndexByCmp)
{
	const int a[] = {10, 20, 30, 40};
	struct
	{
		// The expected index is that of the last element not above the key, held to 0 for keys
		// below the first: 25 gives 1 (the 20), 5 gives 0 and 99 gives 3.
		int key;
		size_t index;
	} cases[] = {{5, 0}, {10, 0}, {15, 0}, {20, 1}, {25, 1}, {30, 2}, {35, 2}, {40, 3}, {99, 3}};
	for (auto &c : cases) EXPECT_EQ(array_find_index_by_cmp(&c.key, a, 4, sizeof(int), cmp_int), c.index) << c.key;

	int key = 7;
	// A missing array, an empty one and a single element all give 0, so a caller can't tell
	// "nothing there" from "the first element".
	EXPECT_EQ(array_find_index_by_cmp(&key, NULL, 4, sizeof(int), cmp_int), 0u);
	EXPECT_EQ(array_find_index_by_cmp(&key, a, 0, sizeof(int), cmp_int), 0u);
	EXPECT_EQ(array_find_index_by_cmp(&key, a, 1, sizeof(int), cmp_int), 0u);

	// Every size and key against a linear scan, with runs of equal values (a key not after the first element
	// gives 0 even when equal elements follow it)
	std::mt19937 rng(3);
	for (size_t n = 1; n <= 40; n++)
	{
		std::vector<int> v(n);
		// The values are even numbers from 0 to 38, so odd keys fall between elements, and -1 and
		// 41 lie outside them.
		for (auto &x : v) x = (int)(rng() % 20) * 2;
		std::sort(v.begin(), v.end());
		for (int k = -1; k <= 41; k++)
		{
			size_t expect = 0;
			// With {2, 2, 4}, key 2 isn't above v[0] and expects 0, while key 3 expects 1, the
			// last of the equal run.
			for (size_t i = 0; i < n && k > v[0]; i++)
				if (v[i] <= k) expect = i;
			ASSERT_EQ(array_find_index_by_cmp(&k, v.data(), n, sizeof(int), cmp_int), expect)
			    << "n=" << n << " key=" << k;
		}
	}
}

TEST(Sorting, OrderIndexArray)
{
	const double v[] = {3.0, 1.0, 2.0};
	// Each entry says which element comes at that rank: 1.0 sits at 1, 2.0 at 2 and 3.0 at 0.
	size_t *idx = make_order_index_array(v, NULL, 3, sizeof(double), cmp_double, 0);
	ASSERT_NE(idx, nullptr);
	EXPECT_EQ(std::vector<size_t>(idx, idx + 3), (std::vector<size_t>{1, 2, 0}));
	free(idx);

	// With the last argument 1 the result is the inverse, the rank of each element: 3.0 has rank
	// 2, 1.0 rank 0 and 2.0 rank 1. It is not a descending order, which would be {0, 2, 1}.
	idx = make_order_index_array(v, NULL, 3, sizeof(double), cmp_double, 1);
	EXPECT_EQ(std::vector<size_t>(idx, idx + 3), (std::vector<size_t>{2, 0, 1}));
	free(idx);

	// Given indices are sorted as they are: a subset here
	size_t sub[] = {0, 2};
	// The caller's array is sorted in place and returned itself, so there is nothing to free here.
	EXPECT_EQ(make_order_index_array(v, sub, 2, sizeof(double), cmp_double, 0), sub);
	EXPECT_EQ(sub[0], 2u);
	EXPECT_EQ(sub[1], 0u);

	idx = make_order_index_array(v, NULL, 0, sizeof(double), cmp_double, 0);
	free(idx);

	// NaNs make cmp_double inconsistent; the sort must still stay inside the array and keep a permutation
	std::vector<double> w(500);
	std::mt19937 rng(1);
	for (size_t i = 0; i < w.size(); i++) w[i] = rng() % 3 == 0 ? NAN : (double)(rng() % 100);
	idx = make_order_index_array(w.data(), NULL, w.size(), sizeof(double), cmp_double, 0);
	std::vector<size_t> seen(idx, idx + w.size());
	std::sort(seen.begin(), seen.end());
	// Once sorted, the indices must read 0 to 499, which shows that none was lost, repeated or out
	// of range.
	for (size_t i = 0; i < seen.size(); i++) ASSERT_EQ(seen[i], i);
	free(idx);
}

// Two threads sort different data at the same time. If they shared the state that the comparison
// reads, one would order its indices by the other's values.
TEST(Sorting, OrderStateIsPerThread)
{
	auto work = [](unsigned seed, bool *ok)
	{
		std::mt19937 rng(seed);
		*ok = true;
		for (int round = 0; round < 50 && *ok; round++)
		{
			std::vector<double> v(200);
			for (auto &x : v) x = (double)(rng() % 1000);
			size_t *idx = make_order_index_array(v.data(), NULL, v.size(), sizeof(double), cmp_double, 0);
			for (size_t i = 1; i < v.size(); i++)
				if (v[idx[i - 1]] > v[idx[i]]) *ok = false;
			free(idx);
		}
	};
	bool ok1 = false, ok2 = false;
	std::thread t1(work, 1u, &ok1), t2(work, 2u, &ok2);
	t1.join();
	t2.join();
	EXPECT_TRUE(ok1);
	EXPECT_TRUE(ok2);
}

TEST(Sorting, InvertPermutation)
{
	std::vector<std::vector<size_t>> cases = {{2, 0, 1}, {0, 1, 2, 3}, {1, 0}, {0}, {3, 0, 4, 1, 2}};
	std::mt19937 rng(5);
	std::vector<size_t> big(1000);
	for (size_t i = 0; i < big.size(); i++) big[i] = i;
	std::shuffle(big.begin(), big.end(), rng);
	cases.push_back(big);

	for (auto &p : cases)
	{
		std::vector<size_t> inv = p;
		// The inversion overwrites its input, so it works on a copy and p stays available for the
		// check.
		index_value_permutation(inv.data(), inv.size());
		for (size_t i = 0; i < p.size(); i++) ASSERT_EQ(inv[p[i]], i);
	}
	std::vector<size_t> a = {2, 0, 1};
	index_value_permutation(a.data(), 3);
	EXPECT_EQ(a, (std::vector<size_t>{1, 2, 0}));

	// Not permutations: no access outside the array, no endless loop
	std::vector<size_t> bad1 = {0, 7, 1}, bad2 = {1, 1, 0};
	// The 7 points outside three elements, and the array must come back unchanged. For the
	// repeated 1 below, only the range of the results is fixed.
	index_value_permutation(bad1.data(), 3);
	EXPECT_EQ(bad1, (std::vector<size_t>{0, 7, 1}));
	index_value_permutation(bad2.data(), 3);
	for (size_t x : bad2) EXPECT_LT(x, 3u);
	index_value_permutation(NULL, 3);
}

TEST(Sorting, NextPowerOf2)
{
	// The result is the next power strictly beyond n in magnitude, with the sign kept, so 4 gives
	// 8. It is 0 where that power doesn't fit: 2^62 would need 2^63, but -2^62 still reaches
	// INT64_MIN.
	struct
	{
		int64_t n, r;
	} cases[] = {
	    {0, 0},
	    {1, 2},
	    {2, 4},
	    {3, 4},
	    {4, 8},
	    {5, 8},
	    {-1, -2},
	    {-3, -4},
	    {-4, -8},
	    {(int64_t)1 << 61, (int64_t)1 << 62},
	    {((int64_t)1 << 62) - 1, (int64_t)1 << 62},
	    {(int64_t)1 << 62, 0},
	    {INT64_MAX, 0},
	    {-((int64_t)1 << 62), INT64_MIN},
	    {INT64_MIN, 0},
	};
	for (auto &c : cases) EXPECT_EQ(next_power_of_2(c.n), c.r) << c.n;
}

TEST(Sorting, Comparisons)
{
	double d[] = {1., 2., NAN};
	EXPECT_EQ(cmp_double(&d[1], &d[0]), 1);
	EXPECT_EQ(cmp_double(&d[0], &d[1]), -1);
	EXPECT_EQ(cmp_double(&d[0], &d[0]), 0);
	// A NaN compares as smaller from either side, so cmp_double is no consistent order once NaNs
	// are present.
	EXPECT_EQ(cmp_double(&d[2], &d[0]), -1);
	EXPECT_EQ(cmp_double(&d[0], &d[2]), -1);

	uint64_t u[] = {1, UINT64_MAX};
	// The difference of these two, cut to an int, would be -2 and give the wrong sign.
	EXPECT_EQ(cmp_uint64(&u[1], &u[0]), 1);
	EXPECT_EQ(cmp_uint64_inv(&u[1], &u[0]), -1);
	EXPECT_EQ(cmp_uint64(&u[0], &u[0]), 0);
	uint8_t b[] = {3, 200};
	EXPECT_EQ(cmp_uint8(&b[0], &b[1]), -1);
	EXPECT_EQ(cmp_uint8(&b[1], &b[0]), 1);

	xy_t p[] = {xy(5., -1.), xy(2., 9.)};
	qsort(p, 2, sizeof(xy_t), cmp_xy_by_x);
	EXPECT_EQ(p[0].x, 2.);
	EXPECT_EQ(p[0].y, 9.);
}

TEST(Sorting, LogicalStringOrder)
{
	struct
	{
		// Runs of digits compare as numbers, so 9 comes before 10 and "07" equals "7", yet "x1.25"
		// comes before "x1.5" as decimals do. Byte 0xE9 must sort after "e", which a signed char
		// would reverse.
		const char *a, *b;
		int r;
	} cases[] = {
	    {"file9", "file10", -1}, {"a2b", "a10a", -1}, {"x1.25", "x1.5", -1}, {"File1", "file1", -1},
	    {"abc", "abcd", -1},     {"07", "7", 0},      {"abc", "abc", 0},     {"", "", 0},
	    {"a10b2", "a10b10", -1}, {"b", "a9", 1},      {"\xe9", "e", 1},      {"n2x", "n2", 1},
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(sign(strcmp_logical(c.a, c.b)), c.r) << c.a << " vs " << c.b;
		// Swapping the arguments must flip the sign, as a sort relies on.
		EXPECT_EQ(sign(strcmp_logical(c.b, c.a)), -c.r) << c.b << " vs " << c.a;
	}
}

TEST(Sorting, CaseInsensitiveSearch)
{
	const char *t = "Hello World";
	struct
	{
		const char *pattern;
		int pos;
	} cases[] = {{"WORLD", 6}, {"hello", 0}, {"o w", 4}, {"", 0}, {"worlds", -1}, {"xyz", -1}, {"d", 10}};
	for (auto &c : cases)
	{
		const char *r = strstr_i(t, c.pattern);
		EXPECT_EQ(r ? (int)(r - t) : -1, c.pos) << c.pattern;
	}
	EXPECT_EQ(strstr_i(NULL, "a"), nullptr);
	EXPECT_EQ(strstr_i("a", NULL), nullptr);
	EXPECT_EQ(strstr_i("", "a"), nullptr);
}

TEST(Sorting, Hashes)
{
	const uint64_t empty = 0xEF46DB3751D8E999ull; // XXH64 of no bytes, seed 0
	EXPECT_EQ(get_string_hash(""), empty);
	// A length of 0 must leave the "x" unread.
	EXPECT_EQ(get_buffer_hash("x", 0), empty);
	EXPECT_EQ(get_buffer_hash("abcd", 4), XXH64("abcd", 4, 0));
	EXPECT_EQ(get_string_hash("abcd"), get_buffer_hash("abcd", 4));
	EXPECT_NE(get_string_hash("abcd"), get_string_hash("abce"));

	int x;
	const void *p = &x;
	// The hash covers the bytes of the pointer itself, so x is never read and needs no value.
	EXPECT_EQ(get_pointer_hash(p), XXH64(&p, sizeof(p), 0));

	const char *rows[] = {"ab", "cd"};
	// The rows are separate strings, but hash as if their bytes lay end to end.
	EXPECT_EQ(get_2D_buffer_hash((const void *const *)rows, 2, 2), get_buffer_hash("abcd", 4));
	EXPECT_EQ(get_2D_buffer_hash((const void *const *)rows, 2, 0), empty);
}
