/*
 * Checks the text format of GUI layouts: parsing, writing back, positions and areas, error
 * messages, and the ownership of element data. Most tests build a parsed_t from source lines,
 * which keeps the layout together with the parser's messages, then look at elements through e() or
 * write the layout out with text(). Feeding text() through split_lines into a second parsed_t
 * tests the round trip. Numbers are written as whole;twelfths;144ths, so 1;6 is 1.5.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "vantorlib/gui/controls.h"
#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/layout.h"

// A layout parsed from lines, with what the parser printed on standard error.
struct parsed_t
{
	// Zeroed so that it counts as not made yet: make_gui_layout on a made layout only registers it
	// and parses nothing.
	gui_layout_t l{};
	std::string err;
	parsed_t(const std::vector<std::string> &lines)
	{
		std::vector<const char *> p;
		for (auto &s : lines) p.push_back(s.c_str());
		// Google Test allows one stderr capture at a time, so a parsed_t can't be constructed
		// while a test has its own capture open.
		testing::internal::CaptureStderr();
		make_gui_layout(&l, p.data(), (int)p.size(), "test");
		err = testing::internal::GetCapturedStderr();
	}
	~parsed_t() { free_gui_layout(&l); }
	// Gives null for an ID without a live element, so tests can also ask for elements that should
	// be absent.
	layout_elem_t *e(int id) { return check_elem_id_validity(&l, id, 0) ? l.elem[id] : nullptr; }
	std::string text()
	{
		char *t = nullptr;
		size_t as = 0;
		sprint_gui_layout(&l, &t, &as);
		std::string s = t ? t : "";
		free(t);
		return s;
	}
};

// Blank lines are kept, and so is a last line without a newline, but a final newline adds no empty
// line: "a\n\nb" gives "a", "", "b", and "a\n" gives just "a".
static std::vector<std::string> split_lines(const std::string &t)
{
	std::vector<std::string> out;
	size_t a = 0;
	for (size_t b; (b = t.find('\n', a)) != std::string::npos; a = b + 1) out.push_back(t.substr(a, b - a));
	if (a < t.size()) out.push_back(t.substr(a));
	return out;
}

// Exact comparison, except that NaN equals NaN. NaN marks an axis without a link anchor, and plain
// == would fail on it.
static bool same_xy(xy_t a, xy_t b)
{
	auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
	return same(a.x, b.x) && same(a.y, b.y);
}

TEST(Layout, KnobLayoutParsesWritesAndStaysStable)
{
	std::vector<std::string> src(ctrl_knob_layout_src, ctrl_knob_layout_src + ctrl_knob_layout_line_count);
	parsed_t a(src);
	EXPECT_EQ(a.err, "");
	EXPECT_EQ(a.l.made, 1);
	EXPECT_EQ(a.l.sel_id, -1);
	const rect_t whole = gui_layout_elem_comp_area(&a.l, 0);
	EXPECT_TRUE(same_xy(whole.p0, xy(-1, -1)) && same_xy(whole.p1, xy(1, 1)));
	const rect_t unit = gui_layout_elem_comp_area(&a.l, 30); // off 0;6 1: the anchor at the top centre
	// The position is -0;3;6, which is -(3/12 + 6/144), and the vertical offset 1 makes that the
	// top edge. The width 1;6 with offset 0;6 puts the left edge at 0 - 0.5 * 1.5 = -0.75.
	EXPECT_NEAR(unit.p1.y, -0.25 - 6. / 144., 1e-15);
	EXPECT_NEAR(unit.p0.x, -0.75, 1e-15);
	const rect_t cu = gui_layout_elem_comp_area(&a.l, 31); // off 1: the anchor at the upper right
	EXPECT_NEAR(cu.p1.x, 10. / 12., 1e-15);

	const std::string t1 = a.text();
	parsed_t b(split_lines(t1));
	EXPECT_EQ(b.err, "");
	// Writing what was just parsed from written text must give the same text, so repeated saving
	// doesn't drift.
	EXPECT_EQ(b.text(), t1);
	EXPECT_NE(t1.find("elem 30\ntype none\npos\t0\t-0;3;6\ndim\t1;6\t0;2;6\noff\t0;6\t1\n\n"), std::string::npos)
	    << t1;
	EXPECT_NE(t1.find("elem 0\ntype none\npos\t0\t0\ndim\t2\noff\t0;6\n\n"), std::string::npos) << t1;
}

TEST(Layout, LineTable)
{
	const xy_t unset = xy(NAN, NAN);
	// The expected values show the number rules. The sign covers the whole number: -0;6;4 is
	// -(6/12 + 4/144). A lone number fills both axes for dim and off, but leaves y at 0 for pos.
	// Non-finite, overflowing or unreadable numbers become 0. Anchor letters give ratios: c is
	// 0.5, r and t are 1, b is 0 and _ leaves the axis unset.
	struct
	{
		const char *line;
		xy_t pos, dim, off, ratio;
		int link;
	} cases[] = {
	    {"dim\t2", {0, 0}, {2, 2}, {0, 0}, unset, -1},
	    {"dim\t1;6\t0;8", {0, 0}, {1.5, 8. / 12.}, {0, 0}, unset, -1},
	    {"dim\t2 ", {0, 0}, {2, 0}, {0, 0}, unset, -1}, // a trailing blank gives a second number 0
	    {"off\t0;6", {0, 0}, {0, 0}, {0.5, 0.5}, unset, -1},
	    {"off\t0;6 ", {0, 0}, {0, 0}, {0.5, 0}, unset, -1},
	    {"pos\t0", {0, 0}, {0, 0}, {0, 0}, unset, -1},
	    {"pos\t-0;6;4", {-(6. / 12 + 4. / 144), 0}, {0, 0}, {0, 0}, unset, -1},
	    {"pos\t1;6 -2", {1.5, -2}, {0, 0}, {0, 0}, unset, -1},
	    {"pos 0.5;6 3", {1, 3}, {0, 0}, {0, 0}, unset, -1},
	    {"pos nan inf", {0, 0}, {0, 0}, {0, 0}, unset, -1},
	    {"dim 1e400", {0, 0}, {0, 0}, {0, 0}, unset, -1},
	    {"pos\tbad", {0, 0}, {0, 0}, {0, 0}, unset, -1},
	    {"link_pos_id 10.rt", {0, 0}, {0, 0}, {0, 0}, {1, 1}, 10},
	    {"link_pos_id 10.r_", {0, 0}, {0, 0}, {0, 0}, {1, NAN}, 10},
	    {"link_pos_id 10.cb", {0, 0}, {0, 0}, {0, 0}, {0.5, 0}, 10},
	    {"link_pos_id 10.r", {0, 0}, {0, 0}, {0, 0}, unset, 10},
	    {"link_pos_id 10", {0, 0}, {0, 0}, {0, 0}, unset, 10},
	    {"link_pos_idx 10", {0, 0}, {0, 0}, {0, 0}, unset, -1}, // whole words only
	};
	for (auto &c : cases)
	{
		// The line under test comes last and so applies to element 3. Element 10 exists as a
		// target for the link cases.
		parsed_t p({"elem 10", "type rect", "dim 1 2", "elem 3", "dim 0", c.line});
		SCOPED_TRACE(c.line);
		layout_elem_t *e = p.e(3);
		ASSERT_NE(e, nullptr);
		// Even the malformed numbers in the table are taken silently, without a message.
		EXPECT_EQ(p.err, "");
		EXPECT_TRUE(same_xy(e->pos, c.pos)) << e->pos.x << " " << e->pos.y;
		EXPECT_TRUE(same_xy(e->dim, c.dim)) << e->dim.x << " " << e->dim.y;
		EXPECT_TRUE(same_xy(e->off, c.off));
		EXPECT_TRUE(same_xy(e->link_ratio, c.ratio));
		EXPECT_EQ(e->link_pos_id, c.link);
	}
}

TEST(Layout, LinksValuesAndAreas)
{
	parsed_t p({"v 2\t3",    "v 5\t1 ", "v 6\t1\t2", "elem 10", "type rect",         "pos 1 1",
	            "dim 2 4",   "off 0",   "",          "elem 11", "type rect",         "link_pos_id 10.rt",
	            "pos 0;6 0", "dim v2",  "off 0",     "",        "elem 12",           "link_pos_id 10",
	            "pos v6",    "dim 1",   "off 0;6",   "elem 13", "link_pos_id 10.r_", "pos 0 7"});
	EXPECT_EQ(p.err, "");
	// 11 starts at 10's top-right corner (3, 5) plus its position
	rect_t r = gui_layout_elem_comp_area(&p.l, 11);
	// Element 10 spans (1, 1) to (3, 5). The position 0;6 0 adds 0.5 to x, and v2 supplies the
	// size 3 x 3.
	EXPECT_TRUE(same_xy(r.p0, xy(3.5, 5)) && same_xy(r.p1, xy(6.5, 8)));
	// without anchors the base is 10's base plus its position
	EXPECT_TRUE(same_xy(gui_layout_get_link_pos(&p.l, 12), xy(1, 1)));
	EXPECT_TRUE(same_xy(get_elem_pos(&p.l, 12), xy(1, 2)));
	// one anchor: x from the corner, y from base plus position
	EXPECT_TRUE(same_xy(gui_layout_get_link_pos(&p.l, 13), xy(3, 1)));
	// shared values: one number is a pair, and writes back as one number
	EXPECT_TRUE(same_xy(gui_layout_get_value(&p.l, 2), xy(3, 3)));
	EXPECT_TRUE(same_xy(gui_layout_get_value(&p.l, 5), xy(1, 0)));
	// Index 4 was never set, although the higher indices 5 and 6 were, so the lookup must tell a
	// gap from a value.
	EXPECT_EQ(gui_layout_get_value_ptr(&p.l, 4), nullptr);
	const std::string t = p.text();
	// rfind with position 0 tests for a prefix: the shared values come first, in index order. v 5
	// was read as (1, 0), so it's written with both numbers.
	EXPECT_EQ(t.rfind("v 2\t3\nv 5\t1\t0\nv 6\t1\t2\n\nelem 10\n", 0), 0u) << t;
	EXPECT_NE(t.find("link_pos_id 10.rt\npos\t0;6\t0\ndim\tv2\n"), std::string::npos);
	EXPECT_NE(t.find("link_pos_id 10.r_\n"), std::string::npos);
	// world area through scale and offset
	gui_layout_init_pos_scale(&p.l, xy(1, 0), 2., xy(0, 0), 1);
	r = gui_layout_elem_comp_area_os(&p.l, 10, xy(0, 1));
	// The scale applies first, then both offsets unscaled: (1, 1) * 2 + (1, 0) + (0, 1) = (3, 3),
	// and (3, 5) * 2 + (1, 1) = (7, 11).
	EXPECT_TRUE(same_xy(r.p0, xy(3, 3)) && same_xy(r.p1, xy(7, 11)));
	// getters given no element
	EXPECT_EQ(get_elem_posdim_ptr(&p.l, 99, 0), nullptr);
	EXPECT_TRUE(same_xy(get_elem_dim(&p.l, -1), xy(0, 0)));
}

TEST(Layout, KnobLines)
{
	parsed_t p({"elem 1", "type knob", "label Gain", "knob 0 0 1 linear", "elem 2", "type knob",
	            "knob 20 440 20000 log %.0f Hz", "knob_unit Hz", "knob_arg 1 2.5", "label Freq"});
	EXPECT_EQ(p.err, "");
	knob_t *k1 = (knob_t *)p.e(1)->data, *k2 = (knob_t *)p.e(2)->data;
	EXPECT_STREQ(k1->fmt, "%.2f");
	EXPECT_EQ(p.e(1)->knob_fmt_set, 0);
	// This compares pointers, not text: the knob's name is the element's label itself, so the two
	// have to be kept in step when the label is replaced or moved.
	EXPECT_EQ(k1->name, p.e(1)->label);
	EXPECT_STREQ(k2->fmt, "%.0f Hz");
	EXPECT_EQ(k2->func, knobf_log);
	EXPECT_STREQ(k2->name, "Freq");
	EXPECT_EQ(k2->arg_count, 2);
	const std::string t = p.text();
	EXPECT_NE(t.find("label Gain\nknob 0 0 1 linear\n"), std::string::npos) << t;
	// The writer has its own order: the label comes before the knob line here although the source
	// gave it last, and knob_arg comes before knob_unit.
	EXPECT_NE(t.find("label Freq\nknob 20 440 20000 log %.0f Hz\nknob_arg 1 2.5\nknob_unit Hz\n"),
	          std::string::npos)
	    << t;

	// knob numbers beyond six digits still read back the same
	parsed_t q({"elem 1", "type knob", "knob 1 1.0000001 1.0000002 linear"});
	parsed_t q2(split_lines(q.text()));
	EXPECT_EQ(q2.err, "");
	EXPECT_EQ(((knob_t *)q2.e(1)->data)->max, 1.0000002);

	// an unsafe format is refused, the default kept
	parsed_t f({"elem 1", "type knob", "knob 0 0 1 linear %s%n"});
	EXPECT_STREQ(((knob_t *)f.e(1)->data)->fmt, "%.2f");
	EXPECT_NE(f.err.find("isn't valid in line 2"), std::string::npos);
	// A format must take exactly one double. %d and %Lf would read another type from the argument
	// list, while %*f and a second %f would read an argument that wasn't passed. %% prints a
	// percent sign and takes none.
	EXPECT_TRUE(knob_format_is_valid("%+.3f dB"));
	EXPECT_TRUE(knob_format_is_valid("%.1f°%%"));
	EXPECT_FALSE(knob_format_is_valid("%d"));
	EXPECT_FALSE(knob_format_is_valid("%*f"));
	EXPECT_FALSE(knob_format_is_valid("%f %f"));
	EXPECT_FALSE(knob_format_is_valid("%999f"));
	EXPECT_FALSE(knob_format_is_valid("%Lf"));
}

// These errors stop the parse at the offending line. The messages count lines from 0.
TEST(Layout, FatalKnobCases)
{
	struct
	{
		std::vector<std::string> lines;
		std::string msg;
	} cases[] = {
	    {{"elem 1", "knob 0 0 1 linear"},
	     "Knob element data should have been initialised by a 'type knob' command before line 1: \"knob 0 0 1 "
	     "linear\"\n"},
	    {{"elem 1", "type knob", "knob 0 0 1"},
	     "The 'knob' command needs at least the first 4 arguments: '<min> <default> <max> <function "
	     "(linear|log|recip)> (<format string>)' at line 2: \"knob 0 0 1\"\n"},
	    {{"elem 1", "type knob", "knob 0 0 1 cubic"},
	     "The knob function name 'cubic' isn't valid in line 2: \"knob 0 0 1 cubic\"\n"},
	    {{"elem 1", "type knob", "knob 1 1 1 linear"},
	     "The maximum value of a knob cannot be lower than the minimum in line 2: \"knob 1 1 1 linear\"\n"},
	    {{"elem 1", "type knob", "knob 0 -1 1 linear"},
	     "The default value of a knob cannot be outside of the [min , max] range in line 2: \"knob 0 -1 1 "
	     "linear\"\n"},
	    {{"elem 1", "type knob", "knob 0 0 1 log"},
	     "When the knob function is logarithmic no value can be 0 or lower in line 2: \"knob 0 0 1 log\"\n"},
	    {{"elem 1", "type rect", "knob_unit Hz"},
	     "Knob element data should have been initialised by a 'type knob' command before line 2: \"knob_unit "
	     "Hz\"\n"},
	    {{"knob_arg 1"},
	     "Knob element data should have been initialised by a 'type knob' command before line 0: \"knob_arg 1\"\n"},
	    {{"elem x"}, "No valid element ID in line 0: \"elem x\"\n"},
	    {{"elem -1"}, "ID -1 is out of the valid [0 , 1000000] range in line 0: \"elem -1\"\n"},
	};
	for (auto &c : cases)
	{
		auto lines = c.lines;
		// Being null afterwards, element 7 shows that the parser stopped before this line and
		// didn't merely report the error.
		lines.push_back("elem 7"); // never reached
		parsed_t p(lines);
		EXPECT_EQ(p.err, c.msg);
		EXPECT_EQ(p.e(7), nullptr);
		// A layout whose parse was cut short still counts as made, so another make_gui_layout call
		// won't parse it again.
		EXPECT_EQ(p.l.made, 1);
	}
}

TEST(Layout, ReportedLinesAndMalformedInput)
{
	// Far longer than an ordinary word or line, to try the parser's length limits: the function
	// name, for one, is cut to 31 characters in the message.
	const std::string big(10000, 'w');
	struct
	{
		std::vector<std::string> lines;
		// Looked for as a part of the output, since other messages may surround it. Out-of-range
		// or unreadable v lines and references belong to the cases that print nothing.
		std::string msg; // expected in the messages; empty for none at all
	} cases[] = {
	    {{"elem 1", "type nothing"}, "No valid element type in line 1: \"type nothing\"\n"},
	    {{"elem 1", "type (null)"}, "No valid element type in line 1"},
	    {{"elem 1", "label_alloc 1048577"}, "No valid label allocation size in line 1"},
	    {{"elem 1", "label_alloc -1"}, "No valid label allocation size in line 1"},
	    {{"elem 1", "label_alloc x"}, "No valid label allocation size in line 1"},
	    {{"elem 1", "link_pos_id .rt"}, "No ID provided for link_pos_id in line 1"},
	    {{"pos 1 1", "elem 1"}, "No element defined before line 0: \"pos 1 1\"\n"},
	    {{"elem 99999999999999999999"}, "ID 2147483647 is out of the valid [0 , 1000000] range in line 0"},
	    {{"elem 1", "type knob", "knob " + big}, "The 'knob' command needs at least the first 4 arguments"},
	    {{"elem 1", "type knob", "knob 0 0 1 " + big}, "The knob function name '" + std::string(31, 'w') + "'"},
	    {{big, "elem " + big, "\x01\xff\xfe garbage"}, "No valid element ID in line 1"},
	    {{"elem 1", "type knob", "knob nan 0 inf linear"}, "The maximum value of a knob cannot be lower"},
	    {{"v 1000001 1", "v -1 2", "v x", "elem 1", "pos v1000001", "dim v", "label " + big, ""}, ""},
	};
	for (auto &c : cases)
	{
		parsed_t p(c.lines);
		SCOPED_TRACE(c.lines.back().substr(0, 40));
		if (c.msg.empty())
			EXPECT_EQ(p.err, "");
		else
			EXPECT_NE(p.err.find(c.msg), std::string::npos) << p.err;
		// Whatever survived the bad input must also be writable and readable again. Nothing is
		// compared; the calls just have to complete.
		parsed_t again(split_lines(p.text()));
		(void)again;
	}

	// a label allocation at the bound grows the label; the knob name follows it
	parsed_t k({"elem 1", "type knob", "label G", "label_alloc 1048576"});
	// One more than the 1048576 asked for.
	EXPECT_EQ(k.e(1)->label_as, 1048577u);
	EXPECT_EQ(((knob_t *)k.e(1)->data)->name, k.e(1)->label);
	EXPECT_NE(k.text().find("label G\nlabel_alloc 1048576\n"), std::string::npos);
}

// 1, 2 and 3 form a ring, 4 links to itself, and 5 leads into the ring without being part of it.
// Each must end with the base (0, 0) and a message instead of recursing forever.
TEST(Layout, LinkCyclesAreCut)
{
	parsed_t p({"elem 1", "link_pos_id 2", "pos 1 1", "elem 2", "link_pos_id 3", "elem 3", "link_pos_id 1",
	            "elem 4", "link_pos_id 4", "elem 5", "link_pos_id 1", "dim 1"});
	for (int id : {1, 4, 5})
	{
		testing::internal::CaptureStderr();
		const xy_t b = gui_layout_get_link_pos(&p.l, id);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_TRUE(same_xy(b, xy(0, 0)));
		EXPECT_NE(err.find("linked to itself"), std::string::npos) << id;
	}
	testing::internal::CaptureStderr();
	const rect_t r = gui_layout_elem_comp_area(&p.l, 5);
	testing::internal::GetCapturedStderr();
	// With the base cut to (0, 0), element 5 still gets its own 1 x 1 size.
	EXPECT_TRUE(same_xy(r.p1, xy(1, 1)));
}

TEST(Layout, ElementsReplacedDuplicatedAddedAndFreed)
{
	parsed_t p({"elem 10", "type knob", "label A", "knob 0 1 2 linear %.1f", "knob_unit s", "elem 20",
	            "type selmenu", "elem 10", "type label"});
	EXPECT_EQ(p.e(10)->type, gui_type_label); // the second elem 10 started afresh
	EXPECT_EQ(p.e(10)->label, nullptr);
	EXPECT_EQ(p.e(10)->data, nullptr);

	const char *kl[] = {"type knob", "label B", "knob 0 1 2 linear %.1f", "knob_unit s"};
	int id = 20; // taken: becomes the one after the highest
	// The ID goes in by pointer because it may be changed: 20 is taken and is the highest, so the
	// caller gets 21 back.
	gui_layout_add_elem(&p.l, &id, kl, 4);
	EXPECT_EQ(id, 21);
	gui_layout_duplicate_elem(&p.l, 21, 30);
	knob_t *a = (knob_t *)p.e(21)->data, *b = (knob_t *)p.e(30)->data;
	// A duplicate owns its data. Sharing the knob or its format string would free them twice, and
	// a name still pointing at element 21's label would dangle once that element was gone.
	ASSERT_TRUE(a && b && a != b);
	EXPECT_NE(a->fmt, b->fmt);
	EXPECT_STREQ(b->unit, "s");
	EXPECT_EQ(b->name, p.e(30)->label);
	EXPECT_STREQ(b->name, "B");
	EXPECT_EQ(p.l.cur_elem_id, 30);
	testing::internal::CaptureStdout();
	gui_layout_duplicate_elem(&p.l, 21, 30);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "ID #30 is already taken, no duplication done.\n");

	// Only the contents are released. The element's struct stays in the table with type 0, which
	// is why it can be read below.
	free_layout_elem(p.l.elem[30]); // knob, format, unit and label released (the leak check sees it)
	EXPECT_EQ(p.e(30), nullptr);
	EXPECT_EQ(p.l.elem[30]->type, 0);

	// a made layout only registers, and a NULL name registers nothing
	gui_layout_registry_reset();
	make_gui_layout(&p.l, kl, 4, nullptr);
	EXPECT_EQ(layout_reg.count, 0);
	make_gui_layout(&p.l, kl, 4, "Named");
	EXPECT_EQ(layout_reg.count, 1);
	EXPECT_STREQ(layout_reg.entry[0].name, "Named");
	// The registry outlives this test, so its flag is cleared for the tests that follow.
	layout_reg.enabled = 0;
}

TEST(Layout, Fitting)
{
	parsed_t p({"elem 0", "dim 2 1", "off 0", "elem 1", "dim 4 4", "off 0;6"});
	// a 2 x 1 element into a 10 x 10 area: 10 x 5, at the bottom, centred or at the top by ratio
	for (double ry : {0., 0.5, 1.})
	{
		// The scale is the smaller of 10 / 2 and 10 / 1, so 5, which leaves 10 - 5 = 5 units of
		// height free. The ratio shares them out: 0.5 puts the bottom at 2.5.
		const rect_t r = fit_sublayout_into_area(&p.l, 0, 1, xy(0.5, ry), rect(xy(0, 0), xy(10, 10)));
		EXPECT_TRUE(same_xy(r.p0, xy(0, 5 * ry)) && same_xy(r.p1, xy(10, 5 * ry + 5))) << ry;
		// The fit also sets the layout's own offset and scale, so the element's world area must
		// agree with the returned rectangle.
		const rect_t w = gui_layout_elem_comp_area_os(&p.l, 0, xy(0, 0));
		EXPECT_NEAR(w.p0.y, r.p0.y, 1e-12);
		EXPECT_NEAR(w.p1.x, 10, 1e-12);
	}
	testing::internal::CaptureStderr();
	const rect_t bad = fit_sublayout_into_area(&p.l, 9, 1, xy(0.5, 0.5), rect(xy(1, 2), xy(3, 4)));
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Invalid element #9 for sublayout in fit_sublayout_into_area()\n");
	// On an invalid element the given area's corner comes back unchanged.
	EXPECT_TRUE(same_xy(bad.p0, xy(1, 2)));

	// content of a world rectangle into element 1's world area (scale 1 after the fit above: 5 units per unit)
	gui_layout_init_pos_scale(&p.l, xy(0, 0), 1., xy(0, 0), 1);
	double s;
	const xy_t o = fit_area_into_layout_rect(&p.l, 1, &s, xy(0.5, 0.5), rect(xy(0, 0), xy(8, 2)));
	// Element 1 covers (-2, -2) to (2, 2). Content of 8 x 2 fits at min(4 / 8, 4 / 2) = 0.5 and
	// becomes 4 x 1. The 3 units left in height are halved, so the bottom lies at -2 + 1.5 = -0.5.
	EXPECT_DOUBLE_EQ(s, 0.5);
	EXPECT_TRUE(same_xy(o, xy(-2, -0.5)));

	parsed_t sub({"elem 3", "dim 1", "off 0"});
	const rect_t fr = fit_sublayout_into_layout_rect(&p.l, 1, &sub.l, 3, xy(0, 0));
	EXPECT_TRUE(same_xy(fr.p0, xy(-2, -2)) && same_xy(fr.p1, xy(2, 2)));
	// The 1 x 1 element fills the 4 x 4 area in both directions, so no room is left for the ratio
	// to divide.
	EXPECT_DOUBLE_EQ(sub.l.scale, 4);
}

TEST(Layout, FreeingDropsTextFieldFocus)
{
	parsed_t p({"elem 5", "type textedit", "label hello", "elem 6", "type knob", "label K"});
	textedit_t *te = (textedit_t *)p.e(5)->data;
	knob_t *k = (knob_t *)p.e(6)->data;
	ASSERT_TRUE(te && k);
	EXPECT_STREQ(te->string, "hello");
	EXPECT_EQ(te->max_scale, 1e30);
	EXPECT_EQ(k->edit.max_scale, 1e30);

	textedit_set_new_text(&k->edit, "0.5");
	// The field is a member of the knob, so freeing the knob frees it too. The global pointer must
	// be cleared by then, or the next frame would use released memory.
	cur_textedit = &k->edit; // the knob's value field has the focus
	free_layout_elem(p.l.elem[6]);
	EXPECT_EQ(cur_textedit, nullptr);

	cur_textedit = te;
	// The pending focus is a second global pointer to the same field and has to be cleared along
	// with the current one.
	next_textedit = te;
	free_layout_elem(p.l.elem[5]);
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_EQ(next_textedit, nullptr);
}
