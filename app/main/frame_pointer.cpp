// Index: hooks, zones and hints, hit test, knobs and controls, release, drag-scroll, zoom and play keys.
// The pointer on the main window and the main loop's view and playback keys.
#include "app/main/frame_pointer.h"
#include "app/ui/tool_pointer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/document/redraw.h"
#include "app/document/doc_hooks.h"
#include "app/document/layer_gamma.h"
#include "app/document/layers.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/ui/scales.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/commands/units.h"
#include "app/main/frame_layers.h"
#include "app/main/frame_restart.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "app/engine/live_noise.h"
#include "app/engine/sound.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/platform/sdl_input.h"

// ---- hooks ----

static void warp_default(int x, int y) { vn_mouse_warp_in_window(NULL, x, y); }
// Looks the hook up at call time, so a replacement put into restart_hooks later is still the one
// that runs.
static void waveform_default(sound_t *s) { restart_hooks.start_waveform(s); }

const pointer_hooks_t pointer_hooks_default = {warp_default, image_redraw, waveform_default, open_manual};
pointer_hooks_t pointer_hooks = pointer_hooks_default;

static const float PI = 3.14159265358979f;
// A knob's angle runs from 0 to this value, three quarters of a full circle.
static const float KNOB_TOP = 1.5f * PI;

// ---- zones and hints ----

int pointer_zone_next(int prev_zone, int buttons, int was_down, int pointer_y, int drag_scroll)
{
	const int down = (buttons & 3) != 0;
	// The scroll flag is stripped and set again from drag_scroll, so it never outlives the key,
	// while the base zone carries over for as long as a button is held.
	int zone = prev_zone & ~PZ_SCROLL;
	// Only the press and release edges change the base zone. A press while a menu zone is kept
	// stays with the menu instead of becoming a new press.
	if (down && !was_down)
		zone = zone == PZ_MENU ? PZ_MENU + (pointer_y < 0) : PZ_PRESS;
	else if (!down && was_down)
		zone = PZ_NONE;
	if (drag_scroll) zone |= PZ_SCROLL;
	return zone;
}

// Pairs with pointer_frame_end: the zone and button state kept there are the previous frame here,
// which is how edges are found. A zone set by pointer_hit_test in between therefore lasts into the
// next frame.
void pointer_frame_begin(pointer_t *p, int buttons)
{
	p->prev_zone = p->kept_zone;
	p->was_down = p->kept_down;
	p->zone = pointer_zone_next(p->prev_zone, buttons, p->was_down, mouse_ay, key[36] != 0);
	// Alternate means the second button, or the first one with key[5] held.
	p->alternate = (buttons & 2) || ((buttons & 1) && key[5]);
}

void pointer_frame_end(pointer_t *p, int buttons)
{
	p->kept_zone = p->zone;
	p->kept_down = (buttons & 3) != 0;
}

// line must have room for 2048 bytes. A tool outside 0 to 7 gets the title, like tool 0.
void pointer_hint(char *line, int tool)
{
	static const char *const hint[8] = {
	    GLIMMERQUILL_TITLE,
	    "Dark spray tool : Press the left mouse button to darken the area, the right button to restore it",
	    "White paint spray tool : Press the left mouse button paint white, the right button to erase",
	    "\"Flashlight\" spray tool : Press the left mouse button to brighten the area, the right button to restore "
	    "it",
	    "\"Road roller\" spray tool : Press the left mouse button to level/smart erase the area, the right button "
	    "to "
	    "restore it",
	    "Rectangle tool : Press the left mouse button to darken the area, the right button to lighten it",
	    "Move tool : Hold the shift key to move the layer only horizontally or vertically",
	    "Set convolution centre : Click on the image to set the layer's convolution centre",
	};
	snprintf(line, 2048, "%s", hint[tool >= 0 && tool < 8 ? tool : 0]);
}

// ---- hit test ----

static float dist_to_centre(const control_t *k, int x, int y)
{
	return hypotf((float)(x - (k->x + k->hit_x)), (float)(y - (k->y + k->hit_y)));
}

// Screen y grows downward, so the added quarter turn makes 0 point straight up and the angle grow
// clockwise: a pointer to the right of the centre gives PI / 2.
static float pointer_angle(const control_t *k, int x, int y)
{
	return PI * 0.5f + atan2f((float)(y - (k->y + k->hit_y)), (float)(x - (k->x + k->hit_x)));
}

