// Dialog frames on a 1920 x 1080 framebuffer with the built-in font (microseconds per frame): a dialog of a
// button, a checkbox, a knob, a text field and a select menu with the layout editor's toolbar, against clearing
// the same framebuffer; the idle frame (no dialog, the toolbar off-screen) with the pixels it writes and its
// allocations; twenty floating windows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/flwindow.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/layout_editor.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"

// Allocation counting, where no sanitizer owns malloc.
static std::atomic<long> alloc_count{0};
#if !defined(__SANITIZE_ADDRESS__)
// glibc's own entry points. The replacements below have to forward to these, because calling
// malloc from inside malloc would recurse without end.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
// Takes the place of the C library's malloc for the whole program, so allocations made inside the
// libraries are counted too. The blocks still come from glibc's heap, which is why free needs no
// replacement. Relaxed order is enough, as only the total matters.
extern "C" void *malloc(size_t n)
{
	alloc_count.fetch_add(1, std::memory_order_relaxed);
	return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b)
{
	alloc_count.fetch_add(1, std::memory_order_relaxed);
	return __libc_calloc(a, b);
}
// Counts every call, including those that resize the block in place.
extern "C" void *realloc(void *p, size_t n)
{
	alloc_count.fetch_add(1, std::memory_order_relaxed);
	return __libc_realloc(p, n);
}
#endif

// The numbers after elem are the ids that dialog_window passes to its control calls, so the two
// have to change together.
static const char *const dialog_src[] = {
    "elem 0",
    "type rect",
    "label Test dialog",
    "pos\t0\t0",
    "dim\t8\t6",
    "off\t0\t1",
    "",
    "elem 10",
    "type button",
    "label Apply",
    "pos\t0;6\t-1",
    "dim\t3\t1",
    "off\t0\t1",
    "",
    "elem 11",
    "type checkbox",
    "label Enabled",
    "pos\t4\t-1",
    "dim\t3;6\t0;8",
    "off\t0\t1",
    "",
    "elem 12",
    "type knob",
    "label Gain",
    "knob 0 0.5 1 linear",
    "pos\t0;6\t-2;6",
    "dim\t2",
    "off\t0\t1",
    "",
    "elem 13",
    "type textedit",
    "label text",
    "pos\t3\t-2;6",
    "dim\t4;6\t1",
    "off\t0\t1",
    "",
    "elem 14",
    "type selmenu",
    "pos\t3\t-4",
    "dim\t4;6\t0;8",
    "off\t0\t1",
    "",
};

// The surroundings a dialog needs, for as long as the object lives. The initialiser of saved runs
// before the constructor body, so it holds the fb from before init_tls_fb, and the destructor puts
// that one back last.
struct dialog_scene_t
{
	framebuffer_t *saved = fb;
	gui_layout_t layout{};
	flwindow_t win{};
	int state = 1, check = 0;
	double knob = 0.5;
	dialog_scene_t()
	{
		init_mouse();
		// No window events arrive here, so focus and pointer presence are set by hand, after
		// init_mouse so that it cannot overwrite them.
		mouse.window_focus = mouse.window_inside = 1;
		init_tls_fb(xyi(1920, 1080));
		// The font is global and is not released with the scene, so only the first scene that
		// finds none loads it.
		if (font == NULL) vector_font_load_from_header();
		gui_layout_init_pos_scale(&layout, xy(-4, 3), 1., xy(0, 0), 1);
	}
	~dialog_scene_t()
	{
		free_gui_layout(&layout);
		window_manager_free();
		free_tls_fb();
		fb = saved;
	}
};

// Window callback: args[0] is the scene given as the last argument of window_register. The window
// itself is drawn first and the controls follow on top of it.
static void dialog_window(void *const *args, int argc)
{
	dialog_scene_t *s = (dialog_scene_t *)args[0];
	make_gui_layout(&s->layout, dialog_src, sizeof(dialog_src) / sizeof(dialog_src[0]), "Test dialog");
	flwindow_init_defaults(&s->win);
	draw_dialog_window_fromlayout(&s->win, cur_wind_on, NULL, &s->layout, 0);
	ctrl_button_fromlayout(&s->layout, 10);
	ctrl_checkbox_fromlayout(&s->check, &s->layout, 11);
	ctrl_knob_fromlayout(&s->knob, &s->layout, 12);
	ctrl_textedit_fromlayout(&s->layout, 13);
	// The menu's entry count is set before the menu is drawn from the same element.
	gui_layout_selmenu_set_count(3, &s->layout, 14);
	ctrl_selmenu_fromlayout(&s->layout, 14);
}

