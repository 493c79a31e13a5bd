// Compositing the stack: first layers and groups, off states, the current group alone, no current layer, the
// transposed copy, and the view redraw through the editor hooks.
#include <gtest/gtest.h>

#include "app/document/compositing.h"
#include "app/document/redraw.h"
#include "app/engine/live_volume.h"
#include "doc_fixture.h"

struct Compositing : testing::Test
{
	saved_keys keys;
	fake_hooks hooks;
	test_doc t{3, 2};
	void composite()
	{
		process_layers(t.s);
		live_volume_after_composite(t.s);
		calc_max_vol_live_join(t.s);
	}
	void expect_all(float v)
	{
		for (int y = 0; y < t.doc.height; y++)
			for (int x = 0; x < t.doc.width; x++) EXPECT_EQ(t.px(x, y), v) << x << "," << y;
	}
};

TEST_F(Compositing, SingleLayerAddsToItselfAndMultipliesToNothing)
{
	const int i = t.add_layer([](int x, int y) { return 1.f + x + y; });
	composite();
	EXPECT_EQ(t.px(2, 1), 4.f);
	EXPECT_EQ(t.doc.layers_dirty, 0);
	t.doc.layers[i].blend = 1;
	composite();
	expect_all(0.f);
}

TEST_F(Compositing, GroupsBlendWithTheirSeparatorsMode)
{
	t.add_constant(2);
	t.add_separator(1); // multiplies its group into what is below
	t.add_constant(3);
	t.add_constant(4, 0);
	composite();
	expect_all(2.f * 7.f);
	EXPECT_EQ(t.doc.layers[3].group, 1);
	EXPECT_EQ(t.doc.layers[0].group, 0);
}

TEST_F(Compositing, OffSeparatorAndOffLayersContributeNothing)
{
	t.add_constant(1);
	const int sep = t.add_separator();
	t.add_constant(5);
	t.doc.layers[sep].off = 1;
	composite();
	expect_all(1.f);

	// Within a group the first layer that is on is blended as first: maximum copies -3 into the empty buffer
	t.doc.layers[sep].off = 0;
	t.doc.layers[2].off = 1;
	t.add_constant(-3, 8);
	composite();
	expect_all(-2.f);
}

TEST_F(Compositing, GroupOfOnlyOffLayersIsNotTheFirstGroup)
{
	// The bottom group holds only an off layer; the next group, in maximum mode, must be blended as first (copied)
	t.add_constant(7);
	t.doc.layers[0].off = 1;
	t.add_separator(8);
	t.add_constant(-3);
	composite();
	expect_all(-3.f);
}

TEST_F(Compositing, CurrentGroupOnlyShowsTheGroupEvenUnderAnOffSeparator)
{
	t.add_constant(1);
	const int sep = t.add_separator(1);
	t.add_constant(5);
	t.add_constant(9);
	t.doc.layers[3].off = 1; // its own off still counts
	t.doc.layers[sep].off = 1;
	t.doc.selected = 2;
	key[KEY_VIEW_CUR_GROUP] = 1;
	composite();
	expect_all(5.f);
}

TEST_F(Compositing, NoCurrentLayerKeepsTheCompositeAndTheDirtyFlag)
{
	t.add_constant(2);
	composite();
	t.doc.layers[0].data[0][0] = 9.f;
	t.doc.layers_dirty = 1;
	t.doc.selected = -1;
	composite();
	EXPECT_EQ(t.px(0, 0), 2.f);
	EXPECT_EQ(t.doc.layers_dirty, 1);
	t.doc.selected = 5; // beyond count
	composite();
	EXPECT_EQ(t.doc.layers_dirty, 1);
}

TEST_F(Compositing, LiveSynthesisTransposesTheComposite)
{
	t.add_layer([](int x, int y) { return 10.f * y + x; });
	composite();
	EXPECT_EQ(t.doc.transposed_ready, 0);
	key[KEY_LIVE_SYNTH] = 1;
	composite();
	EXPECT_EQ(t.doc.transposed_ready, 1);
	for (int y = 0; y < 2; y++)
		for (int x = 0; x < 3; x++) EXPECT_EQ(t.doc.transposed[x][y], t.px(x, y));
}

TEST_F(Compositing, RedrawMakesTheDisplayCopiesItAndDrawsTheOverlays)
{
	// A fresh document laid out on a 200 x 120 screen with the view at (120, 20), margin 40: a 20 x 60 view
	fake_hooks h(200, 120, 40);
	test_doc d(3, 2);
	std::atomic<int> dirty{0};
	std::vector<uint32_t> screen(200 * 120, 0xffffffffu);
	d.doc.view_x = 120;
	d.doc.view_y = 20;
	new_dimensions(&d.doc, 3, 2, 1);
	d.doc.screen = screen.data();
	d.doc.dirty = &dirty;
	d.add_constant(1);
	ASSERT_EQ(d.doc.view_w, 20);
	ASSERT_EQ(d.doc.view_h, 60);

	image_redraw(d.s, 0);
	EXPECT_EQ(d.doc.layers_dirty, 0);
	EXPECT_EQ(h.ed.displays, 1);
	EXPECT_EQ(h.ed.overlays, 1);
	EXPECT_EQ(dirty, 1);
	EXPECT_EQ(screen[20 * 200 + 120], 0u);          // the (black) display
	EXPECT_EQ(screen[20 * 200 + 119], 0xffffffffu); // left of the view
	EXPECT_EQ(screen[80 * 200 + 120], 0xffffffffu); // below it
	EXPECT_EQ(screen[79 * 200 + 139], 0u);

	dirty = 0;
	d.doc.stop_redraw = 1;
	image_redraw(d.s, 1);
	EXPECT_EQ(h.ed.displays, 2);
	EXPECT_EQ(h.ed.overlays, 1);
	EXPECT_EQ(dirty, 0);
}

TEST_F(Compositing, SecondRedrawWhileOneRunsReturnsAtOnce)
{
	static sound_t *inner;
	inner = t.s;
	t.add_constant(1);
	t.doc.view_w = t.doc.view_h = 4;
	doc_hooks.make_display = [](layered_image_t *doc, float **src, int w, int h, int fast) -> uint8_t *
	{
		fake_ed->displays++;
		image_redraw(inner, fast); // a redraw from inside a running one
		return doc_hooks_default.make_display(doc, src, w, h, fast);
	};
	image_redraw(t.s, 0);
	EXPECT_EQ(hooks.ed.displays, 1);
	image_redraw(t.s, 0); // the flag was cleared
	EXPECT_EQ(hooks.ed.displays, 2);
}
