// The in-window menu bar driven by the pointer on the editor's frame run headless: every entry of every menu
// chosen at the pixels where it is drawn, the layer list, a long list scrolled by the wheel, keys typed while a
// chooser is up, and the jumps of Down and Up under playback.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/document/doc_hooks.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "app/document/paint_queue.h"
#include "app/commands/os.h"
#include "support/headless_frame.h"
#include "support/recorded_history.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/platform/modal.h"
#include "vantorlib/platform/sdl_events.h"
#include "vantorlib/platform/sdl_system.h"

namespace
{
// Entries the frame or its threads keep for themselves; a menu choice never writes them.
bool frame_owned(int i)
{
	return i == 34 || i == 37 || i == 66 || i == 87 || i == 88 || i == 115 || (i >= 116 && i <= 125) || i == 131 ||
	       i == 138 || i == 140;
}

struct change_t
{
	int index; // into key, or -1 for mouse_function
	int value;
	bool operator==(const change_t &o) const { return index == o.index && value == o.value; }
};

std::ostream &operator<<(std::ostream &o, const change_t &c) { return o << "[" << c.index << "]=" << c.value; }

struct FrameMenus : testing::Test
{
	frame_t *f = new frame_t{};
	std::deque<vn_event_t> events;
	std::string dir, cwd, old_path, old_home, old_data, opened_log;
	input_sys_t saved_sys{};
	scripted_answers answers;
	char arg0[16] = "glimmerquill";
	char *argv[2] = {arg0, NULL};
	bool sdl_queue = false; // events through SDL's own queue rather than the test's

	// What the menu step changed in the frame of a choice; undone at once when neutral is set, so that the
	// frame's later steps do not act on it.
	static inline FrameMenus *self = nullptr;
	std::vector<int> before_keys;
	int before_tool = 0;
	std::vector<change_t> changes;
	bool neutral = true;
	std::vector<int> raised_after_events; // key entries seen set once the events were taken
	std::vector<int> watched;

	void SetUp() override
	{
		self = this;
		char buf[4096];
		cwd = getcwd(buf, sizeof buf) ? buf : ".";
		dir = vn_test_tmpdir("frame_menus");
		setenv("GLIMMERQUILL_RESOURCES", (vn_test_source_dir() + "/app/resources/generated").c_str(), 1);
		// a home of its own: the running history and the preferences of tests running beside it stay theirs
		old_home = getenv("HOME") ? getenv("HOME") : "";
		old_data = headless_private_data(dir);
		setenv("HOME", dir.c_str(), 1);
		// the desktop's opener writes its argument to a log
		opened_log = dir + "/opened.txt";
		const std::string fake =
		    vn_test_write_file(dir, "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened_log + "\"\n");
		chmod(fake.c_str(), 0755);
		old_path = getenv("PATH") ? getenv("PATH") : "";
		setenv("PATH", (dir + ":" + old_path).c_str(), 1);
		answers.set(dir, "cancel\ncancel\ncancel\ncancel\n");

		saved_sys = headless_input_install();
		// the window: the bar above the drawing area
		input_sys.window_rect = []()
		{ return recti(xyi(0, 0), xyi(SCRN_W - 1, SCRN_H + (frame_main ? frame_main->menu_bar_h : 0) - 1)); };
		ASSERT_EQ(frame_startup_headless(f, 1, argv), 0);
		ASSERT_EQ(std::string(history_path).rfind(dir, 0), 0u) << history_path;
		// the History menu shown too
		menu_free(menu, menu_count);
		key[KEY_HISTORY_MENU] = 1;
		menu = menu_init(&menu_count, &futura16);
		refresh_history_menu_checks(menu, menu_count);

		mouse.window_focus = 1;
		mouse.window_inside = 1;
		f->event_source = &events;
		f->poll_event = [](frame_t *fr, vn_event_t *ev)
		{
			if (self->sdl_queue) return vn_poll_event(ev);
			auto *q = (std::deque<vn_event_t> *)fr->event_source;
			if (q->empty()) return 0;
			*ev = q->front();
			q->pop_front();
			return 1;
		};
		f->trace = [](frame_t *, const char *step)
		{
			FrameMenus *t = self;
			if (strcmp(step, "pointer zone") == 0)
				for (int i : t->watched)
					if (key[i]) t->raised_after_events.push_back(i);
			if (strcmp(step, "menu bar") == 0)
			{
				t->before_keys.assign(KEY_COUNT, 0);
				for (int i = 0; i < KEY_COUNT; i++) t->before_keys[i] = key[i];
				t->before_tool = mouse_function;
			}
			if (strcmp(step, "layer ops") == 0 && !t->before_keys.empty())
			{
				for (int i = 0; i < KEY_COUNT; i++)
					if (!frame_owned(i) && key[i] != t->before_keys[i])
					{
						t->changes.push_back({i, key[i]});
						if (t->neutral) key[i] = t->before_keys[i];
					}
				if (mouse_function != t->before_tool)
				{
					t->changes.push_back({-1, mouse_function.load()});
					if (t->neutral) mouse_function = t->before_tool;
				}
			}
		};
		frames(2);
	}
	void TearDown() override
	{
		vn_modal_shown_hook = NULL;
		headless_frame_end(f);
		menu_opened = -1;
		mouse_function = 0;
		headless_input_restore(saved_sys);
		setenv("PATH", old_path.c_str(), 1);
		setenv("HOME", old_home.c_str(), 1);
		setenv("XDG_DATA_HOME", old_data.c_str(), 1);
		if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cwd";
		for (auto &k : key) k = 0;
		if (sdl_queue) vn_sdl_quit();
		delete f;
		self = nullptr;
	}

