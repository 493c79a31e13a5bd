// The import dialog, its progress window and the import thread.
#include "app/ui/dialog_import.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ui/dialog_analysis.h"
#include "app/ui/dialog_common.h"
#include "app/ui/dialog_save.h"
#include "app/ui/layouts/dialog_layouts.h"
#include "app/commands/archive.h"
#include "app/commands/config.h"
#include "app/commands/doc_files.h"
#include "app/commands/interpreter.h"
#include "app/commands/quoted_args.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/ui/import_thread.h"
#include "app/ui/unsaved.h"
#include "app/commands/os.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/work_progress.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/text_insert.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/vnip/expression.h"

// Indexed by a radio's id less the first of its row: 22 to 24 horizontally, 32 to 34 vertically.
static const char *const method_name[3] = {"crop", "fit", "extend"};
static gui_layout_t import_layout;

gui_layout_t *dialog_import_layout(void) { return &import_layout; }

import_thread_data_t *import_thread_data(void) { return &thread_data; }

int import_default_height(void)
{
	if (ANAL_BPO <= 0.f || MIN_FREQ <= 0.f || MIN_FREQ >= MAX_FREQ) return 1;
	const float l = log2f(MAX_FREQ / MIN_FREQ);
	// Written as a negated test so that a NaN from the settings also ends in 1.
	if (!(l > 0.f)) return 1;
	// ANAL_BPO steps for each doubling of the frequency, plus one so that both ends count: with 12
	// and a ratio of 32 the height is 12 x 5 + 1 = 61.
	return (int)nearbyintf(ANAL_BPO * l + 1.f);
}

int import_rescale_height(const char *text)
{
	const double v = text ? nearbyint(vnip_expression_interp_double(text, NULL)) : NAN;
	// Catches NaN, which missing text gives, as well as values that round below 1: 0.4 becomes 0
	// and then 1.
	if (!(v >= 1.)) return 1;
	// Compared as a double before the cast, since converting a value beyond int's range is
	// undefined.
	if (v > (double)DOC_MAX_SIDE)
	{
		wrfprintf(stderr, "The rescale height %g is above the largest height, %lld pixels are used\n", v,
		          (long long)DOC_MAX_SIDE);
		return (int)DOC_MAX_SIDE;
	}
	return (int)v;
}

// Returns a line from malloc that the caller frees, or NULL when either allocation fails. An
// "Open" line leaves the methods out.
char *import_command_line(const char *path, int is_import, xyi_t methods)
{
	char *q = quote_escape(path);
	if (q == NULL) return NULL;
	// An index out of range falls back to "extend" across and "fit" down, the same pair the dialog
	// starts with.
	const int h = methods.x >= 0 && methods.x <= 2 ? methods.x : 2,
	          v = methods.y >= 0 && methods.y <= 2 ? methods.y : 1;
	// 64 spare bytes cover the fixed words, at most 25 characters around the path, and the
	// terminator.
	const size_t n = strlen(q) + 64;
	char *line = (char *)malloc(n);
	if (line)
	{
		if (is_import)
			snprintf(line, n, "Import \"%s\" h%s v%s", q, method_name[h], method_name[v]);
		else
			snprintf(line, n, "Open \"%s\"", q);
	}
	free(q);
	return line;
}

static char *project_pending; // a project "Load" chose, until the frame takes it

// Ownership passes to the caller, and clearing the pointer means each project is handed out once.
char *dialog_import_take_project(void)
{
	char *p = project_pending;
	project_pending = NULL;
	return p;
}

static void close_window(int *state)
{
	// The request flag has to go along with the state: dialog_import_root sets the state to 1
	// again whenever it finds it 0 with the flag still set.
	key[KEY_IMPORT] = 0;
	if (state) *state = 0;
}

