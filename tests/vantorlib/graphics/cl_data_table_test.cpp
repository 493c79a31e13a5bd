// The data buffer and its table: placing, finding again, ageing, gaps, growth and the device buffer's failures.
#include <gtest/gtest.h>

#include <cstring>

#include "drawq_test_helpers.h"
#include "vantorlib/platform/opencl_loader.h"

// The hint is an index into the table: it goes in as -1 and comes back as 0, the index of the
// first entry. The second call passes NULL for it, so a caller need not keep one.
TEST_F(DrawqFrame, PlacingTwiceGivesOneOffsetAndNoCopy)
{
	uint8_t a[100], b[40];
	memset(a, 1, sizeof a);
	memset(b, 2, sizeof b);
	int32_t hint = -1;
	const size_t oa = cl_add_buffer_to_data_table(a, sizeof a, 4, &hint);
	EXPECT_EQ(hint, 0);
	const size_t ob = cl_add_buffer_to_data_table(b, sizeof b, 16, NULL);
	EXPECT_EQ(ob % 16, 0u);
	EXPECT_GE(ob, oa + sizeof a);
	EXPECT_EQ(memcmp(&frame.data[oa], a, sizeof a), 0);

	memset(a, 9, sizeof a); // changed after placing: not copied again
	EXPECT_EQ(cl_add_buffer_to_data_table(a, sizeof a, 4, &hint), oa);
	int32_t stale = 1; // a hint naming another entry: found by search and corrected
	EXPECT_EQ(cl_add_buffer_to_data_table(a, sizeof a, 4, &stale), oa);
	EXPECT_EQ(stale, 0);
	EXPECT_EQ(frame.data[oa], 1);
	EXPECT_EQ(frame.data_table_count, 2);

	// A length of zero adds no entry and returns 0, which is also a valid offset, so the return
	// value alone doesn't tell a caller that something was placed.
	EXPECT_EQ(cl_add_buffer_to_data_table(a, 0, 4, NULL), 0u);
	EXPECT_EQ(frame.data_table_count, 2);
}

// An entry stands for an address together with a length. Here the hint points at an entry with the
// right address but the old length of 64, so it must not be taken as a match, or the draw would
// read 64 old bytes and whatever follows them. The count stays at 1 because the outdated entry
// gives way to the new one.
TEST_F(DrawqFrame, AReusedAddressOfAnotherSizeIsCopiedAfresh)
{
	// Allocated at its full 256 bytes from the start, so both calls pass the same pointer without
	// relying on the allocator to hand an address out again.
	uint8_t *buf = (uint8_t *)calloc(256, 1);
	memset(buf, 3, 64);
	const size_t o1 = cl_add_buffer_to_data_table(buf, 64, 4, NULL);
	// the same address now holds a larger buffer
	memset(buf, 7, 256);
	int32_t hint = 0;
	const size_t o2 = cl_add_buffer_to_data_table(buf, 256, 4, &hint);
	ASSERT_EQ(frame.data_table_count, 1);
	EXPECT_EQ(frame.data_table[0].end - frame.data_table[0].start, 256u);
	EXPECT_EQ(frame.data_table[hint].host_ptr, buf);
	for (int i = 0; i < 256; i++) ASSERT_EQ(frame.data[o2 + i], 7) << i;
	(void)o1;
	free(buf);
}

// Each drawq_reinit() ends a frame. Placing a again in frame 2 keeps it alive though nothing is
// copied, while b, left out of that frame, goes at its end. Two further frames without a placement
// empty the table.
TEST_F(DrawqFrame, EntriesUnusedForAWholeFrameAreDropped)
{
	static uint8_t a[32], b[32];
	cl_add_buffer_to_data_table(a, sizeof a, 4, NULL);
	cl_add_buffer_to_data_table(b, sizeof b, 4, NULL);
	drawq_reinit(); // end of frame 1: both were used
	EXPECT_EQ(frame.data_table_count, 2);
	cl_add_buffer_to_data_table(a, sizeof a, 4, NULL);
	drawq_reinit(); // end of frame 2: b was not used
	ASSERT_EQ(frame.data_table_count, 1);
	EXPECT_EQ(frame.data_table[0].host_ptr, a);
	drawq_reinit();
	drawq_reinit();
	EXPECT_EQ(frame.data_table_count, 0);
}

