// The frame's dialog step: the master interface, the import and console roots, then every open dialog registered
// with the window manager in a fixed order, and the window manager's pass.
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/dialog_about.h"
#include "app/ui/dialog_audio.h"
#include "app/ui/dialog_common.h"
#include "app/ui/dialog_duration.h"
#include "app/ui/dialog_import.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/dialog_save.h"
#include "app/ui/import_thread.h"
#include "app/ui/menus.h"
#include "app/ui/save_job.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/main/frame.h"
#include "app/main/frame_steps.h"
#include "app/document/front_end.h"
#include "app/main/master_interface.h"
#include "app/commands/interpreter.h"
#include "app/engine/sound.h"
#include "vantorlib/core/work_progress.h"
#include "app/engine/live_noise.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/layout_editor.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/window_manager.h"

namespace
{
// A dialog opened by its flag in key. The window manager wants an int as the window state, so each dialog's
// state is mirrored from key before the pass and written back after it.
struct frame_dialog_t
{
	int flag;
	window_func_t func;
};

const frame_dialog_t frame_dialogs_table[] = {
    {KEY_NEW_FILE, dialog_new_file_wf},
    {KEY_SAVE_DIALOG, dialog_save_format_all_types_wf},
    {KEY_LIMITER_DIALOG, dialog_limiter_wf},
    {KEY_NOISE_LOOP_DIALOG, dialog_live_noise_block_size_wf},
    {KEY_AUDIO_OUT_DIALOG, dialog_audio_output_wf},
    {KEY_ABOUT_DIALOG, dialog_about_wf},
    {KEY_CROP_DURATION_DIALOG, dialog_crop_duration_wf},
    {KEY_CHANGE_DURATION_DIALOG, dialog_change_duration_wf},
};
constexpr int frame_dialog_count = sizeof frame_dialogs_table / sizeof frame_dialogs_table[0];

int dialog_state[frame_dialog_count];
int import_state, console_state;

// What the last dialog step saw: the dialogs' flags (import, console, then the table's) and the pointer.
constexpr int flag_count = frame_dialog_count + 2;
static int step_flags[flag_count];
static int step_x, step_y, step_buttons;
static std::vector<ctrl_id_t> step_shapes; // the controls' shapes the last step registered, in order

void flags_now(int *out)
{
	out[0] = key[KEY_IMPORT].load();
	out[1] = key[KEY_CONSOLE].load();
	for (int i = 0; i < frame_dialog_count; i++) out[2 + i] = key[frame_dialogs_table[i].flag].load();
}

// Something a dialog may show or act on changed, or a dialog draws every frame.
int dialog_cause(const frame_t *f, int input)
{
	if (input || f->first_frame || f->resized || f->screen_dirty || !f->dialogs_drawn) return 1;
	if (fb->use_drawq) return 1; // a queue's drawing is gone once presented
	int flags[flag_count];
	flags_now(flags);
	if (memcmp(flags, step_flags, sizeof flags) != 0) return 1;
	if (mouse_ax.load() != step_x || mouse_ay.load() != step_y || mouse_b != step_buttons || mouse_b) return 1;
	if (dialog_animating() || dropfile_get_count() > 0) return 1;
	if (menu_opened >= 0 || layout_editor_edited()) return 1;
	return 0;
}

// What the progress windows show, as the numbers they print: a load's and a save's percentage in tenths, the live
// noise loop's bands, a replay's percentage; a step runs when one of them changed, not in every frame of the work.
struct work_shown_t
{
	int load_state, load, loading, save, saving, save_what, preparing, bands_done, bands_total, replay, replay_load;
	bool operator==(const work_shown_t &o) const { return memcmp(this, &o, sizeof *this) == 0; }
};
work_shown_t step_work; // as the last step showed it
double replay_shown;    // the share of a replay that its progress window shows
int work_changed;       // the work shown changed since the last step (frame_dialogs_due)
// The state of the window of a replayed line's load: shown, its progress running already

int tenths(double fraction) { return (int)lrint(fraction * 1000.); }

work_shown_t work_now(const frame_t *f)
{
	work_shown_t w{};
	w.load_state = thread_data.progress.load();
	w.replay_load = f->replaying && interp.loading;
	w.load = w.load_state || w.replay_load ? tenths(anal_progress.load()) : 0;
	w.loading = import_thread_running();
	w.saving = save_job_pending();
	w.save = w.saving ? tenths(work_progress_fraction()) : 0;
	w.save_what = w.saving ? (int)std::hash<std::string>{}(work_progress_text()) : 0;
	w.preparing = key[KEY_NOISE_LOOP_DIALOG] ? live_noise_preparing.load() : 0; // its dialog shows the count
	w.bands_done = w.preparing ? f->snd.live_bands_done.load() : 0;
	w.bands_total = w.preparing ? f->snd.live_bands_total.load() : 0;
	w.replay = frame_replay_progress_shown();
	return w;
}
} // namespace

