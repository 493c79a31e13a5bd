// Boxes with buttons of the caller's and choosers given a starting folder, answered by the dialog script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_env.h"
#include "tests/support/test_files.h"
#include "vantorlib/platform/dialog_script.h"
#include "vantorlib/platform/file_chooser.h"
#include "vantorlib/platform/message_box.h"

TEST(DialogScript, ButtonBoxesTakeAButtonsNameAndChoosersSayWhereTheyStart)
{
	const std::string dir = vn_test_tmpdir("buttons");
	const std::string answers =
	    vn_test_write_file(dir, "answers.txt", "Save\ndiscard\nCANCEL\nmaybe\n" + dir + "/a\n");
	setenv("GLIMMERQUILL_DIALOG_SCRIPT", answers.c_str(), 1);
	vn_dialog_script_reset();
	static const char *const b[3] = {"Save", "Discard", "Cancel"};
	testing::internal::CaptureStdout();
	for (int expected : {0, 1, 2, 2}) // names in any case; another answer is the last button, as Escape
		EXPECT_EQ(vn_message_box_buttons("Unsaved?", "Quit", b, 3), expected);
	char *chosen = vn_file_chooser_in(1, "PNG\x01*.png\x01", NULL, dir.c_str());
	EXPECT_EQ(vn_message_box_buttons("Again?", "Quit", b, 3), -1); // no answer left
	const std::string out = testing::internal::GetCapturedStdout();
	ASSERT_TRUE(chosen);
	EXPECT_EQ(std::string(chosen), dir + "/a.png");
	free(chosen);
	EXPECT_NE(out.find("Dialog: Save file (png) in " + dir + " -> " + dir + "/a"), std::string::npos) << out;
	EXPECT_EQ(vn_message_box_buttons("None", "Quit", b, 0), -1);
	unsetenv("GLIMMERQUILL_DIALOG_SCRIPT");
	vn_dialog_script_reset();
}
