// Layer commands of the frame: the stack guards, blending, the full layer array, the gamma and intensity drags;
// and the synthesis restarts against a fake engine.
#include <gtest/gtest.h>

#include <cmath>

#include "app/document/blend_modes.h"
#include "frame_steps_fixture.h"

namespace
{
std::vector<std::string> texts(const steps_fixture &t)
{
	std::vector<std::string> v;
	for (const recorded_line &l : t.lines) v.push_back(l.text);
	return v;
}
} // namespace

TEST(LayerCommands, StackGuardsOnThreeLayersAndASeparator)
{
	steps_fixture t;
	t.run("New layer \"b\"");
	t.run("New separator \"s\"");
	t.run("New layer \"c\"");
	ASSERT_EQ(t.doc.count, 4);
	int dirty = 0;
	// Merge down onto a separator, and with a separator selected: nothing, nothing recorded
	for (int sel : {3, 2})
	{
		t.doc.selected = sel;
		key[KEY_MERGE_DOWN] = 1;
		layer_stack_commands(t.s, t.controls, &dirty);
		EXPECT_EQ(t.doc.count, 4);
	}
	EXPECT_TRUE(t.lines.empty());
	// Merge down of two layers with images
	t.doc.selected = 1;
	key[KEY_MERGE_DOWN] = 1;
	layer_stack_commands(t.s, t.controls, &dirty);
	EXPECT_EQ(t.doc.count, 3);
	EXPECT_EQ(t.doc.selected, 0);
	EXPECT_EQ(t.doc.redraw_state, 1);
	// Delete on the top layer selects the new top; with one layer it does nothing
	t.doc.selected = 2;
	key[KEY_DELETE_LAYER] = 1;
	layer_stack_commands(t.s, t.controls, &dirty);
	EXPECT_EQ(t.doc.count, 2);
	EXPECT_EQ(t.doc.selected, 1);
	key[KEY_DELETE_LAYER] = 1;
	layer_stack_commands(t.s, t.controls, &dirty);
	key[KEY_DELETE_LAYER] = 1;
	layer_stack_commands(t.s, t.controls, &dirty);
	EXPECT_EQ(t.doc.count, 1);
	EXPECT_EQ(texts(t), (std::vector<std::string>{"Merge down layer\n", "Delete layer\n", "Delete layer\n"}));
	// The layer knobs follow the count crossing two
	int prev = 4;
	key[KEY_TWO_LAYERS] = 1;
	layer_count_check(t.s, &prev);
	EXPECT_EQ(key[KEY_TWO_LAYERS], 0);
	EXPECT_EQ(prev, 1);
	// A new layer and a separator record the lines they were made by
	t.lines.clear();
	key[KEY_NEW_LAYER] = 1;
	key[KEY_ADD_SEPARATOR] = 1;
	layer_stack_commands(t.s, t.controls, &dirty);
	EXPECT_EQ(t.doc.count, 3);
	EXPECT_EQ(t.doc.layers[t.doc.selected].data, nullptr);
	EXPECT_STREQ(t.doc.layers[t.doc.selected].name, "----");
	ASSERT_EQ(t.lines.size(), 2u);
	EXPECT_EQ(t.lines[1].text, "New separator \"----\"\n");
}

TEST(LayerCommands, BlendingFullArrayAndSelection)
{
	steps_fixture t;
	int dirty = 0;
	key[KEY_BLEND_FIRST + 2] = 1;
	key[KEY_BLEND_FIRST + 5] = 1;
	layer_blend_flags(t.s, &dirty);
	EXPECT_EQ(t.doc.layers[0].blend, 5);
	ASSERT_EQ(t.lines.size(), 1u);
	EXPECT_EQ(t.lines[0].text, std::string("Blending ") + blending_name[5] + "\n");
	for (int k = KEY_BLEND_FIRST; k <= KEY_BLEND_LAST; k++) EXPECT_EQ(key[k], 0);

	t.lines.clear();
	t.doc.count = DOC_MAX_LAYERS; // a full array (the records above 1 stay empty)
	for (int k : {KEY_NEW_LAYER, KEY_DUPLICATE_LAYER, KEY_ADD_SEPARATOR, KEY_MERGE_ALL})
	{
		key[k] = 1;
		layer_stack_commands(t.s, t.controls, &dirty);
	}
	t.doc.count = 1;
	EXPECT_EQ(texts(t), std::vector<std::string>(4, "Maximum layer count reached\n"));

	// "No Layer" does nothing; a layer's entry selects it and records it
	t.run("New layer \"b\"");
	t.lines.clear();
	key[KEY_SELECT_LAYER] = 0;
	layer_select(t.s, t.controls, &dirty);
	key[KEY_SELECT_LAYER] = 2; // the second from the top: index 0
	layer_select(t.s, t.controls, &dirty);
	EXPECT_EQ(t.doc.selected, 0);
	key[KEY_RELATIVE_SELECTION] = 1;
	key[KEY_SELECT_LAYER] = 1;
	layer_select(t.s, t.controls, &dirty);
	EXPECT_EQ(texts(t), (std::vector<std::string>{"Selected layer 0\n", "Selected layer +1\n"}));
}

