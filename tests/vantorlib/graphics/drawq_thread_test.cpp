// The threaded recording queue: ring wraps replayed on one thread, then a long run through the consumer thread
// compared word for word with the same calls made on the draw queue directly.
#include <gtest/gtest.h>

#include <cstring>

#include "drawq_test_helpers.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/vobj.h"

// A ring of as bytes on the test's frame without a consumer thread; records are replayed by dqnq_consume.
class DqnqRing : public DrawqFrame
{
      protected:
	void ring(int32_t as)
	{
		free(frame.dqnq_data);
		frame.dqnq_data = (uint8_t *)calloc((size_t)as + 64, 1);
		frame.dqnq_as = as;
		dqnq_reset();
		frame.dqnq_running = 1;
	}
	void TearDown() override
	{
		free(frame.dqnq_data);
		frame.dqnq_data = NULL;
		DrawqFrame::TearDown();
	}
	void point(double x) { draw_point_dqnq(x, 5, 1, {1, 1, 1, 1}, 1); } // 28 bytes
};

TEST_F(DqnqRing, WrapCases)
{
	const struct
	{
		int32_t as, marker, skipped;
	} cases[] = {
	    {64, 1, 8}, // 8 bytes left: a wrap marker, the record at 0
	    {58, 0, 2}, // 2 bytes left: no marker, the consumer wraps by itself
	    {56, 0, 0}, // the second record ends at the ring's end: the next one starts at 0
	};
	for (auto &c : cases)
	{
		drawq_reinit();
		ring(c.as);
		point(0);
		point(1);
		EXPECT_EQ(dqnq_consume(&frame), 2) << c.as;
		EXPECT_EQ(frame.dqnq_free, c.as) << c.as;
		point(2);
		EXPECT_EQ(frame.dqnq_skipped, c.skipped) << c.as;
		EXPECT_EQ(frame.dqnq_write_pos, 28) << c.as;
		int32_t id;
		memcpy(&id, &frame.dqnq_data[56], 4);
		if (c.marker)
		{
			EXPECT_EQ(id, 1) << c.as;
		}
		EXPECT_EQ(frame.dqnq_ready, 28 + 4 * c.marker) << c.as;
		EXPECT_EQ(dqnq_consume(&frame), 1 + c.marker) << c.as;
		EXPECT_EQ(frame.dqnq_read_pos, 28) << c.as;
		EXPECT_EQ(frame.dqnq_free, c.as) << c.as;
		ASSERT_EQ(frame.entry_count, 3) << c.as;
		for (int i = 0; i < 3; i++) EXPECT_EQ(entry_params(i)[DQP_POINT_X], (float)i) << c.as;
	}
}

TEST_F(DqnqRing, ManyWrapsInOneFrameLoseNoSpace)
{
	ring(100);
	for (int i = 0; i < 60; i++)
	{
		point(i);
		if (i % 2) // two records, then the consumer
		{
			dqnq_consume(&frame);
			ASSERT_EQ(frame.dqnq_free, 100) << i; // markers are taken and given back alike
			ASSERT_EQ(frame.dqnq_ready, 0) << i;
		}
	}
	ASSERT_EQ(frame.entry_count, 60);
	for (int i = 0; i < 60; i++) EXPECT_EQ(entry_params(i)[DQP_POINT_X], (float)i) << i;
}

TEST_F(DqnqRing, UnknownIdsAreSkipped)
{
	ring(1024);
	ASSERT_NE(dqnq_new_entry(9), nullptr);
	dqnq_finish_entry(9);
	point(3);
	testing::internal::CaptureStderr();
	dqnq_consume(&frame);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Unhandled DQNQ type 9 in dqnq_read_execute()."), std::string::npos) << err;
	ASSERT_EQ(frame.entry_count, 1);
	EXPECT_EQ(entry_params(0)[DQP_POINT_X], 3.f);
	EXPECT_EQ(dqnq_new_entry(24), nullptr);
}

