#include "input_fixture.h"

#include <cstdlib>
#include <string>

#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_undo.h"
#include "vantorlib/platform/sdl_events.h"
#include "vantorlib/platform/sdl_input.h"
#include "vantorlib/platform/sdl_system.h"

enum
{
	SC_A = 4,
	SC_C = 6,
	SC_V = 25,
	SC_X = 27,
	SC_Y = 28,
	SC_Z = 29,
	SC_RETURN = 40,
	SC_ESCAPE = 41,
	SC_BACKSPACE = 42,
	SC_TAB = 43,
	SC_HOME = 74,
	SC_DELETE = 76,
	SC_END = 77,
	SC_RIGHT = 79,
	SC_LEFT = 80,
	SC_DOWN = 81,
	SC_UP = 82,
	SC_LCTRL = 224,
	SC_LSHIFT = 225,
};

// The pointer of the fixture lies inside this box (world units).
static const rect_t field_box = rect(xy(-9, 0), xy(-6, 2));

class TextEditTest : public InputTest
{
      public:
	textedit_t te{};

	void SetUp() override
	{
		InputTest::SetUp();
		ASSERT_EQ(vn_sdl_video_init(), 0) << vn_sdl_error(); // key names need SDL's keymap
		cur_textedit = prev_textedit = next_textedit = NULL;
		textedit_init(&te, 1);
	}
	void TearDown() override
	{
		textedit_free(&te);
		input_hooks = input_hooks_t{};
		vn_sdl_quit();
		InputTest::TearDown();
	}

	// One frame in which the modifiers and the key go down and the focused field takes its keys, then a frame in
	// which they go up.
	void keys(std::vector<int> mods, int sc)
	{
		std::vector<vn_event_t> down, up;
		for (int m : mods) down.push_back(key(1, m)), up.push_back(key(0, m));
		down.push_back(key(1, sc));
		up.push_back(key(0, sc));
		frame(down);
		textedit_add(cur_textedit, NULL);
		frame(up);
		textedit_add(cur_textedit, NULL);
	}
	void set(const char *text, int pos)
	{
		textedit_clear_then_set_new_text(&te, text);
		te.curpos = pos;
	}
	std::string text() const { return te.string; }
};

TEST_F(TextEditTest, UndoGroupsBurstsOfTyping)
{
	cur_textedit = &te;
	struct
	{
		const char *name;
		std::vector<std::pair<double, const char *>> typing; // seconds after the start, text
		std::vector<std::string> undos;                      // text after each undo
		std::vector<std::string> redos;                      // then after each redo
	} cases[] = {
	    {"a burst under 0.5 s is one step", {{0, "a"}, {0.2, "b"}, {0.4, "c"}}, {""}, {"abc"}},
	    {"a pause starts a step", {{0, "a"}, {1.0, "b"}}, {"a", ""}, {"a", "ab"}},
	    {"a slow burst of short gaps is one step", {{0, "a"}, {0.4, "b"}, {0.8, "c"}, {1.2, "d"}}, {""}, {"abcd"}},
	};
	for (auto &c : cases)
	{
		textedit_free(&te);
		textedit_init(&te, 1);
		cur_textedit = &te;
		const double t0 = fake.now += 10.;
		for (auto &[t, s] : c.typing)
		{
			fake.now = t0 + t;
			textedit_add(&te, s);
		}
		for (auto &want : c.undos)
		{
			keys({SC_LCTRL}, SC_Z);
			EXPECT_EQ(text(), want) << c.name;
		}
		for (size_t i = 0; i < c.redos.size(); i++)
		{
			if (i % 2)
				keys({SC_LCTRL}, SC_Y);
			else
				keys({SC_LCTRL, SC_LSHIFT}, SC_Z);
			EXPECT_EQ(text(), c.redos[i]) << c.name;
		}
	}
}

