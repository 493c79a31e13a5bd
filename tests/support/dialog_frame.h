// Dialogs run frame by frame into an offscreen framebuffer under the window manager: synthetic clicks and keys on
// their layout elements, scripted choosers, a history file of the test's own and the real recorder and
// interpreter. A test names its windows in register_windows, which every frame calls before the manager's pass.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/dialog_import.h"
#include "app/ui/save_job.h"
#include "app/commands/doc_files.h"
#include "app/commands/recording.h"
#include "support/interp_fixture.h"
#include "support/recorded_history.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/gui/input_fixture.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/platform/dialog_script.h"
#include "vantorlib/platform/sdl_system.h"

class DialogFrameTest : public InputTest
{
      public:
	interp_fixture *fx = nullptr;
	own_history *own = nullptr;
	scripted_answers *answers = nullptr;
	std::vector<vn_event_t> pending;
	int screen_dirty = 0, gui_drawn = 0;

	// The windows of one frame.
	virtual void register_windows() {}

	void SetUp() override
	{
		InputTest::SetUp();
		ASSERT_EQ(vn_sdl_video_init(), 0) << vn_sdl_error(); // key names need SDL's keymap
		free_raster(&f.r);
		f = init_framebuffer(xyi(640, 480), xyi(0, 0), RASTER_MODE_LRGB);
		fake.win = recti(xyi(0, 0), xyi(639, 479));
		calc_screen_limits(&zc);
		window_manager_free();
		fx = new interp_fixture;
		own = new own_history(fx->dir);
	}
	void TearDown() override
	{
		vn_wait_sleeping("the import thread to end", []() { return !import_thread_data()->running.load(); });
		import_thread_join(); // ended: joined as the editor's shut-down does
		cur_textedit = NULL;
		delete answers;
		answers = nullptr;
		delete own;
		own = nullptr;
		delete fx;
		window_manager_free();
		vn_sdl_quit();
		InputTest::TearDown();
	}
	// A 10 x 6 image, brighter to the right, saved as fx->dir/name; its path.
	std::string image_file(const std::string &name)
	{
		float **img = (float **)calloc_2d_contig(6, 10, sizeof(float));
		for (int y = 0; y < 6; y++)
			for (int x = 0; x < 10; x++) img[y][x] = 0.05f * (x + 1);
		const std::string p = fx->dir + "/" + name;
		save_image_gq(img, 10, 6, p.c_str());
		free_2d(img, 1);
		return p;
	}
	void script(const std::string &text)
	{
		if (answers)
			answers->set(fx->dir, text);
		else
			answers = new scripted_answers(fx->dir, text);
	}
	// One frame: input, the focused field's editing keys (as the editor's frame applies them), the windows.
	void run()
	{
		frame(pending);
		pending.clear();
		textedit_add(cur_textedit, NULL);
		register_windows();
		window_manager();
		// a save the frame started runs on its own thread (a small one may already have ended): it is waited
		// for, and its outcome taken in a pass
		if (!save_job_pending()) return;
		vn_wait_sleeping("the save the frame started to end", []() { return !save_job_running(); });
		register_windows();
		window_manager();
	}
	void move_to_elem(gui_layout_t *L, int id)
	{
		const rect_t a = sort_rect(gui_layout_elem_comp_area_os(L, id, xy(0, 0)));
		const xy_t s = to_screen_coord_xy(xy(a.p0.x * 0.8 + a.p1.x * 0.2, (a.p0.y + a.p1.y) * 0.5));
		fake.gx = (int)lrint(s.x);
		fake.gy = (int)lrint(s.y);
	}
	// A press and a release of button b (1 left, 3 right) where the pointer is, a frame each after one to settle.
	void press_release(int b = 1)
	{
		const uint32_t mask = b == 3 ? 4u : 1u;
		run();
		fake.mask = mask, pending.push_back(button(1, b));
		run();
		fake.mask = 0, pending.push_back(button(0, b));
		run();
	}
	void click(gui_layout_t *L, int id, int b = 1)
	{
		move_to_elem(L, id);
		press_release(b);
	}
	// The named key pressed in one frame and released in the next.
	void tap(const char *name)
	{
		const int sc = get_scancode_by_key_name(name);
		pending.push_back(key(1, sc));
		run();
		pending.push_back(key(0, sc));
		run();
	}
	// Text typed into the focused field.
	void type(const char *text)
	{
		vn_event_t t{};
		t.type = VN_EV_TEXT;
		snprintf(t.text, sizeof t.text, "%s", text);
		pending.push_back(t);
		run();
	}
	std::string history()
	{
		vn_wait_sleeping("the import thread to end", []() { return !import_thread_data()->running.load(); });
		return own->read();
	}
};
