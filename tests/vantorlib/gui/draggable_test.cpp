/*
 * Drives a resizing rectangle, draggable circles and rows of checkboxes and radios with simulated
 * pointer input, and checks sequence selection by calling it directly. A pointer step sets the
 * fake poll, runs one frame so that the mouse state catches up, then calls the control once. The
 * controls keep their progress in variables the test owns, such as the rectangle's handle record
 * or the selected ID, so the same variables must be passed through a whole hover, press, drag and
 * release.
 */
#include <cmath>

#include "input_fixture.h"
#include "vantorlib/gui/ctrl_array.h"
#include "vantorlib/gui/draggable.h"
#include "vantorlib/gui/zoom.h"

class DragTest : public InputTest
{
      public:
	// Changes just the polled position; the mouse sees it at the next frame(). Rounding to whole
	// pixels is why dragged positions are compared with a tolerance.
	void move_to(xy_t w)
	{
		const xy_t s = to_screen_coord_xy(w);
		fake.gx = (int)lrint(s.x);
		fake.gy = (int)lrint(s.y);
	}
	// The mask and the event are set together so that the polled buttons agree with the event, and
	// the mask stays set through later drag frames until release().
	void press(int clicks = 1) { fake.mask = 1, frame({button(1, 1, clicks)}); }
	void release(int clicks = 1) { fake.mask = 0, frame({button(0, 1, clicks)}); }
};

TEST_F(DragTest, ResizingRectCornerPastOppositeIsOrderedAfterRelease)
{
	ctrl_resizing_rect_t rr{};
	rect_t r = rect(xy(-4, -3), xy(4, 3));
	EXPECT_EQ(ctrl_resizing_rect(&rr, &r), 0);
	// corner 1 (p0) dragged past p1
	move_to(r.p0);
	frame();
	ctrl_resizing_rect(&rr, &r);
	press();
	ctrl_resizing_rect(&rr, &r);
	// The dragged p0 goes from (-4, -3) to about (6, 5), beyond p1 at (4, 3). On release the two
	// swap, giving p0 = (4, 3) and p1 near (6, 5).
	move_to(xy(6, 5));
	frame();
	EXPECT_EQ(ctrl_resizing_rect(&rr, &r), 1);
	EXPECT_GT(r.p0.x, r.p1.x); // inverted while dragging
	EXPECT_GT(r.p0.y, r.p1.y);
	frame();
	EXPECT_EQ(ctrl_resizing_rect(&rr, &r), 3); // still held
	EXPECT_GT(r.p0.x, r.p1.x);
	release();
	EXPECT_EQ(ctrl_resizing_rect(&rr, &r), 2); // the move ended: put in order
	EXPECT_LT(r.p0.x, r.p1.x);
	EXPECT_LT(r.p0.y, r.p1.y);
	EXPECT_NEAR(r.p1.x, 6, 0.3);
	// Exact, because this is the old p1, which the drag did not touch.
	EXPECT_DOUBLE_EQ(r.p0.x, 4);
	EXPECT_DOUBLE_EQ(r.p0.y, 3);
	frame();
	EXPECT_EQ(ctrl_resizing_rect(&rr, &r), 0);

	// a rectangle under 3 pixels is not processed
	ctrl_resizing_rect_t small{};
	// The width alone is too small here; one short side is enough to skip the rectangle.
	rect_t s = make_rect_centred(xy(0, 0), xy(0.5, 2));
	EXPECT_EQ(ctrl_resizing_rect(&small, &s), 0);
	EXPECT_EQ(small.made, 0);
	// A NULL record must be accepted; returning at all is the check.
	update_ctrl_resizing_rect_positions(NULL, s);
}

