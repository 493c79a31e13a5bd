// Tool strokes on the document view.
#include "app/main/frame_strokes.h"
#include "app/ui/tool_pointer.h"

#include <algorithm>

#include "app/document/redraw.h"
#include "app/document/doc_hooks.h"
#include "app/document/layers.h"
#include "app/document/paint_queue.h"
#include "app/document/rect_tool.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/commands/units.h"
#include "app/main/frame_layers.h"
#include "app/main/frame_restart.h"
#include "app/document/front_end.h"
#include "app/engine/synthesis.h"

// Carries a tool stroke from the press to its recorded command, with stroke_t holding what must
// survive between frames. stroke_press clears it, takes the undo copy and starts the redraw
// thread; stroke_step then paints once per held frame. stroke_release only marks the end, and
// stroke_end_check is polled until the paint queue is empty, when it joins the thread, asks for a
// synthesis restart and records the command. A stroke refused for lack of an undo copy paints
// nothing and is cleared without a record.
static void start_waveform(sound_t *s) { restart_hooks.start_waveform(s); }

const stroke_hooks_t stroke_hooks_default = {paint_queue_busy, start_waveform, constant_image_redraw};
stroke_hooks_t stroke_hooks = stroke_hooks_default;

static layer_t *selected_layer(layered_image_t *doc)
{
	return doc && doc->selected >= 0 && doc->selected < doc->count ? &doc->layers[doc->selected] : NULL;
}

// Relies on the spray tools having consecutive values from TOOL_DARK to TOOL_SMART_ERASE.
static int is_spray(int tool) { return tool >= TOOL_DARK && tool <= TOOL_SMART_ERASE; }

void record_conv_centre(sound_t *s, int x, int y)
{
	const int ut = unit_or_none(key[KEY_HIST_TIME_UNIT]), uf = unit_or_none(key[KEY_HIST_FREQ_POS_UNIT]);
	char tx[48] = "", ty[48] = "";
	convert_unit(tx, UNIT_PX, ut, s, 1, 1, (float)x);
	convert_unit(ty, UNIT_PX, uf, s, 0, 1, (float)y);
	// A note is printed without a unit name after it; the other units need theirs.
	if (uf == UNIT_NOTE)
		doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Central convolution point %s %s , %s\n", tx,
		                            unit_name[ut], ty);
	else
		doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Central convolution point %s %s , %s %s\n", tx,
		                            unit_name[ut], ty, unit_name[uf]);
}

// Tools whose strokes change the layer's pixels, which Undo takes back.
static int changes_pixels(int tool) { return is_spray(tool) || tool == TOOL_RECT || tool == TOOL_MOVE; }

void stroke_press(stroke_t *st, sound_t *s, int tool, uint32_t *screen, std::atomic<int> *dirty,
                  vn_thread_t *redraw_thread)
{
	layered_image_t *doc = s->image;
	*st = stroke_t{};
	st->tool = tool;
	// the cursor and the convolution centre change no pixel: they go on without the copy
	if (!changes_pixels(tool))
		layer_to_undo(doc);
	else if (!window_undo_taken(doc, "Stroke"))
	{
		// The tool is already set, so the later steps recognise the stroke and skip it; no thread
		// has been started yet.
		st->refused = 1;
		return;
	}
	// The thread receives only s, so the document's screen, dirty flag and stop flag are set
	// before it is created.
	doc->dirty = dirty;
	doc->screen = screen;
	doc->stop_redraw = 0;
	// A thread still running from an earlier stroke is reused, not started twice.
	if (*redraw_thread == 0) vn_thread_create(redraw_thread, stroke_hooks.redraw_thread, s);
	end_sound_threads(s);

	const int px = mouse_ax_to_x(doc->view_w), py = mouse_ay_to_y(doc->view_h);
	layer_t *l = selected_layer(doc);
	// The first spray stroke on a layer without a convolution centre puts it at the press point
	// and records it.
	if (is_spray(tool) && l && !l->conv_set)
	{
		vn_mutex_lock(&doc->layers_mutex); // the redraw thread composites with the centre
		l->conv_set = 1;
		l->conv_x = px;
		l->conv_y = py;
		vn_mutex_unlock(&doc->layers_mutex);
		record_conv_centre(s, px, py);
	}
	st->start_x = st->end_x = px;
	st->start_y = st->end_y = py;
}