static int over_view(const layered_image_t *doc)
{
	return doc && doc->display && mouse_ax >= doc->view_x && mouse_ax < doc->view_x + doc->view_w &&
	       mouse_ay >= doc->view_y && mouse_ay < doc->view_y + doc->view_h;
}

// Decides what a press landed on, in the order menu bar, controls, view; the first that matches
// ends the search.
void pointer_hit_test(pointer_t *p, control_t *c, sound_t *s, int *screen_dirty)
{
	if (mouse_ay < 0)
	{
		p->zone = PZ_MENU_BAR; // the bar is drawn over whatever lies at the top
		return;
	}
	// The loop has no early exit, so where hit circles overlap the control with the highest index
	// wins.
	int hit = -1;
	for (int i = 0; c && i < CTRL_COUNT; i++)
	{
		if (c[i].kind < 0 || c[i].kind > 3) continue;
		if (c[i].lossless_disabled && lossless_mode && !key[25]) continue;
		if (dist_to_centre(&c[i], mouse_ax, mouse_ay) <= (float)c[i].hit_radius) hit = i;
	}
	if (hit >= 0)
	{
		p->zone = PZ_CONTROL;
		p->taken = hit;
		// Stores the pointer's place relative to the knob, so the first knob_drag from the same
		// spot yields a turn of 0 and the knob doesn't jump.
		if (c[hit].kind == 0)
			p->grab = key[KEY_LINEAR_KNOB]
			              ? -(float)mouse_ay * 0.016f
			              : pointer_angle(&c[hit], mouse_ax, mouse_ay) - c[hit].angle_offset;
		else if (c[hit].synthesis_knob)
			*screen_dirty = 1;
		return;
	}
	layered_image_t *doc = s ? s->image : NULL;
	if (over_view(doc))
	{
		// With a tool chosen the press belongs to the image and playback isn't moved.
		if (mouse_function != 0)
		{
			p->zone = PZ_IMAGE;
			return;
		}
		if (key[KEY_LIVE_SYNTH])
		{
			current_x = mouse_ax_to_xf(doc->view_w);
			key[KEY_JUMP_TO_CURSOR] = 1;
		}
		else if (doc->width > 0 && doc->view_w > 0)
		{
			// Pixel to column, then column to sample. With crop_x 100, crop_w 201 and view_w 400,
			// a press 200 pixels into the view is column 200; in a document 1000 wide with 44100
			// samples, that is sample 8820.
			const double col = crop_x + (double)(crop_w - 1) * (mouse_ax - doc->view_x) / doc->view_w;
			s->play_pos = (int)((double)s->len * col / doc->width + 0.5);
		}
		key[KEY_SCRUB] = 1;
		p->zone = PZ_PLAY;
		return;
	}
	p->zone = PZ_NONE;
}

// ---- knobs and controls ----

void play_control_toggle(sound_t *s, control_t *k)
{
	// Bit 1 of the state means playing and bit 0 pressed. State 0 or 1 becomes 2 and clears
	// s->stopped; state 2 or 3 becomes 0 and sets it.
	const int old = k->state, stopped = (old >> 1) & 1;
	k->state = (old & 2) ^ 2;
	if (s == NULL) return;
	// a noise loop left for playback (a batch's) is built now; live playback is silent until it is in
	if (!stopped && key[KEY_LIVE_SYNTH] && !lossless_mode) live_noise_for_play(s);
	// Written after the noise loop is asked for, so playback isn't released before that call
	// returns.
	s->stopped = stopped;
}

// Brings an angle into -PI to just under PI, so crossing the seam of the circle counts as a small
// turn. fmodf keeps the sign of its argument, hence the correction for negatives. 3.5 becomes
// about -2.78.
static float wrap_pi(float a)
{
	a = fmodf(a + PI, 2.f * PI);
	if (a < 0) a += 2.f * PI;
	return a - PI;
}

