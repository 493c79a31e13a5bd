// Layer commands of the frame: the stack guards, blending, the full layer array, the gamma and intensity drags, Undo
// after each command (also through the real frame and its keys); and the synthesis restarts against a fake engine.
#include <gtest/gtest.h>

#include <cmath>

#include "app/document/blend_modes.h"
#include "app/document/layers.h"
#include "frame_steps_fixture.h"
#include "support/headless_frame.h"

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

namespace
{
// A layer record and its pixels as they can be compared
struct layer_state
{
	std::string name;
	bool separator;
	std::vector<float> pixels;
	float gamma;
	int blend;
	bool operator==(const layer_state &) const = default;
};
struct stack_state
{
	std::vector<layer_state> layers;
	int selected;
	bool operator==(const stack_state &) const = default;
};
stack_state stack_of(const layered_image_t &d)
{
	stack_state s{{}, d.selected};
	for (int i = 0; i < d.count; i++)
	{
		const layer_t &l = d.layers[i];
		layer_state t{l.name ? l.name : "", l.data == NULL, {}, l.gamma, l.blend};
		for (int y = 0; l.data && y < d.height; y++)
			t.pixels.insert(t.pixels.end(), l.data[y], l.data[y] + d.width);
		s.layers.push_back(t);
	}
	return s;
}
} // namespace

// Each command of the layer stack and of the Operations menu, and a gamma: Undo brings back the stack, the pixels,
// gammas and the selection as they were before it, a second Undo makes the change again, and each Undo is recorded.
TEST(LayerCommands, UndoRestoresTheStackBeforeEachCommand)
{
	struct undo_case
	{
		const char *name;
		int flag;
		int selected;            // of the three layers a (0.5), b (0.25) and c (0.125), bottom to top
		const char *line = NULL; // a line run in place of the flag
	};
	const undo_case cases[] = {
	    {"new layer", KEY_NEW_LAYER, 1},
	    {"new layer on top", KEY_NEW_LAYER, 2},
	    {"duplicate", KEY_DUPLICATE_LAYER, 1},
	    {"separator", KEY_ADD_SEPARATOR, 0},
	    {"merge down", KEY_MERGE_DOWN, 1},
	    {"delete", KEY_DELETE_LAYER, 1},
	    {"delete the top", KEY_DELETE_LAYER, 2},
	    {"merge all", KEY_MERGE_ALL, 0},
	    {"move up", KEY_LAYER_UP, 0},
	    {"move down", KEY_LAYER_DOWN, 2},
	    {"square", 81, 1},
	    {"gamma", 0, 2, "Gamma 2"},
	};
	for (const undo_case &c : cases)
	{
		SCOPED_TRACE(c.name);
		steps_fixture t;
		t.run("New layer \"b\"");
		t.run("New layer \"c\"");
		for (int y = 0; y < t.doc.height; y++)
			for (int x = 0; x < t.doc.width; x++)
				t.layer(1)->data[y][x] = 0.25f, t.layer(2)->data[y][x] = 0.125f;
		t.layer(1)->blend = 6;
		t.doc.selected = c.selected;
		layer_to_undo(&t.doc);
		const stack_state before = stack_of(t.doc);
		int dirty = 0;
		if (c.line) t.run(c.line);
		key[c.flag] = c.line == NULL;
		layer_stack_commands(t.s, t.controls, &dirty);
		layer_operations_menu(t.s, t.controls);
		const stack_state after = stack_of(t.doc);
		ASSERT_FALSE(after == before) << "the command changed nothing";
		t.lines.clear();
		layer_undo_command(t.s, t.controls, &dirty);
		EXPECT_TRUE(stack_of(t.doc) == before);
		EXPECT_EQ(t.doc.redraw_state, 1);
		layer_undo_command(t.s, t.controls, &dirty);
		EXPECT_TRUE(stack_of(t.doc) == after);
		EXPECT_EQ(texts(t), (std::vector<std::string>(2, "Undo\n")));
		// the lines recorded replay to the same stacks
		char undo[] = "Undo";
		run_line(undo, t.s, NULL, &dirty, NULL);
		EXPECT_TRUE(stack_of(t.doc) == before);
	}
}