int frame_dialogs_work_changed(void) { return work_changed || dialog_animating(); }

int frame_dialogs_due(frame_t *f, int input)
{
	const work_shown_t w = work_now(f);
	work_changed = !(w == step_work);
	if (dialog_cause(f, input))
		f->dialogs_calm = 0;
	else if (work_changed)
		f->dialogs_calm = FRAME_DIALOG_SETTLE; // the new value drawn once
	else if (f->dialogs_calm >= FRAME_DIALOG_SETTLE)
		return 0;
	else
		f->dialogs_calm++;
	return 1;
}

void frame_dialogs_kept(frame_t *f)
{
	// the pointer stays with the dialog's controls, as if they had registered again
	ctrl_id_register_again(step_shapes.data(), (int64_t)step_shapes.size());
	f->gui_drawn = f->dialogs_drawn;
}

void frame_dialogs(frame_t *f, int f6_pressed)
{
	sound_t *s = &f->snd;
	const int64_t first_shape = mouse.ctrl_id ? mouse.ctrl_id->stack_count : 0;
	// the work as the step reads it: what a worker changes while the dialogs draw is a change for the next frame
	const work_shown_t work_seen = work_now(f);
	master_interface(s);
	import_state = key[KEY_IMPORT].load();
	dialog_import_root(s, ctrl, &f->screen_dirty, &import_state, &f->gui_drawn);
	console_state = key[KEY_CONSOLE].load();
	dialog_console_root(s, ctrl, &f->screen_dirty, &console_state, &f->gui_drawn);
	int registered[frame_dialog_count] = {};
	for (int i = 0; i < frame_dialog_count; i++)
	{
		const frame_dialog_t *d = &frame_dialogs_table[i];
		dialog_state[i] = key[d->flag].load();
		if (dialog_state[i] == 0) continue;
		registered[i] = 1;
		window_register(1, d->func, (void *)d->func, &dialog_state[i], DIALOG_ARG_COUNT,
		                rect(xy(NAN, NAN), xy(NAN, NAN)), s, ctrl, &f->screen_dirty, &f->gui_drawn);
	}
	if (save_job_running()) // a save's progress window over everything, the dialog waiting behind it
		window_register(1, dialog_work_progress_wf, (void *)dialog_work_progress_wf, NULL, 1,
		                rect(xy(NAN, NAN), xy(NAN, NAN)), &f->gui_drawn);
	if (f->replaying) // a replay's, over everything: how far it got, and the analysis of a line's load
	{
		replay_shown = frame_replay_done();
		void (*wf)(void *const *, int) =
		    interp.loading ? dialog_replay_load_progress_wf : dialog_replay_progress_wf;
		window_register(1, wf, (void *)wf, NULL, 3, rect(xy(NAN, NAN), xy(NAN, NAN)), &f->gui_drawn,
		                interp.file, &replay_shown);
	}
	gui_layout_edit_toolbar(f6_pressed);
	window_manager();
	key[KEY_IMPORT] = import_state;
	key[KEY_CONSOLE] = console_state;
	for (int i = 0; i < frame_dialog_count; i++)
		if (registered[i]) key[frame_dialogs_table[i].flag] = dialog_state[i];
	flags_now(step_flags);
	step_work = work_seen;
	step_x = mouse_ax, step_y = mouse_ay, step_buttons = mouse_b;
	step_shapes.clear();
	if (mouse.ctrl_id && mouse.ctrl_id->stack_count > first_shape)
		step_shapes.assign(mouse.ctrl_id->stack + first_shape,
		                   mouse.ctrl_id->stack + mouse.ctrl_id->stack_count);
	f->dialog_steps++;
}
