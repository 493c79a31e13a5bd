// What the editor's frame run headless shows: the frequency scale's top label whole beside the Lossless button, the
// empty view's hint, a knob's value field in the knob's unit, time ticks under a long view, an open failure's box
// naming the file, not the reader's function, and a dialog waiting for input drawn once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/tool_settings.h"
#include "app/engine/settings.h"
#include "app/main/frame.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/main_controls.h"
#include "app/ui/scales.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "support/headless_frame.h"
#include "support/test_files.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/sound_write.h"
#include "app/commands/doc_files.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_field.h"
#include "vantorlib/gui/zoom.h"

namespace
{
struct drawn_label
{
	std::string text;
	int x, y;
};
std::vector<drawn_label> scale_labels;
void observe(const char *t, int x, int y) { scale_labels.push_back({t, x, y}); }

struct ScreenFrame : HeadlessFrameTest
{
	void TearDown() override
	{
		scale_label_observer = NULL;
		HeadlessFrameTest::TearDown();
	}
	uint32_t pixel(int x, int y) const { return sfb0[(size_t)y * SCRN_W + x]; }
	// Pixels of the rectangle [x0, x1) x [y0, y1) unlike the colour bg.
	int ink(int x0, int y0, int x1, int y1, uint32_t bg) const
	{
		int n = 0;
		for (int y = y0; y < y1; y++)
			for (int x = x0; x < x1; x++) n += (pixel(x, y) & 0xFFFFFF) != (bg & 0xFFFFFF);
		return n;
	}
	// The editor started on a black picture w x h saved as name, until the view shows it.
	bool start_with_dark_picture(const char *name, int w, int h)
	{
		float **im = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
		const std::string path = dir + "/" + name;
		const int saved = save_image_gq(im, w, h, path.c_str());
		free_2d(im, 1);
		if (saved != 1) return false;
		start({path});
		if (!wait_for_load()) return false;
		return frames_until("the document's display", [&]() { return f->doc.display != NULL; });
	}
	// The alternate button pressed and released on a knob, which opens its value field.
	void open_knob_field(const control_t *k)
	{
		move_to(k->x + k->hit_x, k->y + k->hit_y + f->menu_bar_h);
		headless_ptr.mask = 2;
		vn_event_t down{}, up{};
		down.type = VN_EV_BUTTON_DOWN, up.type = VN_EV_BUTTON_UP;
		down.button = up.button = 3;
		down.clicks = up.clicks = 1;
		events.push_back(down);
		frames();
		headless_ptr.mask = 0;
		events.push_back(up);
		frames();
	}
	// The open field's n characters erased, typed in their place, and Return.
	void retype_field(size_t n, const std::string &typed)
	{
		constexpr int KC_BACKSPACE = 8, SC_BACKSPACE = 42, KC_RETURN = 13, SC_RETURN = 40;
		for (size_t i = 0; i < n; i++) press_key(KC_BACKSPACE, SC_BACKSPACE);
		type(typed);
		press_key(KC_RETURN, SC_RETURN);
	}
	// The frame redrawn whole, the scale labels it drew noted.
	void redraw()
	{
		scale_labels.clear();
		scale_label_observer = observe;
		f->screen_dirty = 1;
		frames();
		scale_label_observer = NULL;
	}
};
} // namespace

