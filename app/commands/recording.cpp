// Recording of command lines into the running history, time stamps, and the rewrite of the history file.
#include "app/commands/recording.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands/history_owner.h"
#include "app/commands/interpreter.h"
#include "app/commands/os.h"
#include "app/document/doc_hooks.h"
#include "app/document/front_end.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/text/string_print.h"

char *history_path = NULL;
FILE *cmd_out_file = NULL;

static std::atomic<int> no_interpreter_said{0};

std::atomic<int64_t> unsaved_edits{0};

// 1 when line begins with the word w.
static int first_word_is(const char *line, const char *w)
{
	const size_t n = strlen(w);
	return strncmp(line, w, n) == 0 && (line[n] == ' ' || line[n] == '\t' || line[n] == 0);
}

int line_is_edit(const char *line)
{
	if (line == NULL) return 0;
	line += strspn(line, " \t\r\n");
	if (line[0] == 0 || strncmp(line, "//", 2) == 0) return 0;
	// a save writes the document out and changes nothing of it
	return !first_word_is(line, "Analysis") && !first_word_is(line, "Open") && !first_word_is(line, "Save");
}

static void run_line_missing(char *line, sound_t *s, char *title, int *redraw, char *look_ahead)
{
	if (no_interpreter_said.exchange(1) == 0)
		wrfprintf(stderr, "Warning: no command interpreter, recorded lines are not run\n");
}

const recording_hooks_t recording_hooks_default = {run_line_missing, get_time_ms, NULL};
recording_hooks_t recording_hooks = recording_hooks_default;

static std::recursive_mutex history_mutex;
static int prev_inline = 0;            // stamp mode of the last recorded line
static uint32_t then = 0;              // tick of the last stamp, 0 before the first
static std::string open_failure_said;  // the history that could not be created, and that was said of
static std::string write_failure_said; // the history a write into failed, and that was said of

// What the window is to say of the running history goes out in boxes of this title, from the main thread.
static const char history_box_title[] = "Running history";

static void box_for_window(const std::string &text) { message_box_later(text, history_box_title); }

static int recording_ended;    // the session ended: nothing more is recorded
static unsigned history_opens; // streams opened here as cmd_out_file, so that a record tells its stream apart

// A load whose lines go on into the running history, which begins anew when its picture is received.
static struct
{
	int due;
	unsigned opens; // history_opens then
	dev_t dev;      // the file its lines go into
	ino_t ino;
	int64_t from;   // where they begin in it
	int header_due; // KEY_HEADER_DUE as it was when the load began
} restart;

// The restart due is given up: the history goes on as it is (with the header due as it was, when keep_header).
static void restart_drop(int keep_header)
{
	if (restart.due && keep_header && restart.header_due) key[KEY_HEADER_DUE] = 1;
	restart.due = 0;
}

void history_said_forget(void)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	recording_ended = 0;
	open_failure_said.clear();
	write_failure_said.clear();
	message_box_due_forget(history_box_title);
}

// Says once for each history that it cannot take this session's lines, and why: on stderr and in the window.
static void say_not_recorded(std::string *said, const std::string &why)
{
	const std::string path = history_path && history_path[0] ? history_path : "-";
	if (*said == path) return;
	*said = path;
	const char *name = history_path ? history_path : "history.gqa";
	wrfprintf(stderr, "The running history %s cannot be written (%s): this session is not being recorded\n", name,
	          why.c_str());
	box_for_window(std::string("The running history ") + name + " cannot be written (" + why +
	               ").\n\nYour edits are not recorded from now on, so Resume Last Session cannot bring them "
	               "back. To keep your work, save the project with File > Save... into a folder elsewhere, on "
	               "another disk.");
}

// After said (see say_not_recorded) a line went into the history whole again: that is said too.
static void say_recorded_again(std::string *said)
{
	if (said->empty() || *said != (history_path && history_path[0] ? history_path : "-")) return;
	said->clear();
	const char *name = history_path ? history_path : "history.gqa";
	wrfprintf(stderr, "The running history %s is written again: this session is being recorded from here on\n",
	          name);
	box_for_window(std::string("The running history ") + name +
	               " can be written again: your edits are recorded from now on.\n\nThe edits made while it "
	               "could not be written are not in it: to keep them, save the project with File > Save...");
}

