// One scripted session of a dialog in the library's main loop on SDL's dummy driver, with events pushed into
// SDL's queue, and the same script as text messages in a loop of its own: the same frames.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "main_loop_dialog.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/flwindow.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/layout_editor.h"
#include "vantorlib/gui/main_loop.h"
#include "vantorlib/gui/module_host.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/platform/sdl_events.h"

// What one run of the script needs and leaves behind. It's a global because the window functions
// and the frame callback reach it without arguments of their own, and reset_session sets it up
// again between the two runs.
struct session_t
{
	gui_layout_t layout;
	flwindow_t win;
	int state, check;
	double knob;
	int n;    // frame number
	bool sdl; // events through SDL's queue, else text messages
	volatile int exit_flag;
	std::vector<std::string> messages; // for the next frame's input step
	std::vector<uint8_t> shot[2];      // the screen at frames 3 and 26
	// Where the dialog began, as the drag is measured from here.
	xy_t start_offset;
};
static session_t S;

static void dialog_window(void *const *args, int argc)
{
	// Called in every frame, yet the dragged offset must survive until the end of the session, so
	// with a last argument of 0 an offset already in place is left alone.
	gui_layout_init_pos_scale(&S.layout, xy(-6, 4), 1., xy(0, 0), 0);
	make_gui_layout(&S.layout, dialog_src, sizeof(dialog_src) / sizeof(dialog_src[0]), "Test dialog");
	flwindow_init_defaults(&S.win);
	draw_dialog_window_fromlayout(&S.win, cur_wind_on, NULL, &S.layout, 0);
	ctrl_button_fromlayout(&S.layout, 10);
	ctrl_checkbox_fromlayout(&S.check, &S.layout, 11);
	ctrl_knob_fromlayout(&S.knob, &S.layout, 12);
	ctrl_textedit_fromlayout(&S.layout, 13);
	gui_layout_selmenu_set_count(3, &S.layout, 14);
	ctrl_selmenu_fromlayout(&S.layout, 14);
}

// Copies the raw pixels in whichever format the framebuffer holds. args[0] points to one of the
// vectors in S, which is static and so still there when the window manager calls this.
static void capture_window(void *const *args, int argc)
{
	std::vector<uint8_t> &v = *(std::vector<uint8_t> *)args[0];
	const size_t n = (size_t)fb->w * fb->h;
	if (fb->r.frgb)
		v.assign((uint8_t *)fb->r.frgb, (uint8_t *)(fb->r.frgb + n));
	else
		v.assign((uint8_t *)fb->r.lrgb, (uint8_t *)(fb->r.lrgb + n));
}

static rect_t area(int id) { return sort_rect(gui_layout_elem_comp_area_os(&S.layout, id, xy(0, 0))); }

// Both input routes get the same whole pixel: the fake mouse position for SDL and a message for
// the text loop. Rounding separately could make their frames differ.
static void move_to(xy_t w)
{
	const xy_t s = to_screen_coord_xy(w);
	fake.gx = (int)lrint(s.x);
	fake.gy = (int)lrint(s.y);
	S.messages.push_back("Mouse position (pixels) " + std::to_string(fake.gx) + " " + std::to_string(fake.gy));
}

static void button(int down)
{
	fake.mask = down ? 1 : 0;
	if (S.sdl)
	{
		vn_event_t e{};
		e.type = down ? VN_EV_BUTTON_DOWN : VN_EV_BUTTON_UP;
		e.button = 1;
		e.clicks = 1;
		vn_push_event(&e);
	}
	else
		S.messages.push_back(down ? "Mouse left button down" : "Mouse left button up");
}

