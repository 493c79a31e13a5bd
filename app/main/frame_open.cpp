// The frame's file steps: a finished load taken in, the running history replayed, opening and reloading with the
// command-line argument, copy and undo.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "app/commands/controls.h"
#include "app/ui/dialog_import.h"
#include "app/ui/dialog_save.h"
#include "app/ui/main_controls.h"
#include "app/commands/archive.h"
#include "app/commands/doc_files.h"
#include "app/commands/history_owner.h"
#include "app/commands/history_sessions.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/commands/quoted_args.h"
#include "app/main/frame.h"
#include "app/main/frame_layers.h"
#include "app/document/front_end.h"
#include "app/document/layers.h"
#include "app/ui/import_thread.h"
#include "app/ui/session.h"
#include "app/ui/unsaved.h"
#include "app/commands/os.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/files/raw_file.h"

enum
{
	CTRL_OPEN_BUTTON = 11,
};

static void set_open_button(int pressed)
{
	if (ctrl) ctrl[CTRL_OPEN_BUTTON].state = pressed ? 2 : 0;
}

static char *title_buffer(void) { return text ? text[4].text : NULL; }

void frame_open_confirmed(frame_t *f, const char *path)
{
	sound_t *s = &f->snd;
	if (path[0] == 0)
	{
		wrfprintf(stdout, "Creating new image\n");
		return;
	}
	const std::string problem = open_path_problem(path);
	if (!problem.empty())
	{
		wrfprintf(stderr, "File %s couldn't be opened\n", path);
		if (s->stopped == 2) s->stopped = 0;
		show_open_failure(path, problem.c_str());
		return;
	}
	wrfprintf(stdout, "Opening file : %s\n", path);
	if (key[KEY_DRAIN_RUNNING])
	{
		key[KEY_STOP_PAINTING] = 1;
		while (key[KEY_STOP_PAINTING] && key[KEY_DRAIN_RUNNING]) sleep_ms(1);
		key[KEY_STOP_PAINTING] = 0;
	}
	f->doc.stop_redraw = 1;
	vn_thread_join_and_null(&f->redraw_thread);
	f->doc.stop_redraw = 0;
	// a load still running is stopped and ends its lines in the old history first
	if (import_thread_running()) wrfprintf(stdout, "Stopping the file being opened before opening %s\n", path);
	import_thread_join();
	remove_name_from_path(current_doc_directory, path);
	if (key[KEY_CONST_TIME_RES]) s->anal_params.min_bpo = 0.f;
	const int type = file_type(path);
	if (type == 3) history_begin_anew(); // a project is replayed at once: its lines begin the new history
	struct stat a, b;
	if (type == 3 && history_path && stat(path, &a) == 0 && stat(history_path, &b) == 0 && a.st_dev == b.st_dev &&
	    a.st_ino == b.st_ino)
	{
		// the running history itself: replayed and rewritten as by Resume, never emptied by a line first
		load_archive(history_path, s, title_buffer(), ctrl, &f->screen_dirty, f->open_trust);
		unsaved_work_opened();
		return;
	}
	if (type == 3)
	{
		// named in the new history, so that a resumed session knows the project's folder
		char full[VN_PATH_MAX];
		char *q = quote_escape(realpath(path, full) ? full : path);
		if (q) print_cmd_and_run(0, 0, s, ctrl, &f->screen_dirty, "// Open \"%s\"", q);
		free(q);
		load_archive(path, s, title_buffer(), ctrl, &f->screen_dirty, f->open_trust);
		unsaved_work_opened();
		return;
	}
	// a sound or an image: the history begins anew once its picture comes
	history_restart_at_load();
	if (type == 2) print_analysis_commands(s);
	import_thread_start_file(s, ctrl, &f->screen_dirty, path, 0, xyi(2, 1));
}

// The option word before a file: "--script" makes the file the user's batch.
static void take_argument(frame_t *f, int index)
{
	const char *arg = index < f->argc && f->argv ? f->argv[index] : NULL;
	snprintf(f->open_path, sizeof f->open_path, "%s", arg ? arg : "");
	f->open_trust =
	    index == 2 && f->argv[1] && strcmp(f->argv[1], "--script") == 0 ? LINES_SCRIPT : LINES_FROM_ELSEWHERE;
	key[KEY_RELOAD] = 1;
	key[KEY_OPEN_CONFIRMED] = 1;
}