	void frames(int n = 1)
	{
		for (int i = 0; i < n; i++) frame_run(f);
	}
	void push(const vn_event_t &ev)
	{
		if (sdl_queue)
			ASSERT_EQ(vn_push_event(&ev), 0);
		else
			events.push_back(ev);
	}
	void move(int x, int y)
	{
		headless_ptr.x = x, headless_ptr.y = y;
		vn_event_t m{};
		m.type = VN_EV_MOTION;
		m.x = x, m.y = y;
		push(m);
		frames();
	}
	void button(bool down)
	{
		vn_event_t b{};
		b.type = down ? VN_EV_BUTTON_DOWN : VN_EV_BUTTON_UP;
		b.button = 1;
		b.clicks = 1;
		b.x = headless_ptr.x, b.y = headless_ptr.y;
		headless_ptr.mask = down ? 1 : 0;
		push(b);
		frames();
	}
	void click(int x, int y)
	{
		move(x, y);
		button(true);
		button(false);
	}
	void key_press(int keycode, int scancode, int mod = 0)
	{
		vn_event_t d{}, u{};
		d.type = VN_EV_KEY_DOWN, u.type = VN_EV_KEY_UP;
		d.keycode = u.keycode = keycode;
		d.scancode = u.scancode = scancode;
		d.key_mod = u.key_mod = mod;
		push(d);
		frames();
		push(u);
		frames();
	}
	// Window pixels of the middle of menu i's title, as the bar draws it.
	xyi_t title_centre(int i)
	{
		int x0 = 0, x1 = 0;
		EXPECT_TRUE(menu_title_span(&futura16, i, &x0, &x1)) << i;
		return xyi((x0 + x1) / 2, f->menu_bar_h / 2);
	}
	// Opens menu i with a click on its title; its list is then drawn and its entries have their rectangles.
	void open_menu(int i)
	{
		const xyi_t t = title_centre(i);
		click(t.x, t.y);
		ASSERT_EQ(menu_opened, i) << menu[i].title;
	}
	// Window pixels of the middle of entry k of the open list.
	xyi_t entry_centre(int i, int k)
	{
		const menu_entry_t &e = menu[i].entries[k];
		EXPECT_GT(e.w, 0) << menu[i].title << " " << e.label;
		return xyi(e.x + e.w / 2, e.y + e.h / 2);
	}
	// The wheel over the open list i until entry k is drawn.
	void scroll_to(int i, int k)
	{
		for (int n = 0; n < 200 && menu[i].entries[k].w == 0; n++) // scroll steps, not a wait
		{
			int first = 0;
			while (first < menu[i].count && menu[i].entries[first].w == 0) first++;
			ASSERT_LT(first, menu[i].count) << "nothing of the list is drawn";
			const xyi_t c = entry_centre(i, first);
			headless_ptr.x = c.x, headless_ptr.y = c.y;
			vn_event_t w{};
			w.type = VN_EV_WHEEL;
			w.wheel_y = first < k ? -1 : 1;
			push(w);
			frames(2);
		}
	}
	// Opens menu i and clicks entry k; what the menu step changed in the frame of the release.
	std::vector<change_t> choose(int i, int k)
	{
		open_menu(i);
		scroll_to(i, k);
		const xyi_t e = entry_centre(i, k);
		move(e.x, e.y);
		EXPECT_EQ(f->menu_highlight, k) << menu[i].entries[k].label;
		button(true);
		changes.clear();
		button(false);
		EXPECT_EQ(menu_opened, -1) << "the list closes after a choice";
		return changes;
	}
	int lines_opened()
	{
		const std::string log = vn_test_file_exists(opened_log) ? vn_test_read_file(opened_log) : "";
		return (int)std::count(log.begin(), log.end(), '\n');
	}
	bool wait_opened(int n)
	{
		return vn_wait_sleeping(
		    std::to_string(n) + " lines opened", [&]() { return lines_opened() >= n; },
		    [&]() { return std::to_string(lines_opened()) + " lines"; }, 5);
	}
	void make_document(int layers)
	{
		char line[64] = "Dimensions 100 px x 60 px";
		int redraw = 0;
		run_line(line, &f->snd, NULL, &redraw, NULL);
		for (int i = 0; i < layers; i++)
		{
			snprintf(line, sizeof line, "New layer \"l%d\"", i);
			run_line(line, &f->snd, NULL, &redraw, NULL);
		}
		frames(2);
	}
};

std::vector<change_t> req(int k, int v = 1) { return {{k, v}}; }
std::vector<change_t> tool(int t) { return {{-1, t}}; }

// What each entry's choice leaves in key (or in the tool) in the frame it is chosen; the Help entries that open
// something with the desktop change nothing there (checked through the opener's log).
const std::map<std::string, std::vector<change_t>> &expected_effects()
{
	static const std::map<std::string, std::vector<change_t>> m = {
	    {"New...", req(7)},
	    {"Open...", req(9)},
	    {"Resume Last Session", req(10)},
	    {"Close", {}},
	    {"Save...", req(151)},
	    {"Reload", {{15, 1}, {147, 1}}},
	    {"Quit", req(0)},
	    {"Undo", req(26)},
	    {"Copy", req(24)},
	    {"Paste", {}},
	    {"Erase Mask", req(17)},
	    {"Default Values", req(22)},
	    {"Extend/cut duration...", req(152)},
	    {"Change sound duration...", req(153)},
	    {"Console...", req(2)},
	    {"Loop Playback", req(43)},
	    {"Pause After Current Loop", req(144)},
	    {"Live Synthesis", req(134)},
	    {"Set Live Synthesis Noise Loop Duration...", req(154)},
	    {"Save Live Synthesis Output to File...", req(136)},
	    {"Suspend Output to File", req(142)},
	    {"Unnormalised Output", req(59)},
	    {"Mix Channel Files to Stereo...", req(65)},
	    {"Suspend Processing", req(47)},
	    {"Long Block Duration", req(41)},
	    {"Constant Time Resolution Analysis", req(49)},
	    {"Linear Knob Control", req(45)},
	    {"Audio Output Device...", req(149)},
	    {"Volume Limiter...", req(148)},
	    {"Time in pixels", req(128, 1)},
	    {"Time in percents", req(128, 2)},
	    {"Time in seconds", req(128, 3)},
	    {"Frequency positions in pixels", req(129, 1)},
	    {"Frequency positions in percents", req(129, 2)},
	    {"Frequency positions in Hertz", req(129, 4)},
	    {"Frequency positions in notes", req(129, 6)},
	    {"Frequency dimensions in pixels", req(130, 1)},
	    {"Frequency dimensions in percents", req(130, 2)},
	    {"Frequency dimensions in semitones", req(130, 5)},
	    {"Relative selection index", req(132)},
	    {"Force Fast Image Display", req(55)},
	    {"Force Smooth Image Display", req(57)},
	    {"4/4 Rhythm Overlay", req(51)},
	    {"Semitone Overlay", req(53)},
	    {"Cursor", tool(0)},
	    {"Move Tool", tool(6)},
	    {"Rectangle Tool", tool(5)},
	    {"Dark Spray", tool(1)},
	    {"White Paint Spray", tool(2)},
	    {"Brighten Spray", tool(3)},
	    {"Smart Erase", tool(4)},
	    {"Harmonics Modifier", req(28)},
	    {"Magnet Modifier", req(27)},
	    {"Invert", req(30)},
	    {"Mask Invert", req(29)},
	    {"Horizontal Flip", req(31)},
	    {"Vertical Flip", req(32)},
	    {"Rotate Clockwise (90\xB0)", req(33, 2)},
	    {"Rotate 180\xB0", req(33, 3)},
	    {"Rotate Counter-Clockwise (270\xB0)", req(33, 4)},
	    {"Horizontal Average", req(70)},
	    {"Vertical Average", req(71)},
	    {"Horizontal Curves", req(72)},
	    {"Vertical Curves", req(73)},
	    {"Fill from Maxima to Left", req(74)},
	    {"Fill from Maxima to Bottom", req(75)},
	    {"Normalise to 1.0", req(76)},
	    {"Set Pixel Sum to 1.0", req(77)},
	    {"Horizontal Normalisation", req(78)},
	    {"Vertical Normalisation", req(79)},
	    {"1 / x", req(80)},
	    {"Square", req(81)},
	    {"Square Root", req(82)},
	    {"Fill with White Noise", req(83)},
	    {"Fill with Pink Noise", req(84)},
	    {"Fill with Brown Noise", req(85)},
	    {"Group to Nearest Semitone", req(86)},
	    {"New Layer", req(89)},
	    {"Duplicate Layer", req(90)},
	    {"Add Separator", req(91)},
	    {"Merge Down", req(92)},
	    {"Delete Layer", req(93)},
	    {"Merge All to New Layer", req(94)},
	    {"Move Layer Up", req(95)},
	    {"Move Layer Down", req(96)},
	    {"View Current Layer Only", req(97)},
	    {"View Current Group Only", req(99)},
	    {"Set Central Convolution Point", tool(7)},
	    {"Turn Off Layer", req(146)},
	    {"Addition", req(101)},
	    {"Multiplication", req(102)},
	    {"Division", req(103)},
	    {"Division (Reverse Order)", req(104)},
	    {"Subtraction", req(105)},
	    {"Subtraction (Reverse Order)", req(106)},
	    {"Difference", req(107)},
	    {"Minimum", req(108)},
	    {"Maximum", req(109)},
	    {"Vertical Propagation", req(110)},
	    {"Horizontal Propagation", req(111)},
	    {"Horizontal Propagation (Looped)", req(112)},
	    {"Convolution", req(113)},
	    {"Convolution (Looped)", req(114)},
	    {"No Layer", {}},
	    {"Open Manual...", {}},
	    {"About...", req(150)},
	    {"Check for Updates Online...", {}},
	    {"Open Glimmerquill Files Folder", {}},
	};
	return m;
}
} // namespace