TEST_F(TextEditTest, UndoAndRedo)
{
	cur_textedit = &te;
	textundo_undo(&te); // nothing recorded yet
	textundo_redo(&te);
	EXPECT_EQ(text(), "");

	textedit_add(&te, "one");
	fake.now += 1.;
	textedit_add(&te, " two");
	keys({SC_LCTRL}, SC_Z);
	EXPECT_EQ(text(), "one");
	keys({SC_LCTRL}, SC_Z);
	EXPECT_EQ(text(), "");
	keys({SC_LCTRL}, SC_Z); // nothing before the first state
	EXPECT_EQ(text(), "");
	keys({SC_LCTRL, SC_LSHIFT}, SC_Z);
	EXPECT_EQ(text(), "one");
	keys({SC_LCTRL}, SC_Y);
	EXPECT_EQ(text(), "one two");
	EXPECT_EQ(te.curpos, 7);
	keys({SC_LCTRL}, SC_Y); // no later state
	EXPECT_EQ(text(), "one two");

	// two forced updates without a change in between store the text once
	const int n = te.undo_count;
	textundo_update(&te, 1);
	textundo_update(&te, 1);
	textundo_update(&te, 1);
	EXPECT_LE(te.undo_count, n + 1);
	const int m = te.undo_count;
	textundo_update(&te, 1);
	EXPECT_EQ(te.undo_count, m);
}

TEST_F(TextEditTest, TypingAfterAnUndoDropsTheRedoStates)
{
	cur_textedit = &te;
	textedit_add(&te, "abc");
	keys({SC_LCTRL}, SC_Z);
	ASSERT_EQ(text(), "");
	fake.now += 1.;
	textedit_add(&te, "x");
	keys({SC_LCTRL}, SC_Y); // the typed x stays
	EXPECT_EQ(text(), "x");
	keys({SC_LCTRL}, SC_Z);
	EXPECT_EQ(text(), "");
	keys({SC_LCTRL}, SC_Y);
	EXPECT_EQ(text(), "x");
}