// Drops a requested open or reload: the document stays.
static void drop_open(void)
{
	key[KEY_OPEN_PANEL] = key[KEY_RELOAD] = key[KEY_OPEN_CONFIRMED] = 0;
	key[KEY_SAVE_PENDING] = 0;
	set_open_button(0);
}

// The question before an open or a reload replaces a document with unsaved edits, and the save it may wait on
static discard_ask_t reload_ask;

static void opening(frame_t *f)
{
	sound_t *s = &f->snd;
	if (key[KEY_RELOAD] == 3) key[KEY_OPEN_CONFIRMED] = 1;
	if ((key[KEY_OPEN_PANEL] || key[KEY_RELOAD]) && f->arg_state >= 0)
	{
		const int answer = unsaved_confirm(&reload_ask, key[KEY_RELOAD] ? "reloading" : "opening another file");
		key[KEY_SAVE_PENDING] = reload_ask.waiting; // the open waits for the save
		if (answer == DISCARD_WAIT) return;
		if (answer == DISCARD_CANCEL)
		{
			drop_open(); // the document and its history stay
			return;
		}
	}
	if (!(key[KEY_OPEN_PANEL] || key[KEY_RELOAD] || f->arg_state < 0)) return;

	if (f->arg_state == -1 || f->arg_state == -2)
	{
		const int index = -f->arg_state;
		f->arg_state = index;
		take_argument(f, index);
	}
	const int is_open = key[KEY_OPEN_PANEL] != 0 && key[KEY_RELOAD] == 0;
	if (is_open) memcpy(f->previous_path, f->open_path, sizeof f->open_path);
	if (s->stopped == 0) s->stopped = 2;
	if (is_open)
	{
		const int chosen = open_file_dialog_gq(f->open_path);
		if (chosen) f->open_trust = LINES_FROM_ELSEWHERE;
		key[KEY_OPEN_CONFIRMED] = chosen;
	}
	key[KEY_OPEN_PANEL] = 0;
	if (key[KEY_OPEN_CONFIRMED])
	{
		key[KEY_OPEN_CONFIRMED] = 0;
		f->open_file(f, f->open_path);
	}
	else
	{
		if (is_open)
			memcpy(f->open_path, f->previous_path, sizeof f->open_path);
		else
			f->previous_path[0] = 0;
	}
	if (s->stopped == 2) s->stopped = 0;
	set_open_button(0);
	key[KEY_RELOAD] = 0;
	key[KEY_SAVE_PENDING] = 0;
}

// The command-line state once a frame: an argument (or the file after an option) opens after the first frame.
static void command_line(frame_t *f)
{
	if (f->arg_state <= 1) return;
	const char *first = f->argv ? f->argv[1] : NULL;
	const int option = first && first[0] == '-';
	if (f->arg_state == 2 && option) return;
	set_open_button(1);
	f->arg_state = option ? -2 : -1;
}

// The folder of the sound or project that the running history opened last ("Open" lines, and the "// Open"
// comment before a project's lines), resolved as its replay resolves them; empty when it opened none.
static void resumed_document_folder(char *folder)
{
	folder[0] = 0;
	size_t size = 0;
	char *text = history_path ? (char *)load_raw_file_dos_conv(history_path, &size) : NULL;
	if (text == NULL) return;
	char history_dir[VN_PATH_MAX] = "", arg[VN_PATH_MAX], resolved[VN_PATH_MAX];
	remove_name_from_path(history_dir, history_path);
	std::string last;
	for (char *line = text; line && *line;)
	{
		char *end = strchr(line, '\n');
		if (end) *end = 0;
		const char *w = line + strspn(line, " \t");
		if (strncmp(w, "// ", 3) == 0) w += 3;
		if (strncmp(w, "Open \"", 6) == 0 && quote_scan_first(w, arg, sizeof arg) &&
		    resolve_open_path(arg, resolved, history_dir) && resolved[0])
			last = resolved;
		line = end ? end + 1 : NULL;
	}
	free(text);
	if (!last.empty()) remove_name_from_path(folder, last.c_str());
}

