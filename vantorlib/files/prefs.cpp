// Index: Writing a file whole, Background saving, Files, Finding a key's line, Values.
#include "vantorlib/files/prefs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/coalescing_worker.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/files.h"
#include "vantorlib/text/string_array.h"
#include "vantorlib/text/string_parse.h"

pref_file_t pref_def = {};
vn_mutex_t pref_save_mutex;

// Every preference call runs under this lock; it is recursive because the getters build on each other.
// Never destroyed, so calls made during exit still find it.
static std::recursive_mutex &pref_lock()
{
	static std::recursive_mutex *m = new std::recursive_mutex;
	return *m;
}

typedef std::lock_guard<std::recursive_mutex> pref_guard_t;

// ---- Writing a file whole ----

// The file whose last save failed, and was said; under pref_save_mutex.
static std::string failure_said;
// What a window is yet to show of that failure.
static std::mutex failure_window_mutex;
static std::string failure_window;

// Writes text into a new temporary file beside path and renames it over path, so that the old file stays
// whole until the new one is complete and on disk; never through a symbolic link. 1 on success, 0 after a
// message (nothing changed on disk), which is said once until a save of the file works again. Under
// pref_save_mutex.
// The files whose reading was refused (vn_own_file_target's rule): nothing of them was read, so nothing is
// written over them until they are read again. Under refused_mutex.
static std::mutex refused_mutex;
static std::vector<std::string> refused_files;

static int read_refused(const std::string &path)
{
	std::lock_guard<std::mutex> lock(refused_mutex);
	return std::find(refused_files.begin(), refused_files.end(), path) != refused_files.end();
}

static void set_read_refused(const std::string &path, int refused)
{
	std::lock_guard<std::mutex> lock(refused_mutex);
	auto at = std::find(refused_files.begin(), refused_files.end(), path);
	if (refused && at == refused_files.end()) refused_files.push_back(path);
	if (!refused && at != refused_files.end()) refused_files.erase(at);
}

static int pref_write_file(const char *path, const std::string &text)
{
	if (read_refused(path)) return 0; // said when it was read
	char said[8192];
	vn_clear_last_error();
	const int ok = vn_save_file_replace_own(path, text.data(), text.size(), "pref_file_save", said, sizeof said);
	if (ok)
	{
		if (failure_said == path) failure_said.clear();
	}
	else if (failure_said != path)
	{
		failure_said = path;
		wrfprintf(stderr, "%s", said);
		const char *why = vn_last_error_text();
		std::lock_guard<std::mutex> lock(failure_window_mutex);
		failure_window = std::string("The settings file ") + path + " cannot be written" +
		                 (why && why[0] ? std::string(". ") + why : std::string(".")) +
		                 "\n\nThe settings changed in this session are not kept for the next start.";
	}
	return ok;
}

// Says once a session that the file at path is not read, and why: on stderr and for a window.
static void say_read_refused(const char *path, const char *why)
{
	wrfprintf(stderr, "The settings file %s cannot be used (%s): the default settings are used and not kept\n",
	          path, why);
	std::string w = why && why[0] ? why : "it cannot be read";
	w[0] = (char)toupper((unsigned char)w[0]);
	std::lock_guard<std::mutex> lock(failure_window_mutex);
	failure_window = std::string("The settings file ") + path + " cannot be written. " + w +
	                 ".\n\nNothing of it is read either: this session uses the default settings, and the settings "
	                 "changed in it are not kept for the next start. To use your own settings, make " +
	                 path +
	                 " a file of your own, or your own link to one in folders that only you can change, and start "
	                 "again.";
}

int pref_save_failure_take(char *text, size_t size)
{
	std::lock_guard<std::mutex> lock(failure_window_mutex);
	if (failure_window.empty() || text == NULL || size == 0) return 0;
	snprintf(text, size, "%s", failure_window.c_str());
	failure_window.clear();
	return 1;
}

static std::string join_lines(const pref_file_t *pf)
{
	std::string text;
	for (int i = 0; i < pf->line_count; i++)
	{
		if (pf->lines[i]) text += pf->lines[i];
		text += '\n';
	}
	return text;
}

// ---- Background saving ----

typedef struct
{
	std::string path, text;
} pref_save_copy_t;

typedef struct
{
	std::mutex m;
	std::condition_variable cv;
	std::deque<pref_save_copy_t *> queue;
	int busy; // a copy is being written
	int atexit_done;
} pref_saver_t;

