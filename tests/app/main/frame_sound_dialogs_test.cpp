// The frame's dialog step with the sound output and About dialogs: their menu entries raise their flags, the
// frame registers each open one with the window manager, and closing it in key takes it off.
#include <gtest/gtest.h>

#include "app/ui/dialog_about.h"
#include "app/ui/dialog_audio.h"
#include "app/ui/menus.h"
#include "app/main/frame.h"
#include "app/main/frame_steps.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/gui/input_fixture.h"
#include "vantorlib/gui/window_manager.h"

namespace
{
struct FrameSoundDialogs : InputTest
{
	frame_t *f = nullptr;
	void SetUp() override
	{
		InputTest::SetUp();
		window_manager_free();
		for (int i = 0; i < KEY_COUNT; i++) ::key[i] = 0;
		f = new frame_t{};
		layered_image_init(&f->doc);
		sound_state_init(&f->snd, &f->doc);
	}
	void TearDown() override
	{
		window_manager_free();
		for (int i = 0; i < KEY_COUNT; i++) ::key[i] = 0;
		sound_state_free(&f->snd);
		layered_image_free(&f->doc);
		delete f;
		InputTest::TearDown();
	}
	void step()
	{
		frame();
		frame_dialogs(f, 0);
	}
};
} // namespace

TEST_F(FrameSoundDialogs, MenuEntriesOpenTheirWindowsAndAClearedFlagClosesThem)
{
	struct
	{
		int code, flag;
		window_func_t func;
	} rows[] = {{3130, KEY_LIMITER_DIALOG, dialog_limiter_wf},
	            {3031, KEY_NOISE_LOOP_DIALOG, dialog_live_noise_block_size_wf},
	            {3120, KEY_AUDIO_OUT_DIALOG, dialog_audio_output_wf},
	            {9015, KEY_ABOUT_DIALOG, dialog_about_wf}};
	testing::internal::CaptureStderr();
	for (const auto &r : rows)
	{
		menu_do_action(r.code);
		EXPECT_EQ(::key[r.flag].load(), 1) << r.code;
		step();
		EXPECT_GE(window_find_id_by_func(r.func, (void *)r.func), 0) << r.flag;
		EXPECT_EQ(::key[r.flag].load(), 1) << "still open after its first frame";
		EXPECT_EQ(f->gui_drawn, 1);
		::key[r.flag] = 0;
		step();
		step();
		EXPECT_LT(window_find_id_by_func(r.func, (void *)r.func), 0) << r.flag;
	}
	testing::internal::GetCapturedStderr();
}
