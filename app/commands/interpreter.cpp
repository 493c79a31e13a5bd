// The interpreter's frame: one line, its first word, the order of the tests, the header and context commands, the
// refresh that follows a line, and the replay of command files.
// Index: Values and limits, Commands of the frame, The refresh, One line, Replay.
#include "app/commands/interpreter.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include "app/document/doc_hooks.h"
#include "app/commands/controls.h"
#include "app/commands/interp_internal.h"
#include "app/commands/quoted_args.h"
#include "app/commands/recording.h"
#include "app/commands/units.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/document/layers.h"
#include "app/engine/analysis_cost.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"
#include "vantorlib/core/bytes_text.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/text/string_parse.h"
#include "vantorlib/text/string_values.h"

interp_state_t interp;
char current_doc_directory[VN_PATH_MAX];
thread_local int interp_last_line_unknown, interp_last_line_reported;
std::atomic<int> interp_script_refused{0};

static thread_local char line_refusal[2048];

int interp_line_refused(void) { return interp_last_line_unknown || interp_last_line_reported; }
const char *interp_line_refusal(void) { return interp_line_refused() ? line_refusal : ""; }

static std::thread::id main_thread_id = std::this_thread::get_id();

static void reset_fields(void)
{
	interp.ctx = CTX_NONE;
	interp.doc_version = 2.3f;
	interp.samplerate = 0;
	interp.cur_enable = 0;
	interp.brighten = 1;
	interp.erase = interp.new_click = 0;
	interp.harm_count = 0;
	interp.unit_x = interp.unit_y = UNIT_PX;
	interp.rad_x = interp.rad_y = 2.f;
	interp.strength = 0.25f;
	interp.x = interp.y = interp.time_off = 0.f;
	interp.ox = interp.oy = interp.rx = interp.ry = 0;
	interp.rect_start_set = interp.rect_end_set = interp.rect_int_set = 0;
	interp.old_gamma = 0.f;
}

// The statics' start values
static int interp_statics_init = (reset_fields(), 0);

void interp_reset(void)
{
	std::lock_guard<std::recursive_mutex> lock(interp.mutex);
	reset_fields();
	interp.refresh_posted = 0;
}

void interp_set_main_thread(void) { main_thread_id = std::this_thread::get_id(); }
int interp_on_main_thread(void) { return std::this_thread::get_id() == main_thread_id; }

void interp_install(void) { recording_hooks.run_line = run_line; }

static void report_line(int refusal, const char *format, va_list ap)
{
	char msg[2048];
	vsnprintf(msg, sizeof msg, format, ap);
	if (refusal)
	{
		if (!interp_last_line_reported)
		{
			snprintf(line_refusal, sizeof line_refusal, "%s", msg);
			const size_t n = strlen(line_refusal);
			if (n && line_refusal[n - 1] == '\n') line_refusal[n - 1] = 0;
		}
		interp_last_line_reported = 1;
		if (interp.depth > 0 && interp.trust == LINES_SCRIPT) interp_script_refused++;
	}
	// A file full of bad lines says what the first of them are
	if (interp.depth > 0 && ++interp.reports > REPLAY_REPORTS_MAX)
	{
		if (interp.reports == REPLAY_REPORTS_MAX + 1)
			wrfprintf(stderr, "%s:%lld: more problems follow, not shown\n", interp.file ? interp.file : "",
			          (long long)interp.line_no);
		return;
	}
	if (interp.depth > 0 && interp.file)
		wrfprintf(stderr, "%s:%lld: %s", interp.file, (long long)interp.line_no, msg);
	else
		wrfprintf(stderr, "%s", msg);
}

void interp_report(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	report_line(1, format, ap);
	va_end(ap);
}

void interp_note(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	report_line(0, format, ap);
	va_end(ap);
}

// ---- Values and limits ----

// 1 when the whole text is a plain number or a time such as 1:30, 1:30.5, 0:01:30 or 1:30,500
static int is_time_stamp(const char *t)
{
	char *end = NULL;
	strtod(t, &end);
	if (end != t && *end == 0) return 1;
	int fields = 0;
	const char *p = t;
	for (;;)
	{
		const char *d = p;
		while (*p >= '0' && *p <= '9') p++;
		if (p == d || (fields > 0 && p - d != 2)) return 0; // minutes and seconds after a colon have two digits
		fields++;
		if (*p != ':' || fields == 3) break;
		p++;
	}
	if (fields < 2) return 0;
	if (*p == '.' || *p == ',')
		for (p++; *p >= '0' && *p <= '9'; p++)
			;
	return *p == 0;
}