static pref_saver_t &saver()
{
	static pref_saver_t *s = new pref_saver_t();
	return *s;
}

static void init_save_mutex()
{
	static std::once_flag once;
	std::call_once(once, [] { vn_mutex_init(&pref_save_mutex); });
}

void *pref_file_save_thread(void *copy_ptr)
{
	pref_save_copy_t *copy = (pref_save_copy_t *)copy_ptr;
	if (copy == NULL) return (void *)0;
	init_save_mutex();
	vn_mutex_lock(&pref_save_mutex);
	int ok = pref_write_file(copy->path.c_str(), copy->text);
	delete copy;
	vn_mutex_unlock(&pref_save_mutex);
	return (void *)(intptr_t)ok;
}

// The save worker's job: writes queued copies, oldest first, until none is left.
static void pref_save_job(void *)
{
	pref_saver_t &s = saver();
	std::unique_lock<std::mutex> l(s.m);
	while (!s.queue.empty())
	{
		pref_save_copy_t *copy = s.queue.front();
		s.queue.pop_front();
		s.busy = 1;
		l.unlock();
		pref_file_save_thread(copy);
		l.lock();
		s.busy = 0;
	}
	s.cv.notify_all();
}

// Made on first use and kept for the process's life, so the wait at exit finds it whole.
static vn_coalescing_worker_t *pref_save_worker(void)
{
	static vn_coalescing_worker_t *const w = vn_worker_new(pref_save_job, NULL, 0);
	return w;
}

static void pref_save_at_exit() { pref_file_save_wait(); }

int pref_file_save_thread_launch(pref_file_t *pf)
{
	pref_guard_t g(pref_lock());
	if (pf == NULL || pf->path == NULL || pf->lines == NULL) return -1;

	pref_save_copy_t *copy = new pref_save_copy_t;
	copy->path = pf->path;
	copy->text = join_lines(pf);
	init_save_mutex();

	pref_saver_t &s = saver();
	{
		std::lock_guard<std::mutex> l(s.m);
		if (!s.atexit_done)
		{
			s.atexit_done = 1;
			atexit(pref_save_at_exit);
		}

		// A newer copy of the same file makes an older one that hasn't started yet useless
		for (auto it = s.queue.begin(); it != s.queue.end();)
			if ((*it)->path == copy->path)
			{
				delete *it;
				it = s.queue.erase(it);
			}
			else
				++it;
		s.queue.push_back(copy);
	}

	if (vn_worker_request(pref_save_worker()) != 2) return 0;
	wrfprintf(stderr, "In pref_file_save_thread_launch(): the save thread couldn't be started, saved without it\n");
	return -1;
}

void pref_file_save_wait(void)
{
	// The queue is what counts: it holds the copy of a launch whose request is still to come. Then the worker's
	// thread is joined, as a save thread was, so that none outlives the wait (a forked child would wait for it at
	// exit); a copy queued meanwhile is requested again.
	pref_saver_t &s = saver();
	for (;;)
	{
		{
			std::unique_lock<std::mutex> l(s.m);
			s.cv.wait(l, [&s] { return s.queue.empty() && !s.busy; });
		}
		vn_worker_halt(pref_save_worker());
		{
			std::lock_guard<std::mutex> l(s.m);
			if (s.queue.empty()) return;
		}
		vn_worker_request(pref_save_worker());
	}
}

// ---- Files ----

static void drop_lines(pref_file_t *pf)
{
	if (pf->lines) free_2d(pf->lines, 1);
	pf->lines = NULL;
	pf->line_count = 0;
}

void pref_file_load_mem(pref_file_t *pf, const char *data, size_t size)
{
	if (pf == NULL) return;
	pref_guard_t g(pref_lock());

	drop_lines(pf);
	if (data == NULL) size = 0;

	char *text = (char *)malloc(size + 1);
	if (text == NULL)
	{
		wrfprintf(stderr, "In pref_file_load_mem(): out of memory for %zu bytes\n", size);
		return;
	}

	// CR-LF pairs become LF, a lone CR stays
	size_t j = 0;
	for (size_t i = 0; i < size; i++)
		if (data[i] != '\r' || i + 1 >= size || data[i + 1] != '\n') text[j++] = data[i];

	// Zero bytes would cut the text short, and everything after them would be lost at the next save
	size_t k = 0;
	for (size_t i = 0; i < j; i++)
		if (text[i]) text[k++] = text[i];
	// A CR-LF file cut just before its last LF
	if (k && text[k - 1] == '\r') k--;
	text[k] = '\0';

	pf->lines = arrayise_text(text, &pf->line_count);
	if (pf->lines == NULL)
	{
		free(text);
		pf->line_count = 0;
	}
}