TEST_F(DragTest, ResizingRectEdgeMovesOneSideAndWholeMovesBoth)
{
	ctrl_resizing_rect_t rr{};
	rect_t r = rect(xy(-4, -3), xy(4, 3));
	ctrl_resizing_rect(&rr, &r);
	// edge 6 at p1.x
	EXPECT_DOUBLE_EQ(rr.handles[6].pos.x, 4);
	EXPECT_DOUBLE_EQ(rr.handles[6].pos.y, 0);
	move_to(rr.handles[6].pos);
	frame();
	ctrl_resizing_rect(&rr, &r);
	press();
	ctrl_resizing_rect(&rr, &r);
	// The pointer moves 2 in both directions, but a side handle takes just x: p1.x goes from 4 to
	// 6 and p1.y stays 3.
	move_to(xy(6, 2));
	frame();
	ctrl_resizing_rect(&rr, &r);
	EXPECT_NEAR(r.p1.x, 6, 0.3);
	EXPECT_DOUBLE_EQ(r.p1.y, 3);
	EXPECT_DOUBLE_EQ(r.p0.x, -4);
	release();
	ctrl_resizing_rect(&rr, &r);

	// the centre drags the whole rectangle
	const rect_t before = r;
	move_to(xy(0, 0));
	frame();
	ctrl_resizing_rect(&rr, &r);
	press();
	ctrl_resizing_rect(&rr, &r);
	move_to(xy(1, -1));
	frame();
	ctrl_resizing_rect(&rr, &r);
	// Equal shifts of both sides mean the width is kept, whatever whole pixel the pointer landed
	// on.
	EXPECT_NEAR(r.p0.x - before.p0.x, r.p1.x - before.p1.x, 1e-9);
	EXPECT_NEAR(r.p0.y - before.p0.y, -1, 0.3);
	EXPECT_NEAR(r.p1.y - before.p1.y, -1, 0.3);
}

TEST_F(DragTest, DraggableCircleBoundsAndDoubleClick)
{
	xy_t p = xy(0, 0.5);
	int selected = -1, out = -7;
	// Infinite limits leave x free while y is clamped.
	const rect_t bounds = rect(xy(-INFINITY, 0), xy(INFINITY, 1));
	move_to(p);
	frame();
	ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 1., bounds);
	press();
	EXPECT_EQ(ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 1., bounds), 3);
	EXPECT_EQ(selected, 4);
	EXPECT_EQ(out, 4);
	move_to(xy(5, 5));
	frame();
	ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 1., bounds);
	EXPECT_NEAR(p.x, 5, 0.3); // free in x
	EXPECT_DOUBLE_EQ(p.y, 1); // held within 0 to 1 in y
	release();
	EXPECT_EQ(ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 1., bounds), 2);
	EXPECT_EQ(selected, -1);

	// a double click deselects and reports -1
	move_to(p);
	frame();
	ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 1., bounds);
	press();
	ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 1., bounds);
	release();
	ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 1., bounds);
	// The first click has been completed; this press and its release carry click count 2, and the
	// result is read at the release.
	press(2);
	ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 1., bounds);
	release(2);
	ctrl_button_state_t st;
	EXPECT_EQ(ctrl_draggable_circle_invis(&p, &out, 4, &selected, &st, 1., bounds), -1);
	EXPECT_EQ(out, -1);
	EXPECT_EQ(selected, -1);
	EXPECT_TRUE(st.double_clicked);

	// too small or off-screen, and not selected: skipped
	EXPECT_EQ(ctrl_draggable_circle_invis(&p, &out, 4, &selected, NULL, 0.01, bounds), -10);
	xy_t far = xy(500, 0);
	EXPECT_EQ(ctrl_draggable_circle(&far, &out, 5, &selected, lrgb_t{9000, 9000, 9000, 32768}, 1., bounds), 0);
	// The same off-screen circle is processed once it is the selected one, so a drag that leaves
	// the view is not dropped.
	selected = 5;
	EXPECT_NE(ctrl_draggable_circle_invis(&far, &out, 5, &selected, NULL, 1., bounds), -10);
}