float interp_value_to(const char *text, const char *unit_word, int to, sound_t *s, int axis)
{
	if (text == NULL) return NAN;
	char buf[256];
	snprintf(buf, sizeof buf, "%s", text);
	if (axis == AXIS_FREQ && buf[0] >= 'A' && buf[0] <= 'G') return convert_unit(buf, UNIT_NOTE, to, s, 0, 0, 0.f);
	const int unit = identify_unit(unit_word);
	if (unit == UNIT_NONE) return NAN;
	if (axis == AXIS_TIME_STAMP)
		return is_time_stamp(buf) ? convert_unit(NULL, unit, to, s, 1, 0, (float)parse_timestamp(buf)) : NAN;
	return convert_unit(buf, unit, to, s, axis == AXIS_TIME, 0, 0.f);
}

float interp_value_px(const char *text, const char *unit_word, sound_t *s, int axis)
{
	return interp_value_to(text, unit_word, UNIT_PX, s, axis);
}

int interp_number_after(const char *line, const char *words, const char *unit, double *v)
{
	if (line == NULL || words == NULL) return 0;
	const std::string format = std::string(words) + " %n";
	int at = -1;
	if (sscanf(line, format.c_str(), &at) != 0 || at < 0) return 0;
	return parse_number_with_unit(line + at, unit, v);
}

void interp_knob(int k, float v)
{
	if (ctrl && k >= 0 && k < CTRL_COUNT) ctrl[k].value.store(v);
}

int interp_size_allowed(int64_t w, int64_t h, int data_follows, const char *what)
{
	if (w < 1 || h < 1 || w > DOC_MAX_SIDE || h > DOC_MAX_SIDE || w * h > DOC_MAX_PIXELS)
	{
		interp_report("%s of %lld x %lld pixels refused: sizes from 1 to %lld a side and %lld in all\n", what,
		              (long long)w, (long long)h, (long long)DOC_MAX_SIDE, (long long)DOC_MAX_PIXELS);
		return 0;
	}
	// A block of data has 5 characters a value, so a file cannot fill more than it holds
	if (data_follows && interp.depth > 0 && w * h > interp.bytes_left / 5)
	{
		interp_report("%s of %lld x %lld values refused: the rest of the file cannot hold them\n", what,
		              (long long)w, (long long)h);
		return 0;
	}
	return 1;
}

int document_fits_memory(const layered_image_t *doc, int64_t w, int64_t h, int64_t extra_planes, double *bytes,
                         int64_t *planes, int64_t *memory)
{
	// The layers' planes, the new ones, and the composite, group buffer, transposed composite and undo buffer
	int64_t n = extra_planes + 4;
	if (doc && doc->layers)
		for (int i = 0; i < doc->count; i++)
			if (doc->layers[i].data) n++;
	// each plane is h rows of w floats and a pointer to every row (the pointers outweigh a narrow image's pixels)
	const double b = (double)n * doc_plane_bytes(w, h);
	if (bytes) *bytes = b;
	if (planes) *planes = n;
	return memory_room_fits(b, memory);
}

int interp_document_fits(const layered_image_t *doc, int64_t w, int64_t h, int64_t extra_planes, const char *what)
{
	if (interp.receiving) return 1;
	double bytes = 0.;
	int64_t planes = 0, mem = 0;
	if (document_fits_memory(doc, w, h, extra_planes, &bytes, &planes, &mem)) return 1;
	char need[32], left[32];
	bytes_text(bytes, need, sizeof need);
	bytes_text((double)mem, left, sizeof left);
	interp_report("%s refused: a document of %lld x %lld pixels would take %s with its %lld planes, more "
	              "than the %s of memory this process has left\n",
	              what, (long long)w, (long long)h, need, (long long)planes, left);
	return 0;
}

void interp_lock_document(sound_t *s)
{
	end_sound_threads(s);
	layered_image_t *doc = s->image;
	vn_mutex_lock(&doc->layers_mutex);
	vn_mutex_lock(&doc->transposed_mutex);
	vn_mutex_lock(&doc->playback_mutex);
}

void interp_unlock_document(sound_t *s)
{
	layered_image_t *doc = s->image;
	vn_mutex_unlock(&doc->layers_mutex);
	vn_mutex_unlock(&doc->transposed_mutex);
	vn_mutex_unlock(&doc->playback_mutex);
}