TEST_F(FrameMenus, EveryEntryOfEveryMenuIsChosenWithThePointer)
{
	const auto &effects = expected_effects();
	const std::vector<std::string> desktop = {"Open Manual...", "Check for Updates Online...",
	                                          "Open Glimmerquill Files Folder"};
	int opened = 0, chosen = 0;
	// the guide beside the resources as the build installs it, and a web site, so that both Help pages open
	const std::string prog = dir + "/prog", resources = vn_test_source_dir() + "/app/resources/generated";
	mkdir(prog.c_str(), 0755);
	mkdir((prog + "/docs").c_str(), 0755);
	vn_test_write_file(prog + "/docs/index.html", "guide\n");
	ASSERT_EQ(symlink(resources.c_str(), (prog + "/resources").c_str()), 0);
	setenv("GLIMMERQUILL_RESOURCES", (prog + "/resources").c_str(), 1);
	const std::string site = web_site_url;
	snprintf(web_site_url, sizeof web_site_url, "https://glimmerquill.test");
	for (int i = 0; i < menu_count; i++)
		for (int k = 0; k < menu[i].count; k++)
		{
			const std::string label = menu[i].entries[k].label;
			if (label == "-") continue;
			const auto it = effects.find(label);
			ASSERT_NE(it, effects.end()) << "no expectation for " << label;
			// start from states that the choice visibly changes
			const bool picks_tool = it->second.size() == 1 && it->second[0].index == -1;
			mouse_function = picks_tool && it->second[0].value != 1 ? 1 : 0;
			key[128] = key[129] = key[130] = key[132] = 0;
			const std::vector<change_t> got = choose(i, k);
			EXPECT_EQ(got, it->second) << menu[i].title << " > " << label;
			if (std::find(desktop.begin(), desktop.end(), label) != desktop.end())
			{
				EXPECT_TRUE(wait_opened(++opened)) << label << " opened nothing";
			}
			chosen++;
		}
	EXPECT_EQ(chosen, (int)effects.size()); // every menu was reached
	setenv("GLIMMERQUILL_RESOURCES", resources.c_str(), 1);
	snprintf(web_site_url, sizeof web_site_url, "%s", site.c_str());
	const std::string log = vn_test_read_file(opened_log);
	EXPECT_NE(log.find("Glimmerquill"), std::string::npos) << log; // the files folder
	EXPECT_NE(log.find("/prog/docs/index.html"), std::string::npos) << log;
	EXPECT_NE(log.find("https://glimmerquill.test/download.php"), std::string::npos) << log;
}

