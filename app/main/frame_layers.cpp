// Index: hooks, the gamma and intensity worker, gamma and intensity knobs, operations on the current layer, selection
//   and the layer stack, blending and view options.
// Layer and operation commands of the main loop.
#include "app/main/frame_layers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/document/blend_modes.h"
#include "app/document/redraw.h"
#include "app/document/doc_hooks.h"
#include "app/document/layer_ops.h"
#include "app/document/layers.h"
#include "app/commands/interpreter.h"
#include "app/ui/dialog_common.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/document/spray.h"
#include "app/document/front_end.h"
#include "app/engine/synthesis.h"
#include "app/commands/os.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

// ---- hooks ----

static void refresh_layers_default(layered_image_t *doc)
{
	// Does nothing while there is no menu, so commands may call the hook before the menus exist.
	if (menu) refresh_layers_menu(menu, menu_count, doc, &futura16);
}
static void relayout_default(sound_t *s)
{
	if (ctrl && text) after_res_change(ctrl, text, s);
}

// The initialisers are positional: their order has to follow the fields of the struct, which the
// code below calls by name.
const layer_cmd_hooks_t layer_cmd_hooks_default = {refresh_layers_default, relayout_default, image_redraw,
                                                   constant_image_redraw};
// The commands call through this writable copy, so a hook can be replaced and later restored from
// the constant table.
layer_cmd_hooks_t layer_cmd_hooks = layer_cmd_hooks_default;

static int have_doc(const sound_t *s) { return s && s->image && s->image->image; }
// Also false for an empty stack, since no index is below a count of 0.
static int valid_selection(const layered_image_t *doc) { return doc->selected >= 0 && doc->selected < doc->count; }

// A value as its recorded "%g" text reads back, so that a replay applies the same number
static float as_recorded(float v)
{
	// "%g" keeps six significant digits: 1.23456789 is written as 1.23457, and that rounded number
	// is what gets applied. The longest such text is far shorter than the buffer.
	char t[32];
	snprintf(t, sizeof t, "%g", v);
	return strtof(t, NULL);
}

// ---- the gamma and intensity worker ----

static void *layer_worker_main(void *arg)
{
	// The worker has a one-job mailbox, not a queue: it takes whatever is in the slot, runs it and
	// looks again. A job replaced before it was taken never runs, which suits a drag where only
	// the latest knob position matters.
	layer_worker_t *w = (layer_worker_t *)arg;
	for (;;)
	{
		layer_job_t *job;
		{
			std::unique_lock<std::mutex> g(w->lock);
			// The predicate is tested before sleeping, so a job posted while the previous one was
			// running is found without a new notification, and a spurious wake-up goes back to
			// waiting.
			w->wake.wait(g, [w] { return w->quit || w->slot != NULL; });
			// An empty slot after the wait can only mean quit. Because the slot is tested and not
			// quit, a job still in it would be run before the thread ends.
			if (w->slot == NULL) return NULL;
			job = w->slot;
			w->slot = NULL;
			w->runs++;
		}
		// Runs outside the lock, so that posting a newer job during a long computation does not
		// block the caller.
		process_layer_thread(job);
	}
}

int layer_worker_start(layer_worker_t *w)
{
	// The shared state is reset before the thread exists, because the thread reads it as soon as
	// it starts.
	w->slot = NULL;
	w->quit = false;
	w->runs = 0;
	// If the thread cannot be created, started stays 0 and layer_worker_post runs each job in the
	// caller, so the drag still works, only slower.
	w->started = vn_thread_create(&w->thread, layer_worker_main, w) != 0;
	return w->started;
}

// Takes over the job: the caller must not use it afterwards, and it must come from malloc, since a
// replaced job goes to free. With three posts during one run, the second job is freed unrun when
// the third arrives, and the third runs next.
void layer_worker_post(layer_worker_t *w, layer_job_t *job)
{
	if (job == NULL) return;
	if (!w->started)
	{
		process_layer_thread(job); // no worker: run it here
		return;
	}
	layer_job_t *old;
	{
		std::lock_guard<std::mutex> g(w->lock);
		old = w->slot;
		w->slot = job;
	}
	// The old job cannot be in use: the worker empties the slot under the lock when it takes a
	// job, so what is found there was never started. It is NULL when nothing was waiting, which
	// free accepts.
	free(old);
	w->wake.notify_one();
}