TEST_F(ScreenFrame, TopFrequencyLabelIsWholeAndClearOfTheLosslessButton)
{
	start();
	frames(2);
	redraw();
	// the left scale's second label is its top one, right-aligned at its x
	const drawn_label *top = nullptr;
	for (auto &l : scale_labels)
		if (l.text == "20.000 kHz \x97") top = &l;
	ASSERT_NE(top, nullptr);
	const int w = text_width(top->text.c_str(), &futura12), x0 = top->x - w, y0 = top->y,
	          y1 = top->y + futura12.cell_h;
	EXPECT_GE(x0, 0);
	const control_t &b = ctrl[31];
	const bool apart = b.x + b.w <= x0 || b.y + b.h <= y0 || b.y >= y1;
	EXPECT_TRUE(apart) << "button " << b.x << ".." << b.x + b.w << " label from " << x0;
	// the label's first digit is on the screen: ink in its first columns, and a blank column between the
	// button and the label
	const uint32_t bg = pixel(x0 + 2, y0 - 3);
	EXPECT_GT(ink(x0, y0, x0 + 6, y1, bg), 4);
	bool gap = false;
	for (int x = b.x + b.w; x < x0 && !gap; x++) gap = ink(x, y0, x + 1, y1, bg) == 0;
	EXPECT_TRUE(gap);
	// the button's own label is on the screen whole, below it
	const text_label_t &name = b.labels[1];
	EXPECT_STREQ(name.text, "Lossless");
	EXPECT_GE(name.x - text_width(name.text, &futura12) / 2, 0);
}

TEST_F(ScreenFrame, EmptyViewSaysWhatToDoUntilSomethingIsOpen)
{
	start();
	frames(2);
	redraw();
	EXPECT_NE(std::string(empty_view_hint[0]).find("Open"), std::string::npos);
	EXPECT_NE(std::string(empty_view_hint[0]).find("drop a file"), std::string::npos);
	EXPECT_NE(std::string(empty_view_hint[1]).find("Resume Last Session"), std::string::npos);
	// the hint's rows in the middle of the view hold text; the rest of the view is empty
	const int vx = 121, vw = SCRN_W - 184, top = WAVEFORM_H + 47, rows = SCRN_H - MARGIN_Y - WAVEFORM_H - 47;
	const uint32_t bg = pixel(vx + 5, top + 5);
	const int mid = top + rows / 2;
	EXPECT_GT(ink(vx, mid - futura16.cell_h - 2, vx + vw, mid + futura16.cell_h + 6, bg), 200);
	EXPECT_EQ(ink(vx, top + 1, vx + vw, top + rows / 4, bg), 0);
}

TEST_F(ScreenFrame, AnOpenDocumentShowsNoHint)
{
	// a dark picture: the view holds its pixels, the hint's grey nowhere
	ASSERT_TRUE(start_with_dark_picture("dark.png", 200, 60));
	redraw();
	const int vx = 121, vw = SCRN_W - 184, top = WAVEFORM_H + 47, rows = SCRN_H - MARGIN_Y - WAVEFORM_H - 47;
	const uint32_t grey = palette_pixel(2) & 0xFFFFFF;
	int grey_pixels = 0;
	for (int y = top + rows / 2 - 30; y < top + rows / 2 + 30; y++)
		for (int x = vx; x < vx + vw; x++) grey_pixels += (pixel(x, y) & 0xFFFFFF) == grey;
	EXPECT_EQ(grey_pixels, 0);
}

TEST_F(ScreenFrame, KnobFieldReadsAndTakesTheValueInTheKnobsUnit)
{
	start();
	frames(2);
	struct
	{
		int knob;
		const char *label, *field, *typed;
		float value;
		const char *label_after;
	} cases[] = {
	    {9, "25.0%", "25", "50", 0.5f, "50.0%"}, // the tool intensity, in percent
	    {8, "20", "20", "35", 35.f, "35"},       // the spray width, in pixels
	};
	for (auto &c : cases)
	{
		control_t *k = &ctrl[c.knob];
		EXPECT_STREQ(k->labels[9].text, c.label) << c.knob;
		// the alternate button pressed on the knob opens its field
		open_knob_field(k);
		ASSERT_GT(k->entry_state, 0) << c.knob;
		ASSERT_NE(k->entry.string, nullptr);
		EXPECT_STREQ(k->entry.string, c.field) << c.knob;
		retype_field(strlen(c.field), c.typed);
		EXPECT_EQ(k->entry_state, 0) << c.knob;
		EXPECT_FLOAT_EQ(k->value, c.value) << c.knob;
		EXPECT_STREQ(k->labels[9].text, c.label_after) << c.knob;
	}
}