void knob_drag(pointer_t *p, control_t *c, int index, sound_t *s, int x, int y, int screen_h)
{
	control_t *k = &c[index];
	float turn = 0.f;
	if (!key[KEY_LINEAR_KNOB])
	{
		// Close to the centre a pixel of movement swings the angle widely, so the pointer turns
		// nothing inside inner_radius.
		if (dist_to_centre(k, x, y) > (float)k->inner_radius)
		{
			turn = wrap_pi(pointer_angle(k, x, y) - p->grab - k->angle_offset);
			// The offset follows the pointer by the whole turn, even when the knob itself is held
			// at a stop or slowed below. Turning back from a stop therefore acts at once.
			k->angle_offset = fmodf(k->angle_offset + turn, 2.f * PI);
		}
	}
	else
	{
		// Upward movement turns the knob up by 0.016 radians a pixel, so the full travel takes
		// about 295 pixels.
		turn = wrap_pi(-(float)y * 0.016f - p->grab);
		p->grab = -(float)y * 0.016f;
		if (y < 1 || y >= screen_h - 1)
		{
			// At the screen's edge the pointer is put back to mid-height so the drag can go on.
			// The grab moves with it, or the jump would count as a turn.
			pointer_hooks.warp(x, screen_h / 2);
			p->grab = -(float)(screen_h / 2) * 0.016f;
		}
	}
	if ((turn > 0 && k->angle >= KNOB_TOP) || (turn < 0 && k->angle <= 0)) turn = 0;
	turn = std::clamp(turn, -2.f, 2.f);
	// Divided after the clamp, so a precise drag moves at most 0.02 radians a call.
	if (p->alternate) turn /= 100.f;
	k->angle = std::clamp(k->angle + turn, 0.f, KNOB_TOP);
	k->dragging = 1;
	// The angle is the master during a drag: the value is derived from it, and the printed text
	// and picture frame come after.
	k->value = (float)angle_to_value(index, s, k->angle);
	knob_value_print(index, k);
	k->state = knob_frame(k);
}

void pointer_control_drag(pointer_t *p, control_t *c, sound_t *s, int screen_h, char *hint, int *screen_dirty)
{
	if ((p->zone & ~PZ_SCROLL) == PZ_PLAY)
	{
		if (s && s->image) current_x = mouse_ax_to_xf(s->image->view_w);
		return;
	}
	if ((p->zone & ~PZ_SCROLL) != PZ_CONTROL || c == NULL) return;
	control_t *k = &c[p->taken];
	if (k->kind == 0)
	{
		// True only in the frame where the press begins, since the previous zone is no longer
		// PZ_NONE afterwards.
		if ((p->prev_zone & ~PZ_SCROLL) == PZ_NONE && p->alternate) k->entry_state = 2;
		knob_drag(p, c, p->taken, s, mouse_ax, mouse_ay, screen_h);
		if (hint && !key[126])
			snprintf(hint, 2048, "%s",
			         key[KEY_LINEAR_KNOB]
			             ? "Move the mouse up or down. Hold the right mouse button for more precision."
			             : "Move the mouse in circles around the knob. Hold the right mouse button for "
			               "more precision.");
		return;
	}
	// Tested anew each frame, so sliding off a control takes its pressed look back, and sliding on
	// again restores it.
	const int within = dist_to_centre(k, mouse_ax, mouse_ay) <= (float)k->hit_radius;
	if (k->kind == 1)
		k->state = within;
	else if (k->kind == 2)
		k->state = ((int)k->value != 0) ^ within;
	else if (k->kind == 3)
		k->state = (k->state & 2) | within;
	if (k->synthesis_knob) *screen_dirty = 1;
}

// ---- release ----

static void button_action(int index, sound_t *s)
{
	// Most buttons only raise a key flag and leave the work to the code that reads it, so the
	// release returns at once.
	layered_image_t *doc = s ? s->image : NULL;
	switch (index)
	{
	case 11:
		key[9] = 1;
		break;
	case 12:
		key[151] = 1;
		break;
	case 13:
		key[KEY_QUIT] = 1;
		break;
	case 23:
		key[33] = 2;
		break; // 90 degrees
	case 24:
		key[33] = 3;
		break; // 180
	case 25:
		key[33] = 4;
		break; // 270
	case 26:
		key[31] = 1;
		break;
	case 27:
		pointer_hooks.open_manual();
		break;
	case 29:
		key[29] = 1;
		break;
	case 30:
		if (doc)
		{
			doc->gradient_display = !doc->gradient_display;
			doc->layers_dirty = 0;
			pointer_hooks.image_redraw(s, 0);
		}
		break;
	case 31:
		lossless_button(s);
		break;
	}
}