TEST_F(FrameMenus, TheBarAndTheListAreDrawnWhereThePointerFindsThem)
{
	// hovering a title's span highlights it in the bar; the open list lies below the bar, the highlighted
	// entry drawn where the pointer is
	open_menu(1); // Edit
	const int w = SCRN_W;
	int x0 = 0, x1 = 0;
	ASSERT_TRUE(menu_title_span(&futura16, 1, &x0, &x1));
	EXPECT_EQ(sfb1[(size_t)(f->menu_bar_h / 2) * w + x0 + 2], palette_pixel(7));
	EXPECT_NE(sfb1[(size_t)(f->menu_bar_h / 2) * w + x0 - 2], palette_pixel(7));
	const xyi_t c = entry_centre(1, 2); // Copy
	ASSERT_GT(menu[1].entries[2].w, 0);
	EXPECT_GE(menu[1].entries[0].y, f->menu_bar_h);
	move(c.x, c.y);
	EXPECT_EQ(f->menu_highlight, 2);
	const menu_entry_t &e = menu[1].entries[2];
	EXPECT_EQ(sfb1[(size_t)(e.y + 1) * w + e.x + 2], palette_pixel(7));
	EXPECT_NE(sfb1[(size_t)(e.y - 2) * w + e.x + 2], palette_pixel(7));

	// moving along the bar with the list open shows the menu under the pointer; a click on the open menu's
	// title closes it
	const xyi_t o = title_centre(6);
	move(o.x, o.y);
	EXPECT_EQ(menu_opened, 6);
	click(o.x, o.y);
	EXPECT_EQ(menu_opened, -1);

	// press on a title, drag down the list and let go on an entry
	const xyi_t l = title_centre(2); // Options
	move(l.x, l.y);
	button(true);
	EXPECT_EQ(menu_opened, 2);
	const xyi_t loop = entry_centre(2, 0);
	move(loop.x, loop.y);
	neutral = false;
	button(false);
	EXPECT_EQ(key[KEY_LOOP_PLAYBACK].load(), 1);
	EXPECT_EQ(menu_opened, -1);

	// Esc closes an open list
	open_menu(3);
	key_press(27, 41);
	EXPECT_EQ(menu_opened, -1);

	// a click beside the list closes it and takes nothing beneath
	open_menu(5);
	const int before = f->pointer.taken;
	click(SCRN_W - 20, SCRN_H / 2);
	EXPECT_EQ(menu_opened, -1);
	EXPECT_EQ(f->pointer.taken, before);
}

