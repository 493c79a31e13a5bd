// The frame's steps on the pointer, the tools, the layers and the synthesis: each reads the frame record and key
// and calls the step functions of frame_pointer, frame_strokes, frame_layers and frame_restart.
#include "app/main/frame_steps.h"
#include "app/ui/tool_pointer.h"

#include <cstdarg>

#include "app/document/doc_hooks.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/ui/scales.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/commands/recording.h"
#include "app/main/frame_restart.h"
#include "app/document/front_end.h"

// ---- the editor's side of the document and step hooks ----

static void record_line(int stamp_mode, int run, sound_t *s, void *controls, int *redraw, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	// The hook's type carries the controls as void *, so they are cast back here; the arguments go
	// on as a va_list because a variadic call cannot be forwarded directly.
	vprint_cmd_and_run(stamp_mode, run, s, (control_t *)controls, redraw, format, ap);
	va_end(ap);
}

static void check_entry(const char *menu_title, const char *entry, int on)
{
	// Without a menu there is nothing to check, and the call is dropped.
	if (menu) menu_check(menu, menu_count, menu_title, entry, on);
}

static void waveform_of_main(sound_t *s)
{
	// The sound passed in is not used: the waveform is started for the main frame's record.
	if (frame_main) frame_waveform_start(frame_main);
}

// Hooks still at their defaults are pointed at the editor's recorder, menus and waveform worker (once)
static void install_editor_hooks(void)
{
	static int done = 0;
	// While frame_main is NULL done stays 0, so the installation is tried again in a later frame.
	if (done || frame_main == NULL) return;
	done = 1;
	// The comparison with the default keeps a hook that was already replaced, for example by a
	// test.
	if (doc_hooks.print_cmd_and_run == doc_hooks_default.print_cmd_and_run)
		doc_hooks.print_cmd_and_run = record_line;
	if (doc_hooks.menu_check == doc_hooks_default.menu_check) doc_hooks.menu_check = check_entry;
	if (restart_hooks.start_waveform == restart_hooks_default.start_waveform)
		restart_hooks.start_waveform = waveform_of_main;
}

static int have_doc(frame_t *f) { return f->doc.image != NULL; }

// The record's coarse zone, for the frame's drawing
static int coarse_zone(int zone)
{
	// The scroll bit is masked off first: 20 (16 + 4) is still the image zone. PZ_PRESS falls to
	// the default, since nothing is taken yet.
	switch (zone & ~PZ_SCROLL)
	{
	case PZ_IMAGE:
	case PZ_PLAY:
		return ZONE_IMAGE;
	case PZ_CONTROL:
		return ZONE_CONTROLS;
	case PZ_MENU:
	case PZ_MENU_BAR:
		return ZONE_MENU;
	default:
		return ZONE_NONE;
	}
}

// ---- pointer ----

void frame_pointer_zone(frame_t *f)
{
	// Installed before the pointer is read, so that the steps after it record and check menus
	// through the editor's hooks.
	install_editor_hooks();
	pointer_frame_begin(&f->pointer, mouse_b);
	f->zone = coarse_zone(f->pointer.zone);
	f->prev_zone = coarse_zone(f->pointer.prev_zone);
	f->prev_button_down = f->pointer.was_down;
}

void frame_pointer_controls(frame_t *f)
{
	pointer_t *p = &f->pointer;
	const int zone = p->zone & ~PZ_SCROLL;
	char *hint = text ? text[3].text : NULL;
	if (hint && !key[KEY_HINTS_OFF])
	{
		pointer_hint(hint, mouse_function);
		if (zone != PZ_MENU && zone != PZ_MENU_BAR && ctrl)
			mouse_freq_time_pos(hint, f->doc.height, (float)mouse_ax, (float)mouse_ay,
			                    ctrl[CTRL_MIN_FREQ].value, ctrl[CTRL_MAX_FREQ].value,
			                    ctrl[CTRL_LOGBASE].value, ctrl[CTRL_TIME_RES].value);
	}
	if (zone == PZ_PRESS) pointer_hit_test(p, ctrl, &f->snd, &f->screen_dirty);
	// p->zone is read again because the hit test may just have changed it; the local zone still
	// holds the value from before. -1 means no control is taken.
	f->ctrl_taken = (p->zone & ~PZ_SCROLL) == PZ_CONTROL ? p->taken : -1;
	pointer_control_drag(p, ctrl, &f->snd, SCRN_H, key[KEY_HINTS_OFF] ? NULL : hint, &f->screen_dirty);
	// Scrubbing ends in the one frame where the pointer lets go of the play position.
	if ((p->zone & ~PZ_SCROLL) == PZ_NONE && (p->prev_zone & ~PZ_SCROLL) == PZ_PLAY) key[KEY_SCRUB] = 0;
	f->zone = coarse_zone(p->zone);
}

