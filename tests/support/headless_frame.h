// The editor's real frame started headless (no window; the dialogs draw into memory) with arguments of the test's,
// fed synthetic pointer and key events at window pixels, with scripted choosers and boxes. Everything the start-up
// set is undone when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/document/doc_hooks.h"
#include "app/engine/layered_image.h"
#include "app/document/palettes.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/commands/recording.h"
#include "app/main/frame.h"
#include "app/ui/session.h"
#include "app/document/front_end.h"
#include "app/ui/import_thread.h"
#include "app/ui/save_job.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/analysis.h"
#include "app/engine/live_noise.h"
#include "app/ui/bitmap_font.h"
#include "app/engine/sound.h"
#include "support/recorded_history.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_events.h"
#include "vantorlib/platform/sdl_system.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/sound_write.h"

// Holds an analysis worker after its row until the analysis is asked to stop: set as anal_row_hook before a load,
// a long analysis then runs until Quit whatever the machine's speed (a broken stop fails the wait).
inline void headless_hold_analysis_until_stopped()
{
	vn_wait_sleeping("the analysis to be asked to stop", []() { return anal_stop.load() != 0; });
}

// A mono chord of the given seconds at 44.1 kHz written as dir/name, so that every octave has something.
inline std::string chord_wav(const std::string &dir, const char *name, double seconds)
{
	std::vector<float> s((size_t)(seconds * 44100));
	for (size_t i = 0; i < s.size(); i++)
		s[i] = 0.2f * (float)(sin(2. * M_PI * 220. * i / 44100.) + sin(2. * M_PI * 3520. * i / 44100.));
	const std::string p = dir + "/" + name;
	EXPECT_EQ(save_sound_wav_fl32_file(p.c_str(), s.data(), s.size(), 1, 44100), 1);
	return p;
}

struct headless_pointer
{
	int x = 0, y = 0;
	uint32_t mask = 0;
};
inline headless_pointer headless_ptr;

// Pointer, window and cursor calls answered from headless_ptr; returns the set they replace.
inline input_sys_t headless_input_install()
{
	const input_sys_t saved = input_sys;
	input_sys.global_mouse_state = [](int *x, int *y) -> uint32_t
	{
		*x = headless_ptr.x;
		*y = headless_ptr.y;
		return headless_ptr.mask;
	};
	input_sys.window_rect = []() { return recti(xyi(0, 0), xyi(fb->w - 1, fb->h - 1)); };
	input_sys.mod_state = []() { return 0; };
	input_sys.set_relative_mode = [](int) {};
	input_sys.warp_in_window = [](int, int) {};
	input_sys.show_cursor = [](int) {};
	input_sys.raise_window = []() {};
	return saved;
}
inline void headless_input_restore(const input_sys_t &saved)
{
	input_sys = saved;
	headless_ptr = headless_pointer{};
}
// The window focused and the frame's events taken from q.
inline void headless_events_attach(frame_t *f, std::deque<vn_event_t> *q)
{
	mouse.window_focus = 1;
	mouse.window_inside = 1;
	f->event_source = q;
	f->poll_event = [](frame_t *fr, vn_event_t *ev)
	{
		auto *q = (std::deque<vn_event_t> *)fr->event_source;
		if (q->empty()) return 0;
		*ev = q->front();
		q->pop_front();
		return 1;
	};
}
// Letter keys typed at the main window, as the window system queues them for SDL: a press, its text, a release.
inline void sdl_queue_typed_letters(const char *letters)
{
	for (const char *c = letters; *c; c++)
	{
		vn_event_t d{}, t{}, u{};
		d.type = VN_EV_KEY_DOWN, u.type = VN_EV_KEY_UP, t.type = VN_EV_TEXT;
		d.keycode = u.keycode = *c;
		d.scancode = u.scancode = *c - 'a' + 4;
		t.text[0] = *c;
		vn_push_event(&d);
		vn_push_event(&t);
		vn_push_event(&u);
	}
}
// Shuts the frame down and undoes what the shut-down leaves to the process (the record, the editor's hooks).
inline void headless_frame_end(frame_t *f)
{
	key[KEY_QUIT] = 1;
	frame_shutdown(f);
	if (f->threads_left) import_thread_join(); // the process would end here: the next test must not share it
	engine_hooks_reset();
	doc_hooks_reset();
	recording_hooks = recording_hooks_default;
	sound_state_free(&f->snd);
	layered_image_free(&f->doc);
	psnd = NULL;
	frame_main = NULL;
	ui_session = {};
	control_text_free();
	menu_free(menu, menu_count);
	menu = NULL;
	menu_count = 0;
}
// The running history as written so far.
// Points XDG_DATA_HOME at dir/share, a data folder of the test's own, so that the running history and config.txt
// are not shared with tests running beside it; the value it replaced.
inline std::string headless_private_data(const std::string &dir)
{
	const char *data = getenv("XDG_DATA_HOME");
	std::string saved = data ? data : "";
	mkdir((dir + "/share").c_str(), 0755);
	setenv("XDG_DATA_HOME", (dir + "/share").c_str(), 1);
	return saved;
}