// Drops a waiting job, lets a running one finish and returns once the thread has ended. Dropping
// is harmless to layer_knob_release, which computes the final pixels itself.
void layer_worker_join(layer_worker_t *w)
{
	if (!w->started) return;
	layer_job_t *old;
	{
		std::lock_guard<std::mutex> g(w->lock);
		old = w->slot;
		w->slot = NULL;
		// Set under the lock so that the change cannot fall between the worker's test of the
		// predicate and its going to sleep, which would lose the wake-up and hang the join.
		w->quit = true;
	}
	free(old);
	w->wake.notify_one();
	vn_thread_join_and_null(&w->thread);
	w->started = 0;
}

// An edit named what refused for the thread's last error: said on stderr and in a box.
static void edit_refused(const char *what)
{
	// The error text is copied first, before the calls below have a chance to replace the thread's
	// last error.
	const std::string why = vn_last_error_text();
	wrfprintf(stderr, "%s refused: %s\n", what, why.c_str());
	message_box_later(why + "\n\nThe document is as it was.", (std::string(what) + " failed").c_str());
}

// Returns 1 when the undo step was stored and the edit may go ahead, 0 when the user has been told
// it will not happen. Call it before changing pixels, otherwise the step would hold the changed
// ones.
int window_undo_taken(layered_image_t *doc, const char *what)
{
	if (layer_to_undo(doc) == 0) return 1;
	edit_refused(what);
	return 0;
}

// ---- gamma and intensity knobs ----

static float drag_param(const control_t *c, const layer_t *l, int knob)
{
	// The scratch copy already has the layer's present gamma in it, so only the ratio is applied:
	// a layer at 2 with the knob at 3 gets 1.5.
	if (knob == 5) return c[5].value / l->gamma;
	// Knob 6 is in decibels: 0 gives a factor of 1, 20 gives 10 and -20 gives 0.1.
	return powf(10.f, c[6].value * 0.05f);
}

// Called for each step of a drag. The first step stores the undo, copies the layer to scratch and
// starts the threads; every step then posts a job that computes from scratch into the live layer.
// Since no step starts from the previous result, rounding does not build up and the knob can go
// back and forth freely.
void layer_knob_drag(layer_drag_t *d, sound_t *s, control_t *c, int knob, vn_thread_t *redraw_thread)
{
	layered_image_t *doc = s->image;
	if (!have_doc(s) || !valid_selection(doc) || doc->layers[doc->selected].data == NULL) return;
	layer_t *l = &doc->layers[doc->selected];
	// A refusal holds until layer_knob_release resets the drag, so the message box is not raised
	// again at each mouse move.
	if (d->refused) return;
	if (d->scratch == NULL)
	{
		if (!window_undo_taken(doc, knob == 5 ? "Gamma" : "Multiply layer"))
		{
			d->refused = 1;
			return;
		}
		d->knob = knob;
		// Cleared before the redraw thread starts, so that it does not begin with a stop request
		// left standing.
		doc->stop_redraw = 0;
		if (*redraw_thread == 0) vn_thread_create(redraw_thread, layer_cmd_hooks.redraw_thread, s);
		end_sound_threads(s);
		d->scratch = (float **)calloc_2d_contig_fullarg((size_t)doc->height, (size_t)doc->width, sizeof(float));
		if (d->scratch == NULL) return;
		layer_to_buffer(doc, d->scratch);
		if (d->worker == NULL) d->worker = new layer_worker_t();
		d->workers_started += layer_worker_start(d->worker);
	}
	void (*func)(layered_image_t *, float **, float **, float) = knob == 5 ? gamma_layer : intensitify_layer;
	vn_mutex_lock(&doc->layers_mutex);
	const int64_t seen = layer_pixels_change(doc);
	vn_mutex_unlock(&doc->layers_mutex);
	layer_worker_post(d->worker, layer_job_new(func, doc, drag_param(c, l, knob), d->scratch, l->data, seen));
}