// The box that offers session in place of the running history: where it is kept, what it holds, and where the
// running history is kept when it is taken.
static std::string session_offer_text(const std::string &session)
{
	history_session_t held;
	history_session_read(session.c_str(), &held, 0);
	std::string q = history_session_kept(session)
	                    ? "The session that Resume Last Session replaced is kept in " + session + "."
	                    : "A session newer than the running history is kept in " + session + ".";
	q += "\n\n" + history_session_text(held);
	const std::string copy = history_has_lines() ? history_set_aside_path() : "";
	if (!copy.empty())
		q += "\n\nTaking it keeps the running history in " + copy +
		     ", which the next Resume Last Session offers back.";
	return q + "\n\nResume that session instead?";
}

// File > Resume Last Session: the running history replayed, or a newer session that no running process writes
// (another Glimmerquill's that has ended, or the one a taken offer replaced), when the user takes it; the
// running history is set aside first. A file the session opened that is missing is said, and the running history
// is kept as it was.
static void resume_last_session(frame_t *f)
{
	sound_t *s = &f->snd;
	const std::string newer = history_newer_session();
	if (!newer.empty())
	{
		const std::string q = session_offer_text(newer);
		const int taken = message_box_yesno(q.c_str(), "Resume Last Session") == 1;
		history_offer_answered(newer);
		if (taken)
		{
			// what changed since the offer is said, and nothing is set aside for it
			history_session_t held;
			if (const int err = history_session_read(newer.c_str(), &held, 1))
			{
				const std::string text = "The session in " + newer + " cannot be read (" +
				                         strerror(err) + "), so it is not resumed.";
				message_box(text.c_str(), "Resume Last Session", 1);
				return;
			}
			std::string why;
			const int kept = history_set_aside(&why);
			if (kept < 0)
			{
				const std::string text = std::string("The running history ") + history_path +
				                         " cannot be kept (" + why + "), so the session in " + newer +
				                         " is not resumed over it.";
				message_box(text.c_str(), "Resume Last Session", 1);
				return;
			}
			// lines from another process: its saves and quits are not replayed
			load_archive(newer.c_str(), s, title_buffer(), ctrl, &f->screen_dirty, LINES_FROM_ELSEWHERE);
			return;
		}
	}
	if (!history_has_lines())
	{
		if (newer.empty())
		{
			std::string folder = history_folder();
			if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
			const std::string text = "No session to resume was found in " + folder + ".";
			message_box(text.c_str(), "Resume Last Session", 0);
		}
		return;
	}
	load_archive(history_path, s, title_buffer(), ctrl, &f->screen_dirty, LINES_TRUSTED);
	if (interp.missing[0] && interp.stopped == 0) // a stopped replay ends the program
	{
		const std::string text =
		    std::string("The file ") + interp.missing +
		    " that the last session opened is missing, so the session could not be resumed whole.\n\n"
		    "The session is kept as it was: put the file back and choose File > Resume Last "
		    "Session again.";
		message_box(text.c_str(), "Resume Last Session", 1);
	}
	resumed_document_folder(current_doc_directory); // not the data folder the history lives in
}

// What the data folder's files had to say (the running history from any thread, the settings' save, the log at
// start-up), in the window; a batch has said it on stderr.
static void data_file_boxes_show_pending(void)
{
	char settings[8192];
	if (pref_save_failure_take(settings, sizeof settings)) message_box_later(settings, "Settings");
	std::string text, title;
	while (message_box_due_take(&text, &title))
		if (!ui_session.batch) message_box(text.c_str(), title.c_str(), 1);
}

void frame_file_steps(frame_t *f)
{
	sound_t *s = &f->snd;
	const int an_open = s->loader.done.load() && !s->loader.is_import;
	// a new document, nothing of it unsaved; an open refused leaves the document and what is unsaved of it
	if (loaded_file_reception(s) && an_open) unsaved_work_opened();
	interp_poll_refresh(s);
	import_failure_show_pending();
	opener_failure_show_pending();
	data_file_boxes_show_pending();
	if (char *project = dialog_import_take_project())
	{
		// a chosen project may come from anywhere
		load_archive(project, s, title_buffer(), ctrl, &f->screen_dirty, LINES_FROM_ELSEWHERE);
		unsaved_work_opened();
		free(project);
	}
	if (key[KEY_RESUME])
	{
		key[KEY_RESUME] = 0;
		resume_last_session(f);
	}
	opening(f);
	command_line(f);
	if (key[KEY_COPY])
	{
		key[KEY_COPY] = 0;
		copy_image();
	}
	if (key[KEY_UNDO])
	{
		key[KEY_UNDO] = 0;
		layer_undo_command(&f->snd, ctrl, &f->screen_dirty);
	}
}