void tool_controls_follow(control_t *c, int tool)
{
	static const char *const entry[8] = {"Cursor",      "Dark Spray",     "White Paint Spray", "Brighten Spray",
	                                     "Smart Erase", "Rectangle Tool", "Move Tool",         NULL};
	for (int t = 0; t <= 6; t++)
	{
		// Tool 0 has control 15, tool 6 control 16, and tools 1 to 5 controls 17 to 21.
		// pointer_control_release holds the inverse mapping; change both together.
		const int index = t == 0 ? 15 : t == 6 ? 16 : 16 + t;
		if (c)
		{
			c[index].value = t == tool;
			c[index].state = t == tool;
		}
		doc_hooks.menu_check("Tools", entry[t], t == tool);
	}
	// Tool 7 has no button, so choosing it leaves all seven unpressed and ticks this entry alone.
	doc_hooks.menu_check("Layers", "Set Central Convolution Point", tool == 7);
}

void pointer_control_release(pointer_t *p, control_t *c, sound_t *s, int *screen_dirty)
{
	if (c == NULL || p->taken < 0 || p->taken >= CTRL_COUNT) return;
	const int i = p->taken;
	control_t *k = &c[i];
	if (k->kind == 0)
	{
		k->dragging = 0;
		// Stored as a percentage: a knob value of 0.5 is saved as 50.
		if (pref_def.path && i == 9) pref_set_double(&pref_def, "Tool:Intensity", "%", k->value * 100.);
		if (pref_def.path && i == 8) pref_set_double(&pref_def, "Tool:Width", " px", k->value);
	}
	else if (k->kind == 1)
	{
		// The state is still 1 only if the pointer was on the button in the last drag step, so
		// sliding off before the release cancels it.
		if (k->state == 1) button_action(i, s);
		k->state = 0;
	}
	else if (k->kind == 2)
	{
		const int value = (int)k->value != 0;
		// A difference means the preview was showing, that is, the pointer was on the switch.
		if (k->state != value)
		{
			if (i == 15) mouse_function = 0;
			if (i == 16) mouse_function = 6;
			if (i >= 17 && i <= 21) mouse_function = i - 16;
			if (i == 28) key[30] = 1;
			if (i == 32) key[28] = 1;
			if (i == 33) key[27] = 1;
		}
		// The picture goes back to the old value; a tool's button changes for good when
		// tool_controls_follow sets its value.
		k->state = value;
	}
	if (k->synthesis_knob) *screen_dirty = 1;
	if (k->kind == 3 && dist_to_centre(k, mouse_ax, mouse_ay) <= (float)k->hit_radius)
	{
		play_control_toggle(s, k);
	}
}

// ---- drag-scroll ----

static void view_moved(sound_t *s, int *progress_crop_x, int *screen_dirty)
{
	s->image->layers_dirty = 0;
	pointer_hooks.image_redraw(s, 0);
	*screen_dirty = 1;
	pointer_hooks.start_waveform(s);
	*progress_crop_x = crop_x;
}

void pointer_drag_scroll(pointer_t *p, sound_t *s, int *progress_crop_x, int *screen_dirty)
{
	layered_image_t *doc = s ? s->image : NULL;
	if (doc == NULL || doc->view_w <= 0 || doc->view_h <= 0) return;
	if (key[36])
	{
		// The first frame records the pointer and the zoom centre as anchors for the whole drag.
		if (!p->scrolling)
		{
			p->scrolling = 1;
			p->scroll_x = mouse_ax;
			p->scroll_y = mouse_ay;
			p->scroll_cx = zoom_center_x;
			p->scroll_cy = zoom_center_y;
			*progress_crop_x = crop_x;
		}
		// Measured from the anchors rather than the last frame, so rounding doesn't add up. With
		// crop_w 201 and view_w 400, dragging 40 pixels right moves the centre 20 columns left.
		change_zoom_gq(doc, zoom_h, zoom_v,
		               p->scroll_cx - (float)(crop_w - 1) / doc->view_w * (float)(mouse_ax - p->scroll_x),
		               p->scroll_cy - (float)(crop_h - 1) / doc->view_h * (float)(mouse_ay - p->scroll_y));
		doc->layers_dirty = 0;
		// Fast redraws while dragging; the full redraw and the waveform wait for view_moved at the
		// end.
		pointer_hooks.image_redraw(s, 1);
		*screen_dirty = 1;
	}
	else if (p->scrolling)
	{
		p->scrolling = 0;
		view_moved(s, progress_crop_x, screen_dirty);
	}
}