// Ends a drag in one of three ways: after a refusal the knobs are put back, without a started drag
// nothing happens, and otherwise the threads are stopped, the exact final value is applied and
// recorded, and the drag state is reset for the next one.
void layer_knob_release(layer_drag_t *d, sound_t *s, control_t *c, vn_thread_t *redraw_thread)
{
	layered_image_t *doc = s->image;
	if (d->refused)
	{
		// the knobs show the layer as it is
		if (doc && valid_selection(doc)) c[5].value = doc->layers[doc->selected].gamma;
		c[5].angle = value_to_angle(5, c[5].value);
		// Knob 6 is relative, so its rest position is 0, the factor 1, whatever layer is selected.
		c[6].value = 0.f;
		c[6].angle = value_to_angle(6, 0.);
		int redraw = 0;
		refresh_knobs(c, &redraw);
		*d = layer_drag_t{};
		return;
	}
	if (d->scratch == NULL && d->worker == NULL) return;
	// The stop flag has to be up before the join, and it is lowered again afterwards for the next
	// redraw thread.
	doc->stop_redraw = 1;
	if (*redraw_thread) vn_thread_join_and_null(redraw_thread);
	doc->stop_redraw = 0;
	// The worker must be gone before the lines below: its jobs write the same layer pixels and
	// read the scratch buffer that is freed at the end.
	if (d->worker) layer_worker_join(d->worker);
	if (d->scratch && valid_selection(doc) && doc->layers[doc->selected].data)
	{
		layer_t *l = &doc->layers[doc->selected];
		if (d->knob == 5)
		{
			// The knob, the pixels and the recorded line all use the number as the line prints it,
			// so replaying the recording gives the same layer.
			const float g = as_recorded(c[5].value);
			c[5].value = g;
			// Computed from scratch once more, because the last preview may have been dropped or
			// have used an earlier knob position. The layer's gamma is updated only afterwards,
			// since the ratio needs the old one.
			gamma_layer(doc, d->scratch, l->data, g / l->gamma);
			l->gamma = g;
			doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Gamma %g\n", g);
		}
		else
		{
			const float f = as_recorded(powf(10.f, c[6].value * 0.05f));
			doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Multiply layer by %g\n", f);
			intensitify_layer(doc, d->scratch, l->data, f);
			// The factor is now part of the pixels, so the knob returns to 0; left where it was,
			// the next drag would start from a factor already applied.
			c[6].value = 0.f;
			c[6].angle = value_to_angle(6, 0.);
			int redraw = 0;
			refresh_knobs(c, &redraw);
		}
		doc->layers_dirty = 1;
		doc->redraw_state = 1;
	}
	if (d->scratch) free_2d(d->scratch, 1);
	delete d->worker;
	*d = layer_drag_t{};
}

// ---- operations on the current layer ----

static void toggle_modifier(control_t *c, int index, std::atomic<int> *flag, const char *entry)
{
	// Keeps four things in step: the control's value, the flag other code reads, the sprite frame
	// and the menu's check mark. Any non-zero value toggles to 0.
	const float v = c[index].value == 0.f ? 1.f : 0.f;
	c[index].value = v;
	*flag = (int)v;
	c[index].state = (int)v;
	doc_hooks.menu_check("Tools", entry, (int)v);
}

void layer_modifier_and_operation_flags(sound_t *s, control_t *c)
{
	layered_image_t *doc = s ? s->image : NULL;
	// The exchange comes first in the condition, so the request is used up even when there are no
	// controls to toggle.
	if (key[27].exchange(0) && c) toggle_modifier(c, 33, &magnet, "Magnet Modifier");
	if (key[28].exchange(0) && c) toggle_modifier(c, 32, &harmonics, "Harmonics Modifier");
	if (doc == NULL) return;
	// Key 80 is also in the range that layer_operations_menu handles. The exchange lets whichever
	// runs first take it, so one request inverts once.
	if (key[80].exchange(0) && window_undo_taken(doc, "Operation")) div_invert(doc);
	if (key[17].exchange(0) && window_undo_taken(doc, "Operation")) erase_mask(doc);
	if (key[33])
	{
		// The turn is stored plus one, because 0 means no request: a value of 1 calls rotate_image
		// with 0.
		const int turn = key[33];
		end_sound_threads(s);
		if (window_undo_taken(doc, "Operation")) rotate_image(doc, turn - 1);
		key[33] = 0;
	}
	// Flips and inversions requested together share a single undo step, so one Undo takes them all
	// back.
	if (key[30] || key[29] || key[31] || (key[32] && doc->image))
	{
		end_sound_threads(s);
		if (!window_undo_taken(doc, "Operation"))
		{
			// The requests are dropped on a refusal; left set, they would bring up the same box on
			// the next pass.
			key[31] = key[32] = key[29] = key[30] = 0;
			return;
		}
		if (key[31].exchange(0)) flip_image(doc);
		if (key[32].exchange(0)) vflip_image(doc);
		if (key[29].exchange(0)) mask_invert_image(doc);
		if (key[30].exchange(0))
		{
			if (c)
			{
				// The value records whether the image is inverted: a second inversion brings it
				// back to 0.
				c[28].value = c[28].value == 0.f ? 1.f : 0.f;
				c[28].state = 0;
			}
			invert_image(doc);
		}
		doc->redraw_state = 1;
	}
}