TEST_F(TextEditTest, TypedAndPastedTextInSingleAndMultiLineFields)
{
	cur_textedit = &te;
	struct
	{
		int multiline;
		const char *typed, *clipboard;
		const char *result;
	} cases[] = {
	    {0, "ab\tcd", NULL, "ab"},                     // typed text cut at a tab
	    {0, "ab\ncd", NULL, "ab"},                     // and at a line feed
	    {0, NULL, "two\r\nwords", "two words"},        // pasted LF becomes a space
	    {1, NULL, "two\r\nlines\tx", "two\nlines\tx"}, // kept in a multi-line field
	    {0,
	     "a\xff"
	     "b\xe2\x82",
	     NULL,
	     "a\xEF\xBF\xBD"
	     "b\xEF\xBF\xBD\xEF\xBF\xBD"},
	    {0, NULL, "\xc3(\xf0\x9f\x98", "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
	    {0, "", NULL, ""},
	};
	for (auto &c : cases)
	{
		textedit_clear_then_set_new_text(&te, "");
		te.multiline = c.multiline;
		if (c.typed) textedit_add(&te, c.typed);
		if (c.clipboard)
		{
			ASSERT_EQ(vn_clipboard_set(c.clipboard), 0);
			keys({SC_LCTRL}, SC_V);
		}
		EXPECT_EQ(text(), c.result) << (c.typed ? c.typed : c.clipboard);
		EXPECT_EQ(te.curpos, (int)strlen(c.result));
	}

	// the pasted text replaces the selection
	te.multiline = 0;
	set("keep this", 0);
	te.sel0 = 5, te.sel1 = 9;
	vn_clipboard_set("that");
	keys({SC_LCTRL}, SC_V);
	EXPECT_EQ(text(), "keep that");

	// copy and cut go through the clipboard; an empty selection leaves it alone
	te.sel0 = 0, te.sel1 = 4;
	keys({SC_LCTRL}, SC_C);
	char *clip = vn_clipboard_get();
	EXPECT_STREQ(clip, "keep");
	vn_sdl_free(clip);
	EXPECT_EQ(text(), "keep that");
	te.sel0 = 9, te.sel1 = 4;
	keys({SC_LCTRL}, SC_X);
	EXPECT_EQ(text(), "keep");
	clip = vn_clipboard_get();
	EXPECT_STREQ(clip, " that");
	vn_sdl_free(clip);
	keys({SC_LCTRL}, SC_C);
	clip = vn_clipboard_get();
	EXPECT_STREQ(clip, " that");
	vn_sdl_free(clip);

	// select all, and a read-only field copies but does not cut, type or paste
	keys({SC_LCTRL}, SC_A);
	EXPECT_EQ(te.sel0, 0);
	EXPECT_EQ(te.sel1, 4);
	te.read_only = 1;
	keys({SC_LCTRL}, SC_X);
	textedit_add(&te, "z");
	keys({SC_LCTRL}, SC_V);
	keys({}, SC_BACKSPACE);
	EXPECT_EQ(text(), "keep");
	clip = vn_clipboard_get();
	EXPECT_STREQ(clip, "keep");
	vn_sdl_free(clip);
}

TEST_F(TextEditTest, WordAndLinePositions)
{
	struct
	{
		const char *s;
		int pos;
		int prev_word, next_word, word_end, prev_line, next_line;
	} cases[] = {
	    {"one two  three", 5, 4, 9, 7, 0, 14},
	    {"one two", 4, 0, 7, 7, 0, 7},
	    {" abc", 3, 1, 4, 4, 0, 4},     // a word starting at byte 1
	    {"\nabc", 3, 1, 4, 4, 1, 4},    // a line starting at byte 1
	    {"ab\n\ncd", 4, 0, 6, 6, 4, 6}, // after an empty line
	    {"", 0, 0, 0, 0, 0, 0},
	    {"a\tb", 0, 0, 2, 1, 0, 3},
	    {"x ", 2, 0, 2, 2, 0, 2},
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(textedit_find_prev_wordstart(c.s, c.pos), c.prev_word) << c.s;
		EXPECT_EQ(textedit_find_next_wordstart(c.s, c.pos), c.next_word) << c.s;
		EXPECT_EQ(textedit_find_next_wordend(c.s, c.pos), c.word_end) << c.s;
		EXPECT_EQ(textedit_find_prev_linebreak(c.s, c.pos), c.prev_line) << c.s;
		EXPECT_EQ(textedit_find_next_linebreak(c.s, c.pos), c.next_line) << c.s;
	}
}

TEST_F(TextEditTest, CaretMovesAndDeletionsKeepSequencesWhole)
{
	cur_textedit = &te;
	// a, e with a combining acute, the euro sign, a stray byte, a four-byte emoji
	const char *s = "ae\xCC\x81\xE2\x82\xAC\xFF\xF0\x9F\x98\x80";
	const int stops[] = {0, 1, 4, 7, 8, 12};
	set(s, 0);
	for (int i = 1; i < 6; i++)
	{
		keys({}, SC_RIGHT);
		EXPECT_EQ(te.curpos, stops[i]);
	}
	keys({}, SC_RIGHT); // stays at the end
	EXPECT_EQ(te.curpos, 12);
	for (int i = 4; i >= 0; i--)
	{
		keys({}, SC_LEFT);
		EXPECT_EQ(te.curpos, stops[i]);
	}
	keys({}, SC_LEFT);
	EXPECT_EQ(te.curpos, 0);

	// Backspace removes one code point (the acute alone); Delete a character with its marks
	struct
	{
		int pos, key;
		const char *result;
		int caret;
	} edits[] = {
	    {12, SC_BACKSPACE, "ae\xCC\x81\xE2\x82\xAC\xFF", 8},
	    {8, SC_BACKSPACE, "ae\xCC\x81\xE2\x82\xAC\xF0\x9F\x98\x80", 7},
	    {7, SC_BACKSPACE, "ae\xCC\x81\xFF\xF0\x9F\x98\x80", 4},
	    {4, SC_BACKSPACE, "ae\xE2\x82\xAC\xFF\xF0\x9F\x98\x80", 2},
	    {1, SC_DELETE, "a\xE2\x82\xAC\xFF\xF0\x9F\x98\x80", 1},
	    {7, SC_DELETE, "ae\xCC\x81\xE2\x82\xAC\xF0\x9F\x98\x80", 7},
	    {0, SC_BACKSPACE, s, 0},
	    {12, SC_DELETE, s, 12},
	};
	for (auto &e : edits)
	{
		set(s, e.pos);
		keys({}, e.key);
		EXPECT_EQ(text(), e.result) << e.pos;
		EXPECT_EQ(te.curpos, e.caret) << e.pos;
	}
	// a truncated sequence at the end is one byte at a time, never read past the terminator
	set("ab\xE2\x82", 4);
	keys({}, SC_BACKSPACE);
	EXPECT_EQ(text(), "ab\xE2");
	keys({}, SC_LEFT);
	EXPECT_EQ(te.curpos, 2);
	keys({}, SC_DELETE);
	EXPECT_EQ(text(), "ab");

	// Ctrl+arrows by words, Home and End by lines, Up and Down to their targets
	set("one two\nthree four", 10);
	ctrl_textedit_invis(&te, field_box); // the targets' defaults
	te.curpos = 10;
	keys({SC_LCTRL}, SC_LEFT);
	EXPECT_EQ(te.curpos, 8);
	keys({SC_LCTRL}, SC_RIGHT);
	EXPECT_EQ(te.curpos, 14);
	keys({}, SC_HOME);
	EXPECT_EQ(te.curpos, 8);
	keys({}, SC_END);
	EXPECT_EQ(te.curpos, 18);
	keys({}, SC_UP); // without drawing the targets are the ends
	EXPECT_EQ(te.curpos, 0);
	keys({}, SC_DOWN);
	EXPECT_EQ(te.curpos, 18);
	set("\nabc", 3);
	keys({}, SC_HOME);
	EXPECT_EQ(te.curpos, 1);

	// positions an owner left beyond a text it shortened are brought back inside it
	set("abcdef", 6);
	te.sel0 = 2, te.sel1 = 6;
	te.string[2] = 0;
	keys({}, SC_DELETE);
	EXPECT_EQ(text(), "ab");
	te.curpos = 40;
	keys({}, SC_LEFT);
	EXPECT_EQ(te.curpos, 1);
	te.curpos = 40;
	textedit_add(&te, "c");
	EXPECT_EQ(text(), "abc");

	// Shift extends the selection from the caret
	set("abcd", 1);
	keys({SC_LSHIFT}, SC_RIGHT);
	keys({SC_LSHIFT}, SC_RIGHT);
	EXPECT_EQ(te.sel0, 1);
	EXPECT_EQ(te.sel1, 3);
	keys({}, SC_BACKSPACE);
	EXPECT_EQ(text(), "ad");
	EXPECT_EQ(te.curpos, 1);
}

TEST_F(TextEditTest, ReturnEscapeTabAndModifiers)
{
	// Return in a single-line field reports 1 once and drops the focus
	cur_textedit = &te;
	set("value", 5);
	te.was_focused = 1;
	keys({}, SC_RETURN);
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_EQ(ctrl_textedit_invis(&te, field_box), TE_RET_RETURN);
	EXPECT_EQ(ctrl_textedit_invis(&te, field_box), TE_RET_NONE);

	// keys that a slow frame takes at once, in the order they came: Shift let go before Return (a '"' then Return)
	// leaves Return; Shift still held makes it Shift+Return, which a single-line field ignores
	for (const bool let_go : {true, false})
	{
		SCOPED_TRACE(let_go ? "Shift let go first" : "Shift held");
		cur_textedit = &te;
		set("Open \"a.wav\"", 12);
		std::vector<vn_event_t> at_once = {key(1, SC_LSHIFT)};
		if (let_go) at_once.push_back(key(0, SC_LSHIFT));
		at_once.insert(at_once.end(), {key(1, SC_RETURN), key(0, SC_RETURN)});
		frame(at_once);
		textedit_add(cur_textedit, NULL);
		frame(let_go ? std::vector<vn_event_t>{} : std::vector<vn_event_t>{key(0, SC_LSHIFT)});
		textedit_add(cur_textedit, NULL);
		EXPECT_EQ(ctrl_textedit_invis(&te, field_box), let_go ? TE_RET_RETURN : TE_RET_NONE);
		EXPECT_EQ(cur_textedit == nullptr, let_go);
	}
	// a shifted character in each of two slow frames (the second Shift pressed and let go in the frame that takes
	// the first one's release), then Return: Shift is not left held
	cur_textedit = &te;
	set("50 % x 100 %", 12);
	for (int i = 0; i < 2; i++)
	{
		frame({key(1, SC_LSHIFT), key(0, SC_LSHIFT)});
		textedit_add(cur_textedit, NULL);
	}
	frame({key(1, SC_RETURN), key(0, SC_RETURN)});
	textedit_add(cur_textedit, NULL);
	frame();
	frame();
	EXPECT_EQ(ctrl_textedit_invis(&te, field_box), TE_RET_RETURN);
	EXPECT_LE(get_kb_shift(), 0) << "Shift held after it was let go";
	cur_textedit = NULL;
	set("value", 5);

	// a multi-line field inserts a line feed and a tab
	cur_textedit = &te;
	te.multiline = 1;
	keys({}, SC_RETURN);
	keys({}, SC_TAB);
	EXPECT_EQ(text(), "value\n\t");
	EXPECT_EQ(cur_textedit, &te);
	te.multiline = 0;

	// Shift+Backspace and Alt+Delete do nothing; Escape drops the focus and reports focus lost
	set("abc", 3);
	keys({SC_LSHIFT}, SC_BACKSPACE);
	keys({226}, SC_DELETE);
	EXPECT_EQ(text(), "abc");
	ctrl_textedit_invis(&te, field_box);
	keys({}, SC_ESCAPE);
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_EQ(ctrl_textedit_invis(&te, field_box), TE_RET_FOCUS_LOST);
}

TEST_F(TextEditTest, TabOrderWrapsBothWays)
{
	textedit_t f[3]{};
	for (auto &e : f) textedit_init(&e, 1), textedit_set_new_text(&e, "text");
	const rect_t boxes[3] = {rect(xy(0, 0), xy(3, 1)), rect(xy(0, 2), xy(3, 3)), rect(xy(0, 4), xy(3, 5))};
	auto run_frame = [&](int *codes)
	{
		frame();
		textedit_add(cur_textedit, NULL);
		for (int i = 0; i < 3; i++) codes[i] = ctrl_textedit_invis(&f[i], boxes[i]);
	};
	auto tab = [&](int shift, int *codes)
	{
		std::vector<vn_event_t> down = {key(1, SC_TAB)}, up = {key(0, SC_TAB)};
		if (shift) down.push_back(key(1, SC_LSHIFT)), up.push_back(key(0, SC_LSHIFT));
		frame(down);
		textedit_add(cur_textedit, NULL);
		for (int i = 0; i < 3; i++) codes[i] = ctrl_textedit_invis(&f[i], boxes[i]);
		frame(up);
		for (int i = 0; i < 3; i++) ctrl_textedit_invis(&f[i], boxes[i]);
	};
	int codes[3];
	cur_textedit = &f[0];
	run_frame(codes);
	run_frame(codes);

	struct
	{
		int shift, from, to;
	} steps[] = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}, {1, 0, 2}, {1, 2, 1}, {1, 1, 0}};
	for (auto &s : steps)
	{
		ASSERT_EQ(cur_textedit, &f[s.from]);
		f[s.to].sel0 = f[s.to].sel1 = f[s.to].curpos = 1;
		tab(s.shift, codes);
		EXPECT_EQ(codes[s.from], TE_RET_TAB);
		EXPECT_EQ(cur_textedit, &f[s.to]) << s.from << (s.shift ? " back" : " on");
		EXPECT_EQ(f[s.to].sel0, 0); // whole text selected, caret at the end
		EXPECT_EQ(f[s.to].sel1, 4);
		EXPECT_EQ(f[s.to].curpos, 4);
	}

	// freeing a field leaves nothing pointing at it: the next Tab cannot reach freed memory
	textedit_t *gone = (textedit_t *)calloc(1, sizeof(textedit_t));
	textedit_init(gone, 1);
	cur_textedit = gone;
	ctrl_textedit_invis(gone, boxes[0]);
	ctrl_textedit_invis(&f[1], boxes[1]);
	cur_textedit = &f[1];
	ctrl_textedit_invis(gone, boxes[0]);
	textedit_free(gone);
	free(gone);
	EXPECT_NE(prev_textedit, gone);
	EXPECT_NE(next_textedit, gone);
	EXPECT_NE(cur_textedit, gone);
	tab(1, codes);
	tab(0, codes);
	for (auto &e : f) textedit_free(&e);
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_EQ(prev_textedit, nullptr);
}