TEST(LayerKnobs, AGammaDragUsesOneWorkerAndRecordsOneLine)
{
	steps_fixture t;
	vn_thread_t redraw = 0;
	layer_drag_t d{};
	t.controls[5].dragging = 1;
	for (int frame = 0; frame < 500; frame++)
	{
		t.controls[5].value = 1.f + frame * 0.002f;
		layer_knob_drag(&d, t.s, t.controls, 5, &redraw);
	}
	EXPECT_EQ(d.workers_started, 1);
	t.controls[5].value = 2.f;
	t.controls[5].dragging = 0;
	layer_knob_release(&d, t.s, t.controls, &redraw);
	EXPECT_EQ(texts(t), (std::vector<std::string>{"Gamma 2\n"}));
	EXPECT_EQ(t.layer(0)->gamma, 2.f);
	EXPECT_FLOAT_EQ(t.layer(0)->data[10][10], 0.25f); // 0.5 squared, from the copy taken at the start
	EXPECT_EQ(d.scratch, nullptr);

	// +6 dB: "Multiply layer by" 10^0.3, knob 6 back at 0 dB
	t.lines.clear();
	t.controls[6].dragging = 1;
	for (int frame = 0; frame <= 6; frame++)
	{
		t.controls[6].value = (float)frame;
		layer_knob_drag(&d, t.s, t.controls, 6, &redraw);
	}
	t.controls[6].dragging = 0;
	layer_knob_release(&d, t.s, t.controls, &redraw);
	char want[64];
	snprintf(want, sizeof want, "Multiply layer by %g\n", powf(10.f, 0.3f));
	EXPECT_EQ(texts(t), (std::vector<std::string>{want}));
	EXPECT_EQ(t.controls[6].value, 0.f);
	EXPECT_NEAR(t.layer(0)->data[10][10], 0.25f * powf(10.f, 0.3f), 1e-4f);
	EXPECT_EQ(t.doc.redraw_state, 1);
}

TEST(SynthesisRestarts, ADraggedKnobRestartsOnceAtItsRelease)
{
	steps_fixture t;
	t.s->freq_min = 27.5f;
	t.s->freq_max = 20000.f;
	t.s->pps = 100.f;
	t.s->logbase = 2.f;
	key[87] = lossless_mode.load();
	t.controls[2].dragging = 1;
	for (int frame = 0; frame < 30; frame++)
	{
		t.controls[2].value = 30.f + frame;
		synthesis_restart_step(t.s, t.controls);
	}
	EXPECT_EQ(restarts_seen, 0);
	EXPECT_TRUE(t.lines.empty());
	t.controls[2].dragging = 0;
	EXPECT_EQ(synthesis_restart_step(t.s, t.controls), 1);
	EXPECT_EQ(synthesis_restart_step(t.s, t.controls), 0);
	EXPECT_EQ(restarts_seen, 1);
	EXPECT_EQ(texts(t), (std::vector<std::string>{"Frequency range 59 Hz - 20000 Hz", "\n"}));

	// A paint stroke's redraw state restarts keeping the blocks, once
	t.doc.redraw_state = 2;
	EXPECT_EQ(synthesis_restart_step(t.s, t.controls), 1);
	EXPECT_EQ(restarts_seen, 2);
}

TEST(SynthesisRestarts, LosslessWithoutASoundOnlyShowsTheBox)
{
	steps_fixture t;
	orig_snd = NULL;
	lossless_mode = 0;
	lossless_button(t.s);
	EXPECT_EQ(boxes_seen, 1);
	EXPECT_EQ(lossless_mode, 0);
	EXPECT_EQ(key[KEY_RELAYOUT], 1);
	EXPECT_EQ(t.doc.redraw_state, 0);
	EXPECT_EQ(key[KEY_DEFAULT_VALUES], 0);
	// A size differing from the original image's turns lossless mode off with a box
	lossless_mode = 1;
	t.doc.orig_w = t.doc.width + 1;
	t.doc.orig_h = t.doc.height;
	lossless_size_check(t.s);
	EXPECT_EQ(lossless_mode, 0);
	EXPECT_EQ(boxes_seen, 2);
	// The mode change is recorded right before the restart
	key[87] = 1;
	synthesis_restart_step(t.s, t.controls);
	EXPECT_EQ(texts(t), (std::vector<std::string>{"Synthesis noise\n"}));
	EXPECT_EQ(key[87], 0);
}
