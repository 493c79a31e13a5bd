/*
 * Builds a layout from text lines and runs its controls by element ID, first as working controls,
 * then in edit mode, where the same calls select, move and resize the elements. Edits are written
 * back to the element's position and size, or to the shared values it refers to. The remaining
 * cases cover a control ID stack that grows during a call, code generated for elements not yet
 * drawn, and the functions that set labels, knob names and text. Controls are called once per
 * frame, as they follow a click over several calls.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "big_input_fixture.h"
#include "vantorlib/gui/draggable.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/text_undo.h"

// One string per layout line, with an empty string closing an element. Element 11 takes its
// position from value 1 and its size from value 2, so that edits through references can be tested.
static const char *const src[] = {
    "v 1\t1\t1",   "v 2\t4\t2", "",          "elem 0",     "type rect",     "label Window",  "pos\t0\t0",
    "dim\t12\t10", "off\t0\t1", "",          "elem 10",    "type checkbox", "label Check",   "pos\t1\t-1",
    "dim\t4\t2",   "off\t0\t1", "",          "elem 11",    "type button",   "label Go",      "pos v1",
    "dim v2",      "off\t0\t1", "",          "elem 12",    "type knob",     "label Gain",    "knob 0 0 1 linear",
    "pos\t7\t-1",  "dim\t2",    "off\t0\t1", "",           "elem 13",       "type textedit", "pos\t1\t-7",
    "dim\t4\t1",   "off\t0\t1", "",          "elem 14",    "type label",    "label Hi",      "pos\t6\t-7",
    "dim\t2\t1",   "off\t0\t1", "",          "elem 15",    "type selmenu",  "pos\t6\t-8",    "dim\t2\t1",
    "off\t0\t1",   "",          "elem 16",   "type radio", "label R",       "pos\t9\t-8",    "dim\t2\t1",
    "off\t0\t1",   "",          "elem 17",   "type none",  "pos\t0\t0",     "dim\t1",        "",
};

class LayoutControlsTest : public BigInputTest
{
      public:
	gui_layout_t L{};
	void SetUp() override
	{
		BigInputTest::SetUp();
		// The layout's origin is at (-6, 5) with scale 1, so an element at layout x 1 starts at x
		// -5.
		gui_layout_init_pos_scale(&L, xy(-6, 5), 1., xy(0, 0), 1);
		make_gui_layout(&L, src, sizeof(src) / sizeof(src[0]), "Test");
	}
	void TearDown() override
	{
		free_gui_layout(&L);
		BigInputTest::TearDown();
	}
	// Sorted so that p0 is the lower corner, which lets the tests aim at a known corner or the
	// centre.
	rect_t area(int id) { return sort_rect(gui_layout_elem_comp_area_os(&L, id, xy(0, 0))); }
	// Frames of a press and release at p, each running f.
	void click(xy_t p, const std::function<void()> &f)
	{
		// Hover, press and release take a frame each, and f must run after each one for the
		// control to see all three states.
		move_to(p);
		step(), f();
		press(), step(), f();
		release(), step(), f();
	}
};

TEST_F(LayoutControlsTest, OutsideEditModeLikeThePlainControls)
{
	int state = 0, plain = 0, clicked = 0;
	click(get_rect_centre(area(10)), [&]() { ctrl_checkbox_fromlayout(&state, &L, 10); });
	EXPECT_EQ(state, 1);
	click(get_rect_centre(area(10)), [&]() { ctrl_checkbox(&plain, "Check", gui_col_def, area(10)); });
	EXPECT_EQ(plain, 1);
	// the button's position and size through values v1 and v2
	EXPECT_NEAR(area(11).p0.x, -5, 1e-12);
	// The origin -6 plus 1 from v1 gives the left side, and the width 4 from v2 gives -1.
	EXPECT_NEAR(area(11).p1.x, -1, 1e-12);
	click(get_rect_centre(area(11)), [&]() { clicked += ctrl_button_fromlayout(&L, 11); });
	EXPECT_EQ(clicked, 1);
	// invalid IDs draw nothing
	EXPECT_EQ(ctrl_button_fromlayout(&L, 99), 0);
	// With a NULL layout the call must still return, here with 1.
	EXPECT_EQ(ctrl_fromlayout_resizing(NULL, 0, 1), 1);
}

TEST_F(LayoutControlsTest, EditModeSelectsThenDragsPosAndDimKeepingOff)
{
	L.edit = 1;
	int state = 0;
	auto run = [&]() { ctrl_checkbox_fromlayout(&state, &L, 10); };
	click(get_rect_centre(area(10)), run);
	EXPECT_EQ(L.sel_id, 10);
	EXPECT_EQ(state, 0); // the control did not react
	// The click has just selected the element; this further call comes before the check that its
	// resizing record exists.
	run();
	ASSERT_NE(L.elem[10]->resize_state, nullptr);

	// drag the upper-right corner (handle 4) by (1, 1)
	const rect_t a0 = area(10);
	move_to(a0.p1);
	step(), run();
	press(), step(), run();
	move_to(add_xy(a0.p1, xy(1, 1)));
	step(), run();
	release(), step(), run();
	const rect_t a1 = area(10);
	// The opposite corner must stay put while the dragged one moves by 1 each way, to within the
	// pointer's pixel rounding.
	EXPECT_NEAR(a1.p0.x, a0.p0.x, 1e-9);
	EXPECT_NEAR(a1.p0.y, a0.p0.y, 1e-9);
	EXPECT_NEAR(a1.p1.x - a0.p1.x, 1, 0.05);
	EXPECT_NEAR(a1.p1.y - a0.p1.y, 1, 0.05);
	// The anchor is kept, so the drag has to be absorbed by pos and dim.
	EXPECT_EQ(L.elem[10]->off.x, 0);
	EXPECT_EQ(L.elem[10]->off.y, 1);
	EXPECT_EQ(state, 0);

	// through value references: the button moves its values
	auto run_b = [&]() { ctrl_button_fromlayout(&L, 11); };
	click(get_rect_centre(area(11)), run_b);
	EXPECT_EQ(L.sel_id, 11);
	run_b();
	const rect_t b0 = area(11);
	move_to(get_rect_centre(b0));
	step(), run_b();
	press(), step(), run_b();
	// Dragging the centre by (-1, -0.5) takes v1 from (1, 1) to (0, 0.5). The size in v2 stays as
	// it was, since the whole button moved.
	move_to(add_xy(get_rect_centre(b0), xy(-1, -0.5)));
	step(), run_b();
	release(), step(), run_b();
	EXPECT_NEAR(gui_layout_get_value(&L, 1).x, 0, 0.05);
	EXPECT_NEAR(gui_layout_get_value(&L, 1).y, 0.5, 0.05);
	EXPECT_NEAR(gui_layout_get_value(&L, 2).x, 4, 1e-9);

	// leaving edit mode releases the resizing record
	L.edit = 0;
	// The record is released by the control's next call, not by clearing the flag.
	run_b();
	EXPECT_EQ(L.elem[11]->resize_state, nullptr);
}

TEST_F(LayoutControlsTest, EditModeRestoreSurvivesAStackThatGrew)
{
	L.edit = 1;
	// Selected directly, without a click, so that the loop starts with the knob already being
	// edited.
	L.sel_id = 12;
	// Points to the record that holds the stack, not to the stack's memory, so it remains usable
	// when that memory moves.
	ctrl_id_state_t *s = mouse.ctrl_id;
	double v = 0.5;
	for (int f = 0; f < 3; f++)
	{
		step();
		// fill the stack to its allocation so that the knob's registrations move it
		while (s->stack_count < s->stack_alloc) check_ctrl_id(0, 0, 0, 0, rect(xy(50, 50), xy(51, 51)));
		// The count has reached the allocation, so one more registration forces the stack to grow.
		// An entry pointer taken before that could be left pointing at the old memory.
		const int64_t before = s->stack_count;
		ctrl_knob_fromlayout(&v, &L, 12);
		EXPECT_GE(s->stack_count, before);
		// the stack stays usable
		for (int64_t i = 0; i < s->stack_count; i++) EXPECT_GE(s->stack[i].kind, 0);
		// Further registrations write past the old allocation, which would show a count or
		// capacity restored wrongly.
		for (int i = 0; i < 40; i++) check_ctrl_id(0, 0, 0, 0, rect(xy(60, 60), xy(61, 61)));
	}
}

TEST_F(LayoutControlsTest, RadioGroupSharesOneInt)
{
	static const char *const radios[] = {
	    "elem 101",  "type radio", "pos\t0\t0", "dim\t2\t1", "",           "elem 102",  "type radio",
	    "pos\t2\t0", "dim\t2\t1",  "",          "elem 103",  "type radio", "pos\t4\t0", "dim\t2\t1",
	};
	// A separate layout with three radios side by side, 2 units wide each.
	gui_layout_t R{};
	gui_layout_init_pos_scale(&R, xy(-3, 0), 1., xy(0, 0), 1);
	make_gui_layout(&R, radios, sizeof(radios) / sizeof(radios[0]), NULL);
	// The shared int holds the ID of the chosen element, not its index in the group.
	int state = 101;
	auto run = [&]()
	{
		// All three run in every frame on the same int, as a group would in use.
		for (int id = 101; id <= 103; id++) ctrl_radio_fromlayout(&state, &R, id);
	};
	click(get_rect_centre(gui_layout_elem_comp_area_os(&R, 103, xy(0, 0))), run);
	EXPECT_EQ(state, 103);
	click(get_rect_centre(gui_layout_elem_comp_area_os(&R, 102, xy(0, 0))), run);
	EXPECT_EQ(state, 102);
	free_gui_layout(&R);
}

TEST_F(LayoutControlsTest, GeneratedCodeForUndrawnElements)
{
	int state = 0;
	ctrl_checkbox_fromlayout(&state, &L, 10); // drawn: left out
	char *code = gui_layout_make_code_for_unimp_elem(&L);
	ASSERT_NE(code, nullptr);
	// Copied first, because the returned string belongs to the caller and is freed on the next
	// line.
	const std::string c = code;
	free(code);
	EXPECT_EQ(c.find("ctrl_checkbox_fromlayout(&state, &layout, 10)"), std::string::npos);
	EXPECT_NE(c.find("\tdraw_rect_fromlayout(1, &layout, 0);\n"), std::string::npos);
	EXPECT_NE(c.find("\tif (ctrl_button_fromlayout(&layout, 11))\n\t{\n\t}\n"), std::string::npos);
	// NAN makes the knob take its default value on its first run.
	EXPECT_NE(c.find("\tstatic double value=NAN;\n\tctrl_knob_fromlayout(&value, &layout, 12);\n"),
	          std::string::npos);
	EXPECT_NE(c.find("\tctrl_textedit_fromlayout(&layout, 13);\n"), std::string::npos);
	EXPECT_NE(c.find("\tdraw_label_fromlayout(&layout, 14, ALIG_LEFT | MONODIGITS);\n"), std::string::npos);
	// The count is set before the menu runs, and the entries are drawn after it.
	EXPECT_NE(
	    c.find("\tgui_layout_selmenu_set_count(count, &layout, 15);\n\tif (ctrl_selmenu_fromlayout(&layout, 15))"
	           "\n\t{\n\t\tsel_index = get_selmenu_selid_fromlayout(&layout, 15);\n\t}\n\n\tfor (i=0; i < count; "
	           "i++)\n\t\tdraw_selmenu_entry_fromlayout(i, menu_label[i], &layout, 15);\n"),
	    std::string::npos);
	EXPECT_NE(c.find("\tctrl_radio_fromlayout(&state, &layout, 16);\n"), std::string::npos);
	EXPECT_EQ(c.find(", 17"), std::string::npos); // "none" gives nothing

	// the editor's defaults leave the flags as they were
	gui_layout_unimplemented_elems(&L);
	// Generating code must not mark elements as used: 11 is still undrawn and 10 still drawn.
	EXPECT_EQ(L.elem[11]->used, 0);
	EXPECT_EQ(L.elem[10]->used, 1);
	gui_layout_t empty{};
	EXPECT_EQ(gui_layout_make_code_for_unimp_elem(&empty), nullptr);
}

TEST_F(LayoutControlsTest, DataSettersAndRounding)
{
	// The third argument chooses between replacing the label (0) and appending to it (1).
	gui_printf_to_label(&L, 12, 0, "Vol %d", 3);
	EXPECT_STREQ(L.elem[12]->label, "Vol 3");
	// Compares pointers, not text: the knob shares the label's string, so its name has to be
	// updated whenever the label's memory moves.
	EXPECT_EQ(get_knob_data_fromlayout(&L, 12)->name, L.elem[12]->label); // the knob's name follows
	gui_printf_to_label(&L, 12, 1, "%s", " dB");
	EXPECT_STREQ(get_knob_data_fromlayout(&L, 12)->name, "Vol 3 dB");
	// Far longer than the "Hi" it replaces, so the label's storage has to grow. The result is 1
	// when the element exists and 0 when it doesn't.
	EXPECT_EQ(print_to_layout_label(&L, 14, "%s", "a much longer label"), 1);
	EXPECT_STREQ(L.elem[14]->label, "a much longer label");
	EXPECT_EQ(print_to_layout_label(&L, 99, "x"), 0);
	// Asking for data that the element's type doesn't have gives NULL, or -1 for a menu selection.
	EXPECT_EQ(get_knob_data_fromlayout(&L, 13), nullptr);
	EXPECT_EQ(get_selmenu_selid_fromlayout(&L, 14), -1);

	// The third argument 1 drops the undo history and 0 keeps it. So undo takes "two" back to
	// "one", but has no effect on "three".
	print_to_layout_textedit(&L, 13, 1, "one");
	print_to_layout_textedit(&L, 13, 0, "two");
	EXPECT_STREQ(get_textedit_string_fromlayout(&L, 13), "two");
	textundo_undo(get_textedit_fromlayout(&L, 13));
	EXPECT_STREQ(get_textedit_string_fromlayout(&L, 13), "one");
	print_to_layout_textedit(&L, 13, 1, "three");
	textundo_undo(get_textedit_fromlayout(&L, 13));
	EXPECT_STREQ(get_textedit_string_fromlayout(&L, 13), "three"); // nothing to undo
	print_to_layout_textedit_append(&L, 13, 1, "+%d", 4);
	EXPECT_STREQ(get_textedit_string_fromlayout(&L, 13), "three+4");

	L.elem[10]->pos = xy(1.04, -1.3);
	L.elem[10]->dim = xy(4.49, 2.01);
	// Rounds to twelfths of a unit: 1.04 * 12 = 12.48, which rounds to 12 and gives 1.
	gui_round_elem_posdim(&L, 10, 12);
	for (double v : {L.elem[10]->pos.x, L.elem[10]->pos.y, L.elem[10]->dim.x, L.elem[10]->dim.y})
		EXPECT_NEAR(v * 12, nearbyint(v * 12), 1e-9);
	EXPECT_NEAR(L.elem[10]->pos.x, 1, 1e-12);
}
