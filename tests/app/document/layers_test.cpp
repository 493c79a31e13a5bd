// Layer records: group off states, moves at and away from the ends, dimension changes and the undo buffer.
#include <gtest/gtest.h>

#include "app/document/compositing.h"
#include "doc_fixture.h"

static float pattern(int x, int y) { return 1.f + x + 10.f * y; }

struct dims_case
{
	int w, h, crop, want_w, want_h;
};

TEST(NewDimensions, ExtendsOrCropsPerAxisKeepingOverlapAndOriginals)
{
	const dims_case cases[] = {
	    {6, 2, 0, 6, 3}, // narrower axis kept without crop
	    {2, 5, 0, 4, 5}, {2, 5, 1, 2, 5}, {6, 2, 1, 6, 2}, {4, 3, 0, 4, 3}, {1, 1, 1, 1, 1},
	};
	for (const dims_case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " crop " << c.crop);
		fake_hooks hooks(300, 200, 30);
		test_doc t(4, 3);
		t.doc.view_x = 120;
		t.doc.view_y = 50;
		t.add_layer(pattern);
		t.add_separator(3);
		layer_t *l = &t.doc.layers[0];
		l->orig = (float **)calloc_2d_contig(2, 2, sizeof(float));
		l->orig_w = l->orig_h = 2;
		float **orig = l->orig;
		l->conv_x = 3;
		t.doc.colour = (uint8_t *)calloc(4 * 3, 4);

		new_dimensions(&t.doc, c.w, c.h, c.crop);
		ASSERT_EQ(t.doc.width, c.want_w);
		ASSERT_EQ(t.doc.height, c.want_h);
		EXPECT_EQ(t.doc.colour, nullptr);
		EXPECT_EQ(t.doc.colour_w, c.want_w);
		EXPECT_EQ(t.doc.colour_h, c.want_h);
		EXPECT_EQ(t.doc.view_w, 300 - 120 - 60);
		EXPECT_EQ(t.doc.view_h, 200 - 50 - 30);
		EXPECT_FLOAT_EQ(hooks.ed.zoom_cx, c.want_w * 0.5f);
		EXPECT_FLOAT_EQ(hooks.ed.zoom_cy, c.want_h * 0.5f);
		EXPECT_EQ(l->orig, orig);
		EXPECT_EQ(l->orig_w, 2);
		EXPECT_EQ(l->conv_x, 3);
		EXPECT_EQ(t.doc.layers[1].data, nullptr);
		for (int y = 0; y < c.want_h; y++)
			for (int x = 0; x < c.want_w; x++)
			{
				EXPECT_EQ(l->data[y][x], x < 4 && y < 3 ? pattern(x, y) : 0.f) << x << "," << y;
				EXPECT_EQ(t.doc.image[y][x], 0.f);
			}
		// The group, transposed and undo planes are made again when first needed, at the new size
		EXPECT_EQ(t.doc.group_buf, nullptr);
		EXPECT_EQ(t.doc.transposed, nullptr);
		EXPECT_EQ(t.doc.undo, nullptr);
		float **undo = layer_undo_plane(&t.doc);
		ASSERT_NE(undo, nullptr);
		saved_keys keys;
		key[KEY_LIVE_SYNTH] = 1;
		process_layers(t.s);
		ASSERT_NE(t.doc.group_buf, nullptr); // the stack has a separator
		ASSERT_NE(t.doc.transposed, nullptr);
		for (int y = 0; y < c.want_h; y++)
			for (int x = 0; x < c.want_w; x++)
			{
				EXPECT_EQ(undo[y][x], 0.f);
				EXPECT_EQ(t.doc.transposed[x][y], t.doc.image[y][x]);
				t.doc.group_buf[y][x] = 0.f; // every buffer is of the new size (ASan)
			}
	}
}