// A knob's value field shows what is typed as it is typed: every key that changes it presents the frame, which
// holds the field drawn as that text in its dark box (the very pixels of the text drawn there), and a field left
// as it is is not presented again.
TEST_F(ScreenFrame, KnobFieldShowsWhatIsTypedAsItIsTyped)
{
	constexpr int KC_BACKSPACE = 8, SC_BACKSPACE = 42;
	start();
	frames(2);
	input_sys.time = []() { return 100.; }; // the caret's blink stands still
	// the toolkit's layer over the field's box (with a margin), as one frame draws it
	auto field_pixels = [&](const rect_t &box)
	{
		const rect_t r = sort_rect(to_screen_coord_rect(box));
		std::vector<uint16_t> px;
		for (int y = std::max(0, (int)r.p0.y - 4); y < std::min(fb->h, (int)r.p1.y + 5); y++)
			for (int x = std::max(0, (int)r.p0.x - 4); x < std::min(fb->w, (int)r.p1.x + 5); x++)
			{
				const lrgb_t &p = fb->r.lrgb[(size_t)y * fb->w + x];
				px.insert(px.end(), {p.r, p.g, p.b, p.a});
			}
		return px;
	};
	auto drawn_once = [&](const rect_t &box)
	{
		screen_blank();
		frames();
		return field_pixels(box);
	};
	// text drawn in the field's place as the field draws it, with the caret after it
	auto drawing_of = [&](const rect_t &box, const char *text)
	{
		textedit_t te{};
		textedit_init(&te, 1);
		textedit_set_new_text(&te, text);
		textedit_t *focus = cur_textedit;
		cur_textedit = &te;
		screen_blank();
		draw_black_rect(sort_rect(to_screen_coord_rect(box)), drawing_thickness, 0.98);
		ctrl_textedit_draw(&te, gui_col_def, box);
		cur_textedit = focus;
		textedit_free(&te);
		return field_pixels(box);
	};
	struct step
	{
		int keycode, scancode; // 0: the text typed
		const char *typed, *shown;
	};
	const struct
	{
		int knob;
		std::vector<step> steps;
		float value;
	} cases[] = {
	    {CTRL_VOLUME, {{0, 0, "-5", "-5"}}, -5.f},
	    {CTRL_TIME_RES, {{0, 0, "7", "7"}, {KC_BACKSPACE, SC_BACKSPACE, "", ""}, {0, 0, "8", "8"}}, 8.f},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.knob);
		control_t *k = &ctrl[c.knob];
		open_knob_field(k);
		ASSERT_GT(k->entry_state, 0);
		const rect_t box = frame_knob_entry_box(f, c.knob);
		for (const step &st : c.steps)
		{
			SCOPED_TRACE(st.shown);
			const int64_t presented = f->presented;
			if (st.keycode)
				press_key(st.keycode, st.scancode);
			else
				type(st.typed);
			EXPECT_STREQ(k->entry.string, st.shown);
			EXPECT_GT(f->presented, presented);
			EXPECT_TRUE(drawn_once(box) == drawing_of(box, st.shown));
			const int64_t shown = f->presented;
			frames(50);
			EXPECT_EQ(f->presented, shown);
		}
		constexpr int KC_RETURN = 13, SC_RETURN = 40;
		press_key(KC_RETURN, SC_RETURN);
		EXPECT_EQ(k->entry_state, 0);
		EXPECT_FLOAT_EQ(k->value, c.value);
	}
}