void pref_file_load(pref_file_t *pf)
{
	if (pf == NULL) return;
	pref_guard_t g(pref_lock());

	// The disk must hold the latest lines before it is read
	pref_file_save_wait();

	if (pf->path == NULL)
	{
		drop_lines(pf);
		return;
	}

	// Read by the rule it is written by: a file that another user could have put in its place is not read, and
	// not written over; a link to the null device keeps no settings, and a file that is not there yet none
	size_t size = 0;
	uint8_t *raw = NULL;
	char why[512] = "";
	const int found = vn_own_file_read(pf->path, &raw, &size, why, sizeof why);
	set_read_refused(pf->path, found == 0);
	if (found == 0) say_read_refused(pf->path, why);
	pref_file_load_mem(pf, (const char *)raw, found == 1 ? size : 0);
	free(raw);
}

pref_file_t pref_set_file_by_path(const char *path)
{
	pref_file_t pf = {};
	if (path == NULL)
	{
		wrfprintf(stderr, "In pref_set_file_by_path(): no path\n");
		return pf;
	}
	pf.path = make_string_copy(path);
	pref_file_load(&pf);
	return pf;
}

pref_file_t pref_set_file_by_appdata_path(const char *folder, const char *file)
{
	char *path = make_appdata_path(folder, file, 1);
	if (path == NULL)
	{
		wrfprintf(stderr, "In pref_set_file_by_appdata_path(): no path for '%s'\n", file ? file : "(null)");
		return pref_file_t{};
	}
	pref_file_t pf = pref_set_file_by_path(path);
	free(path);
	return pf;
}

int pref_file_save(pref_file_t *pf)
{
	pref_guard_t g(pref_lock());
	if (pf == NULL || pf->path == NULL || pf->lines == NULL)
	{
		wrfprintf(stderr, "Pref file not initialised in pref_file_save()\n");
		return 0;
	}

	// Queued saves hold older lines: they go first
	pref_file_save_wait();
	init_save_mutex();
	vn_mutex_lock(&pref_save_mutex);
	int ok = pref_write_file(pf->path, join_lines(pf));
	vn_mutex_unlock(&pref_save_mutex);
	return ok;
}

void free_pref_file(pref_file_t *pf)
{
	if (pf == NULL) return;
	pref_guard_t g(pref_lock());
	free(pf->path);
	if (pf->lines) free_2d(pf->lines, 1);
	memset(pf, 0, sizeof *pf);
}

// ---- Finding a key's line ----

enum
{
	PREF_NOT_FOUND = -3
};

static std::vector<std::string> split_key(const char *key)
{
	std::vector<std::string> comps;
	const char *start = key;
	for (const char *p = key;; p++)
		if (*p == ':' || *p == '\0')
		{
			comps.emplace_back(start, (size_t)(p - start));
			if (*p == '\0') break;
			start = p + 1;
		}
	return comps;
}

static std::string component_pattern(const std::vector<std::string> &comps, size_t depth)
{
	return std::string(depth, '\t') + comps[depth];
}

static int leading_tabs(const char *line)
{
	int n = 0;
	while (line[n] == '\t') n++;
	return n;
}

// The line names the component when it begins with the pattern and the name ends right there: at the end of
// the line, at a ':' or, for the key's last component, at the value separator.
static int line_matches(const char *line, const std::string &pattern, const char *sep)
{
	if (strncmp(line, pattern.c_str(), pattern.size()) != 0) return 0;
	const char *after = line + pattern.size();
	if (*after == '\0' || *after == ':') return 1;
	return sep && sep[0] && strncmp(after, sep, strlen(sep)) == 0;
}

static void insert_line(pref_file_t *pf, const std::string &line, int index)
{
	pf->lines = string_array_insert_line(pf->lines, &pf->line_count, line.c_str(), index);
	if (pf->lines == NULL) pf->line_count = 0;
}