TEST(LazyPlanes, AreMadeWhenFirstNeededAndReadAsTheZeroedPlanesTheyReplace)
{
	fake_hooks hooks;
	saved_keys keys;
	test_doc t(5, 4);
	const int i = t.add_layer(pattern);

	// One group: composited without the group buffer; the transposed copy only for live synthesis
	process_layers(t.s);
	EXPECT_EQ(t.doc.group_buf, nullptr);
	EXPECT_EQ(t.doc.transposed, nullptr);
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 5; x++) ASSERT_EQ(t.px(x, y), pattern(x, y));
	key[KEY_LIVE_SYNTH] = 1;
	t.doc.layers_dirty = 1;
	process_layers(t.s);
	ASSERT_NE(t.doc.transposed, nullptr);
	EXPECT_EQ(t.doc.transposed[4][3], pattern(4, 3));
	EXPECT_EQ(t.doc.group_buf, nullptr);

	// Undo before anything was saved for it swaps with zeros, and back
	EXPECT_EQ(t.doc.undo, nullptr);
	layer_undo_swap(&t.doc);
	ASSERT_NE(t.doc.undo, nullptr);
	EXPECT_EQ(t.doc.layers[i].data[2][3], 0.f);
	EXPECT_EQ(t.doc.undo[2][3], pattern(3, 2));
	layer_undo_swap(&t.doc);
	EXPECT_EQ(t.doc.layers[i].data[2][3], pattern(3, 2));

	// A second group goes through the group buffer: a separator of mode 1 (multiply) over the first group
	t.add_separator(1);
	t.add_constant(2.f);
	t.doc.layers_dirty = 1;
	process_layers(t.s);
	ASSERT_NE(t.doc.group_buf, nullptr);
	EXPECT_FLOAT_EQ(t.px(1, 2), pattern(1, 2) * 2.f);
	EXPECT_FLOAT_EQ(t.doc.transposed[1][2], pattern(1, 2) * 2.f);
	EXPECT_EQ(t.doc.group_buf[2][1], 0.f); // left zeroed for the next composite

	// The bottom layer off: nothing of the last composite stays (a first group of mode 1 blends nothing)
	t.doc.layers[i].off = 1;
	t.doc.layers_dirty = 1;
	process_layers(t.s);
	EXPECT_EQ(t.px(1, 2), 0.f);
	EXPECT_EQ(t.doc.transposed[1][2], 0.f);
}

TEST(SharedOriginal, IsFreedOnceAndPartedBeforeAWrite)
{
	fake_hooks hooks;
	test_doc t(3, 2);
	const int i = t.add_layer(pattern);
	layer_t *l = &t.doc.layers[i];
	float **block = (float **)calloc_2d_contig(2, 3, sizeof(float));
	block[1][2] = 7.f;
	l->orig = t.doc.orig_image = block;
	l->orig_w = t.doc.orig_w = 3;
	l->orig_h = t.doc.orig_h = 2;

	// Parting copies for the one written; the other keeps the block
	ASSERT_EQ(orig_make_own(&t.doc, &t.doc.orig_image, 3, 2), 1);
	ASSERT_NE(t.doc.orig_image, block);
	EXPECT_EQ(t.doc.orig_image[1][2], 7.f);
	EXPECT_EQ(l->orig, block);
	free_2d(t.doc.orig_image, 1);

	// Released either way round, the block is freed once (ASan)
	t.doc.orig_image = block;
	layer_orig_free(&t.doc, &l->orig);
	EXPECT_EQ(l->orig, nullptr);
	EXPECT_EQ(t.doc.orig_image[1][2], 7.f);
	l->orig = block;
	orig_image_free(&t.doc);
	EXPECT_EQ(t.doc.orig_image, nullptr);
	EXPECT_EQ(l->orig[1][2], 7.f);
	t.doc.orig_image = block; // shared again when the document is freed
}

TEST(NewDimensions, RefusesEmptySizes)
{
	fake_hooks hooks;
	test_doc t(4, 3);
	float **image = t.doc.image;
	new_dimensions(&t.doc, 0, 5, 1);
	new_dimensions(&t.doc, 5, -1, 1);
	EXPECT_EQ(t.doc.width, 4);
	EXPECT_EQ(t.doc.height, 3);
	EXPECT_EQ(t.doc.image, image);
}