// Cuts the file of fd back to keep bytes (when at most its size), else to the end of its last whole line.
static void cut_to_whole_line(int fd, int64_t keep)
{
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
	int64_t end = (int64_t)st.st_size;
	if (keep < 0 || keep > end)
	{
		// back from the end to the last line feed
		char buf[4096];
		keep = 0;
		while (end > 0 && keep == 0)
		{
			const int64_t from = end > (int64_t)sizeof buf ? end - (int64_t)sizeof buf : 0;
			const ssize_t n = pread(fd, buf, (size_t)(end - from), (off_t)from);
			if (n <= 0) return;
			const char *nl = (const char *)memrchr(buf, '\n', (size_t)n);
			if (nl) keep = from + (nl - buf) + 1;
			end = from;
		}
	}
	if (ftruncate(fd, (off_t)keep) != 0)
	{
	}
}

void history_lock(void) { history_mutex.lock(); }
void history_line_ended(void) { prev_inline = 0; }
void history_unlock(void) { history_mutex.unlock(); }

void printf_time(FILE *stream, int mode)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	static char time_text[32];
	if (stream == NULL) return;

	const uint32_t now = recording_hooks.ticks();
	const uint32_t elapsed = now - then;
	int wrote = 0;

	if (then != 0 && elapsed <= 300000 && mode != 3)
	{
		if (mode == 1)
		{
			fprintf(stream, "T+%.3fs\n", elapsed / 1000.);
			wrote = 1;
		}
		else if (mode == 0 && elapsed >= 2)
		{
			if (elapsed <= 99)
				fprintf(stream, "Time +%.3f s\n", elapsed / 1000.);
			else
				fprintf(stream, "Time +%.2f s\n", elapsed / 1000.);
		}
	}
	else if (elapsed >= 2)
	{
		const time_t t = time(NULL);
		struct tm tm;
		gmtime_r(&t, &tm);
		strftime(time_text, sizeof time_text, "%Y-%m-%d %H:%M:%S", &tm);
		fprintf(stream, "Time %s\n", time_text);
		wrote = 1;
	}
	// An inline stamp ends its point line even when it has nothing to say
	if (mode == 1 && !wrote) fputc('\n', stream);

	then = now;
}

// A history's header: the version line, then its time stamp and an empty line.
static void write_header(FILE *out)
{
	fprintf(out, "Glimmerquill Archive v1.%g\n", ARCHIVE_VERSION);
	printf_time(out, 3);
	fputc('\n', out);
}

// Writes one line in its stamp mode; the lock is held and cmd_out_file is open.
static void record_line(int mode, const char *text)
{
	if (mode != 1 && prev_inline == 1) fputc('\n', cmd_out_file);
	prev_inline = mode;

	if (mode == 0 || mode == 3) printf_time(cmd_out_file, mode);
	fputs(text, cmd_out_file);
	if (mode == 1)
		printf_time(cmd_out_file, 1);
	else
		fputc('\n', cmd_out_file);
}

int history_flush_whole(int64_t before)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	if (cmd_out_file == NULL) return 0;
	errno = 0;
	const int failed = fflush(cmd_out_file) != 0 || ferror(cmd_out_file);
	if (!failed)
	{
		say_recorded_again(&write_failure_said);
		return 1;
	}
	const int err = errno ? errno : EIO;
	// what did not go out is dropped, and what did of a line is taken back
	__fpurge(cmd_out_file);
	clearerr(cmd_out_file);
	cut_to_whole_line(fileno(cmd_out_file), before);
	say_not_recorded(&write_failure_said, strerror(err));
	return 0;
}

void history_begin_anew(void)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	if (cmd_out_file) fclose(cmd_out_file);
	cmd_out_file = NULL;
	key[KEY_HEADER_DUE] = 1;
}

void history_recording_end(void)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	if (cmd_out_file) fclose(cmd_out_file);
	cmd_out_file = NULL;
	recording_ended = 1;
	restart_drop(0);
}