static int find_loc_depth(pref_file_t *pf, const std::vector<std::string> &comps, size_t depth, int first, int end,
                          const char *sep, int create)
{
	if (depth >= comps.size()) return -1;
	if (pf->lines == NULL) return -2;

	std::string pattern = component_pattern(comps, depth);
	const char *last_sep = depth + 1 == comps.size() ? sep : NULL;

	for (int i = first; i < end && i < pf->line_count; i++)
		if (line_matches(pf->lines[i], pattern, last_sep))
		{
			int block_end = i + 1;
			while (block_end < end && leading_tabs(pf->lines[block_end]) > (int)depth) block_end++;
			int r = find_loc_depth(pf, comps, depth + 1, i + 1, block_end, sep, create);
			return r == -1 ? i : r;
		}

	if (!create) return PREF_NOT_FOUND;

	// A new section is set apart by an empty line
	if (depth == 0 && pf->line_count > 0)
	{
		insert_line(pf, "", end);
		end++;
	}
	insert_line(pf, pattern, end);
	if (pf->lines == NULL) return -2;
	int r = find_loc_depth(pf, comps, depth + 1, end + 1, end + 1, sep, create);
	return r == -1 ? end : r;
}

static int check_initialised(pref_file_t *pf)
{
	if (pf == NULL || pf->path == NULL || pf->lines == NULL)
	{
		wrfprintf(stderr, "Pref file not initialised in pref_find_loc()\n");
		return 0;
	}
	return 1;
}

static int valid_key(const char *key)
{
	if (key == NULL || key[0] == '\0')
	{
		wrfprintf(stderr, "Empty preference key\n");
		return 0;
	}
	return 1;
}

// The key's line (created when create is set), or a negative code.
static int find_key_line(pref_file_t *pf, const char *key, const char *sep, int create)
{
	if (!check_initialised(pf)) return -2;
	if (!valid_key(key)) return -2;
	return find_loc_depth(pf, split_key(key), 0, 0, pf->line_count, sep, create);
}

int pref_find_loc(pref_file_t *pf, const char *key)
{
	pref_guard_t g(pref_lock());
	return find_key_line(pf, key, NULL, 1);
}

int pref_find_loc_depth(pref_file_t *pf, const char *key, int depth, int first, int end)
{
	pref_guard_t g(pref_lock());
	if (!check_initialised(pf) || !valid_key(key) || depth < 0) return -2;
	return find_loc_depth(pf, split_key(key), (size_t)depth, first, end, NULL, 1);
}

// Length of the last component's pattern: one tab per colon, then the name.
static size_t last_pattern_length(const char *key)
{
	const char *colon = strrchr(key, ':');
	size_t depth = 0;
	for (const char *p = key; *p; p++) depth += *p == ':';
	return depth + strlen(colon ? colon + 1 : key);
}

static void replace_line(pref_file_t *pf, int index, const std::string &line)
{
	if (strcmp(pf->lines[index], line.c_str()) == 0) return;
	pf->lines = string_array_replace_line(pf->lines, &pf->line_count, line.c_str(), index);
	if (pf->lines == NULL) pf->line_count = 0;
	pref_file_save_thread_launch(pf);
}

// ---- Values ----

// The text without the spaces and tabs around it.
static std::string trimmed(const char *t)
{
	std::string v = t ? t : "";
	const size_t a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t");
	return a == std::string::npos ? "" : v.substr(a, b - a + 1);
}

static std::string print_g(double v)
{
	char s[64];
	snprintf(s, sizeof s, "%g", v);
	return s;
}

double pref_handle_double(pref_file_t *pf, const char *key, const char *unit, int set, double value)
{
	pref_guard_t g(pref_lock());
	int i = find_key_line(pf, key, NULL, 1);
	if (i < 0) return NAN;

	size_t plen = last_pattern_length(key);
	const char *line = pf->lines[i];
	// the number, then nothing but its unit
	double stored = NAN;
	if (line[plen] != ':' || !parse_number_with_unit(line + plen + 1, unit, &stored)) stored = NAN;

	if (stored == value) return value;
	if (!set && !std::isnan(stored)) return stored;
	if (!set && line[plen] == ':') // a value is there, but no number
		wrfprintf(stderr, "Configuration value \"%s\" of \"%s\" is not a number, %g is used\n",
		          trimmed(line + plen + 1).c_str(), key, value);

	replace_line(pf, i, std::string(line, plen) + ": " + print_g(value) + (unit ? unit : ""));
	return value;
}

