// The frame's dialog step: the master interface, the import and console roots, then every open dialog registered
// with the window manager in a fixed order, and the window manager's pass.
#include <cmath>
#include <cstring>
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
	if (frame_dialogs_show_work() || import_thread_running() || dropfile_get_count() > 0) return 1;
	if (menu_opened >= 0 || layout_editor_edited()) return 1;
	for (int i = 0; ctrl && i < CTRL_COUNT; i++)
		if (ctrl[i].entry_state > 0) return 1; // a knob's value field draws on the layer every frame
	return 0;
}
} // namespace

int frame_dialogs_show_work(void)
{
	return thread_data.progress.load() || save_job_pending() || live_noise_preparing.load() || dialog_animating();
}

int frame_dialogs_due(frame_t *f, int input)
{
	if (dialog_cause(f, input))
		f->dialogs_calm = 0;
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
	gui_layout_edit_toolbar(f6_pressed);
	window_manager();
	key[KEY_IMPORT] = import_state;
	key[KEY_CONSOLE] = console_state;
	for (int i = 0; i < frame_dialog_count; i++)
		if (registered[i]) key[frame_dialogs_table[i].flag] = dialog_state[i];
	flags_now(step_flags);
	step_x = mouse_ax, step_y = mouse_ay, step_buttons = mouse_b;
	step_shapes.clear();
	if (mouse.ctrl_id && mouse.ctrl_id->stack_count > first_shape)
		step_shapes.assign(mouse.ctrl_id->stack + first_shape,
		                   mouse.ctrl_id->stack + mouse.ctrl_id->stack_count);
	f->dialog_steps++;
}