TEST_F(FrameMenus, PressesOnTheBarAndTheListTakeNothingBeneath)
{
	make_document(1);
	ASSERT_NE(f->doc.display, nullptr);
	neutral = false;
	mouse_function = 1;                 // dark spray
	open_menu(7);                       // Layers: its list lies over the view
	const xyi_t e = entry_centre(7, 8); // the separator after Move Layer Down: no action
	const int y = e.y - f->menu_bar_h;
	ASSERT_TRUE(e.x >= f->doc.view_x && e.x < f->doc.view_x + f->doc.view_w && y >= f->doc.view_y &&
	            y < f->doc.view_y + f->doc.view_h)
	    << "the list is not over the view";
	move(e.x, e.y);
	button(true);
	EXPECT_EQ(f->pointer.zone & ~PZ_SCROLL, PZ_MENU);
	button(false);
	EXPECT_EQ(menu_opened, -1);
	// the same press with no list open paints
	button(true);
	EXPECT_EQ(f->pointer.zone & ~PZ_SCROLL, PZ_IMAGE);
	button(false);
}

TEST_F(FrameMenus, LayerEntriesSelectTheirLayerAndALongListScrollsWithTheWheel)
{
	make_document(3);
	neutral = false;
	// new layers through the menu
	for (int n = 0; n < 2; n++) choose(7, 0);
	ASSERT_EQ(f->doc.count, 5);
	ASSERT_EQ(menu[7].count, MENU_LAYER_LIST_START + 5);
	choose(7, MENU_LAYER_LIST_START + 4); // the bottom layer
	EXPECT_EQ(f->doc.selected, 0);
	choose(7, MENU_LAYER_LIST_START); // the top one
	EXPECT_EQ(f->doc.selected, 4);

	// enough layers that the list runs past the window: the wheel brings the last ones up
	for (;;)
	{
		open_menu(7);
		const bool fits = menu[7].entries[menu[7].count - 1].w > 0;
		key_press(27, 41); // Esc closes it
		if (!fits) break;
		ASSERT_LT(f->doc.count, 60);
		menu_do_action(8010);
		frames();
	}
	const int last = menu[7].count - 1;
	open_menu(7);
	EXPECT_EQ(menu[7].entries[last].w, 0) << "the last layer is below the window";
	const float zoom = zoom_h;
	scroll_to(7, last);
	EXPECT_EQ(zoom_h, zoom) << "the wheel scrolled the list, not the view";
	ASSERT_GT(menu[7].entries[last].w, 0);
	EXPECT_LE(menu[7].entries[last].y + menu[7].entries[last].h, SCRN_H + f->menu_bar_h);
	const xyi_t b = entry_centre(7, last);
	click(b.x, b.y);
	EXPECT_EQ(f->doc.selected, 0);
}