const char *pref_handle_string(pref_file_t *pf, const char *key, const char *separator, const char *value, int set)
{
	pref_guard_t g(pref_lock());
	if (separator == NULL) separator = ": ";
	size_t seplen = strlen(separator);

	int i = find_key_line(pf, key, separator, value != NULL);
	if (i < 0) return NULL;

	size_t plen = last_pattern_length(key);
	const char *after = pf->lines[i] + plen;
	if (strncmp(after, separator, seplen) == 0)
	{
		const char *stored = after + seplen;
		if (!set || (value && strcmp(stored, value) == 0)) return stored;
	}
	if (value == NULL) return NULL;

	replace_line(pf, i, std::string(pf->lines[i], plen) + separator + value);
	return pf->lines ? pf->lines[i] + plen + seplen : NULL;
}

double pref_get_double(pref_file_t *pf, const char *key, const char *unit, double default_value)
{
	return pref_handle_double(pf, key, unit, 0, default_value);
}

double pref_set_double(pref_file_t *pf, const char *key, const char *unit, double value)
{
	return pref_handle_double(pf, key, unit, 1, value);
}

double pref_get_double_in_range(pref_file_t *pf, const char *key, const char *unit, double default_value, double lo,
                                double hi)
{
	if (pf == NULL || pf->path == NULL) return default_value;
	const double v = pref_get_double(pf, key, unit, default_value);
	if (v >= lo && v <= hi) return v;
	wrfprintf(stderr, "Configuration value %g of \"%s\" is out of range (%g to %g%s), %g is used\n", v, key, lo, hi,
	          unit ? unit : "", default_value);
	pref_set_double(pf, key, unit, default_value);
	return default_value;
}

const char *pref_get_string(pref_file_t *pf, const char *key, const char *default_value)
{
	return pref_handle_string(pf, key, ": ", default_value, 0);
}

const char *pref_set_string(pref_file_t *pf, const char *key, const char *value)
{
	return pref_handle_string(pf, key, ": ", value, 1);
}

int pref_get_onoff(pref_file_t *pf, const char *key, int default_value)
{
	pref_guard_t g(pref_lock()); // the text is read before any other thread can rebuild the lines
	const char *s = pref_handle_string(pf, key, ": ", default_value ? "on" : "off", 0);
	if (s == NULL) return -1;
	if (strcmp(s, "on") == 0) return 1;
	if (strcmp(s, "off") == 0) return 0;
	return -1;
}

const char *pref_set_onoff(pref_file_t *pf, const char *key, int value)
{
	return pref_handle_string(pf, key, ": ", value ? "on" : "off", 1);
}

// The two numbers of a stored pair, read when the separator lies between them and nothing but the suffix follows;
// NaN for a part that is missing, both when anything else is there.
static xy_t parse_pair(const char *s, const char *separator, const char *suffix)
{
	char *end;
	const double a = strtod(s, &end);
	if (end == s) return xy(NAN, NAN);
	if (separator[0] == '\0') return xy(a, NAN);
	const char *p = skip_unit_text(end, separator);
	double b = NAN;
	if (p == NULL || !parse_number_with_unit(p, suffix, &b)) return xy(NAN, NAN);
	return xy(a, b);
}

xy_t pref_handle_2val(pref_file_t *pf, const char *key, const char *separator, const char *suffix, int set, double a,
                      double b)
{
	pref_guard_t g(pref_lock());
	if (separator == NULL) separator = "";
	std::string value = print_g(a) + separator + print_g(b) + (suffix ? suffix : "");

	if (set)
	{
		pref_handle_string(pf, key, ": ", value.c_str(), 1);
		return xy(NAN, NAN);
	}

	const char *s = pref_handle_string(pf, key, ": ", value.c_str(), 0);
	if (s == NULL) return xy(NAN, NAN);
	xy_t v = parse_pair(s, separator, suffix);
	if (std::isnan(v.x) || std::isnan(v.y))
	{
		// Unreadable: the default takes its place, and is said
		wrfprintf(stderr, "Configuration value \"%s\" of \"%s\" is not two numbers, %s is used\n",
		          trimmed(s).c_str(), key, value.c_str());
		pref_handle_string(pf, key, ": ", value.c_str(), 1);
		return xy(a, b);
	}
	return v;
}

xy_t pref_get_2val(pref_file_t *pf, const char *key, const char *separator, const char *suffix, double a, double b)
{
	return pref_handle_2val(pf, key, separator, suffix, 0, a, b);
}

xy_t pref_set_2val(pref_file_t *pf, const char *key, const char *separator, const char *suffix, double a, double b)
{
	return pref_handle_2val(pf, key, separator, suffix, 1, a, b);
}