// ---- zoom and play keys ----

void zoom_steps(sound_t *s, int *progress_crop_x, int *screen_dirty)
{
	// Takes all waiting steps in one go, and drops them when there is no image to zoom.
	const int n = key[34].exchange(0);
	layered_image_t *doc = s ? s->image : NULL;
	if (n == 0 || doc == NULL || doc->image == NULL) return;
	// Two steps double the scale and one step back divides it by about 1.41.
	const float f = powf(2.f, (float)n * 0.5f);
	const float px = mouse_ax_to_xf(doc->view_w), py = mouse_ay_to_yf(doc->view_h);
	int zoomed = 0;
	if (key[5])
	{
		// key[5] zooms both axes, shift the vertical one, neither the horizontal one. Zooming out
		// is refused once the axes concerned are at 1 or below.
		if (!(n < 0 && zoom_h <= 1.f && zoom_v <= 1.f))
		{
			change_zoom_focused(doc, f, f, px, py);
			pointer_hooks.start_waveform(s);
			zoomed = 1;
		}
	}
	else if (key[KEY_SHIFT])
	{
		if (!(n < 0 && zoom_v <= 1.f))
		{
			change_zoom_focused(doc, 1.f, f, px, py);
			zoomed = 1;
		}
	}
	else if (!(n < 0 && zoom_h <= 1.f))
	{
		change_zoom_focused(doc, f, 1.f, px, py);
		key[125]++;
		pointer_hooks.start_waveform(s);
		zoomed = 1;
	}
	if (!zoomed) return;
	*progress_crop_x = crop_x;
	doc->layers_dirty = 0;
	pointer_hooks.image_redraw(s, 0);
	*screen_dirty = 1;
}

void play_position_keys(sound_t *s, int *progress_crop_x, int *screen_dirty)
{
	layered_image_t *doc = s ? s->image : NULL;
	if (doc == NULL || doc->image == NULL)
	{
		// Jumps asked for without an image are forgotten, or they would fire after the next load.
		key[18] = 0;
		key[19] = 0;
		return;
	}
	const int last_sample = std::max(s->len - 1, 0), last_col = std::max(doc->width - 1, 0);
	const int at_end = crop_x + crop_w >= doc->width;
	// Down and Up are one-shot jumps: the playback moves on from where they put it
	if (key[18].exchange(0))
	{
		// Both positions are set, samples for ordinary playback and columns for live synthesis, so
		// either mode goes on from the same place.
		s->play_pos = 0;
		s->live_pos = 0.;
		if (crop_x != 0)
		{
			change_zoom_gq(doc, zoom_h, zoom_v, 0.f, zoom_center_y);
			view_moved(s, progress_crop_x, screen_dirty);
		}
	}
	if (key[19].exchange(0))
	{
		s->play_pos = last_sample;
		s->live_pos = last_col;
		if (!at_end)
		{
			change_zoom_gq(doc, zoom_h, zoom_v, (float)doc->width, zoom_center_y);
			view_moved(s, progress_crop_x, screen_dirty);
		}
	}
	if (key[20] || key[21])
	{
		const int dir = key[21] ? 1 : -1;
		// Each call moves by a thousandth of the visible width. With crop_w 1001 and pps 100 that
		// is one column, or a hundredth of a second of samples.
		const double samples = s->pps > 0 ? (crop_w - 1) * (double)SOUND_SAMPLERATE * 0.001 / s->pps : 0.;
		double pos = s->play_pos + dir * samples, live = s->live_pos + dir * (crop_w - 1) * 0.001;
		// When either position passes an end both are put there, which keeps the two in step.
		if (pos < 0 || live < 0) pos = live = 0;
		if (pos > last_sample || live > last_col)
		{
			pos = last_sample;
			live = last_col;
		}
		s->play_pos = (int)pos;
		s->live_pos = live;
		const double col = key[KEY_LIVE_SYNTH] ? live : s->len > 0 ? pos * doc->width / s->len : 0.;
		// Paging by four fifths of the view keeps a fifth of the old picture in sight: 800 columns
		// for crop_w 1001.
		const int step = (crop_w - 1) * 4 / 5;
		// The view pages only when the position has left it on the side it is moving towards.
		if (dir < 0 && crop_x != 0 && col < crop_x)
		{
			change_zoom_gq(doc, zoom_h, zoom_v, zoom_center_x - step, zoom_center_y);
			view_moved(s, progress_crop_x, screen_dirty);
		}
		else if (dir > 0 && !at_end && col >= crop_x + crop_w - 1)
		{
			change_zoom_gq(doc, zoom_h, zoom_v, zoom_center_x + step, zoom_center_y);
			view_moved(s, progress_crop_x, screen_dirty);
		}
	}
}