FILE *history_stream(void)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	if (cmd_out_file || history_path == NULL || recording_ended) return cmd_out_file;
	std::string why;
	restart_drop(0); // begun afresh
	history_opens++;
	cmd_out_file = history_create(history_path, &why);
	if (cmd_out_file == NULL)
	{
		// history.gqa unusable: the session goes into a side history of this process, and that is said
		const std::string main = history_path, main_why = why;
		const std::string side = history_side_instead(&why);
		if (!side.empty() && (cmd_out_file = history_create(side.c_str(), &why)) != NULL &&
		    open_failure_said != main)
		{
			open_failure_said = main;
			wrfprintf(stderr,
			          "The running history %s cannot be written (%s): this session is recorded in %s\n",
			          main.c_str(), main_why.c_str(), side.c_str());
			box_for_window("The running history " + main + " cannot be written (" + main_why +
			               ").\n\nThis session is recorded in " + side +
			               " instead, which Resume Last Session can bring back.");
		}
		else if (side.empty())
			why = main_why;
	}
	if (cmd_out_file == NULL)
	{
		say_not_recorded(&open_failure_said, why); // said once; the edit itself still goes through
		return NULL;
	}
	prev_inline = 0;
	say_recorded_again(&open_failure_said);
	history_mark_side(cmd_out_file);
	return cmd_out_file;
}

// The running history opened again for appending (none is open), what that gives said.
static void history_reopen(void)
{
	std::string why;
	history_opens++;
	cmd_out_file = history_append(history_path, &why);
	if (cmd_out_file == NULL)
		say_not_recorded(&open_failure_said, why);
	else
		say_recorded_again(&open_failure_said);
	prev_inline = 0;
}

void print_cmd_and_run(int stamp_mode, int run, sound_t *s, control_t *controls, int *redraw, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	vprint_cmd_and_run(stamp_mode, run, s, controls, redraw, format, args);
	va_end(args);
}

// Size of the open history file after its buffer is written; -1 when it cannot be told.
static int64_t history_end(void)
{
	struct stat st;
	if (cmd_out_file == NULL || fflush(cmd_out_file) != 0 || fstat(fileno(cmd_out_file), &st) != 0) return -1;
	return (int64_t)st.st_size;
}

// What recording one line changed, so that a line the interpreter refused can be taken back.
typedef struct
{
	FILE *file;            // the history it went into, NULL when it was not recorded
	unsigned opens;        // history_opens then
	int64_t before, after; // the file's size before and after it
	int prev_inline;
	uint32_t then;
	int header; // the header went out with it
} recorded_t;

// Removes a recorded line again, when nothing was written after it.
static void take_back(const recorded_t *r)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	if (r->file == NULL || r->file != cmd_out_file || r->opens != history_opens || r->before < 0 ||
	    history_end() != r->after)
		return;
	if (ftruncate(fileno(cmd_out_file), (off_t)r->before) != 0) return;
	prev_inline = r->prev_inline;
	then = r->then;
	if (r->header) key[KEY_HEADER_DUE] = 1;
}

// The load line the noting thread records next, and where it went: kept until that load is received or stopped.
static pthread_t noting_thread;
static int noting;            // the next load line of noting_thread is noted
static recorded_t load_rec;   // its record (file NULL: none)
static std::string load_text; // its text

static int is_load_line(const char *text)
{
	text += strspn(text, " \t");
	return first_word_is(text, "Open") || first_word_is(text, "Import");
}

void history_load_line_note(void)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	noting_thread = pthread_self();
	noting = 1;
	load_rec = recorded_t{};
	load_text.clear();
}

int history_load_line_stopped(void) { return history_load_line_not_done("stopped"); }

int history_load_line_not_done(const char *word)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	restart_drop(1);
	noting = 0;
	const recorded_t r = load_rec;
	const std::string text = load_text;
	load_rec = recorded_t{};
	load_text.clear();
	if (r.file == NULL || r.file != cmd_out_file || r.opens != history_opens || r.before < 0 ||
	    r.after <= r.before || text.empty())
		return 0;
	const int64_t end = history_end();
	if (end < r.after) return 0; // taken back, or the file was cut
	const int fd = fileno(cmd_out_file);
	std::string tail((size_t)(end - r.before), '\0');
	if (pread(fd, tail.data(), tail.size(), (off_t)r.before) != (ssize_t)tail.size()) return 0;
	// the line is the last of what its recording wrote (a stamp, a header may come before it)
	const size_t span = (size_t)(r.after - r.before), at = span >= text.size() + 1 ? span - text.size() - 1 : 0;
	if (span < text.size() + 1 || tail.compare(at, text.size() + 1, text + "\n") != 0 ||
	    (at > 0 && tail[at - 1] != '\n'))
		return 0;
	tail.insert(at, std::string("// ") + word + ": ");
	if (ftruncate(fd, (off_t)r.before) != 0) return 0;
	fseeko(cmd_out_file, 0, SEEK_END);
	fwrite(tail.data(), 1, tail.size(), cmd_out_file);
	return history_flush_whole(r.before);
}

