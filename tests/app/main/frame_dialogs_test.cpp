// The frame's dialog step: menu requests reach their dialogs, in the frame's order, and the console's state
// follows its flag.
#include <gtest/gtest.h>

#include "app/ui/dialog_duration.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/menus.h"
#include "app/main/frame.h"
#include "app/main/frame_steps.h"
#include "app/document/front_end.h"
#include "vantorlib/gui/input_fixture.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/platform/sdl_system.h"

namespace
{
struct FrameDialogs : InputTest
{
	frame_t *f = new frame_t{};
	void SetUp() override
	{
		InputTest::SetUp();
		ASSERT_EQ(vn_sdl_video_init(), 0) << vn_sdl_error(); // key names need SDL's keymap
		window_manager_free();
		for (auto &k : ::key) k = 0;
	}
	void TearDown() override
	{
		for (auto &k : ::key) k = 0;
		cur_textedit = NULL;
		window_manager_free();
		delete f;
		vn_sdl_quit();
		InputTest::TearDown();
	}
	static int z_of(window_func_t func)
	{
		const int i = window_find_id_by_func(func, (void *)func);
		return i < 0 ? -1 : wind_man.window[i].z;
	}
};
} // namespace

TEST_F(FrameDialogs, MenuEntriesOpenTheirDialogsInOrderAndTheConsoleFollowsItsFlag)
{
	// File > New..., Edit > Extend/cut duration..., Change sound duration..., Console...
	for (int code : {1010, 2060, 2070, 2080}) menu_do_action(code);
	frame();
	frame_dialogs(f, 0);
	EXPECT_EQ(f->gui_drawn, 1);
	for (int k : {KEY_NEW_FILE, KEY_CROP_DURATION_DIALOG, KEY_CHANGE_DURATION_DIALOG, KEY_CONSOLE})
		EXPECT_EQ(::key[k].load(), 1) << k; // open, past the first frame
	const int z_new = z_of(dialog_new_file_wf), z_crop = z_of(dialog_crop_duration_wf),
	          z_change = z_of(dialog_change_duration_wf), z_console = z_of(dialog_console_wf);
	EXPECT_GE(z_new, 0);
	EXPECT_GE(z_console, 0);
	EXPECT_LT(z_console, z_new); // the console root comes before the table
	EXPECT_LT(z_new, z_crop);
	EXPECT_LT(z_crop, z_change);
	EXPECT_EQ(cur_textedit, get_textedit_fromlayout(dialog_console_layout(), 10));

	// closed through its flag, the console no longer runs and gives up the focus
	::key[KEY_CONSOLE] = 0;
	frame();
	frame_dialogs(f, 0);
	EXPECT_EQ(cur_textedit, nullptr);
	EXPECT_EQ(::key[KEY_NEW_FILE].load(), 1);
}