namespace
{
constexpr int CTRL_WHITE_SPRAY = 18;
constexpr int KMOD_LEFT_CTRL = 0x0040;

// The editor's frame with a sound open, fed keys and strokes as a person gives them
struct LayerUndoFrame : HeadlessFrameTest
{
	struct shown
	{
		int count;
		std::vector<float> composite;
		std::vector<uint8_t> view; // the display buffer the view is drawn from
	};
	void TearDown() override
	{
		HeadlessFrameTest::TearDown();
		free(orig_snd); // the sound opened outlives a session: the process would end with it
		orig_snd = NULL;
		orig_len = 0;
	}
	void ctrl_z() { press_key('z', 29, KMOD_LEFT_CTRL); }
	// Layer i chosen in the Layers menu, with clicks on its title and entry where the bar draws them
	void choose_layer(int i)
	{
		int at = 0, x0 = 0, x1 = 0;
		while (at < menu_count && strcmp(menu[at].title, "Layers") != 0) at++;
		ASSERT_LT(at, menu_count);
		ASSERT_TRUE(menu_title_span(&futura16, at, &x0, &x1));
		click_at((x0 + x1) / 2, f->menu_bar_h / 2);
		ASSERT_EQ(menu_opened, at);
		const menu_t &m = menu[at];
		int k = 0;
		while (k < m.count && m.entries[k].code != 10001 + (f->doc.count - 1 - i)) k++;
		ASSERT_LT(k, m.count);
		click_at(m.entries[k].x + m.entries[k].w / 2, m.entries[k].y + m.entries[k].h / 2);
		ASSERT_EQ(f->doc.selected, i);
	}
	std::vector<float> pixels(int i)
	{
		const layered_image_t &d = f->doc;
		std::vector<float> p;
		for (int y = 0; y < d.height; y++)
			p.insert(p.end(), d.layers[i].data[y], d.layers[i].data[y] + d.width);
		return p;
	}
	// A white spray stroke across the view
	void stroke(int k)
	{
		click_control(CTRL_WHITE_SPRAY);
		const int x = f->doc.view_x + 20 + 40 * k, y = f->doc.view_y + f->menu_bar_h + 20;
		move_to(x, y);
		button(1);
		for (int i = 1; i <= 5; i++) move_to(x + 4 * i, y + 3 * i);
		button(0);
	}
	// What the view shows once the frame has composited and redrawn it
	shown settled()
	{
		frames_until("the view composited and redrawn",
		             [&]() { return !f->doc.layers_dirty && !f->doc.redraw_state && !f->stroke.tool; });
		f->screen_dirty = 1;
		frames(2);
		layered_image_t &d = f->doc;
		shown s{d.count, {}, {}};
		for (int y = 0; y < d.height; y++)
			s.composite.insert(s.composite.end(), d.image[y], d.image[y] + d.width);
		vn_mutex_lock(&d.display_mutex);
		if (d.display) s.view.assign(d.display, d.display + (size_t)d.display_w * d.display_h * 4);
		vn_mutex_unlock(&d.display_mutex);
		return s;
	}
};
} // namespace

// Ctrl+Z on a sound just opened changes nothing. N, Delete and Ctrl+Z: the deleted layer comes back with what was
// painted on it, the view and the composite as they were before Delete; the sound's layer is never blanked. A second
// Ctrl+Z deletes it again, and Ctrl+Z after N takes the new layer away.
TEST_F(LayerUndoFrame, CtrlZAfterDeleteLayerShowsTheStackBeforeIt)
{
	start({chord_wav(dir, "chord.wav", 1.)});
	ASSERT_TRUE(wait_for_load());
	const shown opened = settled();
	ASSERT_EQ(opened.count, 1);
	ASSERT_FALSE(opened.view.empty());
	ctrl_z(); // nothing to undo yet: the sound stays
	EXPECT_TRUE(settled().view == opened.view);
	for (int strokes : {0, 2})
	{
		SCOPED_TRACE(testing::Message() << strokes << " strokes");
		press_key('n', 17, 0);
		ASSERT_EQ(f->doc.count, 2);
		for (int k = 0; k < strokes; k++) stroke(k);
		const shown painted = settled();
		EXPECT_EQ(painted.composite == opened.composite, strokes == 0);
		EXPECT_EQ(painted.view == opened.view, strokes == 0);
		press_key(127, 76, 0); // Delete
		ASSERT_EQ(f->doc.count, 1);
		EXPECT_TRUE(settled().composite == opened.composite);

		ctrl_z();
		const shown undone = settled();
		EXPECT_EQ(undone.count, 2);
		EXPECT_TRUE(undone.composite == painted.composite);
		EXPECT_TRUE(undone.view == painted.view);
		ctrl_z();
		const shown again = settled();
		EXPECT_EQ(again.count, 1);
		EXPECT_TRUE(again.composite == opened.composite);
		EXPECT_TRUE(again.view == opened.view);
	}
	press_key('n', 17, 0);
	ctrl_z();
	const shown back = settled();
	EXPECT_EQ(back.count, 1);
	EXPECT_TRUE(back.composite == opened.composite);
	EXPECT_TRUE(back.view == opened.view);
	const std::string h = history();
	EXPECT_NE(h.find("Delete layer\n"), std::string::npos) << h;
	EXPECT_NE(h.find("Undo\n"), std::string::npos) << h;
}

// Another layer chosen in the Layers menu copies nothing; Ctrl+Z then takes back the stroke painted on it and
// leaves the layer painted before the choice as it was.
TEST_F(LayerUndoFrame, CtrlZAfterChoosingALayerTakesBackItsStroke)
{
	start({chord_wav(dir, "chord.wav", 1.)});
	ASSERT_TRUE(wait_for_load());
	settled();
	press_key('n', 17, 0);
	ASSERT_EQ(f->doc.count, 2);
	stroke(0);
	settled();
	const std::vector<float> top = pixels(1), sound = pixels(0);
	const int64_t copied = layer_undo_bytes_copied.load();
	choose_layer(0);
	EXPECT_EQ(layer_undo_bytes_copied.load(), copied);
	stroke(1);
	settled();
	ASSERT_NE(pixels(0), sound);
	ctrl_z();
	settled();
	EXPECT_EQ(pixels(0), sound);
	EXPECT_EQ(pixels(1), top);
	ctrl_z(); // the stroke again
	settled();
	EXPECT_NE(pixels(0), sound);
	EXPECT_EQ(pixels(1), top);
	EXPECT_NE(history().find("Selected layer 0\n"), std::string::npos);
}