// Runs one frame of the window. *import_path is a heap string this function may free, replace or
// set to NULL; a load copies it into data or project_pending, so the dialog's own string never
// outlives "Load" or the close button.
void dialog_import(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn, import_thread_data_t *data,
                   int *anal_diag_on, char **import_path)
{
	// 60 opens and 61 imports; 24 and 33 start the methods at "extend" and "fit". fs_diag_open
	// carries a request for the file dialog over to the next frame.
	static int is_import = 60, hor_mode = 24, ver_mode = 33, resize_after_open = 1, fs_diag_open = 0,
	           resize_pref_init = 0;
	static flwindow_t window;
	static ctrl_button_state_t load_hover;
	static discard_ask_t load_ask;
	gui_layout_t &layout = import_layout;
	int *state = cur_wind_on;
	const int first = state && *state == 2;

	dialog_make_layout(&layout, import_layout_src, import_layout_lines, "Glimmerquill Import", 1.25, xy(-4., 2.));
	if (!resize_pref_init)
	{
		resize_pref_init = 1;
		resize_after_open = pref_get_onoff(&pref_def, "Open:Resize image to default height", 1) != 0;
	}
	if (first) print_to_layout_textedit(&layout, 72, 1, "%d", import_default_height());

	dialog_set_gui_drawn(gui_drawn);
	const int type = file_type(*import_path);
	const int has_doc = sound && sound->image && sound->image->image;
	// Also the id of the frame element to draw: 0 when there is nothing to choose (a project, or
	// no document to import into), 1 for opening, 2 for importing with its method radios.
	const int variant = (type == FILE_TYPE_GQA || !has_doc) ? 0 : is_import == 61 ? 2 : 1;
	// Ties "Load" to the frame element in use, so it sits at the right place for each variant's
	// size.
	if (check_elem_id_validity(&layout, 50, 0)) layout.elem[50]->link_pos_id = variant;
	draw_dialog_window_fromlayout_glimmerquill(&window, state, &layout, variant, 0.5);

	if (ctrl_button_fromlayout(&layout, 10) || fs_diag_open)
	{
		fs_diag_open = 0;
		int paused = 0;
		// stopped is set to 2 while the file dialog is up and put back to 0 afterwards only if it
		// is still 2, so a change made meanwhile by something else stands.
		if (sound && sound->stopped.load() == 0)
		{
			sound->stopped = 2;
			paused = 1;
		}
		char *path = open_file_dialog(import_filter_list);
		const std::string problem = path ? open_path_problem(path) : "";
		// A file with a problem is reported and dropped before the old path is touched, so the
		// earlier choice survives.
		if (path && !problem.empty())
		{
			show_open_failure(path, problem.c_str());
			free(path);
			path = NULL;
		}
		if (path)
		{
			free(*import_path);
			*import_path = path;
			if (file_type(path) == FILE_TYPE_SOUND)
				*anal_diag_on = 1;
			else if (file_type(path) == FILE_TYPE_IMAGE)
				print_to_layout_textedit(&layout, 72, 1, "%d", import_default_height());
		}
		if (paused && sound->stopped.load() == 2) sound->stopped = 0;
	}

	draw_label_fromlayout(&layout, 12, 1);
	char *name = *import_path ? get_filename_from_path(*import_path) : NULL;
	print_to_layout_label(&layout, 14, "%s", name && name[0] ? name : "(no file)");
	draw_label_fromlayout(&layout, 14, 1);
	if (first && *import_path == NULL)
	{
		// The file dialog waits for the next frame, so the window is drawn once before it. A
		// dropped file has already set the path and skips this.
		fs_diag_open = 1;
		*anal_diag_on = 0;
	}

	if (variant >= 1)
	{
		draw_rect_fromlayout(0, &layout, 16);
		ctrl_radio_fromlayout(&is_import, &layout, 60);
		ctrl_radio_fromlayout(&is_import, &layout, 61);
	}
	if (variant == 2)
	{
		draw_rect_fromlayout(0, &layout, 17);
		draw_rect_fromlayout(0, &layout, 18);
		draw_label_fromlayout(&layout, 20, 1);
		for (int id = 22; id <= 24; id++) ctrl_radio_fromlayout(&hor_mode, &layout, id);
		draw_label_fromlayout(&layout, 30, 1);
		for (int id = 32; id <= 34; id++) ctrl_radio_fromlayout(&ver_mode, &layout, id);
	}
	// Without the radios on show, an import chosen earlier must not linger, so the choice goes
	// back to opening.
	if (variant == 0) is_import = 60;

	// Taken again because the file dialog above may have changed the path since variant was worked
	// out.
	const int ftype = file_type(*import_path);
	if (ftype == FILE_TYPE_IMAGE && is_import == 60)
	{
		if (ctrl_checkbox_fromlayout(&resize_after_open, &layout, 70))
			pref_set_onoff(&pref_def, "Open:Resize image to default height", resize_after_open);
		// The field goes into the space inside the checkbox's label, the one drawn last, so it has
		// to follow the checkbox directly.
		ctrl_textedit_fromlayout_in_rect(&layout, 72, dialog_inserted_field_rect(0));
	}

	// "Load", or a load that waited on the save asked for before the document is replaced
	if (first) discard_ask_drop(&load_ask);
	int load = ctrl_button_fromlayout(&layout, 50) && *import_path;
	// A waiting question is followed up in every frame, without another click. The answer counts
	// only for a load that replaces the document, and a project does so even in the frame it was
	// chosen, when is_import may still be 61.
	if ((load || load_ask.waiting) && *import_path)
	{
		// While an import runs its thread works from data, so none of its fields may be changed
		// here.
		if (data->running.load() || data->progress.load())
		{
			// Only a click prints the message; a waiting question would otherwise repeat it in
			// every frame.
			if (load)
				wrfprintf(stderr,
				          "An import is still running; the file will be loadable once it has ended\n");
			load = 0;
		}
		else if (is_import != 61 || ftype == FILE_TYPE_GQA)
			load = unsaved_confirm(&load_ask, "opening another file") == DISCARD_GO;
		else
			discard_ask_drop(&load_ask); // an import keeps the document
	}
	if (load)
	{
		close_window(state);
		free(data->path);
		data->path = NULL;
		data->progress = 0;
		data->is_import = is_import == 61;
		data->rescale = data->rescale_height = 0;
		// An import calls neither function, so the history simply goes on.
		if (!data->is_import && ftype == FILE_TYPE_GQA)
			history_begin_anew();
		else if (!data->is_import)
			history_restart_at_load(); // the history begins anew once the picture comes
		if (ftype == FILE_TYPE_GQA)
		{
			// replayed by the frame's file step, whose frames show the replay's progress
			free(project_pending);
			// A project goes to the frame through dialog_import_take_project and never reaches the
			// import thread; one not yet taken is freed and replaced.
			project_pending = strdup(*import_path);
		}
		else
		{
			if (ftype == FILE_TYPE_SOUND)
			{
				print_analysis_commands(sound);
				// From the next frame on, dialog_import_root shows the progress window in place of
				// this one.
				data->progress = 1;
			}
			// The record is filled completely before import_thread_start, which hands it to the
			// thread.
			data->sound = sound;
			data->ctrl = ctrl;
			data->screen_dirty = screen_dirty;
			data->path = strdup(*import_path);
			// The starting ids 24 and 33 give (2, 1), which method_name turns into "extend" and
			// "fit".
			data->methods = xyi(hor_mode - 22, ver_mode - 32);
			data->rescale = ftype == FILE_TYPE_IMAGE && !data->is_import && resize_after_open;
			data->rescale_height = import_rescale_height(get_textedit_string_fromlayout(&layout, 72));
			if (data->path == NULL)
			{
				// A progress left at 1 with no thread to end it would keep the progress window up
				// and the import window away.
				data->progress = 0;
				wrfprintf(stderr, "The file couldn't be loaded: out of memory\n");
			}
			else
				import_thread_start(data);
		}
		free(*import_path);
		*import_path = NULL;
	}

	if (*import_path == NULL)
	{
		// With no file chosen this only finds out whether the pointer is over "Load", to show
		// label 51 there.
		ctrl_button_invis_fromlayout(&load_hover, &layout, 50);
		if (load_hover.over) draw_label_fromlayout(&layout, 51, 1);
	}
	if (ctrl_button_fromlayout(&layout, 55))
	{
		// Otherwise a question still waiting could carry its load over to a file chosen later.
		discard_ask_drop(&load_ask);
		free(*import_path);
		*import_path = NULL;
		close_window(state);
	}
	if (check_elem_id_validity(&layout, 50, 0)) layout.elem[50]->link_pos_id = 2;
}