// ---- tools ----

void frame_tool_strokes(frame_t *f)
{
	pointer_t *p = &f->pointer;
	sound_t *s = &f->snd;
	if (have_doc(f) && magnet && ctrl)
		magnet_coordinates(s, &f->doc, mouse_function, mouse_ax, mouse_ay, ctrl[8].value);
	const int zone = p->zone & ~PZ_SCROLL, prev = p->prev_zone & ~PZ_SCROLL;
	if (have_doc(f) && ctrl && zone == PZ_IMAGE)
	{
		// A stroke starts on the first frame after PZ_NONE, and also when no stroke is in hand, so
		// a tool reaching the image from another zone is not stepped without its press.
		const int press = prev == PZ_NONE || f->stroke.tool == TOOL_CURSOR;
		if (press) stroke_press(&f->stroke, s, mouse_function, sfb0, &f->display_dirty, &f->redraw_thread);
		stroke_step(&f->stroke, s, sfb0, p->alternate, press, ctrl[8].value, ctrl[9].value,
		            text ? text[3].text : NULL);
	}
	if (zone == PZ_NONE && prev == PZ_IMAGE && f->stroke.tool != TOOL_CURSOR) stroke_release(&f->stroke);
	// Asked every frame, not just at the release: the stroke stays open until the paint queue has
	// drained, which may take several frames.
	if (f->stroke.tool != TOOL_CURSOR) stroke_end_check(&f->stroke, s, &f->redraw_thread);
}

// ---- drag-scroll, the menu bar and the history units ----

static void menu_bar(frame_t *f)
{
	pointer_t *p = &f->pointer;
	const int zone = p->zone & ~PZ_SCROLL, prev = p->prev_zone & ~PZ_SCROLL;
	const int in_menu = zone == PZ_MENU || zone == PZ_MENU_BAR;
	// A release shows as one frame in zone 0 following a menu zone.
	const int released = zone == PZ_NONE && (prev == PZ_MENU || prev == PZ_MENU_BAR);
	if (!in_menu && !released) return;
	// the bar and the open list are drawn and hit in window pixels; mouse_ay counts from below the bar
	const int win_y = mouse_ay + f->menu_bar_h;
	// Negative mouse_ay is the bar itself: with a bar 20 pixels high, mouse_ay -5 is window row
	// 15.
	if (in_menu && mouse_ay < 0)
	{
		const int shown = menu_title_at(&futura16, mouse_ax, win_y);
		// A new press on the title whose list is already open closes it, provided no entry is
		// highlighted.
		if (zone == PZ_MENU_BAR && prev == PZ_MENU && shown == menu_opened && f->menu_highlight < 0)
		{
			menu_opened = -1;
			f->screen_dirty = 1;
			p->zone = PZ_NONE;
			p->kept_down = 0;
			return;
		}
		if (shown != menu_opened) f->screen_dirty = 1;
		menu_opened = shown;
	}
	if (in_menu && menu_opened >= 0 && key[KEY_ZOOM_STEPS] != 0)
	{
		// the wheel over an open menu scrolls its list rather than zooming the view
		menu_scroll(-key[KEY_ZOOM_STEPS].exchange(0));
		f->screen_dirty = 1;
	}
	if (in_menu)
	{
		// Without an open list the highlight is -1, which the release below takes as no choice.
		const int h = menu_opened >= 0 ? menu_entry_at(mouse_ax, win_y) : -1;
		if (h != f->menu_highlight) f->screen_dirty = 1;
		f->menu_highlight = h;
	}
	// Compared with the previous frame's list, so a menu_opened changed outside this function is
	// redrawn too.
	if (f->prev_menu_shown != menu_opened) f->screen_dirty = 1;
	f->prev_menu_shown = menu_opened;
	if (!released) return;
	// Both indices are checked against the menu table before the entry's code is read.
	if (f->menu_highlight >= 0 && menu_opened >= 0 && menu_opened < menu_count &&
	    f->menu_highlight < menu[menu_opened].count)
		menu_do_action(menu[menu_opened].entries[f->menu_highlight].code);
	// Letting go below the bar, on an entry or beside the list, closes the menu. Letting go on a
	// title keeps its list open, and PZ_MENU is carried into the next frame.
	if (menu_opened < 0 || mouse_ay >= 0)
	{
		menu_opened = -1;
		f->menu_highlight = -1;
		f->screen_dirty = 1;
		p->zone = PZ_NONE;
	}
	else
		p->zone = PZ_MENU;
}