// Runs the requested operations in ascending key order, each with an undo step of its own. A
// refused one is dropped and the loop goes on to the next.
void layer_operations_menu(sound_t *s, control_t *c)
{
	layered_image_t *doc = s ? s->image : NULL;
	for (int k = 70; k <= 86; k++)
	{
		// The request is cleared before the document test, so an operation chosen without a
		// document does not fire when one is opened later.
		if (!key[k].exchange(0) || doc == NULL) continue;
		if (!window_undo_taken(doc, "Operation")) continue;
		switch (k)
		{
		case 70:
			horz_average(doc);
			break;
		case 71:
			vert_average(s);
			break;
		case 72:
			horz_curves(doc);
			break;
		case 73:
			vert_curves(s);
			break;
		case 74:
			fill_to_left(doc);
			break;
		case 75:
			fill_to_bottom(s);
			break;
		case 76:
		{
			int redraw = 0;
			doc_hooks.print_cmd_and_run(0, 1, s, c, &redraw, "Operation normalisation\n");
			break;
		}
		case 77:
			layers_set_sum(doc);
			break;
		case 78:
			horz_norm(doc);
			break;
		case 79:
			vert_norm(s);
			break;
		case 80:
			div_invert(doc);
			break;
		case 81:
			square_layer(doc);
			break;
		case 82:
			sqrt_layer(doc);
			break;
		case 83:
			fill_white(s);
			break;
		case 84:
			fill_pink(doc);
			break;
		case 85:
			fill_brown(s);
			break;
		case 86:
			group_to_semitone(s);
			break;
		}
	}
}

// ---- selection and the layer stack ----

static int view_only_on(void) { return key[KEY_VIEW_CUR_LAYER] || key[KEY_VIEW_CUR_GROUP]; }

// Knob 5 shows the selected layer's gamma; the view follows a view-only option; the Layers menu is rebuilt
static void follow_selection(sound_t *s, control_t *c)
{
	layered_image_t *doc = s->image;
	if (c && valid_selection(doc))
	{
		// Gamma belongs to the layer, so the knob has to be reloaded at each change of selection;
		// a stale value would enter the ratio of the next drag.
		c[5].value = doc->layers[doc->selected].gamma;
		c[5].angle = value_to_angle(5, c[5].value);
		int redraw = 0;
		refresh_knobs(c, &redraw);
	}
	// With neither view-only option on, the selection does not decide which layers are shown, and
	// the redraw is skipped.
	if (view_only_on())
	{
		doc->layers_dirty = 1;
		layer_cmd_hooks.image_redraw(s, 0);
	}
	layer_cmd_hooks.refresh_layers_menu(doc);
}

// After a change of the stack: the selection followed and the screen redrawn
static void refresh_after_stack(sound_t *s, control_t *c, int *screen_dirty)
{
	follow_selection(s, c);
	*screen_dirty = 1;
}

