// The import thread.
#include "app/ui/import_thread.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "app/ui/dialog_common.h"
#include "app/ui/dialog_import.h"
#include "app/commands/doc_files.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/ui/session.h"
#include "app/ui/unsaved.h"
#include "app/commands/os.h"
#include "app/engine/sound.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/paths.h"

import_thread_data_t thread_data;

static vn_thread_t import_handle;
static import_thread_data_t *started; // the record of the last thread started

// ---- Files that do not open ----

static std::mutex failure_mutex;
static std::string failure_path, failure_reason; // a failed load not shown yet (failure_path not empty)

std::string open_path_problem(const char *path)
{
	if (path == NULL || path[0] == 0) return "No file was named.";
	struct stat st;
	if (stat(path, &st) != 0)
		return errno == ENOENT || errno == ENOTDIR
		           ? "The file does not exist."
		           : std::string("The file cannot be reached: ") + strerror(errno) + ".";
	if (S_ISDIR(st.st_mode)) return "It is a folder, not a file.";
	// a pipe or a device would be waited on or read without end
	if (!S_ISREG(st.st_mode)) return std::string("It is ") + file_kind_not_regular(path) + ", not a regular file.";
	FILE *f = fopen(path, "rb");
	if (f == NULL) return std::string("The file cannot be read: ") + strerror(errno) + ".";
	fclose(f);
	return "";
}

void show_open_failure(const char *path, const char *reason)
{
	if (ui_session.batch) return;
	std::string text = std::string("The file couldn't be opened:\n") + (path ? path : "") + "\n\n" +
	                   (reason && reason[0] ? message_for_user(reason) : "It could not be loaded.");
	message_box(text.c_str(), "Open failed", 1);
}

static std::string trimmed(std::string t)
{
	while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
	return t;
}

// The reason of a failed load on this thread: the path's own problem, else the readers' last error (their words; the
// box names the file), else what they said last.
static std::string load_failure_reason(const char *path)
{
	std::string r = open_path_problem(path);
	if (!r.empty()) return r;
	const std::string error = trimmed(vn_last_error_text()), said = trimmed(wrf_last_stderr());
	if (!error.empty()) return error;
	if (!said.empty()) return said;
	return "It is not an image or a sound file that can be opened.";
}

void import_failure_show_pending(void)
{
	std::string path, reason;
	{
		std::lock_guard<std::mutex> lock(failure_mutex);
		if (failure_path.empty()) return;
		path.swap(failure_path);
		reason.swap(failure_reason);
	}
	show_open_failure(path.c_str(), reason.c_str());
}

// ---- The import thread ----

void *import_thread(void *data)
{
	import_thread_data_t *d = (import_thread_data_t *)data;
	vn_thread_set_priority_background();
	sound_t *s = d->sound;
	if (s)
	{
		s->loader.rescale = d->rescale;
		s->loader.rescale_height = d->rescale_height;
	}
	char *line = import_command_line(d->path ? d->path : "", d->is_import, d->methods);
	vn_clear_last_error();
	load_last_outcome = -1;
	// the frame's own flag stays the frame's: a line's redraw reaches it through key[KEY_REDRAW]
	int redraw = 0;
	history_load_line_note(); // a load stopped before its picture comes is not replayed
	if (line) print_cmd_and_run(0, 1, s, d->ctrl, &redraw, "%s", line);
	if (redraw) key[KEY_REDRAW] = 1;
	free(line);
	if (load_last_outcome != 1 && anal_stop.load() == 0) history_load_line_not_done("failed");
	if (load_last_outcome != 1 && anal_stop.load() == 0 && d->path)
	{
		std::string reason = load_failure_reason(d->path);
		std::lock_guard<std::mutex> lock(failure_mutex);
		failure_path = d->path;
		failure_reason.swap(reason);
	}
	print_cmd_and_run(2, 1, s, d->ctrl, &redraw, "%s", "");
	if (redraw) key[KEY_REDRAW] = 1;
	free(d->path);
	d->path = NULL;
	d->progress = 0;
	d->running = 0;
	return NULL;
}

void import_thread_join(void)
{
	const int running = import_thread_running();
	if (running) history_load_line_stopped();
	if (running) anal_stop.store(1);
	vn_thread_join_and_null(&import_handle);
	if (running) anal_stop.store(0);
}

int import_thread_stop(double seconds)
{
	if (!import_thread_running())
	{
		vn_thread_join_and_null(&import_handle);
		return 1;
	}
	history_load_line_stopped();
	anal_stop.store(1);
	const double end = get_time_hr() + seconds;
	while (import_thread_running() && get_time_hr() < end) sleep_ms(2);
	if (import_thread_running()) return 0;
	vn_thread_join_and_null(&import_handle);
	anal_stop.store(0);
	return 1;
}

int import_thread_running(void) { return started && started->running.load(); }

int import_thread_start(import_thread_data_t *d)
{
	if (import_thread_running())
		wrfprintf(stdout, "Stopping the file being opened before opening %s\n", d->path ? d->path : "");
	import_thread_join();
	{
		std::lock_guard<std::mutex> lock(failure_mutex); // what an earlier load said is overtaken by this one
		failure_path.clear();
	}
	// a file opened as a new project is the one a reload opens again, and its folder the document's
	if (!d->is_import && d->path && ui_session.open_path)
		snprintf(ui_session.open_path, ui_session.open_path_size, "%s", d->path);
	if (!d->is_import && d->path && strchr(d->path, '/'))
	{
		std::lock_guard<std::recursive_mutex> lock(interp.mutex);
		remove_name_from_path(current_doc_directory, d->path);
	}
	started = d;
	d->running = 1;
	if (!vn_thread_create(&import_handle, import_thread, d))
	{
		import_thread(d); // on this thread then
		return 0;
	}
	return 1;
}

int import_thread_start_file(sound_t *s, control_t *ctrl, int *screen_dirty, const char *path, int is_import,
                             xyi_t methods)
{
	import_thread_data_t *d = &thread_data;
	d->progress = file_type(path) == FILE_TYPE_SOUND ? 1 : 0;
	d->is_import = is_import;
	d->rescale = 0;
	d->rescale_height = 1;
	d->sound = s;
	d->ctrl = ctrl;
	d->screen_dirty = screen_dirty;
	d->path = strdup(path);
	d->methods = methods;
	return import_thread_start(d);
}
