/*
 * Drives the layout editor's toolbar with simulated mouse and key input and checks what that does
 * to a small dialog layout. The dialog's source lines are parsed by its window function, which the
 * fixture registers again for each simulated frame, so input takes effect only as frames are run.
 * The fixture's helpers build on one another: typing into a field and choosing from a menu both go
 * through a click, and a click is three frames. A test brings the toolbar or the dialog into view
 * before clicking on it.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "big_input_fixture.h"
#include "vantorlib/gui/controls.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/layout_editor.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/window_manager.h"

static const char *const test_src[] = {
    "v 1\t1;6\t0;6",
    "",
    "elem 0",
    "type rect",
    "label Dialog",
    "pos\t0\t0",
    "dim\t6\t4",
    "off\t0\t1",
    "",
    "elem 10",
    "type checkbox",
    "label Check",
    "pos\t0;3\t-1",
    "dim v1",
    "off\t0\t1",
    "",
    "elem 20",
    "type textedit",
    "pos\t0;3\t-2",
    "dim\t3;4;7\t0;6",
    "off\t0\t1",
    "",
    "elem 30",
    "type knob",
    "label K",
    "knob 1 2 10 log %.3f",
    "knob_unit Hz",
    "link_pos_id 20.rt",
    "pos\t0;2\t0",
    "dim\t1",
    "off\t0\t1",
    "",
};
static gui_layout_t test_layout;
static int test_check;

// Runs in each simulated frame. The first call parses test_src; later ones find the layout already
// made, so what the tests edit isn't overwritten by the source.
static void test_window(void *const *args, int argc)
{
	gui_layout_init_pos_scale(&test_layout, xy(-8, 8), 1., xy(0, 0), 0);
	make_gui_layout(&test_layout, test_src, sizeof(test_src) / sizeof(test_src[0]), "Test dialog");
	ctrl_checkbox_fromlayout(&test_check, &test_layout, 10);
	ctrl_textedit_fromlayout(&test_layout, 20);
}

class EditorTest : public BigInputTest
{
      public:
	gui_layout_t *tb = nullptr;
	void SetUp() override
	{
		BigInputTest::SetUp();
		// State left by an earlier test goes first. The run() below then makes the test layout,
		// and the toolbar's layout is fetched after it.
		window_manager_free();
		cur_textedit = nullptr;
		run();
		tb = layout_editor_toolbar_layout();
	}
	void TearDown() override
	{
		// The editor lets go of the layout before its elements are freed.
		layout_editor_select(nullptr);
		free_gui_layout(&test_layout);
		window_manager_free();
		BigInputTest::TearDown();
	}
	void run(int f6 = 0)
	{
		step();
		textedit_add(cur_textedit, NULL);
		window_register(0, test_window, NULL, NULL, 0, rect(xy(NAN, NAN), xy(NAN, NAN)));
		gui_layout_edit_toolbar(f6);
		window_manager();
	}
	void view_toolbar() { change_zoom(-10, -26.25, 0.8); }
	void view_dialog() { change_zoom(0, 0, 1); }
	xy_t centre(int id) { return get_rect_centre(gui_layout_elem_comp_area_os(tb, id, xy(0, 0))); }
	// Moving, pressing and releasing get a frame each, so the control meets the pointer before the
	// button goes down.
	void click_at(xy_t p)
	{
		move_to(p);
		run();
		press(), run();
		release(), run();
	}
	// The click has to give the field the focus. The selection then spans the whole old string, so
	// the new text replaces it. A failed ASSERT leaves this helper but not the test that called
	// it.
	void type_into(int id, const char *text)
	{
		click_at(centre(id));
		textedit_t *te = get_textedit_fromlayout(tb, id);
		ASSERT_EQ(cur_textedit, te);
		te->sel0 = 0, te->sel1 = (int)strlen(te->string);
		textedit_add(te, text);
		pending.push_back(key(1, 40));
		run();
		pending.push_back(key(0, 40));
		run();
	}
	void choose(int menu, int entry)
	{
		click_at(centre(menu));
		const rect_t box = gui_layout_elem_comp_area_os(tb, menu, xy(0, 0));
		click_at(get_rect_centre(selectmenu_rect(entry, box)));
	}
	std::string markup()
	{
		char *t = nullptr;
		size_t as = 0;
		sprint_gui_layout(&test_layout, &t, &as);
		// The writer allocates the buffer and the caller frees it; a pointer left null reads as an
		// empty string.
		std::string s = t ? t : "";
		free(t);
		return s;
	}
};

TEST_F(EditorTest, NoneChosenThenTestLayoutChosenByItsMenu)
{
	EXPECT_EQ(layout_reg.count, 1); // "(none)" before the test window registers again
	run(1);                         // F6 with nothing chosen does nothing
	EXPECT_EQ(test_layout.edit, 0);
	view_toolbar();
	run();
	// shown since the editor's last run: "(none)", the markup window, then this frame's test dialog
	ASSERT_EQ(layout_reg.count, 2);
	EXPECT_STREQ(layout_reg.entry[0].name, "(none)");
	EXPECT_STREQ(layout_reg.entry[1].name, "Layout markup");
	// Index 2 is one past the two entries counted above: the dialog takes that place when it
	// registers in the frames choose() runs.
	const int k = 2;
	choose(120, k);
	EXPECT_EQ(layout_editor_edited(), &test_layout);
	run(1);
	EXPECT_EQ(test_layout.edit, 1);
	run(1);
	EXPECT_EQ(test_layout.edit, 0);
}

TEST_F(EditorTest, GenerateThenApplyKeepsTheLayout)
{
	layout_editor_select(&test_layout);
	view_toolbar();
	run();
	const std::string before = markup();
	click_at(centre(82)); // Generate markup
	click_at(centre(84)); // Apply markup
	EXPECT_EQ(markup(), before);
	EXPECT_NEAR(get_knob_data_fromlayout(&test_layout, 30)->max, 10, 0);
	EXPECT_STREQ(get_knob_data_fromlayout(&test_layout, 30)->unit, "Hz");
	EXPECT_EQ(test_layout.offset.x, -8); // offset and scale stay
}

TEST_F(EditorTest, CreateKnobAndTextField)
{
	layout_editor_select(&test_layout);
	view_toolbar();
	type_into(22, "40");
	// Entry 0 of this menu stands for element type 1, hence the - 1.
	choose(50, gui_type_knob - 1);
	ASSERT_TRUE(check_elem_id_validity(&test_layout, 40, 0));
	EXPECT_EQ(test_layout.sel_id, 40);
	EXPECT_EQ(test_layout.elem[40]->type, gui_type_knob);
	EXPECT_EQ(test_layout.elem[40]->dim.x, 1);
	EXPECT_EQ(test_layout.elem[40]->dim.y, 1);
	EXPECT_NE(markup().find("elem 40\ntype knob\nknob 0 0 1 linear\n"), std::string::npos);
	// a taken ID: the next free one
	choose(50, gui_type_textedit - 1);
	// 40 exists by now and is the highest ID, so the new element gets 40 + 1.
	EXPECT_EQ(test_layout.sel_id, 41);
	EXPECT_EQ(test_layout.elem[41]->dim.x, 2);
	EXPECT_EQ(test_layout.elem[41]->dim.y, 1);
	EXPECT_EQ(test_layout.elem[41]->data != nullptr, true);
	EXPECT_EQ(markup().find("elem 41\ntype textedit\nknob"), std::string::npos);
}

TEST_F(EditorTest, OffsetKeepingScreenPositionAndRounding)
{
	layout_editor_select(&test_layout);
	test_layout.sel_id = 10;
	view_toolbar();
	run();
	const rect_t a0 = gui_layout_elem_comp_area(&test_layout, 10);
	click_at(centre(110)); // Keep the same on-screen position
	click_at(centre(105)); // X 1/2 | Y 1/2
	EXPECT_EQ(test_layout.elem[10]->off.x, 0.5);
	EXPECT_EQ(test_layout.elem[10]->off.y, 0.5);
	// Element 10 is 1.5 x 0.5 at (0.25, -1) with offset (0, 1), so its left edge is 0.25 and its
	// top -1. With offset (0.5, 0.5) the position has to become (1, -1.25) to keep both.
	const rect_t a1 = gui_layout_elem_comp_area(&test_layout, 10);
	EXPECT_NEAR(a1.p0.x, a0.p0.x, 1e-12);
	EXPECT_NEAR(a1.p1.y, a0.p1.y, 1e-12);

	// None of these is a multiple of 1/24 (0.3 * 24 = 7.2), so the check fails unless Round
	// changes them. value[1] is the shared v1 that gives element 10 its dimensions, so rounding
	// has to reach it too.
	test_layout.elem[10]->pos = xy(0.3, -1.01);
	test_layout.value[1].x = 1.51;
	click_at(centre(64)); // Round, the knob at its default 6: multiples of 1/24
	for (double v : {test_layout.elem[10]->pos.x, test_layout.elem[10]->pos.y, test_layout.value[1].x})
		EXPECT_NEAR(v * 24, nearbyint(v * 24), 1e-9) << v;
}

TEST_F(EditorTest, DeleteTheElementWhoseFieldHasTheFocus)
{
	layout_editor_select(&test_layout);
	view_dialog();
	run();
	click_at(get_rect_centre(gui_layout_elem_comp_area_os(&test_layout, 20, xy(0, 0))));
	ASSERT_EQ(cur_textedit, get_textedit_fromlayout(&test_layout, 20));
	// selected through the Sel ID field would move the focus, so select directly
	test_layout.sel_id = 20;
	view_toolbar();
	run();
	// The focus is put back on the field just before the click, so that the deletion meets a
	// focused element.
	cur_textedit = get_textedit_fromlayout(&test_layout, 20);
	move_to(centre(63));
	run();
	press(), run();
	release(), run();
	EXPECT_FALSE(check_elem_id_validity(&test_layout, 20, 0));
	EXPECT_EQ(cur_textedit, nullptr);
	for (int i = 0; i < 3; i++) run(); // the sanitizers see no use of the freed field
	// Apply replaces every element, the focused one too
	test_layout.sel_id = -1;
	view_dialog();
	run();
	click_at(get_rect_centre(gui_layout_elem_comp_area_os(&test_layout, 10, xy(0, 0))));
	view_toolbar();
	click_at(centre(82));
	click_at(centre(84));
	EXPECT_TRUE(check_elem_id_validity(&test_layout, 10, 0));
	run();
}