// The table is filled by hand: 0-100 and 200-300 are taken out of 1000 bytes, which leaves gaps of
// 100 and 700 bytes. The search must pick the one after the last entry, so the insert index is 2
// and the table stays in order of offset.
TEST_F(DrawqFrame, NewDataGoesIntoTheLargestGap)
{
	static uint8_t x, y, z[50];
	frame.data_cl_as = 1000;
	frame.data_table[0] = {0, 100, 0, &x};
	frame.data_table[1] = {200, 300, 0, &y};
	frame.data_table_count = 2;
	cl_data_find_max_free_space();
	EXPECT_EQ(frame.data_write_pos, 300u);
	EXPECT_EQ(frame.data_free_end, 1000u);
	EXPECT_EQ(frame.data_insert_index, 2);
	EXPECT_TRUE(cl_data_check_enough_room(16, 50));
	// The write position 300 is rounded up to 304 for an alignment of 16, so 696 bytes end exactly
	// at 1000 and 697 are one too many.
	EXPECT_TRUE(cl_data_check_enough_room(16, 696));
	EXPECT_FALSE(cl_data_check_enough_room(16, 697));

	frame.data_search_needed = 1;
	EXPECT_EQ(cl_add_buffer_to_data_table(z, sizeof z, 16, NULL), 304u);
	ASSERT_EQ(frame.data_table_count, 3);
	EXPECT_EQ(frame.data_table[2].host_ptr, z);

	// with an empty table the gap is the whole buffer
	frame.data_table_count = 0;
	cl_data_find_max_free_space();
	EXPECT_EQ(frame.data_write_pos, 0u);
	EXPECT_EQ(frame.data_free_end, 1000u);
}

TEST_F(DrawqFrame, GrowthSteps)
{
	const size_t MB = 1 << 20;
	// The second argument is the room wanted on top of the current size, not a new total: 1 MB
	// plus 1.5 MB needs 2.5 and gets 3, and 180 plus 40 needs 220 and gets 244.
	EXPECT_EQ(data_cl_next_size(MB, 3 * MB / 2), 3 * MB);
	EXPECT_EQ(data_cl_next_size(180 * MB, 40 * MB), 244 * MB);
	EXPECT_EQ(data_cl_next_size(MB, 0), MB + MB / 2); // still grows by one step

	// the mirror keeps its data and zero-fills the rest; a large buffer makes room for itself
	frame.data[5] = 42;
	data_cl_realloc(3 * MB / 2);
	EXPECT_EQ(frame.data_cl_as, 3 * MB);
	EXPECT_EQ(frame.data[5], 42);
	EXPECT_EQ(frame.data[3 * MB - 1], 0);
	std::vector<uint8_t> big(5 * MB, 1);
	const size_t o = cl_add_buffer_to_data_table(big.data(), big.size(), 4, NULL);
	EXPECT_GE(frame.data_cl_as, 5 * MB);
	EXPECT_EQ(frame.data[o + 5 * MB - 1], 1);

	// A negative request frees the mirror and sets the size to 0. data_cl_alloc() then starts
	// afresh, and its argument counts megabytes where that of data_cl_realloc() counts bytes.
	data_cl_realloc(-1);
	EXPECT_EQ(frame.data, nullptr);
	EXPECT_EQ(frame.data_cl_as, 0u);
	data_cl_alloc(1);
	EXPECT_EQ(frame.data_cl_as, MB);
}

// A fake device: buffers up to a size limit, counted releases.
static size_t fake_limit;
static int fake_created, fake_released;
// Only its address is used, as a handle that isn't NULL.
static char fake_mem;
static cl_mem CL_API_CALL fake_create(cl_context, cl_mem_flags, size_t size, void *, cl_int *ret)
{
	if (size > fake_limit)
	{
		*ret = CL_MEM_OBJECT_ALLOCATION_FAILURE;
		return NULL;
	}
	*ret = CL_SUCCESS;
	fake_created++;
	return (cl_mem)&fake_mem;
}
static cl_int CL_API_CALL fake_release(cl_mem)
{
	fake_released++;
	return CL_SUCCESS;
}
static cl_int CL_API_CALL fake_write(cl_command_queue, cl_mem, cl_bool, size_t, size_t, const void *, cl_uint,
                                     const cl_event *, cl_event *)
{
	return CL_SUCCESS;
}

