// Compositing only the dirty rectangle a stroke marked gives exactly the composite and transposed copy that
// compositing everything gives: strokes of the spray and rectangle tools over stacks of every blending mode,
// groups, off layers and the current group alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/document/compositing.h"
#include "app/document/redraw.h"
#include "app/ui/tool_pointer.h"
#include "app/document/rect_tool.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/engine/live_volume.h"
#include "doc_fixture.h"

namespace
{
// A stack: each entry a layer of that mode (or a separator of that mode when sep), optionally off.
struct stack_layer
{
	int blend;
	bool sep = false, off = false;
};

struct dirty_case
{
	const char *name;
	std::vector<stack_layer> stack;
	int stroke;          // 0 spray dab, 1 spray segment with harmonics, 2 rectangle, 3 rectangle tool drag
	bool current_group;  // View Current Group Only
	int paint_layer = 0; // index of the layer painted into
};

float pattern(int i, int x, int y) { return 0.05f + 0.3f * (float)(((x * 7 + y * 13 + i * 5) % 17)) / 17.f; }

// The composite and the transposed copy, bit for bit.
void expect_same(const test_doc &a, const std::vector<float> &img, const std::vector<float> &tr, const char *name)
{
	const int w = a.doc.width, h = a.doc.height;
	int bad = 0;
	for (int y = 0; y < h && bad < 5; y++)
		for (int x = 0; x < w && bad < 5; x++)
		{
			const float full = a.doc.image[y][x], part = img[(size_t)y * w + x];
			if (memcmp(&full, &part, sizeof full) != 0)
			{
				ADD_FAILURE() << name << ": composite differs at " << x << "," << y << ": " << part
				              << " vs " << full;
				bad++;
			}
			const float tf = a.doc.transposed[x][y], tp = tr[(size_t)x * h + y];
			if (memcmp(&tf, &tp, sizeof tf) != 0)
			{
				ADD_FAILURE() << name << ": transposed differs at " << x << "," << y;
				bad++;
			}
		}
}
} // namespace

TEST(DirtyRegion, StrokesRecompositeExactlyWhatAFullCompositeGives)
{
	const std::vector<dirty_case> cases = {
	    {"one layer", {{0}}, 0, false},
	    {"per-pixel modes", {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}, 0, false, 4},
	    {"groups", {{0}, {6}, {1, true}, {0}, {8}, {5, true}, {2}, {3}}, 1, false, 3},
	    {"off layer and off group", {{0}, {1, false, true}, {7, true, true}, {0}, {0, true}, {4}}, 0, false, 5},
	    {"vertical propagation", {{0}, {9}, {1}}, 1, false},
	    {"horizontal propagation", {{0}, {10}, {0, true}, {0}, {11}}, 0, false, 3},
	    {"convolution", {{0}, {12}}, 0, false},
	    {"looped convolution group", {{0}, {13, true}, {0}, {0}}, 2, false, 2},
	    {"rectangle over modes", {{0}, {4}, {7}, {3, true}, {0}}, 2, false, 1},
	    {"rectangle tool drag", {{0}, {1}, {8}}, 3, false, 2},
	    {"current group only", {{0}, {1}, {0, true}, {6}, {0}}, 1, true, 3},
	};
	for (const dirty_case &c : cases)
	{
		saved_keys keys;
		fake_hooks hooks;
		key[KEY_LIVE_SYNTH] = 1;
		key[KEY_VIEW_CUR_GROUP] = c.current_group;
		const int w = 61, h = 37;
		test_doc t(w, h);
		t.s->logbase = 2.f;
		t.s->freq_min = 40.f;
		t.s->freq_max = 8000.f;
		for (size_t i = 0; i < c.stack.size(); i++)
		{
			const stack_layer &sl = c.stack[i];
			const int li = sl.sep
			                   ? t.add_separator(sl.blend)
			                   : t.add_layer([i](int x, int y) { return pattern((int)i, x, y); }, sl.blend);
			t.doc.layers[li].off = sl.off;
		}
		t.doc.selected = c.paint_layer;
		process_layers(t.s);
		live_volume_after_composite(t.s);
		calc_max_vol_live_join(t.s);
		EXPECT_EQ(t.doc.layers_dirty.load(), 0) << c.name;

		// The stroke marks its own rectangle
		switch (c.stroke)
		{
		case 0:
			paint_point_abs_layer(t.s, c.paint_layer, 0, 0, SPRAY_WHITE, 1, 20.f, 15.f, 4.f, 3.f, 0.8f);
			break;
		case 1:
			paint_point_abs_layer(t.s, c.paint_layer, 0, 0, SPRAY_DARK, 1, 10.f, 30.f, 3.f, 3.f, 0.5f);
			paint_point_abs_layer(t.s, c.paint_layer, 3, 0, SPRAY_BRIGHTEN, 0, 40.f, 25.f, 3.f, 3.f, 0.5f);
			break;
		case 2:
			paint_rect_abs(NULL, t.s, 5, 3, 17, 30, 0.25f);
			break;
		case 3:
			// Two frames of a drag: the second restores the first rectangle from the undo copy
			{
				// Two frames of a drag from (40, 30): the second restores the first rectangle from the
				// undo copy. With no view size the pointer maps to (crop_x, crop_y).
				const int cx = crop_x, cy = crop_y;
				layer_to_undo(&t.doc);
				t.doc.view_w = t.doc.view_h = 0;
				crop_x = 30;
				crop_y = 20;
				paint_rect(NULL, t.s, 0, 0, 0, 40, 0, 0.7f, 30, NULL, NULL);
				process_layers(t.s);
				live_volume_after_composite(t.s);
				crop_x = 50;
				crop_y = 35; // no longer covers the first rectangle
				paint_rect(NULL, t.s, 0, 0, 0, 40, 0, 0.7f, 30, NULL, NULL);
				crop_x = cx;
				crop_y = cy;
				break;
			}
		}
		ASSERT_EQ(t.doc.layers_dirty.load(), 2) << c.name; // a rectangle, not the whole
		process_layers(t.s);
		live_volume_after_composite(t.s);
		calc_max_vol_live_join(t.s);
		const float vol_part = t.s->vol.load();
		std::vector<float> img((size_t)w * h), tr((size_t)w * h);
		for (int y = 0; y < h; y++) memcpy(&img[(size_t)y * w], t.doc.image[y], (size_t)w * sizeof(float));
		for (int x = 0; x < w; x++) memcpy(&tr[(size_t)x * h], t.doc.transposed[x], (size_t)h * sizeof(float));

		t.doc.layers_dirty = 1;
		process_layers(t.s);
		live_volume_after_composite(t.s);
		calc_max_vol_live_join(t.s);
		expect_same(t, img, tr, c.name);
		EXPECT_EQ(t.s->vol.load(), vol_part) << c.name;
	}
}

