// The main window's controls made with the editor's generated bitmap fonts, respath pointing at the generated
// resources; both put back when the object ends. Also the check that a dialog's layout text parses cleanly.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/bitmap_font.h"
#include "app/ui/main_controls.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "support/test_env.h"
#include "vantorlib/gui/layout.h"

struct editor_controls
{
	char *saved_respath = respath;
	bitmap_font_t f12{}, f24{};
	// Loads the fonts and makes ctrl and text; false on a failure (reported).
	bool make()
	{
		const std::string res = vn_test_source_dir() + "/app/resources/generated";
		respath = strdup(res.c_str());
		const std::string fonts = res + "/gfx/font/";
		if (!font_load(&f12, (fonts + "font12.png").c_str(), (fonts + "font12_limits.png").c_str(), -5) ||
		    !font_load(&f24, (fonts + "font24.png").c_str(), (fonts + "font24_limits.png").c_str(), -11))
		{
			ADD_FAILURE() << "the generated bitmap fonts";
			return false;
		}
		ctrl = control_text_init(&text, &f12, &f24);
		return ctrl != nullptr;
	}
	~editor_controls()
	{
		control_text_free();
		font_free(&f12);
		font_free(&f24);
		free(respath);
		respath = saved_respath;
	}
};

// The layout text parses with no message and has every element of ids.
inline void expect_layout_parses(const char *const *lines, int count, std::vector<int> ids)
{
	gui_layout_t l{};
	testing::internal::CaptureStderr();
	make_gui_layout(&l, lines, count, NULL);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	for (int id : ids) EXPECT_TRUE(check_elem_id_validity(&l, id, 0)) << id;
	free_gui_layout(&l);
}
