// The draw queue: sector sizes, bounding boxes, registration, compiling, brackets, effects and refusal.
#include <gtest/gtest.h>

#include <cmath>

#include "drawq_test_helpers.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/drawq_shapes.h"

// A sector is a square of 2^size pixels and partly covered ones count, so the grid is the screen
// divided by the sector side, rounded up. At size 4 the side is 16: 1920 / 16 = 120 columns, and
// 1080 / 16 = 67.5 gives 68 rows. Doubling the screen raises the size by one and keeps 120 x 68. A
// 64 x 48 screen still uses size 4, with 4 x 3 = 12 sectors.
TEST(DrawqSectors, SizeGrowsWithTheScreen)
{
	struct
	{
		int w, h, size, count, per_row;
	} cases[] = {{1920, 1080, 4, 120 * 68, 120},
	             {3840, 2160, 5, 120 * 68, 120},
	             {7680, 4320, 6, 120 * 68, 120},
	             {64, 48, 4, 12, 4}};
	for (auto &c : cases)
	{
		int32_t count, per_row;
		EXPECT_EQ(drawq_choose_sector_size(xyi(c.w, c.h), &count, &per_row), c.size) << c.w;
		EXPECT_EQ(count, c.count) << c.w;
		EXPECT_EQ(per_row, c.per_row) << c.w;
	}
}

TEST_F(DrawqFrame, AllocSetsTheSectorsUpFromTheMaximumSize)
{
	// The grid is laid out for the 1920 x 1080 maximum, not for the 800 x 600 window, hence 120 *
	// 68 = 8160 sectors. Only the visible count follows the window: 800 / 16 = 50, and 600 / 16 =
	// 37.5 is rounded up to 38.
	make(800, 600, 2, 0, xyi(1920, 1080));
	EXPECT_EQ(frame.sector_size, 4);
	EXPECT_EQ(frame.sector_w, 120);
	EXPECT_EQ(frame.sector_count, 8160);
	EXPECT_EQ(frame.max_sector_count, 17000);
	// Word 0 holds the index of the next free word, so 1 means an empty queue. pending_list[0]
	// likewise starts at 2.
	EXPECT_EQ(frame.drawq_data[0], 1);
	EXPECT_EQ(frame.pending_list[0], 2);
	EXPECT_EQ(frame.pending_list[1], 2);
	EXPECT_EQ(frame.data_cl_as, 1u << 20);
	xyi_t v = drawq_visible_sectors();
	EXPECT_EQ(v.x, 50);
	EXPECT_EQ(v.y, 38);
}

TEST_F(DrawqFrame, BoundingBox)
{
	recti_t b = {};
	// a point off the corner reaches sector 0 only when grown far enough
	EXPECT_EQ(drawq_get_bounding_box(&b, rect(xy(-3, -3), xy(-3, -3)), xy(16, 16)), 1);
	// Grown by 16, the point at -3 spans -19 to 13 and is clamped to sector 0. Grown by 2 it ends
	// at -1, still outside, and the result is 0.
	EXPECT_EQ(b.p0.x, 0);
	EXPECT_EQ(b.p0.y, 0);
	EXPECT_EQ(b.p1.x, 0);
	EXPECT_EQ(b.p1.y, 0);
	EXPECT_EQ(drawq_get_bounding_box(&b, rect(xy(-3, -3), xy(-3, -3)), xy(2, 2)), 0);
	// corners in any order, clamped to the 64 x 48 window
	EXPECT_EQ(drawq_get_bounding_box(&b, rect(xy(70, 50), xy(17, 5)), xy(0, 0)), 1);
	// Sorted, x runs from 17 to 70 and y from 5 to 50. 17 / 16 gives column 1, and the far ends
	// are clamped to the last column, 3, and the last row, 2. Both corners are inclusive.
	EXPECT_EQ(b.p0.x, 1);
	EXPECT_EQ(b.p0.y, 0);
	EXPECT_EQ(b.p1.x, 3);
	EXPECT_EQ(b.p1.y, 2);
	// A NaN coordinate has no sector, so the box is refused. In the next case 64.5 - 0.4 = 64.1 is
	// still right of the 64-pixel window.
	EXPECT_EQ(drawq_get_bounding_box(&b, rect(xy(NAN, 5), xy(10, 5)), xy(1, 1)), 0);
	EXPECT_EQ(drawq_get_bounding_box(&b, rect(xy(64.5, 5), xy(70, 5)), xy(0.4, 0)), 0);
}