inline std::string headless_history()
{
	history_lock();
	if (cmd_out_file) fflush(cmd_out_file);
	history_unlock();
	return vn_test_read_file(history_path);
}

// A headless frame fed events from its own queue, with pointer and key helpers that run a frame per event.
struct headless_frame_driver
{
	frame_t *f = new frame_t{};
	std::deque<vn_event_t> events;
	// A save started in a frame runs on its own thread: with settle_saves the frame that started it is followed
	// by frames until one has taken its outcome (a small save may end inside the frame that started it), so that
	// a test's next frame finds it written (false: the test watches it run).
	bool settle_saves = true;

	virtual ~headless_frame_driver() = default;
	// One frame, then the frames that wait for a save it started.
	int frame_settled()
	{
		int r = frame_run(f);
		vn_wait_until(
		    "a save started in a frame to end",
		    [&]() { return !(settle_saves && save_job_pending() && r == 0); }, [&]() { r = frame_run(f); });
		return r;
	}
	virtual void frames(int n = 1)
	{
		for (int i = 0; i < n; i++) frame_settled();
	}
	// Frames until cond holds; false after a failure naming what, and what seen describes, once the shared bound
	// has passed.
	bool frames_until(const std::string &what, const std::function<bool()> &cond,
	                  const std::function<std::string()> &seen = nullptr, double bound_s = vn_wait_bound_s,
	                  const std::source_location &at = std::source_location::current())
	{
		return vn_wait_until(
		    what, cond, [this]() { frames(); }, seen, bound_s, at);
	}
	// A key pressed and released, with the modifier bits mod held (SDL's: 0x0040 left Ctrl).
	void press_key(int keycode, int scancode, int mod = 0)
	{
		vn_event_t d{}, u{};
		d.type = VN_EV_KEY_DOWN, u.type = VN_EV_KEY_UP;
		d.keycode = u.keycode = keycode;
		d.scancode = u.scancode = scancode;
		d.key_mod = u.key_mod = mod;
		events.push_back(d);
		frames();
		events.push_back(u);
		frames();
	}
	// Text typed into the focused field, in pieces as the window system sends them.
	void type(const std::string &text)
	{
		for (size_t i = 0; i < text.size(); i += 24)
		{
			vn_event_t t{};
			t.type = VN_EV_TEXT;
			snprintf(t.text, sizeof t.text, "%s", text.substr(i, 24).c_str());
			events.push_back(t);
			frames();
		}
	}
	void button(int down)
	{
		vn_event_t e{};
		e.type = down ? VN_EV_BUTTON_DOWN : VN_EV_BUTTON_UP;
		e.button = 1;
		e.clicks = 1;
		headless_ptr.mask = down ? 1 : 0;
		events.push_back(e);
		frames();
	}
	void move_to(int x, int y)
	{
		headless_ptr.x = x, headless_ptr.y = y;
		frames();
	}
	// A click at window pixel (x, y).
	void click_at(int x, int y)
	{
		move_to(x, y);
		button(1);
		button(0);
	}
	// A click on the main window's control i.
	void click_control(int i) { click_at(ctrl[i].x + ctrl[i].hit_x, ctrl[i].y + ctrl[i].hit_y + f->menu_bar_h); }
	// A click on element id of L; link: the frame element the import dialog's "Load" follows (-1 as laid out).
	void click(gui_layout_t *L, int id, int link = -1)
	{
		const int saved = link >= 0 ? L->elem[50]->link_pos_id : 0;
		if (link >= 0) L->elem[50]->link_pos_id = link;
		const rect_t a = sort_rect(gui_layout_elem_comp_area_os(L, id, xy(0, 0)));
		if (link >= 0) L->elem[50]->link_pos_id = saved;
		const xy_t s = to_screen_coord_xy(xy(a.p0.x * 0.8 + a.p1.x * 0.2, (a.p0.y + a.p1.y) * 0.5));
		click_at((int)lrint(s.x), (int)lrint(s.y));
	}
	// Opens the menu titled title with a click on its title and clicks its entry label.
	void choose_entry(const char *title, const char *label)
	{
		int m = 0, x0 = 0, x1 = 0;
		while (m < menu_count && strcmp(menu[m].title, title) != 0) m++;
		ASSERT_LT(m, menu_count) << title;
		ASSERT_TRUE(menu_title_span(&futura16, m, &x0, &x1));
		click_at((x0 + x1) / 2, f->menu_bar_h / 2);
		int k = 0;
		while (k < menu[m].count && strcmp(menu[m].entries[k].label, label) != 0) k++;
		ASSERT_LT(k, menu[m].count) << label;
		const menu_entry_t &e = menu[m].entries[k];
		ASSERT_GT(e.w, 0) << label << " is not drawn";
		click_at(e.x + e.w / 2, e.y + e.h / 2);
	}
	// The live noise loop is in and no build runs.
	bool loop_ready()
	{
		vn_mutex_lock(&f->doc.noise_loop_mutex);
		const bool ready = f->snd.live_noise != NULL;
		vn_mutex_unlock(&f->doc.noise_loop_mutex);
		return ready && !live_noise_preparing.load();
	}
	std::string history() { return headless_history(); }
	// Frames until the document holds a loaded file, no load runs and a finished one has been received.
	bool wait_for_load()
	{
		frames();
		return frames_until(
		    "a loaded file",
		    [this]()
		    {
			    return f->doc.image && f->doc.count > 0 && !import_thread_running() &&
			           thread_data.progress.load() == 0 && f->snd.loader.done.load() == 0;
		    },
		    [this]()
		    {
			    return "layers " + std::to_string(f->doc.count) + ", image " +
			           (f->doc.image ? "made" : "none") + ", import running " +
			           std::to_string(import_thread_running()) + ", progress " +
			           std::to_string(thread_data.progress.load()) + ", loader done " +
			           std::to_string(f->snd.loader.done.load());
		    });
	}
};