// One call of the test frame, chosen by its sequence number.
static void sequence_call(int64_t i, const vobj_t *o)
{
	const double x = (double)(i % 139), y = (double)((i * 7) % 107), v = (double)(i % 4096) / 64.;
	const lrgb_t c = {(uint16_t)(i % 32768), (uint16_t)((i * 3) % 32768), 1000, 32768};
	switch (i % 10)
	{
	case 0:
		draw_line_thin(xy(x, y), xy(x + v + 1, y + (i % 33) - 16), 1., c, blend_add, 1.);
		break;
	case 1:
		draw_point(c, blend_add, x + 0.25, y, 0.75, 1.);
		break;
	case 2:
		draw_rect_full(rect(xy(x, y), xy(x + v, y + 20)), 0.5, c, blend_add, 1.);
		break;
	case 3:
		draw_black_rect(rect(xy(x, y), xy(x + 40, y + v)), 2., 0.5);
		break;
	case 4:
		draw_circle(i % 20 == 4 ? 0 : 2, c, blend_add, x, y, v + 2, 1., 1.);
		break;
	case 5:
		draw_effect_arg_double(DQT_GAIN, v);
		break;
	case 6:
		if (i % 20 == 6)
			drawq_bracket_open();
		else
			drawq_bracket_close((int)(i % 6));
		break;
	case 7:
	{
		double m[9] = {v, 1, 0, 0, 1, 0, 0, 0, 1};
		draw_colour_matrix(m);
		break;
	}
	case 8:
		draw_vobj_fullarg(o, xy(x, y), 2., 0., 0.5, c);
		break;
	default:
		draw_black_rect_inverted(rect(xy(x, y), xy(x + 100, y + 80)), 1., 0.25);
	}
}

TEST(DqnqThread, RecordedFramesEqualDirectOnes)
{
	framebuffer_t *prev = fb;
	static framebuffer_t a, b;
	drawq_test_frame_make(&a, 128, 96, 2, 1);
	ASSERT_NE(a.dqnq_thread, (vn_thread_t)0);
	drawq_test_frame_make(&b, 128, 96, 2, 0);
	vobj_t *o = alloc_vobj(2);
	o->seg[0] = seg_make_xy(xy(0, 0), xy(3, 4), 1.);
	o->seg[1] = seg_make_xy(xy(1, 1), xy(1, 1), 0.5);

	// an empty drain returns
	fb = &a;
	dqnq_drain_wait();

	const int frames = 20, per_frame = 50000; // about 1.5 MB of records a frame: the ring wraps
	int64_t seq = 0;
	for (int f = 0; f < frames; f++)
	{
		fb = &a;
		for (int k = 0; k < per_frame; k++) sequence_call(seq + k, o);
		fb = &b;
		for (int k = 0; k < per_frame; k++) sequence_call(seq + k, o);
		seq += per_frame;

		fb = &a;
		dqnq_drain_wait();
		drawq_compile_lists();
		fb = &b;
		drawq_compile_lists();

		ASSERT_EQ(a.entry_count, b.entry_count) << f;
		ASSERT_EQ(a.drawq_data[0], b.drawq_data[0]) << f;
		ASSERT_EQ(memcmp(a.drawq_data, b.drawq_data, (size_t)a.drawq_data[0] * 4), 0) << f;
		ASSERT_EQ(a.pending_list[0], b.pending_list[0]) << f;
		ASSERT_EQ(memcmp(a.pending_list, b.pending_list, (size_t)a.pending_list[0] * 4), 0) << f;
		ASSERT_EQ(memcmp(a.sector_pos, b.sector_pos, (size_t)a.sector_count * 4), 0) << f;
		ASSERT_EQ(a.entry_list_size, b.entry_list_size) << f;
		ASSERT_EQ(memcmp(a.entry_list, b.entry_list, (size_t)a.entry_list_size * 4), 0) << f;
		ASSERT_GT(a.entry_list_size, per_frame) << f;

		fb = &a;
		drawq_reinit();
		fb = &b;
		drawq_reinit();
	}
	free_vobj(o);
	drawq_test_frame_free(&a);
	EXPECT_EQ(a.dqnq_data, nullptr);
	drawq_test_frame_free(&b);
	fb = prev;
}