// Composites made while live synthesis is off leave the transposed copy behind; the first one with it on brings
// all of it up to date, not only the latest stroke's rectangle.
TEST(DirtyRegion, TransposedCopyCatchesUpAfterLiveSynthesisWasOff)
{
	saved_keys keys;
	fake_hooks hooks;
	test_doc t(40, 20);
	t.add_layer([](int x, int y) { return pattern(0, x, y); });
	key[KEY_LIVE_SYNTH] = 1;
	process_layers(t.s);
	live_volume_after_composite(t.s);
	key[KEY_LIVE_SYNTH] = 0;
	paint_rect_abs(NULL, t.s, 0, 0, 10, 10, 3.f);
	process_layers(t.s);
	live_volume_after_composite(t.s);
	key[KEY_LIVE_SYNTH] = 1;
	paint_rect_abs(NULL, t.s, 30, 15, 35, 18, 2.f);
	process_layers(t.s);
	live_volume_after_composite(t.s);
	calc_max_vol_live_join(t.s);
	for (int y = 0; y < 20; y++)
		for (int x = 0; x < 40; x++) ASSERT_EQ(t.doc.transposed[x][y], t.px(x, y)) << x << "," << y;
}

// Marks union; a whole-document mark stays whole; marks outside the document are ignored.
TEST(DirtyRegion, MarksUnionAndNeverNarrowAWholeMark)
{
	test_doc t(20, 10);
	t.doc.layers_dirty = 0;
	layered_image_mark_dirty(&t.doc, 2, 3, 5, 4);
	layered_image_mark_dirty(&t.doc, -4, 6, 1, 40);
	EXPECT_EQ(t.doc.layers_dirty.load(), 2);
	EXPECT_EQ(t.doc.dirty_x0, 0);
	EXPECT_EQ(t.doc.dirty_y0, 3);
	EXPECT_EQ(t.doc.dirty_x1, 5);
	EXPECT_EQ(t.doc.dirty_y1, 10);
	layered_image_mark_dirty(&t.doc, 30, 0, 40, 5); // outside
	EXPECT_EQ(t.doc.dirty_x1, 5);
	t.doc.layers_dirty = 1;
	layered_image_mark_dirty(&t.doc, 1, 1, 2, 2);
	EXPECT_EQ(t.doc.layers_dirty.load(), 1);
}