TEST(LayerDisabling, OffSeparatorTurnsItsGroupOffUntilTheNextSeparator)
{
	fake_hooks hooks;
	test_doc t(2, 2);
	// L0, S1 off, L2, L3 off, S4, L5, L6 off
	t.add_constant(1);
	t.add_separator();
	t.add_constant(1);
	t.add_constant(1);
	t.add_separator();
	t.add_constant(1);
	t.add_constant(1);
	const int groups[] = {0, 1, 1, 1, 4, 4, 4};
	for (int i = 0; i < 7; i++) t.doc.layers[i].group = groups[i];
	t.doc.layers[1].off = t.doc.layers[3].off = t.doc.layers[6].off = 1;
	t.doc.layers[5].group_off = 1; // stale, recomputed

	process_layer_disabling(&t.doc);
	const int want[] = {0, 1, 1, 1, 0, 0, 1};
	for (int i = 0; i < 7; i++) EXPECT_EQ(t.doc.layers[i].group_off, want[i]) << "layer " << i;
}

TEST(MoveLayer, EndsDoNothingAndMovesExchangeWholeRecords)
{
	fake_hooks hooks;
	test_doc t(2, 2);
	t.add_constant(1);
	t.add_separator(4);
	t.add_constant(3);
	float **top = t.doc.layers[2].data;

	move_layer(&t.doc, 1); // top up
	t.doc.selected = 0;
	move_layer(&t.doc, -1); // bottom down
	EXPECT_TRUE(hooks.ed.lines.empty());
	EXPECT_EQ(t.doc.redraw_state, 0);
	EXPECT_EQ(t.doc.layers[2].data, top);

	t.doc.selected = 2;
	move_layer(&t.doc, -1);
	EXPECT_EQ(t.doc.selected, 1);
	EXPECT_EQ(t.doc.layers[1].data, top);
	EXPECT_EQ(t.doc.layers[2].data, nullptr);
	EXPECT_EQ(t.doc.layers[2].blend, 4);
	EXPECT_EQ(t.doc.redraw_state, 1);
	move_layer(&t.doc, 1);
	EXPECT_EQ(t.doc.layers[2].data, top);
	ASSERT_EQ(hooks.ed.lines.size(), 2u);
	EXPECT_EQ(hooks.ed.lines[0], "Move layer down\n");
	EXPECT_EQ(hooks.ed.lines[1], "Move layer up\n");

	t.doc.selected = -1;
	move_layer(&t.doc, 1);
	EXPECT_EQ(hooks.ed.lines.size(), 2u);
}

TEST(Undo, TwoSwapsRestoreTheLayerAndSeparatorsAreLeftAlone)
{
	fake_hooks hooks;
	test_doc t(3, 2);
	const int i = t.add_layer(pattern);
	layer_to_undo(&t.doc);
	t.doc.layers[i].data[1][2] = -7.f; // the edit
	layer_undo_swap(&t.doc);
	EXPECT_EQ(t.doc.layers[i].data[1][2], pattern(2, 1));
	EXPECT_EQ(t.doc.undo[1][2], -7.f);
	EXPECT_EQ(t.doc.redraw_state, 1);
	layer_undo_swap(&t.doc);
	EXPECT_EQ(t.doc.layers[i].data[1][2], -7.f);
	EXPECT_EQ(t.doc.layers[i].data[0][0], pattern(0, 0));

	// A separator: nothing copied either way
	t.add_separator();
	t.doc.undo[0][0] = 5.f;
	layer_to_undo(&t.doc);
	undo_to_layer(&t.doc);
	layer_undo_swap(&t.doc);
	EXPECT_EQ(t.doc.undo[0][0], 5.f);
	EXPECT_EQ(t.doc.layers[t.doc.selected].data, nullptr);

	t.doc.selected = i;
	undo_to_layer(&t.doc);
	EXPECT_EQ(t.doc.layers[i].data[0][0], 5.f);
}

TEST(MoveToolLayer, ShiftsTheUndoCopyByWholePixels)
{
	fake_hooks hooks;
	test_doc t(4, 3);
	const int i = t.add_layer(pattern);
	layer_to_undo(&t.doc);
	for (int dx : {-5, -1, 0, 2, 4})
		for (int dy : {-1, 0, 1, 3})
		{
			move_tool_layer_abs(t.s, dx, dy);
			for (int y = 0; y < 3; y++)
				for (int x = 0; x < 4; x++)
				{
					const int sx = x - dx, sy = y - dy;
					const float want =
					    sx >= 0 && sx < 4 && sy >= 0 && sy < 3 ? pattern(sx, sy) : 0.f;
					EXPECT_EQ(t.doc.layers[i].data[y][x], want)
					    << dx << "," << dy << " at " << x << "," << y;
				}
		}
}