void stroke_step(stroke_t *st, sound_t *s, uint32_t *screen, int alternate, int press_frame, float width,
                 float intensity, char *hint)
{
	if (st->refused) return;
	layered_image_t *doc = s->image;
	// Kept for stroke_end_check, which runs after the button is up and gets neither value.
	st->alternate = alternate;
	st->intensity = intensity;
	if (is_spray(st->tool))
	{
		key[KEY_STROKE] = 1;
		paint_point(screen, s, alternate, st->tool - 1, press_frame, mouse_ax, mouse_ay, width, intensity);
		// Sprays leave before painted is set, and stroke_end_check writes no command for them.
		return;
	}
	const int px = mouse_ax_to_x(doc->view_w), py = mouse_ay_to_y(doc->view_h);
	if (st->tool == TOOL_RECT)
	{
		int unused = 0;
		paint_rect(screen, s, mouse_ax, mouse_ay, alternate, st->start_x, unused, intensity, st->start_y,
		           &st->block_from, &st->block_to);
	}
	else if (st->tool == TOOL_MOVE)
	{
		char scratch[256];
		// The offset is the whole way since the press, not since the last frame: pressed at 100
		// and now at 130 gives 30.
		move_tool_layer(s, hint ? hint : scratch, px - st->start_x, py - st->start_y);
	}
	else if (st->tool == TOOL_CONV_CENTRE)
	{
		layer_t *l = selected_layer(doc);
		if (l)
		{
			l->conv_set = 1;
			l->conv_x = px;
			l->conv_y = py;
			doc->layers_dirty = 1;
		}
	}
	// What this frame painted is what the stroke records at its end
	st->end_x = px;
	st->end_y = py;
	st->painted = 1;
}

void stroke_release(stroke_t *st)
{
	if (is_spray(st->tool))
		paint_stroke_release();
	else
		key[KEY_STROKE] = 0;
	st->released = 1;
}

// A restart request that never lowers one already pending (1 and 3 clear the blocks, 2 keeps them)
static void ask_restart(layered_image_t *doc, int state)
{
	int cur = doc->redraw_state;
	// State 2 is set only over 0, state 1 over 0 or 2; a pending 3 stays, as does a pending 1 when
	// 2 is asked for.
	if (state == 2 ? cur == 0 : (cur == 0 || cur == 2)) doc->redraw_state = state;
}

int stroke_end_check(stroke_t *st, sound_t *s, vn_thread_t *redraw_thread)
{
	if (st->tool == TOOL_CURSOR || !st->released) return 0;
	if (st->refused)
	{
		*st = stroke_t{}; // nothing started, nothing to record
		return 1;
	}
	// Painting is still queued: the stroke is kept and the next frame asks again.
	if (stroke_hooks.queue_busy()) return 0;
	layered_image_t *doc = s->image;
	// The flag goes up so that the thread stops, and comes down only after the join, ready for the
	// next stroke.
	doc->stop_redraw = 1;
	if (*redraw_thread) vn_thread_join_and_null(redraw_thread);
	doc->stop_redraw = 0;
	if (key[KEY_LIVE_SYNTH] || key[KEY_SUSPEND]) stroke_hooks.start_waveform(s);
	key[KEY_STROKE_END_DUE] = 0;
	ask_restart(doc, st->tool == TOOL_MOVE || st->tool == TOOL_CONV_CENTRE ? 1 : 2);

	if (st->tool == TOOL_RECT && st->painted)
	{
		if (s->block_status && s->block_count > 0)
		{
			// The ends may come in either order; the range is widened by one block each side and
			// kept inside the array. From 7 to 4 with 20 blocks clears 3 to 8.
			const int from = std::max(std::min(st->block_from, st->block_to) - 1, 0);
			const int to = std::min(std::max(st->block_from, st->block_to) + 1, s->block_count - 1);
			for (int b = from; b <= to; b++) s->block_status[b] = 0;
			s->blocks_changed = 1;
		}
		// Raises the state 2 requested above to 1, so the blocks are cleared rather than kept.
		if (st->alternate && st->intensity > 0.99f) ask_restart(doc, 1);
		print_rect_tool_cmd(s, st->start_x, st->start_y, st->end_x, st->end_y, st->intensity, st->alternate);
	}
	else if (st->tool == TOOL_MOVE && st->painted)
		print_move_tool_cmd(s, st->end_x - st->start_x, st->end_y - st->start_y);
	else if (st->tool == TOOL_CONV_CENTRE)
	{
		const layer_t *l = selected_layer(doc);
		if (l) record_conv_centre(s, l->conv_x, l->conv_y);
	}
	*st = stroke_t{};
	return 1;
}
