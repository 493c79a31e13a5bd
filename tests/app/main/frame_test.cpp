// The frame's keyboard shortcuts and the command-line argument, on a frame record with fake input and a fake open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "vantorlib/gui/text_edit.h"

namespace
{

// Feeds made-up key, quit and argument input to a frame record and checks what comes out: entries
// raised in the global key array, paths handed to the fake open, and knob values. A press or
// release becomes a vn_event_t and goes through frame_key_event, while arguments are consumed step
// by step by repeated frame_file_steps calls. The key array, cur_textedit and the list of opened
// paths outlive a single test, so the key and argument fixtures reset what they use around each
// one.
void clear_keys()
{
	for (auto &k : key) k = 0;
}

vn_event_t key_event(int type, int keycode, int mod = 0)
{
	vn_event_t ev{};
	ev.type = type;
	ev.keycode = keycode;
	ev.key_mod = mod;
	return ev;
}

struct FrameKeys : testing::Test
{
	// The test framework builds a new fixture for each test, so no frame state carries over from
	// one test to the next.
	frame_t *f = new frame_t{};
	void SetUp() override { clear_keys(); }
	void TearDown() override
	{
		// The focus test points this at a local textedit_t that no longer exists here; left set,
		// it would dangle into the next test.
		cur_textedit = NULL;
		clear_keys();
		delete f;
	}
	void press(int k, int mod = 0)
	{
		vn_event_t ev = key_event(VN_EV_KEY_DOWN, k, mod);
		frame_key_event(f, &ev);
	}
	void release(int k, int mod = 0)
	{
		vn_event_t ev = key_event(VN_EV_KEY_UP, k, mod);
		frame_key_event(f, &ev);
	}
};

TEST_F(FrameKeys, PressesRaiseTheirEntries)
{
	const struct
	{
		int keycode, mod, entry;
	} cases[] = {
	    {'c', 0, KEY_COPY},
	    {'d', 0, KEY_DEFAULT_VALUES},
	    {'o', 0, KEY_IMPORT},
	    {'s', 0, KEY_SAVE_DIALOG},
	    {'v', 0, KEY_VIEW_CUR_LAYER_REQ},
	    {'v', 1, KEY_VIEW_CUR_GROUP_REQ},
	    {' ', 0, KEY_PLAY_PAUSE},
	    {' ', 2, KEY_PAUSE_AFTER_LOOP_REQ},
	    {127, 0, KEY_DELETE_LAYER},
	    {0x40000051, 0, KEY_GO_START},
	    {0x40000052, 0, KEY_GO_END},
	};
	for (const auto &c : cases)
	{
		// Raised entries stay at 1 until something clears them, so without this the count below
		// would include the previous cases.
		clear_keys();
		press(c.keycode, c.mod);
		EXPECT_EQ(key[c.entry], 1) << c.keycode << " mod " << c.mod;
		int raised = 0;
		for (auto &k : key) raised += k != 0;
		EXPECT_EQ(raised, 1) << c.keycode; // Shift+Space does not also play
	}
}

TEST_F(FrameKeys, ReloadRaisesReloadAndConfirmation)
{
	press('r');
	EXPECT_EQ(key[KEY_RELOAD], 1);
	EXPECT_EQ(key[KEY_OPEN_CONFIRMED], 1);
}

// The entry is a signed running count, not a flag: two presses take it from 0 to 2, and one in the
// other direction brings it back to 1.
TEST_F(FrameKeys, TwoPageUpsAddTwoZoomSteps)
{
	press(0x4000004B);
	press(0x4000004B);
	EXPECT_EQ(key[KEY_ZOOM_STEPS], 2);
	press(0x4000004E);
	EXPECT_EQ(key[KEY_ZOOM_STEPS], 1);
}

TEST_F(FrameKeys, HeldKeysClearOnRelease)
{
	press(0x400000E1);
	press('b');
	EXPECT_EQ(key[KEY_SHIFT], 1);
	EXPECT_EQ(key[KEY_REVERSE], 1);
	release(0x400000E1);
	release('b');
	EXPECT_EQ(key[KEY_SHIFT], 0);
	EXPECT_EQ(key[KEY_REVERSE], 0);
	press(0x40000051);
	release(0x40000051); // Down is a one-shot request
	// Unlike the held keys above, the release leaves the request standing, so a quick tap is still
	// there for whoever consumes it.
	EXPECT_EQ(key[KEY_GO_START], 1);
}

TEST_F(FrameKeys, FocusedFieldTakesPressesButReleasesStillClear)
{
	// Shift goes down before the field gets the focus. If the field also swallowed the release,
	// KEY_SHIFT would stay at 1 with nothing held.
	press(0x400000E1);
	textedit_t te{};
	cur_textedit = &te;
	press('s', 1);
	EXPECT_EQ(key[KEY_SAVE_DIALOG], 0);
	release(0x400000E1);
	EXPECT_EQ(key[KEY_SHIFT], 0);
}

TEST_F(FrameKeys, CtrlLetterWithoutMenusFallsBackToTheLetter)
{
	press('n', 0x40); // no menu table: no accelerator takes it
	EXPECT_EQ(key[KEY_NEW_LAYER], 1);
	press(0x400000E0);
	EXPECT_EQ(key[KEY_CTRL], 1);
}

TEST_F(FrameKeys, QuitEventRaisesQuit)
{
	vn_event_t ev{};
	ev.type = VN_EV_QUIT;
	frame_key_event(f, &ev);
	EXPECT_EQ(key[KEY_QUIT], 1);
}

// ---- The command-line argument ----

std::vector<std::string> opened;

struct FrameArgs : testing::Test
{
	frame_t *f = new frame_t{};
	// argv points into these strings and the frame keeps argv.data(), so both are members: tests
	// call frame_file_steps again after run() has returned.
	std::vector<std::string> args;
	std::vector<char *> argv;
	void SetUp() override
	{
		clear_keys();
		opened.clear();
	}
	void TearDown() override
	{
		clear_keys();
		delete f;
	}
	// Runs the file steps of frames on the arguments; returns what was opened.
	std::vector<std::string> run(std::vector<std::string> a, int frames = 3)
	{
		args = a;
		argv.clear();
		args.insert(args.begin(), "glimmerquill");
		// Pointers are taken only after the insert above, which moves the strings and may
		// reallocate their storage.
		for (auto &s : args) argv.push_back(s.data());
		f->argc = (int)argv.size();
		f->argv = argv.data();
		f->arg_state = f->argc;
		f->snd.stopped = 1;
		// A lambda without captures, so it records into the global list; the suffix shows the
		// trust level at the moment of the open.
		f->open_file = [](frame_t *fr, const char *path)
		{ opened.push_back(std::string(path) + (fr->open_trust == 2 ? " [script]" : "")); };
		// With the default of three frames, the first opens nothing, the second opens the file,
		// and the third would expose a repeated open.
		for (int i = 0; i < frames; i++) frame_file_steps(f);
		return opened;
	}
};

TEST_F(FrameArgs, NoArgumentOpensNothing) { EXPECT_TRUE(run({}).empty()); }

TEST_F(FrameArgs, FileOpensAfterTheFirstFrame)
{
	EXPECT_TRUE(run({"/tmp/song.wav"}, 1).empty());
	frame_file_steps(f);
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_EQ(opened[0], "/tmp/song.wav");
	frame_file_steps(f);
	EXPECT_EQ(opened.size(), 1u); // once
	EXPECT_EQ(key[KEY_RELOAD], 0);
}

TEST_F(FrameArgs, OptionAloneOpensNothing) { EXPECT_TRUE(run({"--script"}).empty()); }

TEST_F(FrameArgs, OptionThenFileOpensTheFileAsAScript)
{
	auto o = run({"--script", "/tmp/run.gqa"});
	ASSERT_EQ(o.size(), 1u);
	EXPECT_EQ(o[0], "/tmp/run.gqa [script]");
	// The list is emptied before the second run, which would otherwise append to the first run's
	// entry and make the size 2.
	auto p = (opened.clear(), run({"--other", "/tmp/run.gqa"}));
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_EQ(opened[0], "/tmp/run.gqa"); // another option gives no consent
}

TEST_F(FrameArgs, RelativePathIsOpenedAsGiven)
{
	auto o = run({"song.wav"});
	ASSERT_EQ(o.size(), 1u);
	EXPECT_EQ(o[0], "song.wav"); // main's start-up makes it absolute before the frames
}

} // namespace