TEST_F(FrameMenus, KeysTypedWhileAChooserIsUpRunNoShortcut)
{
	ASSERT_EQ(vn_sdl_video_init(), 0) << vn_sdl_error();
	sdl_queue = true;
	make_document(2);
	neutral = false;
	watched = {KEY_ERASE_MASK, KEY_MERGE_DOWN};
	vn_event_t shift{}; // Shift held: a flag to let go later
	shift.type = VN_EV_KEY_DOWN, shift.keycode = 0x400000E1, shift.scancode = 225;
	push(shift);
	frames();
	ASSERT_EQ(key[KEY_SHIFT].load(), 1);

	// while the mixing chooser is up the user types "ej" into the main window and lets Shift go
	vn_modal_shown_hook = []()
	{
		sdl_queue_typed_letters("ej");
		vn_event_t s{};
		s.type = VN_EV_KEY_UP, s.keycode = 0x400000E1, s.scancode = 225;
		vn_push_event(&s);
	};
	int mix = -1;
	for (int k = 0; k < menu[2].count; k++)
		if (strcmp(menu[2].entries[k].label, "Mix Channel Files to Stereo...") == 0) mix = k;
	ASSERT_GE(mix, 0);
	testing::internal::CaptureStdout();
	choose(2, mix);
	frames(3);
	const std::string asked = testing::internal::GetCapturedStdout();
	EXPECT_NE(asked.find("-> cancel"), std::string::npos) << asked; // the chooser was shown
	vn_modal_shown_hook = NULL;
	EXPECT_TRUE(raised_after_events.empty()) << "a typed key ran its shortcut";
	EXPECT_EQ(f->doc.count, 2);
	EXPECT_EQ(key[KEY_SHIFT].load(), 0) << "the release is still taken";

	// the same key pressed afterwards is taken
	key_press('j', 13);
	ASSERT_FALSE(raised_after_events.empty());
	for (int k : raised_after_events) EXPECT_EQ(k, KEY_MERGE_DOWN);
	EXPECT_EQ(f->doc.count, 1);
}