// ---- Commands of the frame ----

static void header_line(const char *line)
{
	interp.ctx = CTX_NONE;
	char version[64] = "";
	if (sscanf(line, "Glimmerquill Archive v%63s", version) != 1) return;
	char major = 0;
	float v = 0.f;
	if (sscanf(version, "%c.%g", &major, &v) == 2) interp.doc_version = v;
	if (interp.doc_version > 2.3f || major != '1')
		wrfprintf(stderr, "Warning: Archive version %s not supported by this version of Glimmerquill\n",
		          version);
}

static void title_line(const char *line, char *title)
{
	interp.ctx = CTX_NONE;
	char text[TITLE_SIZE];
	if (quote_scan_first(line, text, sizeof text) == NULL)
	{
		interp_report("Title: the quoted title is missing or not closed\n");
		return;
	}
	if (title) snprintf(title, TITLE_SIZE, "%s", text);
}

static void enable_line(const char *word, const char *line)
{
	const int on = strcmp(word, "Enable") == 0;
	interp.cur_enable = on;
	const char *rest = line + strlen(word);
	while (*rest == ' ' || *rest == '\t') rest++;
	if (strcmp(rest, "long block duration") == 0)
	{
		key[KEY_LONG_BLOCKS] = on;
		doc_hooks.menu_check("Options", "Long Block Duration", on);
	}
	else if (strcmp(rest, "loop playback") == 0)
	{
		key[KEY_LOOP_PLAYBACK] = on;
		doc_hooks.menu_check("Options", "Loop Playback", on);
	}
	else
		interp_report("%s: \"long block duration\" or \"loop playback\" is expected\n", word);
}

// A Quit from a file from elsewhere is refused: the editor quits when the user asks.
static void quit_line(void)
{
	if (interp.depth > 0 && interp.trust == LINES_FROM_ELSEWHERE)
	{
		interp_report("Quit refused: a file from elsewhere cannot quit the editor\n");
		return;
	}
	key[KEY_QUIT] = 1;
}

// ---- The refresh ----

static void refresh_now(sound_t *s, int *redraw)
{
	layered_image_t *doc = s ? s->image : NULL;
	if (ctrl && doc && doc->layers && doc->selected >= 0 && doc->selected < doc->count)
		interp_knob(5, doc->layers[doc->selected].gamma);
	doc_hooks.refresh_after_line(s, redraw);
}

void interp_poll_refresh(sound_t *s)
{
	if (std::this_thread::get_id() != main_thread_id) return;
	if (interp.refresh_posted.exchange(0)) refresh_now(s, NULL);
}

// A line of a replay posts its refresh: the frames between the replay's lines and its end make it, once for many
// lines.
static void refresh_after_line(sound_t *s, int *redraw)
{
	if (std::this_thread::get_id() == main_thread_id && interp.depth == 0)
		refresh_now(s, redraw);
	else
		interp.refresh_posted = 1;
	if (s && s->image) s->image->redraw_state = 3;
	key[KEY_RELAYOUT] = 1;
}

// ---- One line ----

// Words of the commands tested after point lines.
static int is_late_word(const char *w)
{
	static const char *const late[] = {"Operation", "Move", "Turn",   "Multiply", "Enable", "Disable",
	                                   "Undo",      "Quit", "Base85", "Selected", "Rename", "zoom"};
	for (const char *l : late)
		if (strcmp(w, l) == 0) return 1;
	return 0;
}