void dialog_import_wf(void *const *args, int argc)
{
	// The order and number of these pointers have to match the window_register call in
	// dialog_import_root.
	if (argc >= 7)
		dialog_import((sound_t *)args[0], (control_t *)args[1], (int *)args[2], (int *)args[3],
		              (import_thread_data_t *)args[4], (int *)args[5], (char **)args[6]);
}

// A progress window: a shield taking the pointer from everything behind it, the frame titled title (NULL: the
// layout's), and the percentage, after what when given.
static void progress_window_draw(flwindow_t *window, gui_layout_t *layout, ctrl_button_state_t *shield,
                                 const char *title, double fraction, const char *what)
{
	ctrl_button_invis_box_or_polygon(NULL, 0, shield, make_rect_centred(xy(0., 0.), xy(1000., 1000.)));
	window->no_resize = 1;
	if (title) print_to_layout_label(layout, 0, "%s", title);
	// A NULL state leaves out the close button, so the window goes only when its work ends.
	draw_dialog_window_fromlayout_glimmerquill(window, NULL, layout, 0, 0.5);
	if (what && what[0])
		print_to_layout_label(layout, 10, "%s: %.1f%%", what, fraction * 100.);
	else
		print_to_layout_label(layout, 10, "%.1f%%", fraction * 100.);
	draw_label_fromlayout(layout, 10, 1);
}