// Swaps three OpenCL entry points for the fakes, so allocation failures can be staged without a
// device. The fake write copies nothing, so these tests judge sizes, counts and the table, not
// device contents.
class FakeDeviceBuffer : public DrawqFrame
{
      protected:
	opencl_loader_t saved;
	void SetUp() override
	{
		saved = vn_ocl;
		// The fakes must be in place before make(), which creates the first device buffer; that is
		// why the tests start with fake_created at 1.
		vn_ocl.clCreateBuffer = fake_create;
		vn_ocl.clReleaseMemObject = fake_release;
		vn_ocl.clEnqueueWriteBuffer = fake_write;
		fake_limit = (size_t)1 << 40;
		fake_created = fake_released = 0;
		memset(&frame, 0, sizeof frame);
		make(64, 48, 1);
	}
	void TearDown() override
	{
		// The handle is the address of fake_mem, not a real buffer, so it is cleared before the
		// base class cleans up. The real entry points return only after that.
		frame.data_cl = NULL;
		DrawqFrame::TearDown();
		vn_ocl = saved;
	}
};

TEST_F(FakeDeviceBuffer, AllocReleasesThePreviousBuffer)
{
	EXPECT_EQ(fake_created, 1);
	data_cl_alloc(2);
	EXPECT_EQ(fake_created, 2);
	EXPECT_EQ(fake_released, 1);
	EXPECT_EQ(frame.data_cl_as, 2u << 20);
}

TEST_F(FakeDeviceBuffer, ASmallerDeviceBufferIsDescribedAndItsLostEntriesDropped)
{
	const size_t MB = 1 << 20;
	data_cl_alloc(24);
	static uint8_t low[16], high[16];
	frame.data_table[0] = {0, 16, 0, low};
	frame.data_table[1] = {20 * MB, 20 * MB + 16, 0, high};
	frame.data_table_count = 2;
	// The low entry ends at byte 16 and survives, but the high one starts at 20 MB, past the new
	// end at 16 MB, and has to be dropped or its offset would point outside the buffer.
	fake_limit = 16 * MB; // 40 MB asked, 32 and 24 fail too
	testing::internal::CaptureStderr();
	data_cl_realloc(8 * MB);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("data_cl_realloc() made fb->data_cl smaller, 24 MB to 16 MB"), std::string::npos) << err;
	EXPECT_EQ(frame.data_cl_as, 16 * MB);
	ASSERT_EQ(frame.data_table_count, 1);
	EXPECT_EQ(frame.data_table[0].host_ptr, low);
}

TEST_F(FakeDeviceBuffer, RetriesStopWhenNoBufferCanBeMade)
{
	// With a limit of 0 every positive size is refused, so the retries must end by themselves and
	// leave a consistent empty state: no handle, size 0 and no entries.
	fake_limit = 0;
	testing::internal::CaptureStderr();
	data_cl_realloc(1 << 20);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("clCreateBuffer (in data_cl_realloc(), for fb->data_cl) failed"), std::string::npos) << err;
	EXPECT_EQ(frame.data_cl_as, 0u);
	EXPECT_EQ(frame.data_cl, nullptr);
	EXPECT_EQ(frame.data_table_count, 0);

	// placing then reports that it cannot make room
	static uint8_t a[64];
	testing::internal::CaptureStderr();
	// Starts as a plausible index to show that failure overwrites it with -1. The returned 0 could
	// pass for an offset.
	int32_t hint = 5;
	EXPECT_EQ(cl_add_buffer_to_data_table(a, sizeof a, 4, &hint), 0u);
	err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(hint, -1);
	EXPECT_NE(err.find("cl_add_buffer_to_data_table() couldn't make enough room in data_cl for"), std::string::npos)
	    << err;
}