TEST_F(TextEditTest, ClicksFocusAndSelect)
{
	textedit_set_new_text(&te, "one two three");
	frame();
	ctrl_textedit_invis(&te, field_box);
	EXPECT_EQ(cur_textedit, nullptr);

	// a press takes the focus and a single-line field selects all until the release, then the caret goes to its
	// end
	frame({button(1, 1)});
	EXPECT_EQ(ctrl_textedit_invis(&te, field_box), TE_RET_NONE);
	EXPECT_EQ(cur_textedit, &te);
	EXPECT_TRUE(te.locate);
	EXPECT_EQ(te.click.x, 50);
	EXPECT_EQ(te.click.y, 40);
	EXPECT_EQ(te.sel0, 0);
	EXPECT_EQ(te.sel1, 13);
	te.curpos = 2; // as drawing would locate it
	frame({button(0, 1)});
	ctrl_textedit_invis(&te, field_box);
	EXPECT_EQ(te.curpos, 13);
	EXPECT_FALSE(te.locate);

	// double and triple clicks around the caret left by the first click
	struct
	{
		const char *text;
		int caret, clicks;
		int sel0, sel1;
	} cases[] = {
	    {"one two three", 5, 2, 4, 7},   // inside the second word
	    {"one two three", 4, 2, 4, 7},   // on its first byte
	    {"one two three", 7, 2, 4, 7},   // just after it
	    {"one two\tthree", 9, 2, 8, 13}, // after a tab
	    {"ab\ncd ef\ngh", 5, 3, 3, 8},   // the line without its line feed
	    {"\nabc", 2, 3, 1, 4},           // a line starting at byte 1
	    {"one two", 5, 1, 0, 0},         // a single click clears the selection
	};
	for (auto &c : cases)
	{
		textedit_clear_then_set_new_text(&te, c.text);
		te.curpos = c.caret;
		te.sel0 = 1, te.sel1 = 3;
		frame({button(1, 1, c.clicks)});
		ctrl_textedit_invis(&te, field_box);
		EXPECT_EQ(te.sel0, c.sel0) << c.text << " " << c.caret;
		EXPECT_EQ(te.sel1, c.sel1) << c.text << " " << c.caret;
		EXPECT_EQ(te.set_sel0_after, c.clicks == 1);
		frame({button(0, 1, c.clicks)});
		ctrl_textedit_invis(&te, field_box);
	}

	// a press elsewhere takes the focus away (the mouse processing clears it), which the field reports
	fake.gx = 150;
	frame();
	ctrl_textedit_invis(&te, field_box);
	frame({button(1, 1)});
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_EQ(ctrl_textedit_invis(&te, field_box), TE_RET_FOCUS_LOST);
	frame({button(0, 1)});

	// without the window's focus nothing is pressed; a box under a pixel is not processed
	fake.gx = 50;
	mouse.window_focus = -1;
	frame({button(1, 1)});
	ctrl_textedit_invis(&te, field_box);
	EXPECT_EQ(cur_textedit, nullptr);
	frame({button(0, 1)});
	mouse.window_focus = 1;
	frame({button(1, 1)});
	EXPECT_EQ(ctrl_textedit_invis(&te, rect(xy(-7.95, 0.85), xy(-7.85, 2))), 0);
	EXPECT_EQ(cur_textedit, nullptr);
}