// A progress window of its own (its window, layout and shield), named name, titled title (NULL: the layout's).
typedef struct
{
	flwindow_t window;
	gui_layout_t layout;
	ctrl_button_state_t shield;
} progress_window_t;

static void progress_window(progress_window_t *w, const char *name, int *gui_drawn, const char *title, double fraction,
                            const char *what)
{
	dialog_make_layout(&w->layout, import_progress_layout_src, import_progress_layout_lines, name, 2., xy(-4., 2.));
	dialog_set_gui_drawn(gui_drawn);
	progress_window_draw(&w->window, &w->layout, &w->shield, title, fraction, what);
}

// Zeroed at the start, as the made == 0 test in the frame drawing needs. The plain load and the
// load within a replay share the first one.
static progress_window_t load_progress_window, work_progress_window, replay_progress_window;

gui_layout_t *dialog_import_load_progress_layout(void) { return &load_progress_window.layout; }

int dialog_import_load_progress(sound_t *sound, std::atomic<int> *progress)
{
	const int entry = progress ? progress->load() : 0;
	if (entry == 0) return 0;
	// A new load clears the fraction, so the window doesn't open with the last load's percentage.
	if (entry == 1) anal_progress = 0.;
	progress_window(&load_progress_window, "Import load progress", NULL, NULL, anal_progress.load(), NULL);
	// the load may have ended meanwhile (0): a plain store would show the window for good
	int shown = 1;
	if (entry == 1) progress->compare_exchange_strong(shown, 2);
	// Returns the state found on entry: 1 in the first frame, 2 after it, and 0 when nothing was
	// drawn.
	return entry;
}

gui_layout_t *dialog_work_progress_layout(void) { return &work_progress_window.layout; }

void dialog_work_progress(int *gui_drawn)
{
	// Kept in a local string so that the pointer passed on stays valid until the window is drawn.
	const std::string what = work_progress_text();
	progress_window(&work_progress_window, "Save progress", gui_drawn, "Saving", work_progress_fraction(),
	                what.c_str());
}

