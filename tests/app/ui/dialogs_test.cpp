/*
 * Checks the dialogs' arithmetic and the command lines they produce by calling their functions
 * directly, with no window or clicks. The command tests swap the interpreter for one that only
 * lists the lines it gets, so a result is read back from that list, from the command buffer or
 * from a temporary history file. Text fields or durations are filled, updated according to the
 * unit chosen, turned into a command and then handed on to run. The tests work on program globals
 * (history file, hooks, keys, analysis defaults, framebuffer, zoom), which is why so much of the
 * code sets them up beforehand and puts them back. The last test draws the master interface into a
 * small software framebuffer and counts pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine/layered_image.h"
#include "app/ui/dialog_duration.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/commands/recording.h"
#include "app/document/front_end.h"
#include "app/main/master_interface.h"
#include "app/engine/sound.h"
#include "support/editor_controls.h"
#include "support/test_env.h"
#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/drawq_test_helpers.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/gui/layout.h"

namespace
{
// Lines received by the fake interpreter, oldest first. It outlives a test, so SetUp must empty
// it.
std::vector<std::string> ran;
// Installed as recording_hooks.run_line. It copies the text, since the caller's buffer may not
// last, and raises the redraw flag only when the caller passed one.
void fake_run_line(char *line, sound_t *, char *, int *redraw, char *)
{
	ran.push_back(line);
	if (redraw) *redraw = 1;
}

std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

// A history of its own and an interpreter that only lists what it was given.
struct DialogCommands : testing::Test
{
	std::string path;
	// The history left open by earlier code is closed under its lock, and the null file makes the
	// next recorded line open one at the new path. The path is a heap copy because TearDown
	// releases it with free. The default hooks are restored first, so that only run_line differs
	// from them.
	void SetUp() override
	{
		path = vn_test_tmpdir("dialogs") + "/history.gqa";
		history_lock();
		if (cmd_out_file) fclose(cmd_out_file);
		cmd_out_file = NULL;
		history_path = strdup(path.c_str());
		history_unlock();
		recording_hooks = recording_hooks_default;
		recording_hooks.run_line = fake_run_line;
		ran.clear();
		key[KEY_REPLAYING] = 0;
		key[KEY_HEADER_DUE] = 0;
		key[KEY_LIVE_SYNTH] = 0;
	}
	// Both pointers are nulled after release, so a later test finds no closed file or freed path.
	void TearDown() override
	{
		history_lock();
		if (cmd_out_file) fclose(cmd_out_file);
		cmd_out_file = NULL;
		free(history_path);
		history_path = NULL;
		history_unlock();
		recording_hooks = recording_hooks_default;
	}
};

// A document of the given width at 100 px/s in a sound state.
struct doc_state
{
	// The sound state is given the address of doc, so doc is initialised first and freed last.
	// Lengths count the steps between pixels: 1001 px at 100 px/s last (1001 - 1) / 100 = 10 s.
	layered_image_t doc{};
	sound_t *s;
	explicit doc_state(int width)
	{
		layered_image_init(&doc);
		doc.width = width;
		doc.height = 10;
		s = new sound_t;
		sound_state_init(s, &doc);
		s->pps = 100.f;
	}
	~doc_state()
	{
		sound_state_free(s);
		delete s;
		layered_image_free(&doc);
	}
};

} // namespace

TEST(DialogLayouts, Parse)
{
	// The list holds the element ids expected in each layout.
	expect_layout_parses(
	    new_file_layout_src, new_file_layout_line_count,
	    {0, 10, 12, 13, 14, 16, 17, 18, 30, 32, 33, 34, 36, 37, 38, 50, 51, 60, 70, 72, 80, 82, 83});
	expect_layout_parses(console_layout_src, console_layout_line_count, {0, 10, 11, 12});
	expect_layout_parses(crop_duration_layout_src, crop_duration_layout_line_count,
	                     {0, 10, 11, 12, 20, 22, 30, 32, 50, 60, 70, 80, 90});
	expect_layout_parses(change_duration_layout_src, change_duration_layout_line_count,
	                     {0, 10, 11, 20, 50, 60, 70, 80, 90});
}

TEST(NewFile, DefaultsAndDependentFields)
{
	// The defaults are computed from these globals, so they are saved here, fixed to known values
	// and put back at the end.
	const float bpo = ANAL_BPO, pps = ANAL_PPS, fmin = MIN_FREQ, fmax = MAX_FREQ;
	const int w = SCRN_W;
	ANAL_BPO = 60.f, ANAL_PPS = 100.f, MIN_FREQ = 27.5f, MAX_FREQ = 20000.f, SCRN_W = 1200;
	new_file_fields_t f;
	// The height is octaves times bands per octave, plus one: log2(20000 / 27.5) = 9.506, times 60
	// is 570.4, which gives 571. The seconds follow from the width: (1041 - 1) / 100 = 10.4.
	new_file_fill_defaults(&f, 100);
	EXPECT_EQ(f.px_h, "571");
	EXPECT_EQ(f.px_w, "1041");
	EXPECT_EQ(f.sec_w, "10.4");
	EXPECT_EQ(f.bpo, "60");
	EXPECT_EQ(f.fmin, "27.5");

	// The same formula solved for the bands: (1000 - 1) / 9.506 = 105.088.
	f.px_h = "1000";
	update_new_file_fields(&f, NEW_FILE_BY_SECONDS, NEW_FILE_BY_PIXELS_V);
	EXPECT_EQ(f.bpo, "105.088");
	f.sec_w = "10";
	update_new_file_fields(&f, NEW_FILE_BY_SECONDS, NEW_FILE_BY_BPO);
	EXPECT_EQ(f.px_w, "1001");
	EXPECT_EQ(f.px_h, "1000");
	// Minutes and seconds are accepted too: 60 s at 100 px/s is 6000 steps, so 6001 px.
	f.sec_w = "1:00";
	update_new_file_fields(&f, NEW_FILE_BY_SECONDS, NEW_FILE_BY_BPO);
	EXPECT_EQ(f.px_w, "6001");

	// nonsense pairs show 1 pixel or 0 per unit, never a cast of inf or NaN
	struct
	{
		// The typed texts come first, then the field that leads in each direction, then the four
		// texts expected. A leading field keeps its text even when it is not a number, as "x"
		// does; only the dependent one is rewritten.
		const char *pps, *px_w, *sec_w, *fmin, *fmax, *px_h, *bpo;
		int hor, vert;
		const char *want_px_w, *want_sec_w, *want_px_h, *want_bpo;
	} cases[] = {
	    {"0", "1001", "5", "27.5", "20000", "571", "60", NEW_FILE_BY_PIXELS_H, NEW_FILE_BY_BPO, "1001", "0", "571",
	     "60"},
	    {"100", "1001", "1e30", "27.5", "20000", "1e30", "60", NEW_FILE_BY_SECONDS, NEW_FILE_BY_PIXELS_V, "1",
	     "1e30", "1e30", "0"},
	    {"1e30", "1", "1e30", "100", "10", "5", "1e30", NEW_FILE_BY_SECONDS, NEW_FILE_BY_BPO, "1", "1e30", "1",
	     "1e30"},
	    {"100", "1e30", "1", "27.5", "20000", "1", "60", NEW_FILE_BY_PIXELS_H, NEW_FILE_BY_PIXELS_V, "1e30", "0",
	     "1", "0"},
	    {"100", "x", "1", "0", "20000", "8", "60", NEW_FILE_BY_PIXELS_H, NEW_FILE_BY_BPO, "x", "0", "1", "60"},
	};
	for (auto &c : cases)
	{
		// The struct's order differs from the table's: the four size fields come before the rate
		// and the frequencies.
		new_file_fields_t g{c.px_w, c.sec_w, c.px_h, c.bpo, c.pps, c.fmin, c.fmax};
		update_new_file_fields(&g, c.hor, c.vert);
		EXPECT_EQ(g.px_w, c.want_px_w) << c.pps << " " << c.px_w;
		EXPECT_EQ(g.sec_w, c.want_sec_w) << c.pps << " " << c.px_w;
		EXPECT_EQ(g.px_h, c.want_px_h) << c.px_h;
		EXPECT_EQ(g.bpo, c.want_bpo) << c.px_h;
	}
	// A reversed range and then zero bands per octave both fall back to a height of one pixel.
	EXPECT_EQ(new_file_default_height(60.f, 20000.f, 27.5f), 1);
	EXPECT_EQ(new_file_default_height(0.f, 27.5f, 20000.f), 1);
	ANAL_BPO = bpo, ANAL_PPS = pps, MIN_FREQ = fmin, MAX_FREQ = fmax, SCRN_W = w;
}

TEST_F(DialogCommands, CreateStartsANewHistory)
{
	// a history in progress is closed; the next line starts a new one
	print_cmd_and_run(2, 0, NULL, NULL, NULL, "%s", "Old line");
	ASSERT_NE(cmd_out_file, nullptr);
	new_file_fields_t f{"1001", "10", "571", "60", "100", "27.5", "20000"};
	int dirty = 0;
	new_file_create(&f, NEW_FILE_BY_SECONDS, NULL, NULL, &dirty);
	// Width is given in seconds because that field leads. A newline inside a command, and the
	// empty last command, become blank lines in the history, since the recorder ends each line
	// with one of its own.
	const std::vector<std::string> want = {"Title \" \"\n",
	                                       "Clear image",
	                                       "Frequency range 27.5 Hz - 20000 Hz",
	                                       "Time resolution 100 px/s",
	                                       "Dimensions 10 sec x 571 px",
	                                       "Synthesis noise\n",
	                                       "New layer \"Layer 0\"",
	                                       ""};
	EXPECT_EQ(ran, want);
	EXPECT_EQ(dirty, 1);
	// The text may still sit in the stdio buffer, so it is flushed before the file is read through
	// a second stream.
	history_lock();
	if (cmd_out_file) fflush(cmd_out_file);
	history_unlock();
	const std::string text = slurp(path);
	EXPECT_EQ(text.find("Old line"), std::string::npos) << text;
	const size_t t = text.find("Title \" \"\n");
	ASSERT_NE(t, std::string::npos) << text;
	EXPECT_EQ(text.substr(t), "Title \" \"\n\nClear image\nFrequency range 27.5 Hz - 20000 Hz\nTime resolution 100 "
	                          "px/s\nDimensions 10 sec x 571 px\nSynthesis noise\n\nNew layer \"Layer 0\"\n\n")
	    << text;
	// The search runs backwards from the title, so the later "Time resolution" line cannot satisfy
	// it.
	EXPECT_NE(text.rfind("Time ", t), std::string::npos); // an absolute time line before the title

	key[KEY_LIVE_SYNTH] = 1;
	// The lines are only built here, not run: the leading pixel field changes the unit, and the
	// live key changes the synthesis line.
	auto lines = new_file_command_lines(&f, NEW_FILE_BY_PIXELS_H, 1);
	EXPECT_EQ(lines[4].text, "Dimensions 1001 px x 571 px");
	EXPECT_EQ(lines[5].text, "Synthesis live\n");
	EXPECT_EQ(lines[0].stamp_mode, 3);
	key[KEY_LIVE_SYNTH] = 0;
}

TEST_F(DialogCommands, ConsoleHistoryAndRun)
{
	text_history_t his{};
	int idx = -1;
	EXPECT_EQ(console_history_browse(&his, &idx, 1, 0), "");
	int dirty = 0;
	console_run_line(&his, &idx, "A", NULL, NULL, &dirty);
	console_run_line(&his, &idx, "B", NULL, NULL, &dirty);
	EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
	EXPECT_EQ(idx, 2);
	const struct
	{
		// The walk starts past the newest line. Up stops at the oldest, Down ends on an empty
		// line, and both keys together leave it there.
		int up, down;
		const char *shown;
	} steps[] = {{1, 0, "B"}, {1, 0, "A"}, {1, 0, "A"}, {0, 1, "B"}, {0, 1, ""}, {1, 1, ""}, {0, 1, ""}};
	for (auto &st : steps) EXPECT_EQ(console_history_browse(&his, &idx, st.up, st.down), st.shown);
	text_history_free(&his);

	int on = 0;
	// Key state 1 changes nothing; state 2 flips the console on, then off.
	EXPECT_EQ(console_toggle_on_f3(1, &on), 0);
	EXPECT_EQ(console_toggle_on_f3(2, &on), 1);
	EXPECT_EQ(on, 1);
	console_toggle_on_f3(2, &on);
	EXPECT_EQ(on, 0);
}

TEST_F(DialogCommands, CropDuration)
{
	doc_state d(1001);
	// NAN marks values not yet set, so the first update fills them from the document. The order is
	// seconds, percent, pixels.
	crop_duration_t st{{NAN, NAN, NAN}, CROP_BY_SECONDS};
	char cmd[128];
	ASSERT_EQ(crop_duration_update(&st, d.s), 1);
	EXPECT_DOUBLE_EQ(st.dur_v[0], 10.);
	EXPECT_DOUBLE_EQ(st.dur_v[1], 100.);
	EXPECT_DOUBLE_EQ(st.dur_v[2], 1001.);
	ASSERT_EQ(crop_duration_command(&st, cmd, sizeof cmd), 1);
	EXPECT_STREQ(cmd, "Crop 10 sec x 100 %");

	// The selected unit leads and the others follow: 2000 steps are 20 s, and 200 % of the
	// document's 1000.
	st.dur_v[2] = 2001.;
	st.unit_sel = CROP_BY_PIXELS;
	crop_duration_update(&st, d.s);
	EXPECT_NEAR(st.dur_v[0], 20., 1e-5);
	EXPECT_NEAR(st.dur_v[1], 200., 1e-4);
	crop_duration_command(&st, cmd, sizeof cmd);
	EXPECT_STREQ(cmd, "Crop 2001 px x 100 %");
	st.unit_sel = CROP_BY_PERCENT;
	// Half of 1000 steps is 500, so 501 px and 5 s.
	st.dur_v[1] = 50.;
	crop_duration_update(&st, d.s);
	EXPECT_NEAR(st.dur_v[0], 5., 1e-5);
	EXPECT_NEAR(st.dur_v[2], 501., 1e-4);
	crop_duration_command(&st, cmd, sizeof cmd);
	EXPECT_STREQ(cmd, "Crop 50 % x 100 %");

	int dirty = 0;
	// Applying the same command twice runs it twice; repeats are not dropped.
	duration_apply(cmd, d.s, NULL, &dirty);
	duration_apply(cmd, d.s, NULL, &dirty);
	EXPECT_EQ(ran, (std::vector<std::string>{cmd, cmd}));

	// no document, or one pixel wide: no command, "Apply" does nothing
	for (int w : {0, 1})
	{
		doc_state e(w);
		crop_duration_t st2{{NAN, NAN, NAN}, CROP_BY_SECONDS};
		EXPECT_EQ(crop_duration_update(&st2, e.s), 0);
		// The buffer still holds the last crop, so the refusal has to empty it, or the apply below
		// would run that old command.
		EXPECT_EQ(crop_duration_command(&st2, cmd, sizeof cmd), 0);
		EXPECT_STREQ(cmd, "");
		duration_apply(cmd, e.s, NULL, &dirty);
	}
	EXPECT_EQ(ran.size(), 2u);
}

TEST_F(DialogCommands, ChangeDuration)
{
	change_duration_t st{};
	char cmd[128];
	change_duration_follow(&st, 100.f, 1001);
	EXPECT_DOUBLE_EQ(st.dur, 10.);
	// The rate follows from the steps: 1000 / 5 s = 200 px/s.
	change_duration_set_duration(&st, 5., 1001);
	EXPECT_DOUBLE_EQ(st.rate, 200.);
	ASSERT_EQ(change_duration_command(&st, 1001, cmd, sizeof cmd), 1);
	EXPECT_STREQ(cmd, "Time resolution 200 px/s");
	change_duration_follow(&st, 100.f, 1001); // the main knob unchanged: the user's value stays
	EXPECT_DOUBLE_EQ(st.rate, 200.);
	// A changed main rate replaces the user's value: 1000 / 50 = 20 s.
	change_duration_follow(&st, 50.f, 1001);
	EXPECT_DOUBLE_EQ(st.dur, 20.);

	// One pixel has no step to measure, and a zero duration gives no usable rate; neither yields a
	// command.
	change_duration_t none{};
	change_duration_follow(&none, 100.f, 1);
	EXPECT_EQ(change_duration_command(&none, 1, cmd, sizeof cmd), 0);
	EXPECT_STREQ(cmd, "");
	change_duration_set_duration(&none, 0., 1001);
	EXPECT_EQ(change_duration_command(&none, 1001, cmd, sizeof cmd), 0);
}

TEST(MasterInterface, LayoutAndFrame)
{
	gui_layout_t *l = master_interface_layout();
	ASSERT_TRUE(check_elem_id_validity(l, 10, 0));
	EXPECT_EQ(l->elem[10]->type, gui_type_rect);
	EXPECT_EQ(l->elem[10]->pos.y, -12.);
	EXPECT_EQ(l->elem[10]->dim.x, 10.);
	EXPECT_EQ(l->scale, 1.);
	master_interface(NULL); // nothing to show
	doc_state none(0);
	master_interface(none.s);

	// a composite: the raw-buffer blit draws nothing and leaves the document alone
	doc_state d(4);
	std::vector<float> pix(4 * 10, 0.5f);
	std::vector<float *> rows(10);
	// The rows point into pix, so the document only borrows this image.
	for (int y = 0; y < 10; y++) rows[y] = &pix[(size_t)y * 4];
	d.doc.image = rows.data();
	master_interface(d.s);
	EXPECT_EQ(pix[0], 0.5f);

	// in the software draw queue the same call shows the composite (its one channel as red) in element 10
	framebuffer_t q, *saved_fb = fb;
	const zoom_t saved_zc = zc;
	drawq_test_frame_make(&q, 96, 72, 2, 0);
	// Zeroed pixels make the background black, so any other colour outside the element counts as
	// stray drawing.
	q.r.srgb = (srgb_t *)calloc(96 * 72, sizeof(srgb_t));
	zc = init_zoom(NULL, 0.8);
	const xy_t centre = get_rect_centre(gui_layout_elem_comp_area_os(l, 10, xy(0., 0.)));
	change_zoom(centre.x, centre.y, 1.); // the element in view
	// The call only queues the drawing; the queue has to be run and finished before the pixels are
	// read.
	master_interface(d.s);
	drawq_run();
	drawq_soft_finish();
	// The corners are sorted because the comparisons below need p0 to be the smaller one on both
	// axes.
	const rect_t area = sort_rect(to_screen_coord_rect(gui_layout_elem_comp_area_os(l, 10, xy(0., 0.))));
	int red = 0, outside = 0;
	for (int y = 0; y < 72; y++)
		for (int x = 0; x < 96; x++)
		{
			const srgb_t p = q.r.srgb[y * 96 + x]; // byte order 0: r, g, b, a
			// Two pixels of margin allow for soft edges around the element.
			const int near =
			    x >= area.p0.x - 2 && x <= area.p1.x + 2 && y >= area.p0.y - 2 && y <= area.p1.y + 2;
			if (p.r > 150 && p.g == 0 && p.b == 0) red++;
			if (!near && (p.r | p.g | p.b)) outside++;
		}
	EXPECT_GT(red, 40);
	EXPECT_EQ(outside, 0);
	// The test allocated this buffer, so it frees it and clears the pointer before the frame
	// itself is released.
	free(q.r.srgb);
	q.r.srgb = NULL;
	drawq_test_frame_free(&q);
	fb = saved_fb;
	zc = saved_zc;
	// The image belongs to the vectors, so it is detached before the destructor frees the
	// document.
	d.doc.image = NULL;
	EXPECT_EQ(pix[0], 0.5f);
}
