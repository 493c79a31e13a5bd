// The frame's dialog step: the master interface, the import and console roots, then every open dialog registered
// with the window manager in a fixed order, and the window manager's pass.
#include <cmath>

#include "app/ui/dialog_about.h"
#include "app/ui/dialog_audio.h"
#include "app/ui/dialog_common.h"
#include "app/ui/dialog_duration.h"
#include "app/ui/dialog_import.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/dialog_save.h"
#include "app/ui/save_job.h"
#include "app/main/frame.h"
#include "app/main/frame_steps.h"
#include "app/document/front_end.h"
#include "app/main/master_interface.h"
#include "vantorlib/gui/layout_editor.h"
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
} // namespace

void frame_dialogs(frame_t *f, int f6_pressed)
{
	sound_t *s = &f->snd;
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
}