TEST_F(TextEditTest, InvisibleButtonStates)
{
	ctrl_button_state_t st;
	memset(&st, 0x55, sizeof st);
	const ctrl_button_state_t before = st;
	EXPECT_EQ(ctrl_button_invis(&st, rect(xy(NAN, 0), xy(1, 1))), 0);
	EXPECT_EQ(memcmp(&st, &before, sizeof st), 0); // NaN: untouched

	frame();
	ctrl_button_invis(&st, rect(xy(-7.95, 0.8), xy(-7.85, 1))); // 0.5 px wide
	EXPECT_TRUE(st.too_small);
	EXPECT_FALSE(st.over);
	const rect_t far = rect(xy(100, 100), xy(101, 101));
	ctrl_button_invis(&st, far);
	EXPECT_TRUE(st.offscreen);

	// a press that began on a control is followed while the view has scrolled it off screen
	const rect_t b = field_box;
	frame();
	ctrl_button_invis(&st, b);
	frame();
	ctrl_button_invis(&st, b);
	EXPECT_TRUE(st.over);
	frame({button(1, 1)});
	ctrl_button_invis(&st, b);
	EXPECT_TRUE(st.pressed);
	change_zoom(100., 0., NAN);
	frame();
	ctrl_button_invis(&st, b);
	EXPECT_TRUE(st.from_inside);
	EXPECT_FALSE(st.offscreen);
	ctrl_button_invis(&st, rect_move(b, xy(0, 3)));
	EXPECT_TRUE(st.offscreen);
	change_zoom(0., 0., NAN);
	frame();
	ctrl_button_invis(&st, b);
	frame({button(0, 1)});
	EXPECT_EQ(ctrl_button_invis(&st, b), 1);
	EXPECT_TRUE(st.clicked);
}