// The line under the lock; the outcome of its command.
static int run_line_locked(char *line, sound_t *s, char *title, char *look_ahead)
{
	char word[64];
	const size_t skip = strspn(line, " \t");
	const size_t wl = strcspn(line + skip, " \t\r\n");
	if (wl == 0) return LINE_REFRESH;
	if (wl >= sizeof word)
	{
		// no command is that long
		if (isalpha((unsigned char)line[skip]))
		{
			interp_last_line_unknown = 1;
			interp_report("Unknown command: %.24s...\n", line + skip);
		}
		return LINE_REFRESH;
	}
	memcpy(word, line + skip, wl);
	word[wl] = 0;
	interp.cur_enable = 0;

	if (strcmp(word, "Glimmerquill") == 0)
	{
		header_line(line);
		return LINE_REFRESH;
	}
	if (strcmp(word, "Title") == 0)
	{
		title_line(line, title);
		return LINE_REFRESH;
	}
	if (s == NULL || s->image == NULL || s->image->layers == NULL) return LINE_REFRESH;

	// The first word selects one command; the rectangle check and point lines depend on the context instead
	int r = interp_document_command(word, line, s, title);
	if (r == LINE_NOT_MINE) r = interp_layer_command(word, line, s);
	if (r == LINE_NOT_MINE) r = interp_drawing_command(word, line, s);
	if (r == LINE_END) return r;
	if (interp.ctx == CTX_RECT) interp_rect_check(s);
	if (r != LINE_NOT_MINE) return r;
	r = interp_spray_params(word, line, s);
	if (r != LINE_NOT_MINE) return r;
	const int point = interp.ctx == CTX_SPRAY && !is_late_word(word) && interp_point_line(line, s);
	r = interp_operation_command(word, line, s);
	if (r == LINE_NOT_MINE) r = interp_layer_command_late(word, line, s);
	if (r != LINE_NOT_MINE) return r;

	if (strcmp(word, "Samplerate") == 0)
	{
		double rate = 0.;
		if (interp_number_after(line, "Samplerate", "Hz", &rate) && rate >= 1. && rate <= INT_MAX &&
		    rate == floor(rate))
			interp.samplerate = (int)rate;
		else
			interp_report("Samplerate: a positive whole number of Hz is expected\n");
		return LINE_REFRESH;
	}
	if (strcmp(word, "Enable") == 0 || strcmp(word, "Disable") == 0)
	{
		enable_line(word, line);
		return LINE_REFRESH;
	}
	if (strcmp(word, "Quit") == 0)
	{
		quit_line();
		return LINE_END;
	}
	if (strcmp(word, "Base85") == 0)
	{
		interp_base85(line, look_ahead, s);
		return LINE_REFRESH;
	}
	if (strcmp(word, "zoom") == 0)
	{
		doc_hooks.zoom_allowed(1);
		return LINE_REFRESH;
	}
	if (strcmp(word, "Maximum") == 0) return LINE_REFRESH; // the editor's note that the layers are full
	// time stamps and comments change nothing; a word that names no command is answered
	interp_last_line_unknown = !point && isalpha((unsigned char)word[0]) && strcmp(word, "Time") != 0;
	if (interp_last_line_unknown) interp_report("Unknown command: %s\n", word);
	return LINE_REFRESH;
}

// A file of the replayed line that did not load, the loader having said why: the line is refused, said with its
// place, and fails a batch. A line typed or run by the import dialog is answered by the loader's message alone.
static void load_refused(const char *line, const char *path)
{
	std::lock_guard<std::recursive_mutex> lock(interp.mutex);
	if (interp.depth == 0) return;
	const char *name = get_filename_from_path(path);
	interp_report("%.*s: '%s' was not opened\n", (int)strcspn(line, " \t"), line, name ? name : path);
}

void run_line(char *line, sound_t *s, char *title, int *redraw, char *look_ahead)
{
	interp_last_line_unknown = interp_last_line_reported = 0;
	if (line == NULL) return;
	const char *start = line + strspn(line, " \t");
	if (strnlen(line, RUN_LINE_MAX) >= (size_t)RUN_LINE_MAX)
	{
		if (start[0] == '/' && start[1] == '/') return; // a comment, whatever its length
		interp_report("a line of %lld bytes is too long to be a command, ignored\n", (long long)strlen(line));
		return;
	}
	if (redraw) *redraw = 1;
	int r;
	{
		std::lock_guard<std::recursive_mutex> lock(interp.mutex);
		r = run_line_locked(line, s, title, look_ahead);
	}
	if (r == LINE_END) return;
	if (r == LINE_LOAD)
	{
		char path[VN_PATH_MAX];
		snprintf(path, sizeof path, "%s", s->loader.path); // a failed load empties the slot
		int failed;
		if (interp.depth == 1 && interp.while_loading && interp_on_main_thread())
		{
			// the window's frames go on while the file loads, and a quit stops the load
			int stopped = 0;
			interp.loading = 1;
			failed = load_file_watched(&s->loader, interp.while_loading, &stopped) != 0;
			interp.loading = 0;
			interp.load_stopped = stopped;
			if (stopped) return;
		}
		else
			failed = load_file_isolated_thread(&s->loader) != 0;
		if (failed && !anal_stop.load()) load_refused(start, path);
	}
	refresh_after_line(s, redraw);
}

// ---- Replay ----

// 1 for a "Base85" line, which the data line follows.
static int is_block_header(const char *line)
{
	line += strspn(line, " \t");
	return strncmp(line, "Base85", 6) == 0 && (line[6] == ' ' || line[6] == '\t' || line[6] == 0);
}