TEST_F(DrawqFrame, HandBuiltQueueCompilesIntoItsLists)
{
	// A plain fill in sectors 0 and 5, a point in 5, a gain in 0, a point withdrawn from 7
	float *p = drawq_add_to_main_queue(DQT_PLAIN_FILL);
	ASSERT_NE(p, nullptr);
	drawq_add_sector_id(0);
	drawq_add_sector_id(5);
	drawq_add_to_main_queue(DQT_POINT_ADD);
	drawq_add_sector_id(5);
	drawq_add_to_main_queue(DQT_GAIN);
	drawq_add_sector_id_nopending(0);
	drawq_add_to_main_queue(DQT_POINT_ADD);
	drawq_add_sector_id(7);
	// Sector 7 is column 3 of row 1 in a grid 4 wide. Only the registration is withdrawn: the
	// entry stays in the queue and is still counted below.
	drawq_remove_prev_entry_for_sector(7, 0, xyi(3, 1));
	EXPECT_EQ(frame.entry_count, 4);
	// Each entry takes a type word plus its parameters: 4 words for the fill, 7 for a point, 2 for
	// the gain. The entries therefore start at words 1, 5, 12 and 14.
	EXPECT_EQ(frame.drawq_data[0], 1 + 4 + 7 + 2 + 7);

	drawq_compile_lists();
	// sector_pos is where a sector's list starts in entry_list, or -1 without entries, as for
	// sector 7 after the withdrawal.
	for (int s = 0; s < frame.sector_count; s++) EXPECT_EQ(frame.sector_pos[s], s == 0 ? 0 : s == 5 ? 3 : -1) << s;
	ASSERT_EQ(frame.entry_list_size, 6);
	// A list is a count followed by the queue indices of the entries, in drawing order: sector 0
	// has the fill at 1 and the gain at 12, sector 5 the fill at 1 and the point at 5.
	const int32_t expected[] = {2, 1, 12, 2, 1, 5};
	for (int i = 0; i < 6; i++) EXPECT_EQ(frame.entry_list[i], expected[i]) << i;

	// compiling again gives the same lists; the next frame starts empty
	drawq_compile_lists();
	for (int i = 0; i < 6; i++) EXPECT_EQ(frame.entry_list[i], expected[i]) << i;
	drawq_reinit();
	EXPECT_EQ(frame.entry_count, 0);
	EXPECT_EQ(frame.drawq_data[0], 1);
	drawq_compile_lists();
	EXPECT_EQ(frame.entry_list_size, 0);
	EXPECT_EQ(frame.sector_pos[0], -1);
}

TEST_F(DrawqFrame, RegistrationWithoutAnEntryIsIgnored)
{
	// With no entry to belong to, the registration must leave both the pending list and the
	// sector's count as they were.
	drawq_add_sector_id(3);
	EXPECT_EQ(frame.pending_list[0], 2);
	EXPECT_EQ(frame.sector_entry_count[3], 0);
	drawq_add_to_main_queue(DQT_CLAMP);
	drawq_add_sector_id(frame.sector_count); // out of range
	drawq_add_sector_id(-1);
	EXPECT_EQ(frame.pending_list[frame.entry_pending_pos[0]], 0);
}

TEST_F(DrawqFrame, BracketsKeepEffectsOutOfSectorsNotDrawnSince)
{
	const frgb_t c = {1, 1, 1, 1};
	// An effect that reaches no sector still takes an entry number, so this gain is entry 0 and
	// the points below are 1 and 2.
	draw_effect_arg_double_dq(DQT_GAIN, 2.); // nothing holds entries yet
	EXPECT_TRUE(sectors(0).empty());

	draw_point_dq(5, 5, 1, c, 1);   // sector 0
	draw_point_dq(40, 40, 1, c, 1); // sector (2, 2)
	draw_effect_arg_double_dq(DQT_GAIN, 2.);
	EXPECT_EQ(sorted_sectors(3), (std::vector<int>{sector(0, 0), sector(2, 2)}));

	drawq_bracket_open_dq();
	EXPECT_EQ(sectors(4).size(), 12u); // every visible sector
	draw_effect_arg_double_dq(DQT_GAIN, 2.);
	// Both points were drawn before the bracket opened, so no sector qualifies. Once sector (2, 2)
	// is drawn in again, the next gain reaches that one alone.
	EXPECT_TRUE(sectors(5).empty());
	draw_point_dq(40, 40, 1, c, 1);
	draw_effect_arg_double_dq(DQT_GAIN, 2.);
	EXPECT_EQ(sectors(7), (std::vector<int>{sector(2, 2)}));

	// closing more brackets than were opened leaves the levels at 0
	drawq_bracket_close_dq(DQB_BLEND);
	drawq_bracket_close_dq(DQB_ADD);
	EXPECT_EQ(entry_type(8), DQT_BRACKET_CLOSE);
	EXPECT_EQ(entry_int(8, DQP_BLEND), DQB_BLEND);
	for (int s = 0; s < frame.sector_count; s++) EXPECT_EQ(frame.sector_bracket_level[s], 0) << s;
	draw_effect_noarg_dq(DQT_CLAMP);
	EXPECT_EQ(sectors(10).size(), 12u); // every sector holds the brackets now
}