// The window is registered anew in each frame, between ctrl_id_cycle and window_manager. Nothing
// clears the screen in the loop; BM_clear_framebuffer gives that cost separately.
static void BM_dialog_frame(benchmark::State &state)
{
	dialog_scene_t s;
	change_zoom(-6, -12, 0.35); // the dialog and the toolbar on screen
	for (auto _ : state)
	{
		ctrl_id_cycle();
		window_register(1, dialog_window, &s, &s.state, 1, rect(xy(NAN, NAN), xy(NAN, NAN)), &s);
		gui_layout_edit_toolbar(0);
		window_manager();
	}
}
BENCHMARK(BM_dialog_frame)->Unit(benchmark::kMicrosecond);

static void BM_clear_framebuffer(benchmark::State &state)
{
	dialog_scene_t s;
	for (auto _ : state)
	{
		screen_blank();
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_clear_framebuffer)->Unit(benchmark::kMicrosecond);

static void BM_idle_frame(benchmark::State &state)
{
	dialog_scene_t s;
	for (int i = 0; i < 3; i++) // warm: the toolbar's layout parsed, the stacks grown
	{
		ctrl_id_cycle();
		gui_layout_edit_toolbar(0);
		window_manager();
	}
	// Wipes what the warm-up drew, so that colour found after the loop comes from the timed
	// frames. The allocation count is read afterwards, which leaves warm-up allocations out.
	screen_blank();
	const long a0 = alloc_count.load();
	long frames = 0;
	for (auto _ : state)
	{
		ctrl_id_cycle();
		gui_layout_edit_toolbar(0);
		window_manager();
		frames++;
	}
	const long allocs = alloc_count.load() - a0;
	// Counts pixels that are not black once all frames are done, in whichever format the
	// framebuffer has. A pixel counts once however many frames wrote it, so this is a total and
	// not a figure per frame.
	long written = 0;
	const size_t n = (size_t)fb->w * fb->h;
	for (size_t i = 0; i < n; i++)
	{
		if (fb->r.frgb)
			written += fb->r.frgb[i].r != 0.f || fb->r.frgb[i].g != 0.f || fb->r.frgb[i].b != 0.f;
		else if (fb->r.lrgb)
			written += (fb->r.lrgb[i].r | fb->r.lrgb[i].g | fb->r.lrgb[i].b) != 0;
	}
	state.counters["pixels_written"] = (double)written;
	state.counters["allocs_per_frame"] = frames ? (double)allocs / frames : 0.;
}
BENCHMARK(BM_idle_frame)->Unit(benchmark::kMicrosecond);

static const char *const small_src[] = {
    "elem 0", "type rect",     "label Window", "pos\t0\t0",      "dim\t3\t2",     "off\t0\t1", "",
    "elem 1", "type checkbox", "label Option", "pos\t0;3\t-0;9", "dim\t2;6\t0;6", "off\t0\t1"};
// Has no member initialisers; BM_twenty_windows zeroes each element with memset before use.
struct small_win_t
{
	gui_layout_t layout;
	flwindow_t win;
	int state, check;
};

static void small_window(void *const *args, int argc)
{
	small_win_t *w = (small_win_t *)args[0];
	make_gui_layout(&w->layout, small_src, sizeof(small_src) / sizeof(small_src[0]), "Window");
	flwindow_init_defaults(&w->win);
	draw_dialog_window_fromlayout(&w->win, cur_wind_on, NULL, &w->layout, 0);
	ctrl_checkbox_fromlayout(&w->check, &w->layout, 1);
}

static void BM_twenty_windows(benchmark::State &state)
{
	dialog_scene_t s;
	static small_win_t w[20];
	for (int i = 0; i < 20; i++)
	{
		// The array is static and the function may run more than once, so this also clears the
		// layout pointers freed at the end of the previous run.
		memset(&w[i], 0, sizeof(w[i]));
		w[i].state = 1;
		// Places the windows in 5 columns and 4 rows: i = 7 is column 2, row 1, so x = -14 + 11 =
		// -3 and y = 7 - 3.5 = 3.5. The steps of 5.5 and 3.5 exceed the 3 by 2 size in small_src,
		// which keeps neighbours apart.
		gui_layout_init_pos_scale(&w[i].layout, xy(-14 + (i % 5) * 5.5, 7 - (i / 5) * 3.5), 1., xy(0, 0), 1);
	}
	for (auto _ : state)
	{
		ctrl_id_cycle();
		for (int i = 0; i < 20; i++)
			window_register(1, small_window, &w[i], &w[i].state, 1, rect(xy(NAN, NAN), xy(NAN, NAN)),
			                &w[i]);
		window_manager();
	}
	// The scene's destructor frees only its own layout, so these twenty are released here.
	for (int i = 0; i < 20; i++) free_gui_layout(&w[i].layout);
}
BENCHMARK(BM_twenty_windows)->Unit(benchmark::kMicrosecond);