// A picture 3000 columns wide at 1 column a second, typed into the time resolution knob's field, is fifty minutes
// long: the time scale under it ticks evenly between its two ends at the default window size.
TEST_F(ScreenFrame, FiftyMinutesShowTicksBetweenTheEnds)
{
	ASSERT_TRUE(start_with_dark_picture("long.png", 3000, 40));
	control_t *k = &ctrl[CTRL_TIME_RES];
	open_knob_field(k);
	ASSERT_GT(k->entry_state, 0);
	ASSERT_NE(k->entry.string, nullptr);
	retype_field(strlen(k->entry.string), "1");
	ASSERT_FLOAT_EQ(k->value, 1.f);
	redraw();
	// the time labels, left to right: the start, the ticks, the end
	const int label_y = SCRN_H - MARGIN_Y - 1 + futura12.cell_h;
	std::vector<drawn_label> times;
	for (auto &l : scale_labels)
		if (l.y == label_y && l.text != "|") times.push_back(l);
	std::sort(times.begin(), times.end(), [](const drawn_label &a, const drawn_label &b) { return a.x < b.x; });
	ASSERT_GE(times.size(), 3u);
	EXPECT_EQ(times.front().text, "0\"");
	EXPECT_EQ(times.back().text, "50'00\"000");
	const int gap = times[1].x - times[0].x;
	EXPECT_GT(gap, 48);
	for (size_t i = 2; i + 1 < times.size(); i++) EXPECT_NEAR(times[i].x - times[i - 1].x, gap, 1) << times[i].text;
	EXPECT_GT(times.back().x - times[times.size() - 2].x, 48);
}

// The open failure's box names the file and says in words what is wrong with it; the readers' function names stay
// in the log. A count of one takes the singular.
struct open_failure_case
{
	const char *name;
	int samples; // -1: a format chunk that claims more than the file holds; 0: a data chunk of no bytes; -2: text
	const char *said, *logged;
};
struct OpenFailureBox : ScreenFrame, testing::WithParamInterface<open_failure_case>
{
};