void play_pause_key(sound_t *s, control_t *c)
{
	if (!key[14].exchange(0) || c == NULL) return;
	control_t *k = &c[CTRL_PLAY_PAUSE];
	// Read before the toggle overwrites it: key[47] is raised only when this press starts
	// playback.
	const int old = k->state;
	play_control_toggle(s, k);
	if (!((old >> 1) & 1) && key[KEY_SUSPEND]) key[47] = 1;
}

void default_values(sound_t *s, control_t *c)
{
	if (!key[22].exchange(0) || c == NULL) return;
	const struct
	{
		int index;
		float value;
	} defaults[4] = {{2, MIN_FREQ}, {3, MAX_FREQ}, {4, ANAL_PPS}, {7, ANAL_LOGBASE}};
	for (const auto &d : defaults)
	{
		c[d.index].value = d.value;
		c[d.index].angle = value_to_angle(d.index, d.value);
	}
	// The gamma knob is set by angle, the middle of its travel, and its value is derived from
	// that.
	c[5].angle = 0.75f * PI;
	c[5].value = (float)angle_to_value(5, s, c[5].angle);
	layered_image_t *doc = s ? s->image : NULL;
	if (doc && doc->selected >= 0 && doc->selected < doc->count)
	{
		layer_t *l = &doc->layers[doc->selected];
		// The data already carries l->gamma, so only the ratio is applied: going from 2 to 1 uses
		// 0.5. A ratio of 1 needs neither an undo copy nor a pass over the layer.
		if (l->data && c[5].value / l->gamma != 1.f)
		{
			if (window_undo_taken(doc, "Gamma"))
				gamma_layer(doc, l->data, l->data, c[5].value / l->gamma);
			else
			{
				c[5].value = l->gamma; // the layer keeps its gamma, and the knob shows it
				c[5].angle = value_to_angle(5, l->gamma);
			}
		}
		l->gamma = c[5].value;
	}
	if (doc) doc->redraw_state = 1;
	int redraw = 0;
	refresh_knobs(c, &redraw);
}

void volume_knob(sound_t *s, control_t *c)
{
	// Decibels to a factor: 0 gives 1 and 20 gives 10. Acting only during a drag leaves a gain set
	// elsewhere alone.
	if (s && c && c[CTRL_VOLUME].dragging) s->gain = powf(10.f, c[CTRL_VOLUME].value * 0.05f);
}

void history_units_request(void)
{
	if (!key[131].exchange(0)) return;
	// The menu ticks are refreshed even when there is no preferences file to save to.
	if (menu) refresh_history_menu_checks(menu, menu_count);
	if (pref_def.path == NULL) return;
	pref_set_string(&pref_def, "History recording:Time unit", unit_name[unit_or_none(key[KEY_HIST_TIME_UNIT])]);
	pref_set_string(&pref_def, "History recording:Frequency position unit",
	                unit_name[unit_or_none(key[KEY_HIST_FREQ_POS_UNIT])]);
	pref_set_string(&pref_def, "History recording:Frequency dimensions unit",
	                unit_name[unit_or_none(key[KEY_HIST_FREQ_DIM_UNIT])]);
	pref_set_onoff(&pref_def, "History recording:Relative selection index", key[KEY_RELATIVE_SELECTION]);
}