void layer_select(sound_t *s, control_t *c, int *screen_dirty)
{
	const int k = key[67].exchange(0);
	layered_image_t *doc = s ? s->image : NULL;
	if (doc == NULL || k <= 0) return;
	// The request counts from the top of the stack, starting at 1: with 5 layers, 1 selects index
	// 4 and 5 selects index 0. A 6 gives -1 and is ignored.
	const int index = doc->count - k;
	if (index < 0) return;
	if (key[KEY_VIEW_CUR_GROUP] && valid_selection(doc) &&
	    doc->layers[index].group != doc->layers[doc->selected].group)
		doc->redraw_state = 1;
	// The relative form needs the old selection, so the line is written before it changes: going
	// from layer 2 to layer 4 records "+2".
	if (key[KEY_RELATIVE_SELECTION])
		doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Selected layer %+d\n", index - doc->selected);
	else
		doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Selected layer %d\n", index);
	doc->selected = index;
	follow_selection(s, c);
	layer_undo_selected(doc);
}

void layer_undo_command(sound_t *s, control_t *c, int *screen_dirty)
{
	if (!have_doc(s)) return;
	// Negative means the undo failed and the reason is shown, 0 means there was nothing to undo,
	// and only a positive result redraws and records.
	const int undone = layer_undo(s->image);
	if (undone < 0) edit_refused("Undo");
	if (undone <= 0) return;
	s->image->redraw_state = 1;
	doc_hooks.print_cmd_and_run(0, 0, s, c, screen_dirty, "Undo\n");
	refresh_after_stack(s, c, screen_dirty);
}

// The layer array is full: the command is refused with a recorded line
static int layers_full(sound_t *s)
{
	if (s->image->count < DOC_MAX_LAYERS) return 0;
	doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Maximum layer count reached\n");
	return 1;
}

// The stack commands are run through the interpreter, so that the line recorded is the change made
void layer_stack_commands(sound_t *s, control_t *c, int *screen_dirty)
{
	layered_image_t *doc = s ? s->image : NULL;
	int flags[8];
	// All eight requests are taken at once, before the document test, so none is left to fire
	// later. Keys 89 to 96 become flags 0 to 7.
	for (int k = 89; k <= 96; k++) flags[k - 89] = key[k].exchange(0);
	if (!have_doc(s)) return;
	int redraw = 0;
	if (flags[0] && !layers_full(s))
	{
		interp_last_line_unknown = interp_last_line_reported = 0; // what the line comes to, said below
		doc_hooks.print_cmd_and_run(0, 1, s, c, &redraw, "New layer \"Layer %d\"\n", doc->last_auto_number + 1);
		show_line_refusal("New layer failed");
		refresh_after_stack(s, c, screen_dirty);
	}
	if (flags[1] && !layers_full(s))
	{
		interp_last_line_unknown = interp_last_line_reported = 0; // what the line comes to, said below
		// The line is begun without its newline, which is added only when no refusal was shown.
		doc_hooks.print_cmd_and_run(0, 1, s, c, &redraw, "Duplicate layer");
		if (!show_line_refusal("Duplicate layer failed"))
			doc_hooks.print_cmd_and_run(2, 1, s, c, &redraw, "\n");
	}
	if (flags[2] && !layers_full(s))
	{
		doc_hooks.print_cmd_and_run(0, 1, s, c, &redraw, "New separator \"----\"\n");
		if (key[KEY_VIEW_CUR_GROUP]) doc->redraw_state = 1;
		refresh_after_stack(s, c, screen_dirty);
		if (doc->selected != doc->count - 1) doc->redraw_state = 1;
	}
	// Merging needs a layer directly below the selected one, and both must have pixels.
	if (flags[3] && doc->selected > 0 && doc->selected < doc->count && doc->count > 1 &&
	    doc->layers[doc->selected].data && doc->layers[doc->selected - 1].data)
	{
		interp_last_line_unknown = interp_last_line_reported = 0; // what the line comes to, said below
		doc_hooks.print_cmd_and_run(0, 1, s, c, &redraw, "Merge down layer\n");
		show_line_refusal("Merge down layer failed");
		refresh_after_stack(s, c, screen_dirty);
		doc->redraw_state = 1;
	}
	// The last remaining layer cannot be deleted, so this command does not leave the stack empty.
	if (flags[4] && doc->count > 1 && valid_selection(doc))
	{
		doc_hooks.print_cmd_and_run(0, 1, s, c, &redraw, "Delete layer\n");
		refresh_after_stack(s, c, screen_dirty);
		doc->redraw_state = 1;
	}
	if (flags[5] && !layers_full(s))
	{
		interp_last_line_unknown = interp_last_line_reported = 0; // what the line comes to, said below
		doc_hooks.print_cmd_and_run(0, 1, s, c, &redraw, "Merge all to new layer\n");
		show_line_refusal("Merge all to new layer failed");
		refresh_after_stack(s, c, screen_dirty);
		doc->redraw_state = 1;
	}
	for (int k = 6; k <= 7; k++)
		if (flags[k])
		{
			// Flag 6 moves the layer one place up the indices and flag 7 one place down. The count
			// does not change, so the layer limit is not tested.
			move_layer(doc, k == 6 ? 1 : -1);
			layer_cmd_hooks.refresh_layers_menu(doc);
			*screen_dirty = 1;
		}
}