// ---- A knob's value field ----

#include "app/ui/bitmap_font.h"
#include "app/ui/main_controls.h"
#include "app/commands/os.h"
#include "support/editor_controls.h"
#include "support/test_env.h"

namespace
{

struct KnobEntry : testing::Test
{
	editor_controls ec;
	frame_t *f = new frame_t{};
	void SetUp() override { ASSERT_TRUE(ec.make()); }
	void TearDown() override { delete f; }
};

TEST_F(KnobEntry, TypedValuesAreEvaluatedAndClampedToTheKnobsRange)
{
	frame_knob_entry_apply(f, 5, "1/2"); // gamma
	EXPECT_FLOAT_EQ(ctrl[5].value, 0.5f);
	frame_knob_entry_apply(f, 4, "1e9"); // time resolution: clamped to the top of its range
	// The knob's range is expressed as angles: 0 gives the lowest value and 1.5 pi the highest, so
	// the limits come from the same conversion rather than fixed numbers.
	const float top = (float)angle_to_value(4, &f->snd, 1.5f * (float)M_PI);
	EXPECT_FLOAT_EQ(ctrl[4].value, top);
	frame_knob_entry_apply(f, 4, "-1e9");
	EXPECT_FLOAT_EQ(ctrl[4].value, (float)angle_to_value(4, &f->snd, 0.f));
	// Text that cannot be evaluated puts the knob back to its initial value.
	frame_knob_entry_apply(f, 2, "nonsense(");
	EXPECT_FLOAT_EQ(ctrl[2].value, ctrl[2].value_at_init);
	frame_knob_entry_apply(f, CTRL_VOLUME, "-20");
	// The volume is typed in decibels and stored as a linear gain: 10^(-20/20) = 0.1.
	EXPECT_NEAR(f->snd.gain, 0.1, 1e-6);
}

} // namespace