TEST_P(OpenFailureBox, NamesTheFileNotTheReader)
{
	const open_failure_case &c = GetParam();
	const std::string path = dir + "/" + c.name;
	const float one = 0.5f;
	const std::string fmt = "WAVEfmt " + std::string("\x10\x00\x00\x00\x01\x00", 6);
	if (c.samples == -2)
		vn_test_write_file(path, "a sound that is only words, kept in a text file\n");
	else if (c.samples < 0)
		vn_test_write_file(path, "RIFF" + std::string("\x24\x00\x00\x00", 4) + fmt);
	else if (c.samples == 0) // mono 16-bit at 44100 Hz
		vn_test_write_file(path,
		                   "RIFF" + std::string("\x24\x00\x00\x00", 4) + fmt +
		                       std::string("\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 14) +
		                       "data" + std::string(4, '\0'));
	else
		ASSERT_EQ(save_sound_wav_fl32_file(path.c_str(), &one, (size_t)c.samples, 1, 44100), 1);
	script("ok\n");
	testing::internal::CaptureStderr();
	start({path});
	const std::string box = "Dialog: Open failed: The file couldn't be opened:\n" + path + "\n\n";
	frames_until(
	    "the box " + box, [&]() { return out.find(box) != std::string::npos; }, [&]() { return out; });
	const std::string log = testing::internal::GetCapturedStderr();
	const size_t at = out.find(box);
	ASSERT_NE(at, std::string::npos) << out;
	const size_t end = out.find(" -> ok", at);
	ASSERT_NE(end, std::string::npos) << out;
	EXPECT_EQ(out.substr(at + box.size(), end - at - box.size()), c.said);
	EXPECT_NE(log.find(c.logged), std::string::npos) << log; // the log keeps what the readers said
}

INSTANTIATE_TEST_SUITE_P(
    CutEmptyOrOneSample, OpenFailureBox,
    testing::Values(open_failure_case{"cut.wav", -1, "The \"fmt \" chunk claims 16 bytes where the file holds 2.",
                                      "In load_sound_wav_mem(): "},
                    open_failure_case{"empty.wav", 0, "The file holds no samples.", "In load_sound_wav_mem(): "},
                    open_failure_case{"fake.wav", -2,
                                      "The file is not a WAV file (it does not begin with a RIFF WAVE header).",
                                      "In load_sound_wav_mem(): the file is not a WAV file"},
                    open_failure_case{"one.wav", 1, "The sound is too short to give an image (1 sample).",
                                      "1 sample at 44100 Hz makes no column"}));

// A WAV file cut short opens as far as it goes, and the window says so: the file and what the reader found.
TEST_F(ScreenFrame, ACutWavOpensAndIsSaid)
{
	const std::string path = dir + "/cut.wav";
	std::vector<float> tone(4410, 0.25f);
	ASSERT_EQ(save_sound_wav_fl32_file(path.c_str(), tone.data(), tone.size(), 1, 44100), 1);
	ASSERT_EQ(truncate(path.c_str(), 44 + 4 * 2205), 0);
	script("ok\n");
	start({path});
	const std::string box = "Dialog: Open: The sound " + path +
	                        " is damaged and was opened as far as it could be read. The file ends inside the "
	                        "\"data\" chunk (17640 bytes announced, 8820 present); reading 2205 frames.";
	frames_until(
	    "the box " + box, [&]() { return out.find(box) != std::string::npos; }, [&]() { return out; });
	EXPECT_NE(out.find(box), std::string::npos) << out;
	EXPECT_EQ(out.find("Open failed"), std::string::npos) << out;
	// the original sound outlives the session: the next one's start would drop it
	free(orig_snd);
	orig_snd = NULL;
	orig_len = 0;
}

// A dialog waiting for input is drawn once and kept: idle frames run no dialog step and present nothing, while
// the pointer's motion, typing and the dialog's closing are drawn and presented.
TEST_F(ScreenFrame, ADialogWaitingForInputIsNotDrawnAgain)
{
	start();
	frames(3);
	for (int flag : {KEY_ABOUT_DIALOG, KEY_CONSOLE})
	{
		SCOPED_TRACE(flag);
		key[flag] = 1; // as its menu entry asks
		frames(FRAME_DIALOG_SETTLE + 2);
		ASSERT_EQ(f->gui_drawn, 1);
		const int64_t steps = f->dialog_steps, presented = f->presented;
		frames(200);
		EXPECT_LE(f->dialog_steps - steps, 1);
		EXPECT_EQ(f->presented, presented);
		EXPECT_EQ(f->gui_drawn, 1) << "the kept layer is still the dialog's";
		EXPECT_EQ(f->wait_ms, FRAME_WAIT_IDLE);
		const int64_t idle_steps = f->dialog_steps;

		vn_event_t m{};
		m.type = VN_EV_MOTION;
		m.x = headless_ptr.x = SCRN_W / 2, m.y = headless_ptr.y = SCRN_H / 2;
		events.push_back(m);
		frames();
		EXPECT_GT(f->dialog_steps, idle_steps);
		EXPECT_GT(f->presented, presented);
		if (flag == KEY_CONSOLE)
		{
			const char *was = get_textedit_string_fromlayout(dialog_console_layout(), 10);
			const std::string before = was ? was : "";
			type("Dim");
			const char *typed = get_textedit_string_fromlayout(dialog_console_layout(), 10);
			EXPECT_EQ(std::string(typed ? typed : ""), before + "Dim");
		}

		frames(FRAME_DIALOG_SETTLE + 2);
		const int64_t shown = f->presented;
		key[flag] = 0; // closed
		frames(3);
		EXPECT_EQ(f->gui_drawn, 0);
		EXPECT_GT(f->presented, shown) << "the closing is presented";
		const int64_t closed = f->presented;
		frames(50);
		EXPECT_EQ(f->presented, closed);
	}
}
