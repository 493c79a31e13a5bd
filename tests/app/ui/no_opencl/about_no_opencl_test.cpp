// The About window in a program without an OpenCL platform. A program of its own, as the once-only OpenCL set-up
// is per process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/document/convolution.h"
#include "app/ui/dialog_about.h"
#include "app/ui/dialog_common.h"
#include "support/test_env.h"
#include "vantorlib/gui/input_fixture.h"
#include "vantorlib/gui/window_manager.h"

// Before anything loads OpenCL: the ICD loader looks for vendors in an empty folder.
static int no_vendors = vn_test_hide_opencl_vendors();

class AboutWithoutOpenCL : public InputTest
{
};

TEST_F(AboutWithoutOpenCL, TheOpenCLLineSaysTheConvolutionRunsOnTheCpu)
{
	int state = 1, screen_dirty = 0, gui_drawn = 0;
	testing::internal::CaptureStderr();
	for (int i = 0; i < 2; i++)
	{
		frame();
		window_register(1, dialog_about_wf, (void *)dialog_about_wf, &state, DIALOG_ARG_COUNT,
		                rect(xy(NAN, NAN), xy(NAN, NAN)), NULL, NULL, &screen_dirty, &gui_drawn);
		window_manager();
	}
	testing::internal::GetCapturedStderr();
	window_manager_free();
	EXPECT_EQ(gui_drawn, 1);
	gui_layout_t *L = dialog_about_layout();
	ASSERT_NE(L->elem[40]->label, nullptr);
	EXPECT_STREQ(L->elem[40]->label,
	             "\xE2\x9D\x8C OpenCL isn't detected, therefore layer convolution is done on the CPU");
	EXPECT_NE(init_opencl(), 0); // the remembered result
}
