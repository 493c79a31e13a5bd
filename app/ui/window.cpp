/*
 * Creates the editor's window, owns the two screen buffers and turns the toolkit's mouse record
 * into the editor's own pointer values. Window creation fixes SCRN_W and SCRN_H first and then
 * sizes the buffers through the same function that later grows them. Growing replaces both buffer
 * pointers, so a copy of sfb0 or sfb1 kept elsewhere is stale afterwards.
 */
#include "app/ui/window.h"

#include <cstdlib>
#include <cstring>

#include "app/engine/layered_image.h"
#include "app/ui/main_controls.h"
#include "app/ui/view_render.h"
#include "vantorlib/core/log.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_system.h"
#include "vantorlib/platform/sdl_window.h"

uint32_t *sfb0, *sfb1;
int64_t sfb_capacity;
int mouse_b;

int screen_buffers_fit(layered_image_t *doc, int w, int h)
{
	const int64_t need = (int64_t)(w > 0 ? w : 0) * (h > 0 ? h : 0);
	// Capacity counts pixels, not shape, so room for 1920 x 1080 also holds 1080 x 1920. The
	// buffers never shrink here.
	if (need <= sfb_capacity && sfb0 && sfb1) return 1;
	if (doc) vn_mutex_lock(&doc->screen_mutex);
	// Both new buffers are obtained before either old one is freed, so a failure leaves the old
	// pair and its capacity usable. Old contents are not carried over.
	uint32_t *a = (uint32_t *)calloc((size_t)need, 4), *b = (uint32_t *)calloc((size_t)need, 4);
	int ok = a && b;
	if (ok)
	{
		free(sfb0);
		free(sfb1);
		sfb0 = a;
		sfb1 = b;
		sfb_capacity = need;
	}
	else
	{
		free(a);
		free(b);
		wrfprintf(stderr, "The screen buffers cannot grow to %d x %d pixels\n", w, h);
	}
	if (doc) vn_mutex_unlock(&doc->screen_mutex);
	return ok;
}

void screen_buffers_free(void)
{
	free(sfb0);
	free(sfb1);
	sfb0 = sfb1 = NULL;
	// Zero capacity makes the next request for a non-empty size allocate again.
	sfb_capacity = 0;
}

int graphics_init_window_sdl(void **sfb0_out, void **sfb1_out)
{
	if (vn_sdl_video_init() != 0)
	{
		wrfprintf(stderr, "The window cannot be made: %s\n", vn_sdl_error());
		return 0;
	}
	const int flags = (int)VN_WINDOW_RESIZABLE;
	const int made = SCRN_W == 0 && SCRN_H == 0
	                     ? sdl_graphics_init_autosize(GLIMMERQUILL_TITLE, flags, 0)
	                     : sdl_graphics_init_full(GLIMMERQUILL_TITLE, xyi(SCRN_W, SCRN_H), xyi(0, 0), flags);
	if (!made || !fbs.window)
	{
		wrfprintf(stderr, "The window cannot be made: %s\n", vn_sdl_error());
		return 0;
	}
	vn_window_maximise(fbs.window);
	// Must follow the maximising and precede the reads of fbs.w and fbs.h.
	sdl_handle_window_resize(&zc); // the maximised size
	SCRN_W = fbs.w;
	SCRN_H = fbs.h;
	// Room for the largest window; a later resize beyond it grows them (screen_buffers_fit).
	const int mw = fbs.maxdim.x > SCRN_W ? fbs.maxdim.x : SCRN_W,
	          mh = fbs.maxdim.y > SCRN_H ? fbs.maxdim.y : SCRN_H;
	if (!screen_buffers_fit(NULL, mw, mh)) return 0;
	if (sfb0_out) *sfb0_out = sfb0;
	if (sfb1_out) *sfb1_out = sfb1;
	return 1;
}

void old_gui_input_surface_and_conversion(int *x, int *y, int *buttons, int menu_open, int *wheel_steps,
                                          int *middle_flag, int (*passes)(int x, int y))
{
	// Registered first in the frame, this button is the pointer's only where no toolkit control lies under it.
	ctrl_button_state_t st{};
	ctrl_button_invis(&st, make_rect_centred(xy(0., 0.), xy(1e30, 1e30)));
	// The zoom is reset only for this conversion, so the position comes out in plain window
	// pixels, and is then put back for the toolkit.
	const zoom_t saved = zc;
	change_zoom(0., 0., 1.);
	const xy_t p = to_screen_coord_xy(mouse.pos);
	zc = saved;
	if (menu_open >= 0 || st.over || st.from_inside || (passes && passes((int)p.x, (int)p.y)))
	{
		*x = (int)p.x;
		*y = (int)p.y;
		if (!mouse.zoom_mode)
		{
			*wheel_steps += mouse.wheel;
			if (mouse.mmb == 2) *middle_flag = 1;
		}
		if (mouse.mmb == -2) *middle_flag = 0;
		// Bits change only on a press or release and otherwise persist between frames. Once
		// cleared over a control, a button still held stays up until it is pressed again.
		if (mouse.lmb == 2) *buttons |= 1;
		if (mouse.lmb == -2) *buttons &= ~1;
		if (mouse.rmb == 2) *buttons |= 2;
		if (mouse.rmb == -2) *buttons &= ~2;
	}
	else
	{
		*x = *y = -1000;
		*buttons = 0;
		*middle_flag = 0;
	}
}