TEST_F(FrameMenus, DownAndUpJumpOnceAndPlaybackMovesOn)
{
	make_document(1);
	sound_t *s = &f->snd;
	key[KEY_LOOP_PLAYBACK] = 0;
	// the live synthesis plays once its noise loop is ready (published under noise_loop_mutex)
	auto loop_ready = [&]()
	{
		vn_mutex_lock(&s->image->noise_loop_mutex);
		const bool ready = s->live_noise != NULL;
		vn_mutex_unlock(&s->image->noise_loop_mutex);
		return ready;
	};
	ASSERT_TRUE(vn_wait_until(
	    "the live noise loop ready", [&]() { return !key[KEY_LIVE_SYNTH] || loop_ready(); }, [&]() { frames(); }));
	ASSERT_GT(s->len, 16384);
	ASSERT_EQ(s->stopped.load(), 1);
	// frames (of at least a millisecond each) until the audio thread has played a quarter of the sound
	auto played_on = [&]()
	{
		vn_wait_until(
		    "a quarter of the sound played",
		    [&]() { return s->play_pos.load() >= s->len / 4 || s->stopped.load(); }, [&]() { frames(); },
		    [&]() { return "play position " + std::to_string(s->play_pos.load()); });
		return s->play_pos.load() >= s->len / 4;
	};

	s->play_pos = 2000;
	key_press(0x40000051, 81); // Down
	EXPECT_EQ(s->play_pos.load(), 0);
	EXPECT_EQ(key[KEY_GO_START].load(), 0);
	key_press(' ', 44); // Play
	ASSERT_EQ(s->stopped.load(), 0);
	EXPECT_TRUE(played_on()) << "playback stayed on the first columns: " << s->play_pos.load();

	key_press(0x40000052, 82); // Up: the end, where playback stops
	EXPECT_EQ(key[KEY_GO_END].load(), 0);
	ASSERT_TRUE(vn_wait_until(
	    "playback to stop at the end", [&]() { return s->stopped.load() != 0; }, [&]() { frames(); },
	    [&]() { return "play position " + std::to_string(s->play_pos.load()); }));
	frames(2);          // the play button follows
	key_press(' ', 44); // Play again: from the start, not from the end
	ASSERT_EQ(s->stopped.load(), 0);
	EXPECT_TRUE(played_on()) << "playback stayed at the end: " << s->play_pos.load();
}

TEST_F(FrameMenus, EscThatClosesAMenuKeepsTheToolAndTheNextDragPaints)
{
	make_document(1);
	neutral = false;
	const control_t &spray = ctrl[18]; // the white paint spray
	click(spray.x + spray.hit_x, spray.y + spray.hit_y + f->menu_bar_h);
	ASSERT_EQ(mouse_function.load(), TOOL_WHITE);
	const int sel = f->doc.selected >= 0 ? f->doc.selected : f->doc.count - 1;
	ASSERT_GE(sel, 0);
	const float **data = (const float **)f->doc.layers[sel].data;
	ASSERT_NE(data, nullptr);
	auto painted = [&]()
	{
		double sum = 0.;
		for (int y = 0; y < f->doc.height; y++)
			for (int x = 0; x < f->doc.width; x++) sum += fabs(data[y][x]);
		return sum;
	};
	const double before = painted();

	for (int m : {5, 0}) // the Tools menu, then File
	{
		open_menu(m);
		key_press(27, 41); // Esc
		EXPECT_EQ(menu_opened, -1);
		EXPECT_EQ(mouse_function.load(), TOOL_WHITE) << menu[m].title;
	}

	// a drag across the middle of the view paints and leaves the play position alone
	const int64_t play = f->snd.play_pos.load();
	const int x0 = f->doc.view_x + f->doc.view_w / 4, x1 = f->doc.view_x + 3 * f->doc.view_w / 4;
	const int y = f->doc.view_y + f->doc.view_h / 2 + f->menu_bar_h;
	move(x0, y);
	button(true);
	EXPECT_EQ(f->pointer.zone & ~PZ_SCROLL, PZ_IMAGE) << "the press went to the play position";
	for (int x = x0; x <= x1; x += (x1 - x0) / 8) move(x, y);
	button(false);
	ASSERT_TRUE(vn_wait_until(
	    "the painting and its redraw to end", [&]() { return !paint_queue_busy() && !f->redraw_thread; },
	    [&]() { frames(); }));
	EXPECT_GT(painted(), before) << "the drag did not paint";
	EXPECT_EQ(f->snd.play_pos.load(), play) << "the drag moved the play position";
}
