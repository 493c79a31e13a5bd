// The default system functions of the input state.
#include "vantorlib/gui/input_sys.h"

#include "vantorlib/core/timing.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/sdl_display.h"
#include "vantorlib/platform/sdl_input.h"
#include "vantorlib/platform/sdl_window.h"

// Binds the input state's replaceable system functions to the platform layer, with small wrappers
// where a window or a fixed argument has to be supplied. The wrappers read fbs.window when called,
// so the table can be built before a window exists.
static recti_t sys_window_rect(void) { return sdl_get_window_rect(fbs.window); }
static void sys_set_relative(int on) { vn_mouse_set_relative(on); }
static void sys_warp(int x, int y) { vn_mouse_warp_in_window(NULL, x, y); }
static void sys_raise(void) { vn_window_raise(fbs.window); }

input_sys_t input_sys_default(void)
{
	// Starts uninitialised, so a member added to the struct must be assigned here too.
	input_sys_t s;
	s.global_mouse_state = vn_mouse_global_state;
	s.window_rect = sys_window_rect;
	s.mod_state = vn_mod_state;
	s.set_relative_mode = sys_set_relative;
	s.warp_in_window = sys_warp;
	s.show_cursor = vn_cursor_show;
	s.raise_window = sys_raise;
	s.time = get_time_hr;
	return s;
}

// Filled at run time before main; static initialisers in other source files may still find it
// zeroed.
input_sys_t input_sys = input_sys_default();
input_hooks_t input_hooks = {NULL, NULL, NULL};