void dialog_work_progress_wf(void *const *args, int argc) { dialog_work_progress(argc >= 1 ? (int *)args[0] : NULL); }

gui_layout_t *dialog_replay_progress_layout(void) { return &replay_progress_window.layout; }

void dialog_replay_progress(int *gui_drawn, const char *path, double fraction)
{
	char *name = path ? get_filename_from_path(path) : NULL;
	// An empty name leaves the percentage alone, without a colon before it.
	progress_window(&replay_progress_window, "Replay progress", gui_drawn, "Replaying", fraction,
	                name && name[0] ? name : "");
}

void dialog_replay_load_progress(int *gui_drawn, const char *path, double fraction)
{
	char *name = path ? get_filename_from_path(path) : NULL;
	char what[VN_PATH_MAX + 64];
	// Two measures share one label: with 0.4 replayed and the analysis at 0.256, a.gqa reads
	// "a.gqa 40% replayed, analysis: 25.6%". A name too long for the buffer is cut.
	snprintf(what, sizeof what, "%s %.0f%% replayed, analysis", name && name[0] ? name : "replay", fraction * 100.);
	progress_window(&load_progress_window, "Import load progress", gui_drawn, NULL, anal_progress.load(), what);
}

void dialog_replay_load_progress_wf(void *const *args, int argc)
{
	// The fraction arrives by address, so the caller's double has to exist until the window
	// manager runs this.
	if (argc >= 3) dialog_replay_load_progress((int *)args[0], (const char *)args[1], *(const double *)args[2]);
}

void dialog_replay_progress_wf(void *const *args, int argc)
{
	if (argc >= 3) dialog_replay_progress((int *)args[0], (const char *)args[1], *(const double *)args[2]);
}

void dialog_import_load_progress_wf(void *const *args, int argc)
{
	if (argc >= 2) dialog_import_load_progress((sound_t *)args[0], (std::atomic<int> *)args[1]);
}

void dialog_import_root(sound_t *sound, control_t *ctrl, int *screen_dirty, int *import_on, int *gui_drawn)
{
	static int anal_diag_on = 0;
	static char *import_path = NULL;
	// Only a closed window is set to 1, so the state of one already open isn't overwritten.
	if (import_on && *import_on == 0 && key[KEY_IMPORT].load()) *import_on = 1; // opened from a menu or a key
	// When several files are dropped the last one wins: each path popped frees the one before it
	// and becomes the dialog's own.
	while (dropfile_get_count() > 0)
	{
		char *p = dropfile_pop_first();
		if (p == NULL) break;
		if (import_on) *import_on = 1;
		key[KEY_IMPORT] = 1;
		free(import_path);
		import_path = p;
		anal_diag_on = file_type(p) == FILE_TYPE_SOUND ? 2 : 0;
	}
	if (anal_diag_on)
		window_register(1, dialog_analysis_param_wf, (void *)dialog_analysis_param_wf, &anal_diag_on, 1,
		                rect(xy(NAN, NAN), xy(NAN, NAN)), sound);
	if (thread_data.progress.load())
	{
		// Set here because dialog_import_load_progress passes no gui_drawn on to its window.
		dialog_set_gui_drawn(gui_drawn);
		// The 2 is the number of pointers after the rectangle, and the window's wrapper checks for
		// it before reading them.
		window_register(1, dialog_import_load_progress_wf, (void *)dialog_import_load_progress_wf, NULL, 2,
		                rect(xy(NAN, NAN), xy(NAN, NAN)), sound, &thread_data.progress);
	}
	else if (import_on && *import_on)
		window_register(1, dialog_import_wf, (void *)dialog_import_wf, import_on, 7,
		                rect(xy(NAN, NAN), xy(NAN, NAN)), sound, ctrl, screen_dirty, gui_drawn, &thread_data,
		                &anal_diag_on, &import_path);
	else
		anal_diag_on = 0;
}