static void type(const char *text)
{
	if (S.sdl)
	{
		vn_event_t e{};
		e.type = VN_EV_TEXT;
		strncpy(e.text, text, sizeof e.text - 1);
		vn_push_event(&e);
		return;
	}
	// Each byte becomes two printable characters, its upper three bits after '0' and its lower
	// five after '@'. 'h' is 104 = 3 * 32 + 8, which gives "3H", so "hi" is sent as "3H3I". The
	// cast keeps bytes above 127 from turning negative.
	std::string m = "Text input (0@) ";
	for (const char *p = text; *p; p++)
	{
		m += (char)('0' + (uint8_t)*p / 32);
		m += (char)('@' + (uint8_t)*p % 32);
	}
	S.messages.push_back(m);
}

// The program's frame: the dialog and the script.
static void script_frame(void)
{
	window_register(1, dialog_window, NULL, &S.state, 0, rect(xy(NAN, NAN), xy(NAN, NAN)));
	// The steps lie two frames apart: click the checkbox (2 to 6), click the text field (8 to 12),
	// type (14), then drag the dialog (16 to 22).
	const int n = S.n++;
	// Frame 0 only registers the window, and its layout is made later in that frame, so frame 1 is
	// the first that can read the offset.
	if (n == 1) S.start_offset = S.layout.offset;
	if (n == 2) move_to(get_rect_centre(area(11)));
	if (n == 4 || n == 10 || n == 18) button(1);
	if (n == 6 || n == 12 || n == 22) button(0);
	if (n == 8) move_to(get_rect_centre(area(13)));
	if (n == 14) type("hi");
	if (n == 16) move_to(xy(area(0).p0.x + 3, area(0).p1.y - 0.25));
	// The grab point was (3, -0.25) from the top-left corner and this one is (5, -1.25), so the
	// drag moves the dialog by (2, -1).
	if (n == 20) move_to(xy(area(0).p0.x + 5, area(0).p1.y - 1.25));
	// Taken before the first press in frame 4, so it shows the dialog untouched.
	if (n == 3) window_late_register(capture_window, NULL, 1, &S.shot[0]);
	if (n == 26) window_late_register(capture_window, NULL, 1, &S.shot[1]);
	if (n >= 27) S.exit_flag = 1;
}

class MainLoopTest : public InputTest
{
      public:
	void SetUp() override
	{
		InputTest::SetUp();
		// Has to be set before the main loop creates its renderer.
		setenv("SDL_RENDER_DRIVER", "software", 1);
		fb = &fbs;
		fake.win = recti(xyi(0, 0), xyi(319, 239));
		if (font == NULL) vector_font_load_from_header();
	}
	void TearDown() override
	{
		window_manager_free();
		free_gui_layout(&S.layout);
		if (fbs.window) sdl_quit_actions();
		free_raster(&fbs.r);
		fbs.pixel_ratio = fbs.new_pixel_ratio = 0;
		fbs.w = fbs.h = 0;
		InputTest::TearDown();
	}
	// The old elements are freed before the struct is overwritten, or their pointers would be
	// lost. The blank layout is then parsed afresh, and the mouse starts from the same pixel in
	// both runs.
	void reset_session(bool sdl)
	{
		free_gui_layout(&S.layout);
		window_manager_free();
		S.layout = gui_layout_t{};
		S.win = flwindow_t{};
		S.state = 1, S.check = 0, S.knob = 0.5, S.n = 0, S.sdl = sdl;
		S.exit_flag = 0;
		S.messages.clear();
		cur_textedit = NULL;
		fake.gx = 300, fake.gy = 230, fake.mask = 0;
	}
	void expect_session_result()
	{
		EXPECT_EQ(S.check, 1);
		EXPECT_STREQ(get_textedit_string_fromlayout(&S.layout, 13), "hi");
		// The pointer moves by whole pixels, so the distance dragged is only close to 2 and -1.
		EXPECT_NEAR(S.layout.offset.x - S.start_offset.x, 2, 0.1);
		EXPECT_NEAR(S.layout.offset.y - S.start_offset.y, -1, 0.1);
	}
};