TEST_F(DrawqFrame, WithdrawingABracketRegistration)
{
	drawq_bracket_open_dq();
	draw_point_dq(40, 40, 1, {1, 1, 1, 1}, 1);
	const int s = sector(2, 2);
	ASSERT_EQ(frame.sector_entry_count[s], 2);
	// The 1 asks for the bracket's registration, so entry 0 loses the sector although the point
	// was registered after it.
	drawq_remove_prev_entry_for_sector(s, 1, xyi(2, 2));
	EXPECT_EQ(frame.sector_entry_count[s], 1);
	EXPECT_EQ(sectors(0).size(), 11u);
	EXPECT_EQ(sectors(1).size(), 1u);

	// no bracket entry left for it: the message, then the latest registration of any entry
	testing::internal::CaptureStderr();
	// The point's registration is the last one left in this sector. The two calls use it up and
	// print both messages, and the count must stop at 0.
	drawq_remove_prev_entry_for_sector(s, 1, xyi(2, 2));
	drawq_remove_prev_entry_for_sector(s, 0, xyi(2, 2));
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Bracket entry for sector_id 10 not found in drawq_remove_prev_entry_for_sector()"),
	          std::string::npos);
	EXPECT_NE(err.find("Entry to remove for sector_id 10 not found in drawq_remove_prev_entry_for_sector()"),
	          std::string::npos);
	EXPECT_EQ(frame.sector_entry_count[s], 0);
}

TEST_F(DrawqFrame, EffectsAndTheColourMatrix)
{
	draw_point_dq(5, 5, 1, {1, 1, 1, 1}, 1);
	// NaN of either sign is stored as 0, while the other coefficients pass through unchanged.
	double m[9] = {1, 2, NAN, 4, 5, 6, 7, -NAN, 9};
	draw_colour_matrix(m);
	ASSERT_EQ(entry_type(1), DQT_COL_MATRIX);
	const float expected[9] = {1, 2, 0, 4, 5, 6, 7, 0, 9};
	for (int i = 0; i < 9; i++) EXPECT_EQ(entry_params(1)[i], expected[i]) << i;
	EXPECT_EQ(sectors(1), (std::vector<int>{0}));

	draw_effect_arg_double(DQT_CLIP, 0.75);
	EXPECT_EQ(entry_type(2), DQT_CLIP);
	EXPECT_EQ(entry_params(2)[0], 0.75f);
	draw_effect_noarg(DQT_CLAMP);
	EXPECT_EQ(entry_type(3), DQT_CLAMP);
	// A clamp has no parameters, so the queue ends right after its type word.
	EXPECT_EQ(frame.drawq_data[0], entry_index(3) + 1);
	drawq_test1();
	EXPECT_EQ(sectors(4).size(), 12u);
}

TEST_F(DrawqFrame, MinimisedRefusesEveryProducer)
{
	frame.minimised = 1;
	EXPECT_EQ(drawq_add_to_main_queue(DQT_POINT_ADD), nullptr);
	const lrgb_t c = {32768, 0, 0, 32768};
	draw_line_thin(xy(1, 1), xy(30, 20), 1, c, blend_add, 1);
	draw_point(c, blend_add, 5, 5, 1, 1);
	draw_rect_full(rect(xy(1, 1), xy(30, 20)), 1, c, blend_add, 1);
	draw_effect_noarg(DQT_CLAMP);
	drawq_bracket_open();
	drawq_bracket_close(DQB_ADD);
	EXPECT_EQ(frame.drawq_data[0], 1);
	EXPECT_EQ(frame.entry_count, 0);
	// Clearing the flag is enough for drawing to be accepted again, which shows that nothing else
	// caused the refusals.
	frame.minimised = 0;
	draw_point(c, blend_add, 5, 5, 1, 1);
	EXPECT_EQ(frame.entry_count, 1);
}

TEST_F(DrawqFrame, DirectDrawingHasNoQueue)
{
	frame.use_drawq = 0;
	EXPECT_EQ(drawq_add_to_main_queue(DQT_POINT_ADD), nullptr);
	draw_effect_noarg(DQT_CLAMP);
	drawq_bracket_close(DQB_ADD);
	EXPECT_EQ(frame.entry_count, 0);
}

TEST_F(DrawqFrame, ARunEmptiesTheQueueEvenWhenNothingRenders)
{
	for (int mode : {2, 1})
	{
		testing::internal::CaptureStderr();
		// make() frees the previous frame before setting up the next, so both modes start from an
		// empty queue. Its messages are captured and dropped, and that capture must end before the
		// one around drawq_run() starts.
		make(64, 48, mode); // OpenCL mode without a context or kernel
		testing::internal::GetCapturedStderr();
		float *p = drawq_add_to_main_queue(DQT_PLAIN_FILL);
		ASSERT_NE(p, nullptr) << mode;
		drawq_add_sector_id(0);
		testing::internal::CaptureStderr();
		drawq_run();
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(frame.entry_count, 0) << mode;
		EXPECT_EQ(frame.drawq_data[0], 1) << mode;
		EXPECT_EQ(frame.sector_entry_count[0], 0) << mode;
		EXPECT_EQ(frame.pending_list[0], 2) << mode;
	}
}
