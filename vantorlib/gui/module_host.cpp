// Text-message input and the host-area set-up.
#include "vantorlib/gui/module_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/zoom.h"

// Lets a host program take the place of the SDL window and event queue. The set-up gives fb a
// raster of the host's size and resets the view and input; the parser then matches each text
// message against its known forms and writes to the same mouse, zc and text edit that the toolkit
// reads. Set-up has to come first, since it clears the mouse record. The parser returns 0 on every
// path, so a change is reported through *changed alone, and a message that matches no form leaves
// that untouched.
void pemu_vn_module_init(xyi_t dim, int mode)
{
	if (fb == NULL || fb->w > 0 || fb->h > 0) return;
	fb->pixel_ratio = 1;
	zc = init_zoom(&mouse, drawing_thickness);
	calc_screen_limits(&zc);
	init_mouse();
	// These follow init_mouse because it zeroes the whole record.
	mouse.zoom_allowed = 1;
	mouse.window_focus = 1;
	mouse.window_inside = 1;
	// Keeps the pointer far from the drawing area until a position message arrives.
	mouse.pos_px = xy(1e30, 1e30);
	if (font == NULL) vector_font_load_from_header();
	fb->r = make_raster(NULL, dim, dim, mode);
	fb->w = dim.x;
	fb->h = dim.y;
	fb->maxdim = dim;
	// Repeated because the first call ran while fb still had no size.
	calc_screen_limits(&zc);
}

static int starts_with(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

static void apply_button(const char *which, const char *action, int *changed)
{
	int *state = NULL;
	int8_t *pair = NULL;
	if (strcmp(which, "left") == 0)
		state = &mouse.lmb, pair = mouse.button_pending[0];
	else if (strcmp(which, "middle") == 0)
		state = &mouse.mmb, pair = mouse.button_pending[1];
	else if (strcmp(which, "right") == 0)
		state = &mouse.rmb, pair = mouse.button_pending[2];
	*changed = 1;
	// An unknown button name changes no state, though *changed is already 1.
	if (state == NULL) return;
	if (strcmp(action, "down") == 0)
		mouse_button_event(state, pair, 1);
	else if (strcmp(action, "up") == 0)
		mouse_button_event(state, pair, -1);
}

int pemu_vn_parse_inputs(const char *msg, int *changed)
{
	if (msg == NULL || changed == NULL) return 0;
	double x, y;
	// The %6 widths write at most 6 characters and a terminator, which fits in 8 bytes; "middle"
	// and "repeat" use all six.
	char w1[8], w2[8];

	if (starts_with(msg, "Mouse"))
	{
		if (sscanf(msg, "Mouse position (pixels) %lg %lg", &x, &y) == 2)
		{
			// Rejected before mouse is touched, as a NaN would spread into the motion and the
			// world position.
			if (std::isnan(x) || std::isnan(y))
			{
				*changed = 0;
				return 0;
			}
			*changed = 1;
			const xy_t p = xy(x, y);
			mouse.delta_px = sub_xy(p, mouse.pos_px);
			mouse.pos_px = p;
			const double w = fb ? fb->w : 0., h = fb ? fb->h : 0.;
			// Pixels count from the top left with y down, world units from the view's centre with
			// y up. In a 640 by 480 area, pixel (319.5, 239.5) lands exactly on offset_u.
			mouse.pos = add_xy(zc.offset_u,
			                   mul_xy(set_xy(zc.iscrscale), xy(x - w / 2. + 0.5, -(y - h / 2. + 0.5))));
			return 0;
		}
		if (sscanf(msg, "Mouse delta %lg %lg", &x, &y) == 2)
		{
			mouse.delta_px = xy(x, y);
			return 0;
		}
		if (starts_with(msg, "Mouse capture"))
		{
			mouse.lock = 1;
			// While lock is set the cursor step warps to press_pos, so this holds the pointer at
			// the view's centre.
			mouse.press_pos = zc.offset_u;
			return 0;
		}
		if (starts_with(msg, "Mouse release"))
		{
			mouse.lock = 0;
			mouse.press_pos = mouse.pos = zc.offset_u;
			return 0;
		}
		if (sscanf(msg, "Mouse %6s button %6s", w1, w2) == 2)
		{
			apply_button(w1, w2, changed);
			return 0;
		}
		if (sscanf(msg, "Mouse scroll %4s %lg", w1, &x) == 2)
		{
			// The direction comes from the word and the number gives just the size: "down 2" and
			// "down -2" both give -2.
			const int amount = (int)fabs(nearbyint(x));
			mouse.wheel = strcmp(w1, "up") == 0 ? amount : -amount;
			if (mouse.zoom_mode)
			{
				zc.zoomscale *= exp2(mouse.wheel / 2.);
				calc_screen_limits(&zc);
			}
			*changed = 1;
			return 0;
		}
	}

	static const char text_marker[] = "Text input (0@) ";
	if (starts_with(msg, text_marker))
	{
		// For the pair "2A", 32 * 50 + 65 - 64 is 1601, and the cast to a byte leaves 65, the
		// letter A. The '0' offset contributes 32 * 48 = 1536, a multiple of 256, so it drops out.
		const char *p = msg + strlen(text_marker);
		std::string text;
		// a byte b travels as '0' + b / 32 and '@' + b % 32; an odd last character is dropped
		for (; p[0] && p[0] != ' ' && p[1] && p[1] != ' '; p += 2)
			text.push_back((char)(uint8_t)(32 * (uint8_t)p[0] + (uint8_t)p[1] - 64));
		if (!text.empty()) textedit_add(cur_textedit, text.c_str());
		*changed = 1;
		return 0;
	}

	int code;
	if (sscanf(msg, "Key %6[^:]: %d", w1, &code) == 2)
	{
		*changed = 1;
		// Keeps the index inside key_state, whose last entry is 286; code 0 is ignored.
		if (code >= 1 && code <= 286)
		{
			if (strcmp(w1, "down") == 0)
				mouse.key_state[code] = 2;
			else if (strcmp(w1, "up") == 0)
				mouse.key_state[code] = -2;
			else if (strcmp(w1, "repeat") == 0)
				mouse.key_state[code] = 3;
		}
	}
	return 0;
}
