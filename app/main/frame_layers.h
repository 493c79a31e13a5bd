// Layer and operation commands of the main loop: the operations on the current layer, layer selection, the layer
// stack, blending modes, the layer view options and the layer gamma and intensity knobs. Each change is recorded
// as a command line.
#pragma once

#include <condition_variable>
#include <mutex>

#include "app/document/layer_gamma.h"
#include "app/commands/controls.h"
#include "vantorlib/core/threads.h"

struct sound_t;

// What the commands call outside themselves; tests replace them.
typedef struct
{
	void (*refresh_layers_menu)(layered_image_t *doc); // default refresh_layers_menu with menu and futura16
	void (*relayout)(sound_t *s);                      // default after_res_change with ctrl and text
	void (*image_redraw)(sound_t *s, int fast);        // default image_redraw
	void *(*redraw_thread)(void *s);                   // default constant_image_redraw
} layer_cmd_hooks_t;

extern layer_cmd_hooks_t layer_cmd_hooks;
extern const layer_cmd_hooks_t layer_cmd_hooks_default;

// One worker for the jobs of a gamma or intensity drag: each frame's job replaces the one still waiting, so the
// worker always runs the latest and the drag never piles up threads.
typedef struct
{
	vn_thread_t thread;
	int started;
	std::mutex lock;
	std::condition_variable wake;
	layer_job_t *slot; // the latest job not yet taken, or NULL
	bool quit;
	int runs; // jobs the worker ran
} layer_worker_t;

// Starts the worker (1 when running).
int layer_worker_start(layer_worker_t *w);
// Hands a job to the worker, freeing the one it replaces.
void layer_worker_post(layer_worker_t *w, layer_job_t *job);
// Lets the job being run finish, drops the waiting one and joins the worker.
void layer_worker_join(layer_worker_t *w);

// A drag of knob 5 (layer gamma) or 6 (layer intensity, dB).
typedef struct
{
	int knob;        // 5 or 6 while a drag runs, else 0
	float **scratch; // the layer as it was when the drag began
	layer_worker_t *worker;
	int workers_started; // workers started during the drag (one)
	int refused;         // the drag's undo copy could not be had: it changes nothing until released
} layer_drag_t;

// layer_to_undo before the window's edit named what: 1 when the copy is taken; else 0 after the refusal said on
// stderr and in a box ("<what> failed", the memory rule's words), the document and what Undo holds as they were.
int window_undo_taken(layered_image_t *doc, const char *what);

// Each frame while knob 5 or 6 is dragged (first is set in the drag's first frame): applies the knob to the layer
// from the copy taken at the start, on the drag's worker.
void layer_knob_drag(layer_drag_t *d, sound_t *s, control_t *c, int knob, vn_thread_t *redraw_thread);
// The knob's release: the last value applied once more from the copy, recorded, the restart asked for.
void layer_knob_release(layer_drag_t *d, sound_t *s, control_t *c, vn_thread_t *redraw_thread);

// The modifier toggles and operations on the current layer: key[27], 28, 80, 17, 33, 31, 32, 29, 30.
void layer_modifier_and_operation_flags(sound_t *s, control_t *c);
// The Operations menu flags key[70] to key[86].
void layer_operations_menu(sound_t *s, control_t *c);
// Layer selection key[67] = position in the Layers menu (1 the top layer).
void layer_select(sound_t *s, control_t *c, int *screen_dirty);
// Undo (key[KEY_UNDO]): the last stack change or the current layer's last edit is undone and "Undo" recorded;
// nothing when there is nothing to undo.
void layer_undo_command(sound_t *s, control_t *c, int *screen_dirty);
// The layer stack commands key[89] to key[96].
void layer_stack_commands(sound_t *s, control_t *c, int *screen_dirty);
// key[115] and the layout follow the layer count crossing 2 (prev_count: the count of the previous frame).
void layer_count_check(sound_t *s, int *prev_count);
// The blending modes key[101] to key[114]: the highest set flag wins, one "Blending" line.
void layer_blend_flags(sound_t *s, int *screen_dirty);
// The view options key[97], 99, 146, 55 and 57.
void layer_view_options(sound_t *s, int *screen_dirty);