// The file of the open history: 1 with its device and inode.
static int history_file_id(dev_t *dev, ino_t *ino)
{
	struct stat st;
	if (cmd_out_file == NULL || fstat(fileno(cmd_out_file), &st) != 0) return 0;
	*dev = st.st_dev;
	*ino = st.st_ino;
	return 1;
}

void history_restart_at_load(void)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	restart.due = 0;
	if (history_path == NULL || recording_ended) return;
	if (cmd_out_file == NULL)
	{
		// the history on disk (an earlier session's) stays whole until the new one is written
		history_opens++;
		cmd_out_file = history_append(history_path);
		prev_inline = 0;
		if (cmd_out_file && history_end() == 0) history_mark_side(cmd_out_file);
	}
	if (cmd_out_file && prev_inline == 1)
	{
		// the point line before ends in the old history
		const int64_t before = history_end();
		fputc('\n', cmd_out_file);
		history_flush_whole(before);
		prev_inline = 0;
	}
	const int64_t from = cmd_out_file ? history_end() : -1;
	if (from < 0 || !history_file_id(&restart.dev, &restart.ino))
	{
		history_begin_anew(); // nothing to go on in: the load's first line begins a history afresh
		return;
	}
	restart.due = 1;
	restart.opens = history_opens;
	restart.from = from;
	restart.header_due = key[KEY_HEADER_DUE].exchange(0);
}

void history_load_received(void)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	noting = 0;
	load_rec = recorded_t{};
	load_text.clear();
	if (!restart.due) return;
	dev_t dev = 0;
	ino_t ino = 0;
	const int64_t end = history_end();
	if (recording_ended || restart.opens != history_opens || !history_file_id(&dev, &ino) || dev != restart.dev ||
	    ino != restart.ino || end < restart.from)
	{
		restart_drop(1);
		return;
	}
	std::string tail((size_t)(end - restart.from), '\0');
	if (!tail.empty() &&
	    pread(fileno(cmd_out_file), tail.data(), tail.size(), (off_t)restart.from) != (ssize_t)tail.size())
	{
		restart_drop(1);
		return;
	}
	// the new history whole, its mark and header first, then the load's lines
	char *text = NULL;
	size_t size = 0;
	FILE *mem = open_memstream(&text, &size);
	if (mem == NULL)
	{
		restart_drop(1);
		return;
	}
	history_mark_side(mem);
	write_header(mem);
	fwrite(tail.data(), 1, tail.size(), mem);
	const int built = fclose(mem) == 0 && text != NULL;
	// the old one stays until the new one has replaced it, by a rename beside the file the history is
	char said[1024] = "";
	const int replaced = built && vn_save_file_replace_own(history_path, text, size, "history", said, sizeof said);
	free(text);
	if (!replaced)
	{
		if (said[0]) wrfprintf(stderr, "%s", said);
		restart_drop(1);
		return;
	}
	restart.due = 0;
	fclose(cmd_out_file);
	cmd_out_file = NULL;
	history_reopen();
}