TEST_F(DragTest, CheckboxRowWithAllSetsAMixedRow)
{
	int states[3] = {0, 1, 0};
	// 0 is all off, 1 all on and 2 mixed; an empty row counts as off.
	EXPECT_EQ(get_state_checkbox_array(states, 3), 2);
	EXPECT_EQ(get_state_checkbox_array(states, 0), 0);
	EXPECT_EQ(get_state_checkbox_array(states + 1, 1), 1);
	const char *labels[3] = {"a", "b", "c"};
	const lrgb_t col[1] = {{9000, 9000, 9000, 32768}};
	const rect_t box = make_rect_centred(xy(0, 4), xy(4, 1));
	move_to(get_rect_centre(box));
	frame();
	ctrl_array_checkbox_with_all(states, 3, "all", col[0], labels, col, 1, 0, -1.5, box);
	press();
	ctrl_array_checkbox_with_all(states, 3, "all", col[0], labels, col, 1, 0, -1.5, box);
	release();
	ctrl_array_checkbox_with_all(states, 3, "all", col[0], labels, col, 1, 0, -1.5, box);
	EXPECT_EQ(states[0], 1);
	EXPECT_EQ(states[1], 1);
	EXPECT_EQ(states[2], 1);

	// a click on radio 2 of a row selects it
	int sel = 0;
	const rect_t rbox = make_rect_centred(xy(-4, 0), xy(2, 1));
	// Radios are 2 apart in x, so radio 2 is centred 2 * 2 = 4 to the right of the first.
	move_to(add_xy(get_rect_centre(rbox), xy(4, 0)));
	frame();
	ctrl_array_radio(&sel, 3, labels, col, 1, 2, 0, rbox);
	press();
	ctrl_array_radio(&sel, 3, labels, col, 1, 2, 0, rbox);
	release();
	EXPECT_EQ(ctrl_array_radio(&sel, 3, labels, col, 1, 2, 0, rbox), 1);
	EXPECT_EQ(sel, 2);
}

TEST(SeqSelection, ClickRangeToggle)
{
	seq_selection_t s;
	init_seq_selection(&s, 8);
	// One character per item, item 0 first.
	auto flags = [&]()
	{
		std::string t;
		for (int i = 0; i < s.count; i++) t += s.flags[i] ? '1' : '0';
		return t;
	};
	seq_selection_click_process(&s, 5, 1, 0); // range without an anchor: nothing
	EXPECT_EQ(flags(), "00000000");
	seq_selection_click_process(&s, 2, 0, 0);
	seq_selection_click_process(&s, 5, 1, 0);
	EXPECT_EQ(flags(), "00111100");
	// A new range replaces the last one from the same anchor: 2 to 5 becomes 2 to 3, so items 4
	// and 5 are cleared.
	seq_selection_click_process(&s, 3, 1, 0);
	EXPECT_EQ(flags(), "00110000");
	EXPECT_EQ(s.anchor, 2);
	seq_selection_click_process(&s, 20, 1, 0); // clamped to the last item
	EXPECT_EQ(flags(), "00111111");
	// A toggle flips item 6 alone and leaves the rest of the range set.
	seq_selection_click_process(&s, 6, 0, 1);
	EXPECT_EQ(flags(), "00111101");
	EXPECT_EQ(seq_selection_sel_count(&s), 5);
	EXPECT_EQ(seq_selection_find_first(&s), 2);
	EXPECT_EQ(seq_selection_find_last(&s), 7);
	seq_selection_click_process(&s, -1, 0, 0); // outside: all cleared, no anchor
	EXPECT_EQ(flags(), "00000000");
	EXPECT_EQ(s.anchor, -1);
	EXPECT_EQ(seq_selection_find_first(&s), -1);
	free_seq_selection(&s);
	EXPECT_EQ(seq_selection_sel_count(&s), 0);
	seq_selection_click_process(&s, 1, 0, 0); // freed: nothing
	seq_selection_click_process(NULL, 1, 0, 0);
}