struct HeadlessFrameTest : testing::Test, headless_frame_driver
{
	std::string dir, cwd, saved_data_home;
	input_sys_t saved_sys{};
	scripted_answers answers;
	std::vector<std::string> args;
	std::vector<char *> argv;
	bool started = false;
	int last_run = 0; // what the last frame_run returned (non-zero: the loop would end)
	std::string out;  // what the frames wrote on stdout (the scripted choosers' and boxes' log among it)

	void SetUp() override
	{
		char buf[4096];
		cwd = getcwd(buf, sizeof buf) ? buf : ".";
		dir = vn_test_tmpdir("headless_frame");
		saved_data_home = headless_private_data(dir);
		setenv("GLIMMERQUILL_RESOURCES", (vn_test_source_dir() + "/app/resources/generated").c_str(), 1);
		saved_sys = headless_input_install();
		vn_sdl_video_init(); // the key names (F3 and the like) need SDL's key map
	}
	// Start-up with the arguments after the program's name; the running history is emptied unless kept.
	void start(std::vector<std::string> a = {}, bool keep_history = false)
	{
		args = a;
		args.insert(args.begin(), "glimmerquill");
		argv.clear();
		for (auto &s : args) argv.push_back(s.data());
		argv.push_back(NULL);
		ASSERT_EQ(frame_startup_headless(f, (int)args.size(), argv.data()), 0);
		started = true;
		if (!keep_history) unlink(history_path);
		// the live noise tables and many analysis bands are slow to make under the sanitizers
		key[KEY_LIVE_SYNTH_REQ] = 0;
		f->snd.anal_params.bpo = 12.f;
		headless_events_attach(f, &events);
	}
	void TearDown() override
	{
		if (started)
		{
			headless_frame_end(f);
			for (layered_image_t *p : {&palette, &gradient, &rainbow})
			{
				free(p->colour);
				p->colour = NULL;
			}
		}
		headless_input_restore(saved_sys);
		setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
		if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cwd";
		for (auto &k : key) k = 0;
		anal_row_hook = NULL;
		delete f;
	}
	void script(const std::string &text) { answers.set(dir, text); }
	void frames(int n = 1) override
	{
		testing::internal::CaptureStdout();
		for (int i = 0; i < n; i++) last_run = frame_settled();
		out += testing::internal::GetCapturedStdout();
	}
};