void vprint_cmd_and_run(int stamp_mode, int run, sound_t *s, control_t *controls, int *redraw, const char *format,
                        va_list args)
{
	char *text = vsprintf_alloc(format, args);
	if (text == NULL) return;

	int edit = 0;
	recorded_t rec = {};
	if (stamp_mode >= 0 && key[KEY_REPLAYING].load(std::memory_order_relaxed) == 0)
	{
		std::lock_guard<std::recursive_mutex> lock(history_mutex);
		edit = line_is_edit(text);

		if (history_stream())
		{
			rec.file = cmd_out_file;
			rec.opens = history_opens;
			rec.before = history_end();
			rec.prev_inline = prev_inline;
			rec.then = then;
			if (key[KEY_HEADER_DUE].exchange(0))
			{
				rec.header = 1;
				if (prev_inline == 1) fputc('\n', cmd_out_file); // the point line before it ends
				write_header(cmd_out_file);
				prev_inline = 3;
			}
			record_line(stamp_mode, text);
			if (history_flush_whole(rec.before))
			{
				rec.after = history_end();
				if (noting && pthread_equal(noting_thread, pthread_self()) && is_load_line(text))
				{
					noting = 0;
					load_rec = rec;
					load_text = text;
				}
			}
			else
			{
				// not recorded: the stamps and the header are as before it
				prev_inline = rec.prev_inline;
				then = rec.then;
				if (rec.header) key[KEY_HEADER_DUE] = 1;
				rec.file = NULL;
			}
		}
	}

	int refused = 0;
	if (run)
	{
		interp_last_line_unknown = interp_last_line_reported = 0;
		recording_hooks.run_line(text, s, recording_hooks.title, redraw, NULL);
		refused = interp_line_refused();
		// A line the interpreter could not apply is answered, and the history does not keep it
		if (refused) take_back(&rec);
	}
	if (edit && !refused) unsaved_edits++; // a mistyped command changes nothing
	free(text);
}

// The document's lines come here unless the editor installs its own recorder.
static void document_line_sink(int stamp_mode, int run, sound_t *s, void *controls, int *redraw, const char *format,
                               va_list args)
{
	vprint_cmd_and_run(stamp_mode, run, s, (control_t *)controls, redraw, format, args);
}
[[maybe_unused]] static const bool document_sink_set = (doc_line_sink = document_line_sink, true);

// ---- Rewriting the history ----

// A line whose command acts outside the document when replayed: a file's "Save" or "Quit".
static int acts_outside(const char *w)
{
	const size_t wl = strcspn(w, " \t\n\r\v\f");
	return (wl == 4 && memcmp(w, "Save", 4) == 0) || (wl == 4 && memcmp(w, "Quit", 4) == 0);
}

void copy_history_lines(FILE *in, FILE *out, const char *name) { copy_history_lines_inert(in, out, name, 0); }

// 1 when line number n is in the ascending list.
static int listed(int64_t n, const int64_t *list, size_t count, size_t *at)
{
	while (*at < count && list[*at] < n) (*at)++;
	return *at < count && list[*at] == n;
}

// Copies in to out line by line; see update_history_file.
void copy_history_lines_inert(FILE *in, FILE *out, const char *name, int inert, const int64_t *dropped,
                              size_t dropped_count, int64_t line_count,
                              const std::vector<history_line_text_t> *replaced)
{
	size_t replaced_at = 0;
	char line[2051]; // up to 2049 characters, the "\n" and the NUL
	int last_blank = 0;
	int64_t line_no = 0;
	size_t at = 0;

	// Filled with line feeds first, so that the last NUL is the one fgets wrote: NULs from the file lie before it
	while ((line_count <= 0 || line_no < line_count) &&
	       (memset(line, '\n', sizeof line), fgets(line, sizeof line, in)))
	{
		line_no++;
		const size_t got = (size_t)((const char *)memrchr(line, 0, sizeof line) - line);
		if (got == sizeof line - 1 && line[got - 1] != '\n')
		{
			// Overlong: skip the rest of it
			int c;
			while ((c = fgetc(in)) != EOF && c != '\n')
			{
			}
			wrfprintf(stderr, "Warning: line in file %s exceeds allowed length\n", name);
			continue;
		}
		const size_t n = strlen(line);
		if (n < got && line[got - 1] == '\n')
		{
			// The text ends at a NUL; the line keeps its line feed, so that it never joins the next one
			line[n] = '\n';
			line[n + 1] = 0;
		}

		const char *w = line;
		while (*w == ' ' || *w == '\t' || *w == '\n' || *w == '\r' || *w == '\v' || *w == '\f') w++;
		const size_t wl = strcspn(w, " \t\n\r\v\f");
		const int block = wl == 6 && memcmp(w, "Base85", 6) == 0;
		// A line the replay refused changed nothing: it stays as a comment, a block's header with its data
		const int drop = *w != 0 && listed(line_no, dropped, dropped_count, &at);
		if (*w == 0)
		{
			fputc('\n', out);
			last_blank = 1;
			continue;
		}
		if (drop || (inert && acts_outside(w))) fputs("// ", out);
		while (replaced && replaced_at < replaced->size() && (*replaced)[replaced_at].first < line_no)
			replaced_at++;
		if (replaced && replaced_at < replaced->size() && (*replaced)[replaced_at].first == line_no)
		{
			fputs((*replaced)[replaced_at].second.c_str(), out);
			fputc('\n', out);
		}
		else
			fputs(line, out);
		last_blank = 0;

		if (block)
		{
			// The data line, whatever its length; a NUL in it ends it, as it ends the data the replay read
			char *data = NULL;
			size_t cap = 0;
			const ssize_t dn = getline(&data, &cap, in);
			line_no++;
			const int ended = dn > 0 && data[dn - 1] == '\n';
			const size_t text_n = dn > 0 ? strnlen(data, (size_t)dn) : 0;
			// The replay runs this line too: one that is not data is kept inert like any other
			const char *dw = dn > 0 ? data : "";
			while (*dw == ' ' || *dw == '\t' || *dw == '\n' || *dw == '\r' || *dw == '\v' || *dw == '\f')
				dw++;
			if (drop || (inert && acts_outside(dw))) fputs("// ", out);
			if (text_n > 0) fwrite(data, 1, text_n, out);
			if (ended && (text_n == 0 || data[text_n - 1] != '\n')) fputc('\n', out);
			free(data);
			if (!ended)
			{
				wrfprintf(stderr, "Warning: Base85 data in file %s ended unexpectedly\n", name);
				break;
			}
		}
	}
	if (!last_blank) fputc('\n', out);
}

