/*
 * Exercises the memory helpers with small hand-worked inputs and compares sizes, contents and
 * returned pointers. In the growing-buffer tests the element count returned by one call is passed
 * to the next as the known capacity, so pointer and count must be kept together. The cgroup and
 * meminfo parsers get kernel-style text, and for cgroups also a table of pretend files reached
 * through a reader callback, so their results do not depend on the host. The last tests do depend
 * on it: they read /proc, change VN_PHYSICAL_MEMORY and lower limits in forked children, because
 * both outlast the statement that sets them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "vantorlib/core/memory.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"

// The capacity is counted in elements, not bytes, and grows to the needed count times the factor:
// 10 x 1.5 = 15, later 16 x 1.5 = 24. The fill value is a byte pattern laid over the newly gained
// elements.
TEST(AllocEnough, GrowsByFactorAndZeroFills)
{
	int *p = NULL;
	size_t as = 0;

	// Nothing needed: nothing allocated
	EXPECT_EQ(alloc_enough_pattern(&p, 0, as, sizeof(int), 0, 1.5), 0u);
	EXPECT_EQ(p, nullptr);

	as = alloc_enough_pattern(&p, 10, as, sizeof(int), 0, 1.5);
	ASSERT_EQ(as, 15u);
	for (size_t i = 0; i < as; i++) EXPECT_EQ(p[i], 0) << i; // also proves 15 elements are addressable
	// Non-zero marks, so that the later growth shows both that old elements survive and that the
	// new ones are the zeroed ones.
	for (size_t i = 0; i < as; i++) p[i] = (int)i + 1;

	// 12 elements fit in the 15 already there, so the call must return the old capacity and leave
	// the pointer where it was. Callers may therefore keep pointers into the buffer as long as no
	// growth happens.
	int *before = p;
	EXPECT_EQ(alloc_enough_pattern(&p, 12, as, sizeof(int), 0, 1.5), 15u);
	EXPECT_EQ(p, before);

	as = alloc_enough_pattern(&p, 16, as, sizeof(int), 0, 1.5);
	ASSERT_EQ(as, 24u);
	// Growth may move the block, but the 15 old elements come along. Just the range from the old
	// capacity to the new one, 15 to 23, is filled.
	for (size_t i = 0; i < 15; i++) EXPECT_EQ(p[i], (int)i + 1) << i;
	for (size_t i = 15; i < 24; i++) EXPECT_EQ(p[i], 0) << i;
	free(p);

	// Exact size, and a non-zero fill covers only the new bytes
	uint8_t *b = NULL;
	as = alloc_enough_pattern(&b, 10, 0, 1, 0, 1.0);
	ASSERT_EQ(as, 10u);
	// All ten bytes are set to 7 so that any spill of the 0xAB fill below the old capacity would
	// show.
	memset(b, 7, 10);
	as = alloc_enough_pattern(&b, 11, as, 1, 0xAB, 2.0);
	ASSERT_EQ(as, 22u);
	// 11 x 2.0 gives 22 bytes. The fill starts at the old capacity 10, not at the needed count 11,
	// so byte 10 is 0xAB too.
	for (size_t i = 0; i < 22; i++) EXPECT_EQ(b[i], i < 10 ? 7 : 0xAB) << i;
	free(b);

	// A factor below 1 still gives at least what is needed
	double *d = NULL;
	// 9 x 0.5 would be 4.5 elements; the needed count acts as the lower bound, which makes index 8
	// valid for the write that follows.
	EXPECT_EQ(alloc_enough_pattern(&d, 9, 0, sizeof(double), 0, 0.5), 9u);
	d[8] = 1.;
	free(d);
}

// A size that wraps around would yield a tiny block and a later overrun, so the helper must end
// the process instead of returning. In the second case SIZE_MAX / 8 + 1 is 2^61 with a 64-bit
// size_t, and 2^61 x 8 = 2^64 would wrap to 0.
TEST(AllocEnoughDeathTest, ImpossibleSizeAborts)
{
	struct
	{
		size_t needed, elem_size;
		double factor;
	} cases[] = {
	    {SIZE_MAX / 2, 16, 1.0},      // bytes overflow size_t
	    {SIZE_MAX / 8 + 1, 8, 1.0},   // just past the limit
	    {SIZE_MAX - 1, 1, 2.0},       // element count overflows
	    {((size_t)1 << 62), 4, 1.25}, // product overflow after the factor
	};

	for (auto &c : cases)
	{
		// EXPECT_DEATH runs the block in a child process and matches the child's stderr against
		// the pattern, so the abort does not end the test run. The size must appear there as plain
		// digits.
		EXPECT_DEATH(
		    {
			    char *p = NULL;
			    alloc_enough_pattern(&p, c.needed, 0, c.elem_size, 0, c.factor);
			    p[0] = 1; // never reached
		    },
		    "realloc\\(\\*buffer=.*, size=[0-9]+\\) failed\\.")
		    << c.needed << " x " << c.elem_size;
	}
}

TEST(AllocEnough, AndCopy)
{
	const short src[5] = {1, -2, 3, -4, 5};
	short *p = NULL;
	// 5 x 2.0 gives room for ten shorts: the first five are copied from the source, the other five
	// are zero-filled.
	size_t as = alloc_enough_and_copy2(&p, src, 5, 0, sizeof(short), 2.0);
	ASSERT_EQ(as, 10u);
	EXPECT_EQ(memcmp(p, src, sizeof(src)), 0);
	for (size_t i = 5; i < as; i++) EXPECT_EQ(p[i], 0);

	// Fits already: copied in place, no growth
	const short src2[3] = {9, 8, 7};
	// Three elements fit in ten, so the capacity stays 10 and elements 0 to 2 are overwritten.
	// Element 3 keeps its -4: a shorter copy does not clear what lies behind it.
	EXPECT_EQ(alloc_enough_and_copy2(&p, src2, 3, as, sizeof(short), 2.0), 10u);
	EXPECT_EQ(p[0], 9);
	EXPECT_EQ(p[2], 7);
	EXPECT_EQ(p[3], -4);
	free(p);
}

// The two threads step through a shared stage: 1 means the holder has the mutex, 2 that the call
// without growth has returned, 3 that the holder is about to unlock. The stage seen after the
// growing call thus tells whether it waited.
TEST(AllocEnough, MutexHeldOnlyForGrowth)
{
	vn_mutex_t m;
	vn_mutex_init(&m);

	float *p = NULL;
	// A NULL mutex is accepted and means growth without locking. Factor 1.0 gives exactly the four
	// elements asked for.
	size_t as = alloc_enough_mutex2(&p, 4, 0, sizeof(float), NULL, 1.0); // no mutex
	ASSERT_EQ(as, 4u);

	std::atomic<int> stage{0};
	std::thread holder(
	    [&]()
	    {
		    vn_mutex_lock(&m);
		    stage = 1;
		    // The mutex stays locked until the main thread's first call is over. If that call took
		    // the mutex, each thread would be waiting for the other.
		    vn_wait_until(
		        "the test's first call", [&]() { return stage.load() >= 2; },
		        []() { std::this_thread::yield(); });
		    // Gives the main thread time to reach the growing call while the mutex is still held.
		    // Without the pause the unlock could come first, and a call that ignored the mutex
		    // might pass unnoticed.
		    std::this_thread::sleep_for(std::chrono::milliseconds(50));
		    stage = 3; // set before the grower can get the lock
		    vn_mutex_unlock(&m);
	    });
	// The main thread must not go on before the lock is really taken, or the first call would
	// prove nothing.
	vn_wait_until(
	    "the mutex held", [&]() { return stage.load() >= 1; }, []() { std::this_thread::yield(); });

	// No growth: must not wait for the mutex held by the other thread
	EXPECT_EQ(alloc_enough_mutex2(&p, 3, as, sizeof(float), &m, 2.0), 4u);
	stage = 2;

	// Growth: waits for the mutex
	as = alloc_enough_mutex2(&p, 5, as, sizeof(float), &m, 2.0);
	// Stage 3 is stored before the unlock, so a call that obtained the mutex after the holder must
	// see it. A call that skipped the mutex would most likely still see 2.
	EXPECT_EQ(stage.load(), 3);
	EXPECT_EQ(as, 10u);
	// 5 x 2.0 = 10 elements, so index 9 is the last one and must lie in the zero-filled part.
	EXPECT_EQ(p[9], 0.f);

	holder.join();
	vn_mutex_destroy(&m);
	free(p);
}

// Offsets are rounded up to the next multiple and left alone when they already are one: 16 stays
// 16, 17 becomes 32. Alignment 1 changes nothing, and 4097 goes to 8192.
TEST(Memory, NextAlignedOffset)
{
	struct
	{
		size_t offset, alignment, expected;
	} cases[] = {{0, 16, 0}, {1, 16, 16}, {15, 16, 16}, {16, 16, 16}, {17, 16, 32}, {5, 1, 5}, {4097, 4096, 8192}};
	for (auto &c : cases) EXPECT_EQ(next_aligned_offset(c.offset, c.alignment), c.expected) << c.offset;
}

TEST(Array2d, SeparateRows)
{
	const size_t rows = 3, cols = 5;
	// The result is a table of row pointers with each row in a block of its own, so free_2d needs
	// the true row count later.
	int **a = (int **)calloc_2d(rows, cols, sizeof(int));
	ASSERT_NE(a, nullptr);
	for (size_t y = 0; y < rows; y++)
		for (size_t x = 0; x < cols; x++)
		{
			EXPECT_EQ(a[y][x], 0);
			// The value encodes its position, for example row 2 and column 4 give 24, so a swapped
			// or misplaced row would be noticed.
			a[y][x] = (int)(y * 10 + x);
		}

	// Here the row width is given in bytes, unlike calloc_2d, which takes a column count and an
	// element size.
	int **c = (int **)copy_2d(a, rows, cols * sizeof(int));
	ASSERT_NE(c, nullptr);
	for (size_t y = 0; y < rows; y++)
	{
		// The rows must be new blocks rather than shared ones, since a and c are changed and freed
		// independently below.
		EXPECT_NE(c[y], a[y]);
		EXPECT_EQ(memcmp(c[y], a[y], cols * sizeof(int)), 0);
	}

	// Mind the argument order: memset_2d takes the row bytes before the row count, memcpy_2d the
	// other way round. Four bytes of 0xFF make an int of -1.
	EXPECT_EQ(memset_2d(a, 0xFF, cols * sizeof(int), rows), a);
	EXPECT_EQ(a[2][4], -1);
	EXPECT_EQ(memcpy_2d(a, c, rows, cols * sizeof(int)), a);
	// The copy c was made before the fill, so copying it back restores 2 * 10 + 4 = 24.
	EXPECT_EQ(a[2][4], 24);
	// A NULL destination or source makes these calls return NULL without copying, and free_2d
	// accepts a NULL array whatever the row count.
	EXPECT_EQ(memcpy_2d(NULL, c, rows, cols * sizeof(int)), nullptr);
	EXPECT_EQ(memcpy_2d(a, NULL, rows, cols * sizeof(int)), nullptr);
	EXPECT_EQ(copy_2d(NULL, rows, 4), nullptr);

	free_2d(a, rows);
	free_2d(c, rows);
	free_2d(NULL, 3);
}

TEST(Array2d, Contiguous)
{
	const size_t rows = 4, cols = 3;
	float **a = (float **)calloc_2d_contig(rows, cols, sizeof(float));
	ASSERT_NE(a, nullptr);
	for (size_t y = 0; y < rows; y++)
	{
		// Rows lie back to back, so row y starts y * cols elements after row 0. This is what
		// allows the whole array to be walked through a[0] below.
		EXPECT_EQ(a[y], a[0] + y * cols);
		for (size_t x = 0; x < cols; x++) a[y][x] = (float)(y * cols + x);
	}
	for (size_t i = 0; i < rows * cols; i++) EXPECT_EQ(a[0][i], (float)i);

	// Contiguous copy of a separately allocated array
	float **s = (float **)calloc_2d(rows, cols, sizeof(float));
	// The row-wise copy works between both layouts because it goes through the row pointers. It
	// gives s the contents that the contiguous copy is then compared with.
	memcpy_2d(s, a, rows, cols * sizeof(float));
	float **c = (float **)copy_2d_contig(s, rows, cols, sizeof(float));
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c[3], c[0] + 3 * cols);
	EXPECT_EQ(memcmp(c[0], a[0], rows * cols * sizeof(float)), 0);

	// Wrapping an existing block: the array owns it afterwards
	uint8_t *block = (uint8_t *)malloc(6 * 8);
	uint8_t **w = (uint8_t **)array_1d_to_2d_contig(block, 6, 8);
	ASSERT_NE(w, nullptr);
	// No data is copied: row 0 is the block itself, and row 5 starts 5 x 8 = 40 bytes into it.
	EXPECT_EQ(w[0], block);
	EXPECT_EQ(w[5], block + 40);

	// Contiguous arrays are freed with a row count of 1, because only row 0 points to the start of
	// an allocation. Passing the real count would free pointers into the middle of the block. For
	// w this also frees the wrapped block, so there is no separate free of it.
	free_2d(a, 1);
	free_2d(c, 1);
	free_2d(w, 1);
	// This one has separately allocated rows and so needs the full count.
	free_2d(s, rows);

	// No rows, or sizes that do not fit in memory, give NULL
	EXPECT_EQ(calloc_2d_contig(0, 3, 4), nullptr);
	EXPECT_EQ(calloc_2d_contig(SIZE_MAX / 2, 4, 4), nullptr);
	EXPECT_EQ(calloc_2d(2, SIZE_MAX / 2, 4), nullptr);
	EXPECT_EQ(copy_2d_contig(NULL, 2, 2, 4), nullptr);
}

TEST(Memory, CopiesAndStrings)
{
	// The zero in the middle shows that the copy goes by length and does not stop as a string copy
	// would.
	const char data[4] = {1, 2, 0, 4};
	char *c = (char *)copy_alloc(data, 4);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(memcmp(c, data, 4), 0);
	free(c);
	// A size of 0 gives NULL as a NULL source does, so a NULL result alone does not mean that
	// memory ran out.
	EXPECT_EQ(copy_alloc(data, 0), nullptr);
	EXPECT_EQ(copy_alloc(NULL, 4), nullptr);

	const char *texts[] = {"hello", "", "é2"};
	for (const char *t : texts)
	{
		char *s = make_string_copy(t);
		// Even the empty text must give a real block, holding just its terminator. NULL comes back
		// only for the NULL input tested after the loop.
		ASSERT_NE(s, nullptr);
		EXPECT_NE(s, t);
		EXPECT_STREQ(s, t);
		free(s);
	}
	EXPECT_EQ(make_string_copy(NULL), nullptr);
}

TEST(Memory, Memset32And64)
{
	// The fill covers elements 1 to 4 and leaves 0 and 5 as guards. The count is in 32-bit
	// elements, not bytes, and the return value is the destination pointer.
	uint32_t a[6] = {};
	EXPECT_EQ(memset32(&a[1], 0xDEADBEEF, 4), &a[1]);
	EXPECT_EQ(a[0], 0u);
	for (int i = 1; i < 5; i++) EXPECT_EQ(a[i], 0xDEADBEEFu);
	EXPECT_EQ(a[5], 0u);

	uint64_t b[5] = {};
	// Two different 32-bit halves in the value would reveal a fill that repeats just one of them
	// or swaps their order.
	EXPECT_EQ(memset64(&b[1], 0x0123456789ABCDEFull, 3), &b[1]);
	EXPECT_EQ(b[0], 0u);
	for (int i = 1; i < 4; i++) EXPECT_EQ(b[i], 0x0123456789ABCDEFull);
	EXPECT_EQ(b[4], 0u);
}

TEST(Memory, Swaps)
{
	// Every size around the 4-byte steps, at an odd address
	for (size_t size = 0; size <= 9; size++)
	{
		uint8_t a[12], b[12];
		for (int i = 0; i < 12; i++)
		{
			a[i] = (uint8_t)i;
			b[i] = (uint8_t)(100 + i);
		}
		// Starting at offset 1 leaves guard bytes on both sides, and 12 bytes suffice for the
		// largest size, which ends at index 9.
		swap_mem(a + 1, b + 1, size);
		for (size_t i = 0; i < 12; i++)
		{
			// For size 5, bytes 1 to 5 must have changed sides while byte 0 and bytes 6 to 11 keep
			// their own values. With size 0 no byte qualifies.
			bool in = i >= 1 && i < 1 + size;
			EXPECT_EQ(a[i], in ? 100 + i : i) << "size " << size << " byte " << i;
			EXPECT_EQ(b[i], in ? i : 100 + i) << "size " << size << " byte " << i;
		}
	}

	float f1 = 1.f, f2 = 2.f;
	swap_float(&f1, &f2);
	int32_t i1 = 1, i2 = -2;
	swap_i32(&i1, &i2);
	int n1 = 3, n2 = 4;
	swap_int(&n1, &n2);
	char c1 = 'a', c2 = 'b';
	swap_char(&c1, &c2);
	uint8_t u1 = 5, u2 = 6;
	swap_byte(&u1, &u2);
	xy_t v1 = xy(1., 2.), v2 = xy(3., 4.);
	swap_xy_xy(&v1, &v2);
	// The pointers are taken after the coordinates were swapped. swap_ptr then exchanges the two
	// addresses and leaves the doubles alone, so v1.x is still 3 while p1 points to v2.x.
	double *p1 = &v1.x, *p2 = &v2.x;
	swap_ptr(&p1, &p2);

	EXPECT_EQ(f1, 2.f);
	EXPECT_EQ(f2, 1.f);
	EXPECT_EQ(i1, -2);
	EXPECT_EQ(i2, 1);
	EXPECT_EQ(n1, 4);
	EXPECT_EQ(n2, 3);
	EXPECT_EQ(c1, 'b');
	EXPECT_EQ(c2, 'a');
	EXPECT_EQ(u1, 6);
	EXPECT_EQ(u2, 5);
	EXPECT_EQ(v1.x, 3.);
	EXPECT_EQ(v1.y, 4.);
	EXPECT_EQ(v2.y, 2.);
	EXPECT_EQ(p1, &v2.x);
	EXPECT_EQ(p2, &v1.x);
}

TEST(AllocList, FreesEverythingTogether)
{
	// A zeroed struct is a valid empty list; no init call is needed.
	alloc_list_t list = {};
	for (int i = 0; i < 40; i++)
	{
		char *m = (char *)malloc_list(10 + i, &list);
		ASSERT_NE(m, nullptr);
		// Writing the full length lets a memory checker catch a block that came out too short.
		memset(m, 1, 10 + i);
		int *c = (int *)calloc_list(i + 1, sizeof(int), &list);
		ASSERT_NE(c, nullptr);
		// Index i is the last of i + 1 elements, so this checks the far end of the zeroed block.
		EXPECT_EQ(c[i], 0);
	}
	// A block from plain malloc can be handed over as well; the list then owns it, and it must not
	// be freed separately.
	add_to_alloc_list(malloc(3), &list);
	// 40 rounds with two blocks each, plus the one added by hand, make 81 entries. The capacity in
	// list.as may be larger than that.
	EXPECT_EQ(list.count, 81u);
	EXPECT_GE(list.as, list.count);

	free_alloc_list(&list); // LeakSanitizer checks that every block went
	// The list returns to its zeroed starting state, so no stale pointer or count remains in it.
	EXPECT_EQ(list.ptr, nullptr);
	EXPECT_EQ(list.count, 0u);
	EXPECT_EQ(list.as, 0u);
}

// The index is brought into 0 to size - 1 for negative values too: -17 with size 8 gives 7, where
// the C++ remainder operator would give -1. Size 0 yields 0 instead of dividing by zero.
TEST(Circular, Index)
{
	struct
	{
		int64_t i, size, expected;
	} cases[] = {{-1, 8, 7}, {17, 8, 1}, {5, 0, 0}, {0, 8, 0}, {8, 8, 0}, {-8, 8, 0}, {-17, 8, 7}, {3, 8, 3}};
	for (auto &c : cases) EXPECT_EQ(circ_index(c.i, c.size), c.expected) << c.i << " mod " << c.size;
}

TEST(Circular, CopiesWrapAtTheEnd)
{
	// None of the source values is zero, so a non-zero slot in an expected ring marks exactly the
	// slots that were written.
	const int16_t src[3] = {11, 12, 13};
	struct
	{
		// The start need not lie inside the ring: -2 and 6 name the same slot of eight, and 13
		// means slot 5. Three elements from 6 fill slots 6, 7 and 0, so the next free slot is 1.
		// From 5 they fill up to slot 7, and the next slot wraps to 0.
		int64_t start;
		size_t count, expected_next;
		int16_t ring[8];
	} cases[] = {
	    {6, 3, 1, {13, 0, 0, 0, 0, 0, 11, 12}},  {-2, 3, 1, {13, 0, 0, 0, 0, 0, 11, 12}},
	    {13, 3, 0, {0, 0, 0, 0, 0, 11, 12, 13}}, // ends exactly at the end
	    {2, 3, 5, {0, 0, 11, 12, 13, 0, 0, 0}},  {3, 0, 3, {0, 0, 0, 0, 0, 0, 0, 0}},
	};

	for (auto &c : cases)
	{
		int16_t ring[8] = {};
		EXPECT_EQ(memcpy_to_circular(ring, src, sizeof(int16_t), c.count, c.start, 8), c.expected_next)
		    << "start " << c.start;
		EXPECT_EQ(memcmp(ring, c.ring, sizeof(ring)), 0) << "start " << c.start;

		// The -1 marks show that a count of 0 writes nothing to the destination.
		int16_t back[3] = {-1, -1, -1};
		memcpy_circular(back, ring, sizeof(int16_t), c.count, c.start, 8);
		for (size_t i = 0; i < 3; i++) EXPECT_EQ(back[i], i < c.count ? src[i] : -1) << "start " << c.start;

		// The value is a byte, as with memset, so each 16-bit element touched becomes 0x7F7F.
		memset_circular(ring, 0x7F, sizeof(int16_t), c.count, c.start, 8);
		for (int i = 0; i < 8; i++) EXPECT_EQ(ring[i], c.ring[i] ? 0x7F7F : 0) << "start " << c.start;
	}

	// An empty ring takes nothing
	EXPECT_EQ(memcpy_to_circular(NULL, src, sizeof(int16_t), 3, 5, 0), 0u);
	memcpy_circular(NULL, NULL, sizeof(int16_t), 3, 5, 0);
	memset_circular(NULL, 0, sizeof(int16_t), 3, 5, 0);
}

namespace
{
// Limit files of a fake cgroup tree: path -> text
struct fake_files
{
	std::vector<std::pair<std::string, std::string>> files;
	// Every path requested is noted here, found or not, so a test can also check which files were
	// not tried.
	std::vector<std::string> asked;
};

// Stands in for the real file reader: it puts the text into buf, cut to size with its terminator,
// and returns the length stored, or -1 when the path is not in the table. Paths must match
// exactly, so a wrongly joined path shows up as a missing file.
int64_t read_fake(const char *path, char *buf, size_t size, void *ctx)
{
	fake_files *ff = (fake_files *)ctx;
	ff->asked.push_back(path);
	for (auto &f : ff->files)
		if (f.first == path)
		{
			snprintf(buf, size, "%s", f.second.c_str());
			return (int64_t)strlen(buf);
		}
	return -1;
}
} // namespace

// The memory limit and the CPU quota of the process's own cgroup and its ancestors, found through the mount of its
// hierarchy (v2 and v1, both in a hybrid layout), the least of them; "max", v1's "unlimited" and a quota of -1 are
// none; a quota is rounded up to whole processors.
TEST(UsableMemory, CgroupLimitsFromTheProcessesOwnCgroupAndItsMount)
{
	// In a mountinfo line the fourth field is the root of the mount within its file system and the
	// fifth the mount point. The file system type follows the lone dash, and for v1 the
	// controllers are among the last options.
	const char *v2_mount = "29 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
	// The cpuset mount comes before the cpu one on purpose of the check below: a search for "cpu"
	// that accepted a mere prefix would settle on the wrong hierarchy.
	const char *v1_mount = "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
	                       "34 31 0:31 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
	                       "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n";
	const std::string hybrid =
	    std::string(v1_mount) + "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
	const struct
	{
		// The cgroup text has the form of /proc/self/cgroup, hierarchy:controllers:path, with an
		// empty controller list for v2. For a mount rooted at /lxc/c1 that prefix is removed, so
		// /lxc/c1/app is looked up as /sys/fs/cgroup/app.
		const char *name, *cgroup;
		std::string mountinfo;
		std::vector<std::pair<std::string, std::string>> files;
		// Zero means no limit. The v1 value 9223372036854771712 is 2^63 - 4096, which v1 reports
		// for an unlimited group, so it must give 0 as "max" does.
		int64_t limit;
		// Quota divided by period, rounded up: 150000 / 100000 becomes 2 and 50000 / 100000
		// becomes 1. In the second case the group's own 4 processors lose against its parent's 2.
		int cpus;
	} cases[] = {
	    {"v2, own limit",
	     "0::/user.slice/app.scope\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/user.slice/app.scope/memory.max", "4294967296\n"},
	      {"/sys/fs/cgroup/user.slice/memory.max", "max\n"},
	      {"/sys/fs/cgroup/user.slice/app.scope/cpu.max", "200000 100000\n"},
	      {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
	     4294967296,
	     2},
	    {"v2, a parent's limit is lower",
	     "0::/a/b\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/b/memory.max", "max\n"},
	      {"/sys/fs/cgroup/a/memory.max", "1073741824\n"},
	      {"/sys/fs/cgroup/a/b/cpu.max", "400000 100000\n"},
	      {"/sys/fs/cgroup/a/cpu.max", "150000 100000\n"}},
	     1073741824,
	     2},
	    {"v2, none anywhere",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", "max\n"}, {"/sys/fs/cgroup/a/cpu.max", "max 100000\n"}},
	     0,
	     0},
	    {"v2 namespace: the mount's root is the process's cgroup",
	     "0::/\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/memory.max", "2147483648\n"}, {"/sys/fs/cgroup/cpu.max", "50000 100000\n"}},
	     2147483648,
	     1},
	    {"v2 mount of a subtree",
	     "0::/lxc/c1/app\n",
	     "29 23 0:26 /lxc/c1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
	     {{"/sys/fs/cgroup/app/memory.max", "3000000000\n"},
	      {"/sys/fs/cgroup/memory.max", "5000000000\n"},
	      {"/sys/fs/cgroup/cpu.max", "300000 50000\n"}},
	     3000000000,
	     6},
	    {"v1, the controllers' lines and mounts",
	     "5:cpu,cpuacct:/jobs/j1\n4:memory:/jobs/j1\n3:cpuset:/\n0::/\n",
	     v1_mount,
	     {{"/sys/fs/cgroup/memory/jobs/j1/memory.limit_in_bytes", "536870912\n"},
	      {"/sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "9223372036854771712\n"},
	      {"/sys/fs/cgroup/cpuset/jobs/j1/memory.limit_in_bytes", "1\n"},
	      {"/sys/fs/cgroup/cpu,cpuacct/jobs/j1/cpu.cfs_quota_us", "-1\n"},
	      {"/sys/fs/cgroup/cpu,cpuacct/jobs/j1/cpu.cfs_period_us", "100000\n"},
	      {"/sys/fs/cgroup/cpu,cpuacct/jobs/cpu.cfs_quota_us", "250000\n"},
	      {"/sys/fs/cgroup/cpu,cpuacct/jobs/cpu.cfs_period_us", "100000\n"}},
	     536870912,
	     3},
	    {"v1 unlimited",
	     "4:memory:/j\n5:cpu,cpuacct:/j\n",
	     v1_mount,
	     {{"/sys/fs/cgroup/memory/j/memory.limit_in_bytes", "9223372036854771712\n"},
	      {"/sys/fs/cgroup/cpu,cpuacct/j/cpu.cfs_quota_us", "-1\n"},
	      {"/sys/fs/cgroup/cpu,cpuacct/j/cpu.cfs_period_us", "100000\n"}},
	     0,
	     0},
	    {"v1 quota without a period", // half a file pair is none
	     "5:cpu,cpuacct:/j\n",
	     v1_mount,
	     {{"/sys/fs/cgroup/cpu,cpuacct/j/cpu.cfs_quota_us", "100000\n"}},
	     0,
	     0},
	    {"hybrid: the least of both",
	     "4:memory:/j\n5:cpu,cpuacct:/j\n0::/j\n",
	     hybrid,
	     {{"/sys/fs/cgroup/memory/j/memory.limit_in_bytes", "8589934592\n"},
	      {"/sys/fs/cgroup/unified/j/memory.max", "6442450944\n"},
	      {"/sys/fs/cgroup/cpu,cpuacct/j/cpu.cfs_quota_us", "800000\n"},
	      {"/sys/fs/cgroup/cpu,cpuacct/j/cpu.cfs_period_us", "100000\n"},
	      {"/sys/fs/cgroup/unified/j/cpu.max", "200000 100000\n"}},
	     6442450944,
	     2},
	    {"a mount point with a space",
	     "0::/g\n",
	     "29 23 0:26 / /cg\\040root rw - cgroup2 cgroup2 rw\n",
	     {{"/cg root/g/memory.max", "1234567\n"}, {"/cg root/g/cpu.max", "100000 100000\n"}},
	     1234567,
	     1},
	    {"no cgroup mounted", "0::/g\n", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", {}, 0, 0},
	    {"garbage", "nonsense\n::\n", "x y z\n - \n", {}, 0, 0},
	    {"a garbled limit",
	     "0::/g\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/g/memory.max", "12abc\n"}, {"/sys/fs/cgroup/g/cpu.max", "-5 100000\n"}},
	     0,
	     0},
	    {"a quota without its period", "0::/g\n", v2_mount, {{"/sys/fs/cgroup/g/cpu.max", "200000\n"}}, 0, 0},
	    {"a path outside the mount's root",
	     "0::/other\n",
	     "29 23 0:26 /lxc/c1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
	     {{"/sys/fs/cgroup/memory.max", "100\n"}, {"/sys/fs/cgroup/cpu.max", "100000 100000\n"}},
	     0,
	     0},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Built anew for each case, so the list of requested paths starts empty. Both calls below
		// add to it before it is checked.
		fake_files ff{c.files, {}};
		EXPECT_EQ(cgroup_memory_limit(c.cgroup, c.mountinfo.c_str(), read_fake, &ff), c.limit);
		EXPECT_EQ(cgroup_cpu_limit(c.cgroup, c.mountinfo.c_str(), read_fake, &ff), c.cpus);
		// rfind with position 0 can match only at the very start, which makes it a prefix test.
		for (auto &p : ff.asked) EXPECT_EQ(p.rfind("/sys/fs/cgroup/cpuset", 0), std::string::npos) << p;
	}
	// The context is NULL as well, and read_fake would dereference it, so missing texts must be
	// turned away before a file is read.
	EXPECT_EQ(cgroup_memory_limit(NULL, NULL, read_fake, NULL), 0);
	EXPECT_EQ(cgroup_cpu_limit(NULL, NULL, read_fake, NULL), 0);
}

// What still fits: each limit less what is held as its holder counts it (the machine what all hold of it, the cgroup
// its working set, the address space this process's mapped size, the data limit its data size), less a sixteenth of
// the limit and 16 MB; the least of them, never below 0. A cgroup's neighbour holding more than this process counts.
TEST(UsableMemory, TheRoomIsEachLimitLessWhatItCounts)
{
	const int64_t G = (int64_t)1 << 30, M = (int64_t)1 << 20;
	// the machine holds 9 GB, the cgroup 1.3 GB (a neighbour of 1 GB beside this process's 300 MB)
	const vn_memory_held_t held = {9 * G, 1 * G + 300 * M, 2 * G, 500 * M, 300 * M};
	const struct
	{
		const char *name;
		vn_memory_limits_t limits;
		// For the 4 GB cgroup a sixteenth is 256 MB, with 16 MB more 272 MB; 4096 - 272 - 1324
		// leaves 2500 MB, less than the machine's 6128 MB. A limit of 0 takes no part, and with
		// none set the room is INT64_MAX. A negative difference, as for the 2 GB address space
		// already full, is cut to 0.
		int64_t room;
	} cases[] = {
	    {"no limit", {0, 0, 0, 0}, INT64_MAX},
	    {"the machine", {16 * G, 0, 0, 0}, 7 * G - 1 * G - 16 * M},
	    {"a cgroup below the machine", {16 * G, 4 * G, 0, 0}, 4 * G - 272 * M - 1 * G - 300 * M},
	    {"the address space against the mapped size", {16 * G, 0, 4 * G, 0}, 4 * G - 272 * M - 2 * G},
	    {"the data limit against the data size", {16 * G, 8 * G, 0, 1 * G}, 1 * G - 80 * M - 500 * M},
	    {"an address space already full", {16 * G, 0, 2 * G, 0}, 0},
	    {"a machine all held", {8 * G, 0, 0, 0}, 0},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(memory_room_of(&c.limits, &held), c.room);
	}
}

// A cgroup's working set is its usage less the file pages it drops before it kills, inactive and active, less those
// dirty, under writeback or mapped (v2: memory.current and inactive_file, active_file, file_dirty, file_writeback,
// file_mapped; v1: memory.usage_in_bytes and the "total_" fields, else the cgroup's own), every process in it
// counted; of nested limits
// the one that leaves the least room beside its own working set is kept. The usage whole where the statistics lack
// the field, this process's own size where the usage cannot be read; the machine's is MemTotal less MemAvailable.
TEST(UsableMemory, TheWorkingSetOfEachLimitedCgroupAndTheMachinesAvailableMemory)
{
	const int64_t G = (int64_t)1 << 30, M = (int64_t)1 << 20, own = 200 * M;
	const char *v2_mount = "29 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
	const char *v1_mount = "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
	const std::string g = std::to_string(G), g4 = std::to_string(4 * G), g5 = std::to_string(5 * G);
	// The 256 MB of inactive_file and the 100000000 bytes of active_file are to be subtracted. The
	// similar names inactive_anon and file must not be mistaken for them.
	const std::string v2_stat = "anon 900000000\nfile 300000000\ninactive_anon 0\nactive_file 100000000\n"
	                            "inactive_file 268435456\nslab 1000\n";
	const struct
	{
		const char *name, *cgroup, *mountinfo;
		std::vector<std::pair<std::string, std::string>> files;
		// 1 when a limited cgroup was found, else 0; in that case the two outputs keep the values
		// the caller gave them.
		int found;
		// With 300 MB inactive and 200 MB active, less 40 mapped, 50 dirty and 10 under writeback,
		// 400 MB can be dropped, so a usage of 1 GB counts as 624 MB. Both the droppable amount
		// and the result stop at 0. In the first nested case the parent leaves 4 - 2 = 2 GB, less
		// than the child's 3 GB less 500 MB, so the parent's pair is returned.
		int64_t limit, held;
	} cases[] = {
	    {"v2: usage less inactive_file and active_file",
	     "0::/box/app\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/box/app/memory.max", g4 + "\n"},
	      {"/sys/fs/cgroup/box/app/memory.current", std::to_string(G + 256 * M) + "\n"},
	      {"/sys/fs/cgroup/box/app/memory.stat", v2_stat}},
	     1,
	     4 * G,
	     G - 100000000},
	    {"v2: file pages dirty, under writeback or mapped are not dropped",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", g + "\n"},
	      {"/sys/fs/cgroup/a/memory.current", std::to_string(G) + "\n"},
	      {"/sys/fs/cgroup/a/memory.stat", "anon 1\ninactive_file " + std::to_string(300 * M) + "\nactive_file " +
	                                           std::to_string(200 * M) + "\nfile_mapped " + std::to_string(40 * M) +
	                                           "\nfile_dirty " + std::to_string(50 * M) + "\nfile_writeback " +
	                                           std::to_string(10 * M) + "\n"}},
	     1,
	     G,
	     G - 400 * M},
	    {"v2: more dirty than file pages drop none",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", g + "\n"},
	      {"/sys/fs/cgroup/a/memory.current", "700000000\n"},
	      {"/sys/fs/cgroup/a/memory.stat", "inactive_file 1000\nactive_file 1000\nfile_dirty 5000\n"}},
	     1,
	     G,
	     700000000},
	    {"v2 nested: the parent's neighbour leaves less room than the child's own larger-looking limit",
	     "0::/box/app\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/box/app/memory.max", "3221225472\n"},
	      {"/sys/fs/cgroup/box/app/memory.current", std::to_string(500 * M) + "\n"},
	      {"/sys/fs/cgroup/box/app/memory.stat", "inactive_file 0\n"},
	      {"/sys/fs/cgroup/box/memory.max", g4 + "\n"},
	      {"/sys/fs/cgroup/box/memory.current", std::to_string(2 * G) + "\n"},
	      {"/sys/fs/cgroup/box/memory.stat", "inactive_file 0\n"}},
	     1,
	     4 * G,
	     2 * G},
	    {"v2 nested: the child's own limit is tighter",
	     "0::/box/app\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/box/app/memory.max", g + "\n"},
	      {"/sys/fs/cgroup/box/app/memory.current", std::to_string(600 * M) + "\n"},
	      {"/sys/fs/cgroup/box/app/memory.stat", "inactive_file 0\n"},
	      {"/sys/fs/cgroup/box/memory.max", g4 + "\n"},
	      {"/sys/fs/cgroup/box/memory.current", std::to_string(2 * G) + "\n"}},
	     1,
	     G,
	     600 * M},
	    {"v2: a limit without a usage file counts this process",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", g + "\n"}},
	     1,
	     G,
	     own},
	    {"v2: statistics without inactive_file leave the usage whole",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", g + "\n"},
	      {"/sys/fs/cgroup/a/memory.current", "700000000\n"},
	      {"/sys/fs/cgroup/a/memory.stat", "anon 1\ntotal_inactive_file 5000\n"}},
	     1,
	     G,
	     700000000},
	    {"v2: garbled usage and statistics",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", g + "\n"},
	      {"/sys/fs/cgroup/a/memory.current", "lots\n"},
	      {"/sys/fs/cgroup/a/memory.stat", "inactive_file many\n"}},
	     1,
	     G,
	     own},
	    {"v2: a garbled inactive_file leaves the usage whole",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", g + "\n"},
	      {"/sys/fs/cgroup/a/memory.current", "700000000\n"},
	      {"/sys/fs/cgroup/a/memory.stat", "inactive_file -5\n"}},
	     1,
	     G,
	     700000000},
	    {"v2: more inactive pages than usage hold nothing",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", g + "\n"},
	      {"/sys/fs/cgroup/a/memory.current", "1000\n"},
	      {"/sys/fs/cgroup/a/memory.stat", "inactive_file 4096\n"}},
	     1,
	     G,
	     0},
	    {"v2: no limit anywhere",
	     "0::/a\n",
	     v2_mount,
	     {{"/sys/fs/cgroup/a/memory.max", "max\n"}, {"/sys/fs/cgroup/a/memory.current", "5000\n"}},
	     0,
	     -1,
	     -1},
	    {"v1: the hierarchy's total_inactive_file",
	     "4:memory:/jobs/j1\n0::/\n",
	     v1_mount,
	     {{"/sys/fs/cgroup/memory/jobs/j1/memory.limit_in_bytes", g5 + "\n"},
	      {"/sys/fs/cgroup/memory/jobs/j1/memory.usage_in_bytes", std::to_string(3 * G) + "\n"},
	      {"/sys/fs/cgroup/memory/jobs/j1/memory.stat",
	       "cache 10\ninactive_file 1\nhierarchical_memory_limit 5368709120\ntotal_cache 20\n"
	       "total_inactive_file " +
	           std::to_string(G) + "\n"},
	      {"/sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "9223372036854771712\n"},
	      {"/sys/fs/cgroup/memory/jobs/memory.usage_in_bytes", std::to_string(8 * G) + "\n"}},
	     1,
	     5 * G,
	     2 * G},
	    {"v1: the hierarchy's active, dirty and mapped file pages beside its inactive ones",
	     "4:memory:/jobs/j1\n0::/\n",
	     v1_mount,
	     {{"/sys/fs/cgroup/memory/jobs/j1/memory.limit_in_bytes", g + "\n"},
	      {"/sys/fs/cgroup/memory/jobs/j1/memory.usage_in_bytes", std::to_string(900 * M) + "\n"},
	      {"/sys/fs/cgroup/memory/jobs/j1/memory.stat",
	       "cache 1\ndirty 1\nmapped_file 1\ninactive_file 1\nactive_file 1\ntotal_cache 20\ntotal_dirty " +
	           std::to_string(30 * M) + "\ntotal_writeback 0\ntotal_mapped_file " + std::to_string(20 * M) +
	           "\ntotal_inactive_file " + std::to_string(200 * M) + "\ntotal_active_file " +
	           std::to_string(350 * M) + "\n"}},
	     1,
	     G,
	     400 * M},
	    {"v1: inactive_file without the totals",
	     "4:memory:/j\n",
	     v1_mount,
	     {{"/sys/fs/cgroup/memory/j/memory.limit_in_bytes", g + "\n"},
	      {"/sys/fs/cgroup/memory/j/memory.usage_in_bytes", std::to_string(400 * M) + "\n"},
	      {"/sys/fs/cgroup/memory/j/memory.stat", "cache 5\ninactive_file " + std::to_string(100 * M) + "\n"}},
	     1,
	     G,
	     300 * M},
	    {"garbage texts", "nonsense\n::\n", "x y z\n - \n", {}, 0, -1, -1},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		fake_files ff{c.files, {}};
		// No valid result is -1, so it shows whether the call wrote its outputs.
		int64_t limit = -1, held = -1;
		EXPECT_EQ(cgroup_memory_use(c.cgroup, c.mountinfo, read_fake, &ff, own, &limit, &held), c.found);
		EXPECT_EQ(limit, c.limit);
		EXPECT_EQ(held, c.held);
	}
	int64_t limit = -1, held = -1;
	EXPECT_EQ(cgroup_memory_use(NULL, NULL, read_fake, NULL, own, &limit, &held), 0);

	const struct
	{
		const char *name, *meminfo;
		int found;
		// The kB figures are multiplied by 1024: 25165824 kB is 24 GB, less 16777216 kB available
		// leaves 8 GB held. More available than the total gives 0 rather than a negative amount.
		int64_t total, held;
	} machines[] = {
	    {"a machine of 24 GB with 16 GB available",
	     "MemTotal:       25165824 kB\nMemFree:        12445704 kB\nMemAvailable:   16777216 kB\nBuffers: 8 kB\n",
	     1, 24 * G, 8 * G},
	    {"nothing available", "MemTotal: 1048576 kB\nMemAvailable: 0 kB\n", 1, G, G},
	    {"more available than in all", "MemTotal: 1048576 kB\nMemAvailable: 2097152 kB\n", 1, G, 0},
	    {"an old kernel without MemAvailable", "MemTotal: 1048576 kB\nMemFree: 5 kB\n", 0, -1, -1},
	    {"garbage", "MemTotal: x kB\nMemAvailable: 5\n", 0, -1, -1},
	    {"empty", "", 0, -1, -1},
	};
	for (const auto &m : machines)
	{
		SCOPED_TRACE(m.name);
		int64_t total = -1, h = -1;
		EXPECT_EQ(machine_memory_use(m.meminfo, &total, &h), m.found);
		EXPECT_EQ(total, m.total);
		EXPECT_EQ(h, m.held);
	}
}

// On this machine, no machine named, the room is no more than what it has available now: what others hold is not
// the process's to take.
TEST(UsableMemory, TheMachinesRoomIsWhatItHasAvailable)
{
	vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", nullptr);
	// Taken before /proc/meminfo is read for the comparison. The two readings are not
	// simultaneous, so other processes can shift the available amount in between.
	const int64_t room = memory_room_bytes();
	const std::string meminfo = vn_test_read_file("/proc/meminfo");
	int64_t total = 0, held = 0;
	// The comparison needs MemAvailable; where the kernel does not report it the test is skipped
	// instead of failed.
	if (!machine_memory_use(meminfo.c_str(), &total, &held)) GTEST_SKIP() << "/proc/meminfo tells no MemAvailable";
	EXPECT_LE(room, total - held) << "bytes available";
	vn_memory_limits_t l;
	vn_memory_held_t h;
	memory_now(&l, &h);
	EXPECT_EQ(l.machine, total);
	EXPECT_GT(h.machine, 0);
	EXPECT_GT(h.resident, 0);
	// a named machine holds this process alone
	vn_test_scoped_env named("VN_PHYSICAL_MEMORY", "6000000000");
	// From here the environment names the machine's size, so the total comes from the variable
	// instead of /proc/meminfo.
	memory_now(&l, &h);
	EXPECT_EQ(l.machine, 6000000000);
	EXPECT_EQ(h.machine, h.resident);
}

// A field of /proc/self/status in bytes ("VmSize:"), -1 when missing
long long status_bytes(const char *field)
{
	FILE *f = fopen("/proc/self/status", "r");
	if (f == NULL) return -1;
	char line[256];
	long long kib = -1;
	while (fgets(line, sizeof line, f))
		if (strncmp(line, field, strlen(field)) == 0) kib = atoll(line + strlen(field));
	fclose(f);
	return kib < 0 ? -1 : kib * 1024;
}

// What the process may use is no more than a named machine, and no more than its own address-space and data limits;
// under those the room that memory_room_bytes finds can be allocated.
TEST(UsableMemory, TheLeastOfTheMachineAndTheProcessLimits)
{
	setenv("VN_PHYSICAL_MEMORY", "6000000000", 1);
	EXPECT_LE(usable_memory_bytes(), 6000000000);
	EXPECT_GT(usable_memory_bytes(), 0);
	// The variable must go before the next check, which compares with the real machine, and before
	// later tests run.
	unsetenv("VN_PHYSICAL_MEMORY");
	EXPECT_LE(usable_memory_bytes(), physical_memory_bytes());
	// in a child, since a limit cannot be raised again; the limit lies 3 GB above what is mapped now (a sanitizer's
	// shadow takes terabytes of addresses), below a machine named far larger
	const struct
	{
		int resource;
		const char *mapped;
	} limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
	for (auto &c : limits)
	{
		// Measured in the parent just before the fork; the child starts with a copy of the same
		// mappings, so the figure holds for it too.
		const long long mapped = status_bytes(c.mapped);
		ASSERT_GT(mapped, 0) << c.mapped;
		const rlim_t limit = (rlim_t)mapped + ((rlim_t)3 << 30);
		const pid_t pid = fork();
		if (pid == 0)
		{
			// Set in the child alone, the parent's environment stays as it was. The huge value
			// keeps the machine from being the smallest limit.
			setenv("VN_PHYSICAL_MEMORY", "1000000000000000000", 1);
			struct rlimit rl;
			getrlimit(c.resource, &rl);
			// The soft limit cannot be set above the hard one, so a lower hard limit gets its own
			// exit code.
			if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < limit) _exit(3);
			rl.rlim_cur = limit;
			if (setrlimit(c.resource, &rl) != 0) _exit(2);
			// The children report by exit code: 1 usable memory differs from the limit, 2
			// setrlimit failed, 3 hard limit too low, 4 room out of range, 5 allocation failed.
			if (usable_memory_bytes() != (int64_t)limit) _exit(1);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
			// the room is there to be taken, and no more than the limit leaves (a sanitizer's shadow makes
			// the limit terabytes, its sixteenth more than the 3 GB)
			const int64_t room = memory_room_bytes();
			// The bounds are 2.5 GB and 3 GB. With 1 GB mapped the limit is 4 GB; a sixteenth and
			// 16 MB make 272 MB, leaving about 2.73 GB of the 3. The lower bound has slack for
			// limits up to about 7.75 GB.
			if (room < ((int64_t)5 << 29) || room > ((int64_t)3 << 30)) _exit(4);
			void *p = malloc((size_t)room);
			if (p == NULL) _exit(5);
			free(p);
#endif
			// _exit skips the exit handlers and stdio buffers inherited from the parent, which
			// would otherwise run or be printed twice.
			_exit(0);
		}
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		// A child killed by a signal fails here too. The number printed is the raw wait status, so
		// exit code 3 appears as 768.
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.mapped << " status " << status;
	}
}
