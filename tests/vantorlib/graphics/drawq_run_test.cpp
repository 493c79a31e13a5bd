// A frame of the draw queue run on the OpenCL test device with a stub kernel that reports, per pixel, its sector's
// entry count, the type of the first entry and, for a blit, the first byte of its image.
#include <gtest/gtest.h>

#include <vector>

#include "drawq_test_helpers.h"
#include "opencl_test_helpers.h"
#include "vantorlib/graphics/drawq_kernel.h"
#include "vantorlib/graphics/drawq_shapes.h"

// Drives drawq_run from recorded entries to pixels read back from the device. The fixture points
// the global fb at its own frame, lends it the test device's context and queue, and swaps the
// kernel source before the first run. The kernel follows the same path for each pixel: sector
// position, then list, then entry words, where a negative position means an empty sector. It packs
// the count from bit 0, the type from bit 8 and the image byte from bit 16. One test replaces an
// OpenCL function pointer to make the upload fail.
static const char *const stub_kernel =
    "kernel void draw_queue_srgb_buf_kernel(ulong dq_off, ulong pos_off, ulong list_off, global const uchar *data,\n"
    "\tglobal uint *out, int sector_w, int sector_size, int seed, int w, int h)\n"
    "{\n"
    "\tconst int x = get_global_id(0), y = get_global_id(1);\n"
    "\tif (x >= w || y >= h) return;\n"
    "\tglobal const int *dq = (global const int *)(data + dq_off);\n"
    "\tglobal const int *pos = (global const int *)(data + pos_off);\n"
    "\tglobal const int *list = (global const int *)(data + list_off);\n"
    "\tconst int start = pos[(y >> sector_size) * sector_w + (x >> sector_size)];\n"
    "\tuint v = 0;\n"
    "\tif (start >= 0)\n"
    "\t{\n"
    "\t\tconst int q = list[start + 1], type = dq[q];\n"
    "\t\tv = (uint)list[start] | ((uint)type << 8);\n"
    "\t\tif (type == 22) v |= (uint)data[(uint)dq[q + 1]] << 16;\n"
    "\t}\n"
    "\tout[y * w + x] = v;\n"
    "}\n";

class DrawqRunCL : public OpenCLTest
{
      protected:
	framebuffer_t frame, *prev = NULL;

	void SetUp() override
	{
		OpenCLTest::SetUp();
		prev = fb;
		// TearDown relies on this zeroing: it releases an OpenCL object only where its handle is
		// no longer null.
		memset(&frame, 0, sizeof frame);
		frame.w = 64, frame.h = 48, frame.maxdim = xyi(64, 48);
		frame.use_drawq = 1;
		frame.clctx.device = c.device;
		frame.clctx.context = c.context;
		frame.clctx.command_queue = c.command_queue;
		fb = &frame;
		drawq_alloc();
		ASSERT_NE(frame.data_cl, nullptr);
		drawq_cl_source = stub_kernel;
	}
	void TearDown() override
	{
		// Puts back the function table first, since a test may have replaced an entry in it;
		// clFinish then lets the device finish before the objects it uses are released.
		vn_ocl = saved;
		vn_ocl.clFinish(c.command_queue);
		if (frame.clctx.kernel_event) vn_ocl.clReleaseEvent(frame.clctx.kernel_event);
		if (frame.clctx.kernel) vn_ocl.clReleaseKernel(frame.clctx.kernel);
		if (frame.clctx.program) vn_ocl.clReleaseProgram(frame.clctx.program);
		if (frame.cl_srgb) vn_ocl.clReleaseMemObject(frame.cl_srgb);
		if (frame.data_cl) vn_ocl.clReleaseMemObject(frame.data_cl);
		frame.data_cl = frame.cl_srgb = NULL;
		drawq_cl_source = drawq_kernel_source;
		drawq_test_frame_free(&frame);
		fb = prev;
		OpenCLTest::TearDown();
	}

	std::vector<uint32_t> read_output()
	{
		// One 32-bit word per pixel of the 64 x 48 frame. The read is blocking, so the vector is
		// filled when the call returns.
		std::vector<uint32_t> out(64 * 48);
		EXPECT_EQ(vn_ocl.clEnqueueReadBuffer(c.command_queue, frame.cl_srgb, CL_TRUE, 0, out.size() * 4,
		                                     out.data(), 0, NULL, NULL),
		          CL_SUCCESS);
		return out;
	}
};

TEST_F(DrawqRunCL, FramesAreUploadedAndLaunched)
{
	raster_t img = make_raster(NULL, xyi(2, 2), xyi(0, 0), RASTER_MODE_SRGB);
	img.srgb[0].r = 77;
	// The second pass shows that a run leaves the frame reusable: the same two draws must again
	// give one entry per sector.
	for (int f = 0; f < 2; f++)
	{
		draw_point_dq(5, 5, 1, {1, 1, 1, 1}, 1);
		blit_scale_dq(&img, 0, xy(1, 1), xy(40, 40));
		drawq_run();
		EXPECT_EQ(frame.entry_count, 0) << f;
		ASSERT_NE(frame.clctx.kernel, nullptr) << f;
		EXPECT_NE(frame.clctx.kernel_event, nullptr) << f;
		// only the image stays in the table; the lists are placed afresh every frame
		ASSERT_EQ(frame.data_table_count, 1) << f;
		EXPECT_EQ(frame.data_table[0].host_ptr, img.srgb) << f;
		EXPECT_EQ(frame.data_upload_start, frame.data_write_pos) << f;

		vn_ocl.clFinish(c.command_queue);
		std::vector<uint32_t> out = read_output();
		// With 16-pixel sectors, (5, 5) lies in sector (0, 0) and (40, 40) in (2, 2). The blit
		// word is 0x4D1601: image byte 77, type 22, count 1. Pixel (40, 5) is in sector (2, 0),
		// which nothing reaches, so it stays 0.
		EXPECT_EQ(out[5 * 64 + 5], 1u | (DQT_POINT_ADD << 8)) << f;
		EXPECT_EQ(out[40 * 64 + 40], 1u | (DQT_BLIT_FLATTOP << 8) | (77u << 16)) << f;
		EXPECT_EQ(out[5 * 64 + 40], 0u) << f;
	}
	// the second run read the first kernel's profiling times
	EXPECT_GT(frame.clctx.time_end, 0u);
	EXPECT_GE(frame.clctx.time_end, frame.clctx.time_start);
	free_raster(&img);
}

// Has the signature of clEnqueueWriteBuffer so that it can take its place in vn_ocl; it copies
// nothing and sets no event.
static cl_int CL_API_CALL failing_write(cl_command_queue, cl_mem, cl_bool, size_t, size_t, const void *, cl_uint,
                                        const cl_event *, cl_event *)
{
	return CL_OUT_OF_RESOURCES;
}

TEST_F(DrawqRunCL, AFailedUploadAbandonsTheFrameAndEmptiesTheQueue)
{
	vn_ocl.clEnqueueWriteBuffer = failing_write;
	draw_point_dq(5, 5, 1, {1, 1, 1, 1}, 1);
	testing::internal::CaptureStderr();
	drawq_run();
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("clEnqueueWriteBuffer(in drawq_run, for fb->data_cl) failed (err -5: CL_OUT_OF_RESOURCES)"),
	          std::string::npos)
	    << err;
	// The frame began zeroed, so a null event shows that no kernel was launched after the failed
	// write.
	EXPECT_EQ(frame.clctx.kernel_event, nullptr);
	EXPECT_EQ(frame.entry_count, 0);
	EXPECT_EQ(frame.data_table_count, 0);
}