int64_t replay_lines(char **lines, int64_t count, const char *file_name, const char *folder, sound_t *s, char *title,
                     int *redraw, int trust)
{
	std::lock_guard<std::recursive_mutex> lock(interp.mutex);
	const char *outer_file = interp.file;
	const int64_t outer_line = interp.line_no, outer_left = interp.bytes_left;
	if (interp.depth == 0)
	{
		interp.reports = 0;
		interp.refused.clear();
		interp.opened_as.clear();
		interp.missing[0] = 0;
		interp.stopped = 0;
		interp.trust = trust;
		interp.root[0] = 0;
		if (folder && folder[0] && realpath(folder, interp.root) == NULL) interp.root[0] = 0;
	}
	interp.depth++;
	interp.file = file_name ? file_name : "(lines)";

	int64_t left = 0;
	for (int64_t i = 0; i < count; i++) left += (int64_t)strlen(lines[i]) + 1;
	const double total = left > 0 ? (double)left : 1.;
	const int outermost = interp.depth == 1;
	int64_t i = 0;
	for (; i < count; i++)
	{
		const int64_t len = (int64_t)strlen(lines[i]);
		left -= len + 1;
		interp.line_no = i + 1;
		interp.bytes_left = left;
		interp.load_stopped = 0;
		run_line(lines[i], s, title, redraw, i + 1 < count ? lines[i + 1] : NULL);
		if (outermost && interp.load_stopped)
		{
			interp.load_stopped = 0;
			interp.stopped = ++i;
			break;
		}
		if (interp.depth == 1 && interp_line_refused()) interp.refused.push_back(i + 1);
		if (s && s->loader.done.load())
		{
			loaded_file_reception(s); // the line's load (its refresh stays posted)
			// a file the document could not take refuses its line
			if (interp.depth == 1 && interp_last_line_reported &&
			    (interp.refused.empty() || interp.refused.back() != i + 1))
				interp.refused.push_back(i + 1);
		}
		// The line after a block's header is its data, applied or not: no command
		if (is_block_header(lines[i]) && i + 1 < count)
		{
			i++;
			left -= (int64_t)strlen(lines[i]) + 1;
		}
		if (outermost && interp.between_lines && i + 1 < count &&
		    interp.between_lines(1. - (double)left / total))
		{
			interp.stopped = ++i;
			break;
		}
	}

	interp.depth--;
	interp.file = outer_file;
	interp.line_no = outer_line;
	interp.bytes_left = outer_left;
	return i;
}

int64_t replay_file(const char *path, sound_t *s, char *title, int *redraw, int trust)
{
	if (path == NULL) return -1;
	// a file reached through a link names its files beside the file itself, as the history records it
	char folder[VN_PATH_MAX] = "", real[VN_PATH_MAX];
	if (remove_name_from_path(folder, realpath(path, real) ? real : path) == NULL)
		snprintf(folder, sizeof folder, ".");
	size_t size = 0;
	char *text = (char *)load_raw_file_dos_conv(path, &size);
	if (text == NULL) return -1; // the reader said why (not found, a folder, a pipe...)
	// One string a line; a NUL inside a line ends its text there, and the lines after it are still read
	std::vector<char *> lines;
	for (char *p = text, *end = text + size; p < end;)
	{
		char *nl = (char *)memchr(p, '\n', (size_t)(end - p));
		if (nl == NULL) nl = end;
		*nl = 0;
		if (strlen(p) < (size_t)(nl - p))
			wrfprintf(stderr, "%s:%lld: a NUL byte cuts the line short, the rest of it is ignored\n", path,
			          (long long)lines.size() + 1);
		lines.push_back(p);
		p = nl + 1;
	}
	std::lock_guard<std::recursive_mutex> lock(interp.mutex);
	char saved_dir[VN_PATH_MAX];
	snprintf(saved_dir, sizeof saved_dir, "%s", current_doc_directory);
	snprintf(current_doc_directory, sizeof current_doc_directory, "%s", folder);
	const int64_t n = replay_lines(lines.data(), (int64_t)lines.size(), path, folder, s, title, redraw, trust);
	if (interp.depth == 0 && s && s->image) layer_undo_forget(s->image); // an opened project: nothing to undo
	if (interp.depth > 0) snprintf(current_doc_directory, sizeof current_doc_directory, "%s", saved_dir);
	free(text);
	return n;
}