void layer_count_check(sound_t *s, int *prev_count)
{
	const int n = s && s->image ? s->image->count : 0;
	// Only crossing between fewer than two layers and two or more matters: going from 1 to 3 lays
	// the window out again, going from 3 to 4 does not. A missing document counts as 0 layers.
	if ((*prev_count >= 2) != (n >= 2))
	{
		key[115] = n >= 2;
		layer_cmd_hooks.relayout(s);
	}
	*prev_count = n;
}

// ---- blending and view options ----

void layer_blend_flags(sound_t *s, int *screen_dirty)
{
	// Each blend key is cleared and the highest one set wins. Key 101 is mode 0 and key 114 is
	// mode 13, the same index that picks the name for the recorded line.
	int mode = -1;
	for (int k = 101; k <= 114; k++)
		if (key[k].exchange(0)) mode = k - 101;
	layered_image_t *doc = s ? s->image : NULL;
	if (mode < 0 || !have_doc(s) || !valid_selection(doc)) return;
	doc->layers[doc->selected].blend = mode;
	doc->layers_dirty = 1;
	doc->redraw_state = 1;
	layer_cmd_hooks.refresh_layers_menu(doc);
	*screen_dirty = 1;
	doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Blending %s\n", blending_name[mode]);
}

static void view_toggle(sound_t *s, int state_key, const char *menu_title, const char *entry, int *screen_dirty)
{
	key[state_key] = !key[state_key];
	doc_hooks.menu_check(menu_title, entry, key[state_key]);
}

void layer_view_options(sound_t *s, int *screen_dirty)
{
	layered_image_t *doc = s ? s->image : NULL;
	// The toggles only note that a redraw is due, so several changed in one pass cost a single
	// redraw at the end.
	int redraw_view = 0;
	if (key[97].exchange(0))
	{
		view_toggle(s, 98, "Layers", "View Current Layer Only", screen_dirty);
		redraw_view = 1;
	}
	if (key[99].exchange(0))
	{
		view_toggle(s, 100, "Layers", "View Current Group Only", screen_dirty);
		if (doc) doc->redraw_state = 1;
		redraw_view = 1;
	}
	if (key[146].exchange(0) && have_doc(s) && valid_selection(doc))
	{
		layer_t *l = &doc->layers[doc->selected];
		l->off = !l->off;
		doc_hooks.print_cmd_and_run(2, 0, s, NULL, NULL, "Turn layer %s\n", l->off ? "off" : "on");
		doc->layers_dirty = 1;
		layer_cmd_hooks.refresh_layers_menu(doc);
		doc->redraw_state = 1;
	}
	static const char *const display_entry[2] = {"Force Fast Image Display", "Force Smooth Image Display"};
	for (int i = 0; i < 2; i++)
	{
		// For the fast entry this gives request 55, state 56 and other 58; for the smooth one 57,
		// 58 and 56. Turning one on turns the other off, while turning one off leaves the other
		// alone, so both can be off but not both on.
		const int req = 55 + 2 * i, state = 56 + 2 * i, other = 58 - 2 * i;
		if (!key[req].exchange(0)) continue;
		view_toggle(s, state, "View", display_entry[i], screen_dirty);
		if (key[state])
		{
			key[other] = 0;
			doc_hooks.menu_check("View", display_entry[1 - i], 0);
		}
		redraw_view = 1;
	}
	if (redraw_view && doc)
	{
		doc->layers_dirty = 0;
		layer_cmd_hooks.image_redraw(s, 0);
		*screen_dirty = 1;
	}
}