// Lit pixels of a screen copy inside a world rectangle.
static long lit(const std::vector<uint8_t> &shot, rect_t r, int w, int h, bool f)
{
	// Sorted after the conversion because the corners may change order on the screen. The loops
	// then clip the rectangle to the screen, so one partly outside stays within the copy.
	const rect_t s = sort_rect(to_screen_coord_rect(r));
	long n = 0;
	for (int y = std::max(0, (int)s.p0.y); y < std::min(h, (int)s.p1.y); y++)
		for (int x = std::max(0, (int)s.p0.x); x < std::min(w, (int)s.p1.x); x++)
		{
			const size_t i = (size_t)y * w + x;
			if (f)
				n += ((const float *)shot.data())[i * 4] > 0.01f;
			else
				n += ((const uint16_t *)shot.data())[i * 4] > 300;
		}
	return n;
}

TEST_F(MainLoopTest, PushedEventsAndTextMessagesGiveTheSameFrames)
{
	reset_session(true);
	vn_main_loop_settings_t st{};
	st.exit_flag = &S.exit_flag;
	st.title = "main loop test";
	st.func = script_frame;
	st.gui_toolbar = 1;
	st.wind_dim = xyi(320, 240);
	vn_sdl_standard_main_loop(st);
	ASSERT_GT(fbs.w, 0);
	expect_session_result();
	// The second run writes to the same S.shot vectors, so these have to be copies.
	std::vector<uint8_t> sdl_shot[2] = {S.shot[0], S.shot[1]};
	const bool is_f = fbs.r.frgb != NULL;

	// the checked box, the moved window, the typed text
	const xy_t moved = sub_xy(S.layout.offset, S.start_offset);
	// The layout now holds its final position, while the first shot predates the drag, so the box
	// is moved back by the drag to find it there.
	const rect_t box_then = rect_move(area(11), neg_xy(moved)), box_now = area(11);
	// inside the box glyph, clear of the hover outline on the control's border
	const rect_t glyph_then =
	    rect(add_xy(box_then.p0, xy(0.15, 0.15)), xy(box_then.p0.x + 0.85, box_then.p1.y - 0.15));
	const rect_t glyph_now = rect(add_xy(box_now.p0, xy(0.15, 0.15)), xy(box_now.p0.x + 0.85, box_now.p1.y - 0.15));
	EXPECT_GT(lit(sdl_shot[1], glyph_now, fbs.w, fbs.h, is_f), lit(sdl_shot[0], glyph_then, fbs.w, fbs.h, is_f));
	EXPECT_GT(lit(sdl_shot[1], area(13), fbs.w, fbs.h, is_f), 0);
	// where the window's top-left corner was is now empty
	const rect_t old_corner =
	    make_rect_centred(add_xy(xy(area(0).p0.x, area(0).p1.y), neg_xy(moved)), xy(0.6, 0.6));
	EXPECT_EQ(lit(sdl_shot[1], old_corner, fbs.w, fbs.h, is_f), 0);

	// the same script as text messages
	reset_session(false);
	// Draws into the framebuffer the SDL run set up, so that run must come first. 28 frames cover
	// the script, which sets the exit flag in frame 27.
	for (int f = 0; f < 28 && !S.exit_flag; f++)
	{
		mouse_pre_event_proc(&mouse);
		keyboard_pre_event_proc(&mouse);
		int changed = 0;
		for (const std::string &m : S.messages) pemu_vn_parse_inputs(m.c_str(), &changed);
		// Cleared before script_frame queues messages for the next frame; clearing later would
		// lose them.
		S.messages.clear();
		textedit_add(cur_textedit, NULL);
		mouse_post_event_proc(&mouse, &zc);
		script_frame();
		gui_layout_edit_toolbar(0);
		window_manager();
		screen_blank();
	}
	expect_session_result();
	// The shots are compared byte by byte, so both loops must handle input, windows and drawing in
	// the same order for a frame to match.
	ASSERT_EQ(S.shot[1].size(), sdl_shot[1].size());
	EXPECT_TRUE(S.shot[0] == sdl_shot[0]);
	EXPECT_TRUE(S.shot[1] == sdl_shot[1]);

	// called again with the flag set: returns at once
	vn_sdl_standard_main_loop(st);
}