void update_history_file(void) { update_history_file_without(NULL, 0); }

void update_history_file_without(const int64_t *dropped, size_t dropped_count)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	if (history_path == NULL) return;

	// a copy of this process's own, made afresh beside the file the history is (a link of the user's own is
	// rewritten through, another is not rewritten), never written through a link itself; a link to the null
	// device keeps nothing to rewrite
	struct stat st;
	char target[VN_PATH_MAX], why_not[256];
	const int found = vn_own_file_target(history_path, target, sizeof target, &st, why_not, sizeof why_not);
	if (found == 2) return;
	// a pipe or folder in its place is said and left alone, never waited on
	uint64_t size = 0;
	FILE *in = lstat(history_path, &st) == 0 ? open_regular_file(history_path, &size) : NULL;
	if (in == NULL) return;
	if (found != 1)
	{
		fclose(in);
		return;
	}
	const std::string copy_path = history_copy_path(target);
	unlink(copy_path.c_str());
	const int copy_fd = open(copy_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
	FILE *out = copy_fd >= 0 ? fdopen(copy_fd, "w") : NULL;
	if (out == NULL)
	{
		// The running history stays as it is
		wrfprintf(stderr, "File not found: %s\n", copy_path.c_str());
		if (copy_fd >= 0) close(copy_fd);
		fclose(in);
		return;
	}
	if (cmd_out_file)
	{
		fclose(cmd_out_file);
		cmd_out_file = NULL;
	}

	copy_history_lines_inert(in, out, "history.gqa", 0, dropped, dropped_count);
	fclose(in);
	const int write_failed = fflush(out) != 0 || ferror(out);
	const int close_failed = fclose(out) != 0;

	// Renamed over the old file, which stays whole when the copy is incomplete or the move fails
	if (write_failed || close_failed)
	{
		wrfprintf(stderr, "Warning: could not write %s\n", copy_path.c_str());
		remove_file(copy_path.c_str());
	}
	else if (move_file(copy_path.c_str(), target) != 0)
	{
		wrfprintf(stderr, "The rewritten history %s could not replace %s (%s)\n", copy_path.c_str(), target,
		          strerror(errno));
		remove_file(copy_path.c_str());
	}

	history_reopen();
}

void history_append_reopen(void)
{
	std::lock_guard<std::recursive_mutex> lock(history_mutex);
	if (history_path == NULL || cmd_out_file) return;
	history_reopen();
}

int64_t file_size(FILE *stream)
{
	if (stream == NULL) return -1;
	if (fseeko(stream, 0, SEEK_END) != 0) return -1;
	const int64_t size = (int64_t)ftello(stream);
	rewind(stream);
	return size;
}