void frame_menu_bar(frame_t *f)
{
	pointer_t *p = &f->pointer;
	// p->scrolling is tested as well, so pointer_drag_scroll still gets a call after the scroll
	// bit has gone.
	if (have_doc(f) && ((p->zone & PZ_SCROLL) || p->scrolling))
		pointer_drag_scroll(p, &f->snd, &f->progress_crop_x, &f->screen_dirty);
	menu_bar(f);
	history_units_request();
	if (mac_redraw)
	{
		mac_redraw = 0;
		f->screen_dirty = 1;
		p->zone = PZ_NONE;
		// the pointer is let go: an open list goes with it, so that no press lands beneath a drawn list
		menu_opened = -1;
		f->menu_highlight = -1;
	}
	// Comes after the hit test, the menu bar and the reset above, because it stores the zone they
	// settled on for the next frame.
	pointer_frame_end(p, mouse_b);
	f->zone = coarse_zone(p->zone);
}

// ---- knobs, buttons and toggles ----

void frame_layer_knobs(frame_t *f)
{
	pointer_t *p = &f->pointer;
	if (ctrl == NULL) return;
	const int released = (p->zone & ~PZ_SCROLL) == PZ_NONE && (p->prev_zone & ~PZ_SCROLL) == PZ_CONTROL;
	// A document that disappears during the drag also ends it, so layer_drag does not keep a knob
	// for a layer that is gone.
	if (f->layer_drag.knob && (released || !have_doc(f)))
		layer_knob_release(&f->layer_drag, &f->snd, ctrl, &f->redraw_thread);
	else if (have_doc(f) && !released && (ctrl[5].dragging || ctrl[6].dragging))
		layer_knob_drag(&f->layer_drag, &f->snd, ctrl, ctrl[5].dragging ? 5 : 6, &f->redraw_thread);
}

void frame_control_releases(frame_t *f)
{
	pointer_t *p = &f->pointer;
	const int zone = p->zone & ~PZ_SCROLL, prev = p->prev_zone & ~PZ_SCROLL;
	if (zone == PZ_NONE && prev == PZ_CONTROL) pointer_control_release(p, ctrl, &f->snd, &f->screen_dirty);
	// Runs after a release from any zone, not just a control's, since a menu entry can change the
	// tool as well.
	if (zone == PZ_NONE && prev != PZ_NONE) tool_controls_follow(ctrl, mouse_function);
}

void frame_lossless_checks(frame_t *f) { lossless_size_check(&f->snd); }

void frame_zoom_steps(frame_t *f)
{
	zoom_steps(&f->snd, &f->progress_crop_x, &f->screen_dirty);
	// Steps not used in this frame are dropped rather than carried into the next.
	key[KEY_ZOOM_STEPS] = 0;
}

// ---- layers ----

void frame_modifiers_and_layer_ops(frame_t *f) { layer_modifier_and_operation_flags(&f->snd, ctrl); }

void frame_play_keys(frame_t *f)
{
	// Handles key[22], which lossless_button sets when it turns the mode on.
	default_values(&f->snd, ctrl);
	play_position_keys(&f->snd, &f->progress_crop_x, &f->screen_dirty);
	play_pause_key(&f->snd, ctrl);
}

void frame_layer_commands(frame_t *f)
{
	layer_operations_menu(&f->snd, ctrl);
	layer_select(&f->snd, ctrl, &f->screen_dirty);
	layer_stack_commands(&f->snd, ctrl, &f->screen_dirty);
	// Placed after the commands above so that layers they add or remove are counted in the same
	// frame.
	layer_count_check(&f->snd, &f->prev_layer_count);
	layer_blend_flags(&f->snd, &f->screen_dirty);
}

void frame_layer_toggles(frame_t *f) { layer_view_options(&f->snd, &f->screen_dirty); }

// ---- synthesis ----

void frame_synthesis_requests(frame_t *f)
{
	if (key[KEY_LIVE_SYNTH_REQ]) live_synthesis_request(&f->snd, ctrl);
	// The toggle leaves redraw state 3 on the document, which frame_synthesis_restart turns into a
	// full restart.
	if (key[KEY_LONG_BLOCKS_REQ]) long_block_toggle(&f->snd);
}

void frame_synthesis_restart(frame_t *f)
{
	// The play knobs are synchronised only when the engine really restarted.
	if (synthesis_restart_step(&f->snd, ctrl)) controls_sync_play_knobs();
}