TEST(TextHistory, AddsDistinctEntriesAndClampsTheIndex)
{
	text_history_t h{};
	EXPECT_EQ(text_history_get_entry(&h, 0), nullptr);
	EXPECT_EQ(text_history_get_entry(NULL, 0), nullptr);
	text_history_add(NULL, "x");
	for (const char *s : {"one", "two", "two", "three", "two"}) text_history_add(&h, s);
	EXPECT_EQ(h.count, 4);
	EXPECT_STREQ(text_history_get_entry(&h, 0), "one");
	EXPECT_STREQ(text_history_get_entry(&h, 3), "two");
	EXPECT_STREQ(text_history_get_entry(&h, 99), "two");
	for (int i = 0; i < 20; i++) text_history_add(&h, std::to_string(i).c_str());
	EXPECT_EQ(h.count, 24);
	EXPECT_STREQ(text_history_get_entry(&h, 23), "19");
	text_history_free(&h);
	EXPECT_EQ(h.count, 0);
}

// Real SDL key and text events under the dummy driver, through the input state's hooks.
TEST_F(TextEditTest, SdlEventsEditTheFocusedField)
{
	vn_event_t ev;
	while (vn_poll_event(&ev)) vn_event_free(&ev);

	auto sdl_frame = [&](std::vector<vn_event_t> events)
	{
		for (auto &e : events) ASSERT_EQ(vn_push_event(&e), 0);
		mouse_pre_event_proc(&mouse);
		keyboard_pre_event_proc(&mouse);
		vn_event_t e;
		while (vn_poll_event(&e))
		{
			sdl_mouse_event_proc(&mouse, &zc, e);
			sdl_keyboard_event_proc(&mouse, e);
			vn_event_free(&e);
		}
		textedit_add(cur_textedit, NULL);
		mouse_post_event_proc(&mouse, &zc);
		ctrl_textedit_invis(&te, field_box);
	};
	auto text_ev = [](const char *t)
	{
		vn_event_t e{};
		e.type = VN_EV_TEXT;
		snprintf(e.text, sizeof e.text, "%s", t);
		return e;
	};

	te.no_select_all = 1;
	sdl_frame({});
	sdl_frame({button(1, 1)}); // the click gives the focus
	sdl_frame({button(0, 1)});
	ASSERT_EQ(cur_textedit, &te);
	sdl_frame({text_ev("h\xC3\xA9llo"), text_ev(" w")});
	sdl_frame({key(1, SC_BACKSPACE)});
	sdl_frame({key(0, SC_BACKSPACE), key(1, SC_LEFT)});
	sdl_frame({key(0, SC_LEFT)});
	sdl_frame({key(1, SC_LEFT)});
	sdl_frame({key(0, SC_LEFT), text_ev("!")});
	EXPECT_EQ(text(), "h\xC3\xA9ll!o ");
	sdl_frame({key(1, SC_LCTRL), key(1, SC_A)});
	sdl_frame({key(0, SC_A), key(1, SC_X)});
	sdl_frame({key(0, SC_X), key(0, SC_LCTRL)});
	EXPECT_EQ(text(), "");
	sdl_frame({key(1, SC_LCTRL), key(1, SC_V)});
	sdl_frame({key(0, SC_V), key(0, SC_LCTRL)});
	EXPECT_EQ(text(), "h\xC3\xA9ll!o ");
	sdl_frame({key(1, SC_RETURN)});
	EXPECT_EQ(cur_textedit, nullptr);
}
