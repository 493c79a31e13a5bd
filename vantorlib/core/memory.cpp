// Growable arrays, 2-D arrays, copies, fills, swaps, allocation lists, circular buffers and the memory this process
// may use.
// Index: Growth, 2-D arrays, Copies, fills and swaps, Lists of allocations, Circular buffers, The machine.
#include "vantorlib/core/memory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "vantorlib/core/log.h"

// ---- Growth ----

static void *load_ptr(const void *ptr_to_ptr)
{
	void *p;
	memcpy(&p, ptr_to_ptr, sizeof(void *));
	return p;
}

static void store_ptr(void *ptr_to_ptr, void *p) { memcpy(ptr_to_ptr, &p, sizeof(void *)); }

static size_t alloc_enough_locked(void *buffer, size_t needed, size_t as, size_t elem_size, uint8_t fill, double factor,
                                  vn_mutex_t *mutex)
{
	if (needed <= as) return as;

	// New allocated count, and its byte size; a size that cannot be represented counts as a failed allocation
	bool overflow = false;
	size_t new_as = needed;
	double want = ceil((double)needed * factor);
	if (want >= 18446744073709551616.0) // 2^64
		overflow = true;
	else if (want > (double)needed) // a NaN or shrinking factor keeps the exact count
		new_as = (size_t)want;
	if (new_as < needed) new_as = needed;

	size_t bytes = SIZE_MAX;
	if (__builtin_mul_overflow(new_as, elem_size, &bytes))
	{
		overflow = true;
		bytes = SIZE_MAX;
	}

	void *old = load_ptr(buffer);
	void *p = NULL;

	if (mutex) vn_mutex_lock(mutex);

	if (!overflow) p = realloc(old, bytes ? bytes : 1);

	if (p == NULL)
	{
		// The caller would write past the old allocation, so there is no way on
		wrfprintf(stderr, "realloc(*buffer=%p, size=%zu) failed.\n", old, bytes);
		abort();
	}

	store_ptr(buffer, p);
	memset((uint8_t *)p + as * elem_size, fill, (new_as - as) * elem_size);

	if (mutex) vn_mutex_unlock(mutex);

	return new_as;
}

size_t alloc_enough_pattern(void *buffer, size_t needed, size_t as, size_t elem_size, uint8_t fill, double factor)
{
	return alloc_enough_locked(buffer, needed, as, elem_size, fill, factor, NULL);
}

size_t alloc_enough_and_copy2(void *buffer, const void *src, size_t count, size_t as, size_t elem_size, double factor)
{
	as = alloc_enough_locked(buffer, count, as, elem_size, 0, factor, NULL);
	if (count && src) memmove(load_ptr(buffer), src, count * elem_size);
	return as;
}

size_t alloc_enough_mutex2(void *buffer, size_t needed, size_t as, size_t elem_size, vn_mutex_t *mutex, double factor)
{
	return alloc_enough_locked(buffer, needed, as, elem_size, 0, factor, mutex);
}

// ---- 2-D arrays ----

void *calloc_2d(size_t rows, size_t cols, size_t elem_size)
{
	size_t row_bytes;
	if (__builtin_mul_overflow(cols, elem_size, &row_bytes)) return NULL;

	void **array = (void **)calloc(rows ? rows : 1, sizeof(void *));
	if (array == NULL) return NULL;

	for (size_t i = 0; i < rows; i++)
	{
		array[i] = calloc(cols, elem_size);
		if (array[i] == NULL && row_bytes)
		{
			free_2d(array, i);
			return NULL;
		}
	}
	return array;
}

void *calloc_2d_contig_fullarg(size_t rows, size_t cols, size_t elem_size)
{
	size_t row_bytes, total;
	if (rows == 0 || __builtin_mul_overflow(cols, elem_size, &row_bytes) ||
	    __builtin_mul_overflow(rows, row_bytes, &total))
		return NULL;

	void *block = calloc(total ? total : 1, 1);
	if (block == NULL) return NULL;

	void *array = array_1d_to_2d_contig(block, rows, row_bytes);
	if (array == NULL) free(block);
	return array;
}

void *array_1d_to_2d_contig(void *block, size_t rows, size_t row_bytes)
{
	if (rows == 0) return NULL;

	void **array = (void **)calloc(rows, sizeof(void *));
	if (array == NULL) return NULL;

	for (size_t i = 0; i < rows; i++) array[i] = (uint8_t *)block + i * row_bytes;
	return array;
}

void *memcpy_2d(void *dst, void *src, size_t rows, size_t row_bytes)
{
	if (dst == NULL || src == NULL) return NULL;

	void **d = (void **)dst, **s = (void **)src;
	for (size_t i = 0; i < rows; i++) memcpy(d[i], s[i], row_bytes);
	return dst;
}

void *copy_2d(void *src, size_t rows, size_t row_bytes)
{
	if (src == NULL) return NULL;

	void **s = (void **)src;
	void **array = (void **)calloc(rows ? rows : 1, sizeof(void *));
	if (array == NULL) return NULL;

	for (size_t i = 0; i < rows; i++)
	{
		array[i] = copy_alloc(s[i], row_bytes);
		if (array[i] == NULL && s[i] && row_bytes)
		{
			free_2d(array, i);
			return NULL;
		}
	}
	return array;
}

void *copy_2d_contig(void *src, size_t rows, size_t cols, size_t elem_size)
{
	if (src == NULL) return NULL;

	void **array = (void **)calloc_2d_contig_fullarg(rows, cols, elem_size);
	if (array == NULL) return NULL;

	memcpy_2d(array, src, rows, cols * elem_size);
	return array;
}

void *memset_2d(void *array, int byte, size_t row_bytes, size_t rows)
{
	if (array == NULL) return NULL;

	void **a = (void **)array;
	for (size_t i = 0; i < rows; i++) memset(a[i], byte, row_bytes);
	return array;
}

void free_2d(void *array, size_t rows)
{
	if (array == NULL) return;

	void **a = (void **)array;
	for (size_t i = 0; i < rows; i++) free(a[i]);
	free(a);
}

// ---- Copies, fills and swaps ----

void *copy_alloc(const void *src, size_t size)
{
	if (src == NULL || size == 0) return NULL;

	void *copy = malloc(size);
	if (copy) memcpy(copy, src, size);
	return copy;
}

char *make_string_copy_fullarg(const char *string, const char *file, const char *function, int line)
{
	if (string == NULL) return NULL;

	size_t len = strlen(string);
	char *copy = (char *)calloc(len + 1, 1);
	if (copy) memcpy(copy, string, len);
	return copy;
}

void *memset32(void *dst, uint32_t value, size_t count)
{
	uint8_t *d = (uint8_t *)dst;
	for (size_t i = 0; i < count; i++) memcpy(&d[i * sizeof(value)], &value, sizeof(value));
	return dst;
}

void *memset64(void *dst, uint64_t value, size_t count)
{
	uint8_t *d = (uint8_t *)dst;
	for (size_t i = 0; i < count; i++) memcpy(&d[i * sizeof(value)], &value, sizeof(value));
	return dst;
}

void swap_mem(void *a, void *b, size_t size)
{
	uint8_t *pa = (uint8_t *)a, *pb = (uint8_t *)b;
	size_t i = 0;

	for (; i + 4 <= size; i += 4)
	{
		uint32_t ta, tb;
		memcpy(&ta, &pa[i], 4);
		memcpy(&tb, &pb[i], 4);
		memcpy(&pa[i], &tb, 4);
		memcpy(&pb[i], &ta, 4);
	}

	for (; i < size; i++) swap_byte(&pa[i], &pb[i]);
}

// ---- Lists of allocations ----

void add_to_alloc_list(void *block, alloc_list_t *list)
{
	list->as = alloc_enough_pattern(&list->ptr, list->count + 1, list->as, sizeof(void *), 0, 2.);
	list->ptr[list->count] = block;
	list->count++;
}

void *malloc_list(size_t size, alloc_list_t *list)
{
	void *p = malloc(size);
	if (p) add_to_alloc_list(p, list);
	return p;
}

void *calloc_list(size_t count, size_t size, alloc_list_t *list)
{
	void *p = calloc(count, size);
	if (p) add_to_alloc_list(p, list);
	return p;
}

void free_alloc_list(alloc_list_t *list)
{
	if (list == NULL) return;

	for (size_t i = 0; i < list->count; i++) free(list->ptr[i]);
	free(list->ptr);
	memset(list, 0, sizeof(*list));
}

// ---- Circular buffers ----

// Calls piece(ring index, linear index, element count) for each linear run of count elements from start,
// and returns the circular index after the last one.
template <typename F> static size_t circ_runs(size_t count, int64_t start, size_t size, F piece)
{
	if (size == 0) return 0;

	size_t idx = (size_t)circ_index(start, (int64_t)size), done = 0;
	while (done < count)
	{
		size_t n = count - done < size - idx ? count - done : size - idx;
		piece(idx, done, n);
		done += n;
		idx += n;
		if (idx == size) idx = 0;
	}
	return idx;
}

void memset_circular(void *ring, int byte, size_t elem_size, size_t count, int64_t start, size_t size)
{
	uint8_t *r = (uint8_t *)ring;
	circ_runs(count, start, size,
	          [&](size_t ri, size_t li, size_t n) { memset(&r[ri * elem_size], byte, n * elem_size); });
}

void memcpy_circular(void *dst, const void *ring, size_t elem_size, size_t count, int64_t start, size_t size)
{
	uint8_t *d = (uint8_t *)dst;
	const uint8_t *r = (const uint8_t *)ring;
	circ_runs(count, start, size,
	          [&](size_t ri, size_t li, size_t n)
	          { memcpy(&d[li * elem_size], &r[ri * elem_size], n * elem_size); });
}

size_t memcpy_to_circular(void *ring, const void *src, size_t elem_size, size_t count, int64_t start, size_t size)
{
	uint8_t *r = (uint8_t *)ring;
	const uint8_t *s = (const uint8_t *)src;
	return circ_runs(count, start, size,
	                 [&](size_t ri, size_t li, size_t n)
	                 { memcpy(&r[ri * elem_size], &s[li * elem_size], n * elem_size); });
}

// ---- The machine ----

int64_t physical_memory_bytes(void)
{
	// A smaller machine may be named in bytes (tests try sizes beyond it)
	const char *named = getenv("VN_PHYSICAL_MEMORY");
	if (named && named[0])
	{
		char *end = NULL;
		const long long v = strtoll(named, &end, 10);
		if (end && *end == 0 && v > 0) return (int64_t)v;
	}
	const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
	return pages > 0 && size > 0 ? (int64_t)pages * size : 0;
}

// A limit file's text: bytes, or 0 for none ("max", or v1's "unlimited" near 2^63)
static int64_t parse_limit(const char *text)
{
	while (*text == ' ' || *text == '\t') text++;
	if (strncmp(text, "max", 3) == 0) return 0;
	char *end = NULL;
	errno = 0;
	const unsigned long long v = strtoull(text, &end, 10);
	if (end == text || errno || (*end && *end != '\n' && *end != ' ')) return 0;
	return v > 0 && v < (1ull << 62) ? (int64_t)v : 0;
}

// The next line of *text (without its newline), *text moved past it; false at the end
static bool next_line(const char **text, std::string *line)
{
	if (*text == NULL || **text == 0) return false;
	const char *e = strchr(*text, '\n');
	const size_t len = e ? (size_t)(e - *text) : strlen(*text);
	line->assign(*text, len);
	*text += len + (e ? 1 : 0);
	return true;
}

// A mountinfo field with its octal escapes (\040 for a space) decoded
static std::string unescape_field(const std::string &f)
{
	std::string out;
	for (size_t i = 0; i < f.size(); i++)
	{
		if (f[i] == '\\' && i + 3 < f.size() && f[i + 1] >= '0' && f[i + 1] <= '3' && f[i + 2] >= '0' &&
		    f[i + 2] <= '7' && f[i + 3] >= '0' && f[i + 3] <= '7')
		{
			out += (char)((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0'));
			i += 3;
		}
		else
			out += f[i];
	}
	return out;
}

// Whether the comma-separated list holds word
static bool has_word(const std::string &list, const char *word)
{
	size_t at = 0;
	const size_t n = strlen(word);
	while (at <= list.size())
	{
		size_t e = list.find(',', at);
		if (e == std::string::npos) e = list.size();
		if (e - at == n && list.compare(at, n, word) == 0) return true;
		at = e + 1;
	}
	return false;
}

// Calls visit(dir, v2) for the cgroup of the process under each mount of the controller (v2's unified hierarchy, or
// v1's hierarchy holding it) and for each of its parents up to the mount point, the texts being those of
// /proc/self/cgroup and /proc/self/mountinfo.
template <typename F>
static void each_cgroup_dir(const char *proc_cgroup, const char *mountinfo, const char *controller, F visit)
{
	if (proc_cgroup == NULL || mountinfo == NULL) return;
	// the process's cgroup: v2's unified line "0::/path", v1's line naming the controller
	std::string v2_path, v1_path, line;
	bool have_v2 = false, have_v1 = false;
	for (const char *t = proc_cgroup; next_line(&t, &line);)
	{
		const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
		if (b == std::string::npos) continue;
		const std::string hier = line.substr(0, a), ctrl = line.substr(a + 1, b - a - 1),
		                  path = line.substr(b + 1);
		if (hier == "0" && ctrl.empty())
			have_v2 = true, v2_path = path;
		else if (has_word(ctrl, controller))
			have_v1 = true, v1_path = path;
	}
	for (const char *t = mountinfo; next_line(&t, &line);)
	{
		// id parent dev root mount-point options [optional fields] - type source super-options
		std::vector<std::string> f;
		size_t at = 0;
		while (at < line.size())
		{
			size_t e = line.find(' ', at);
			if (e == std::string::npos) e = line.size();
			if (e > at) f.push_back(line.substr(at, e - at));
			at = e + 1;
		}
		size_t dash = 6;
		while (dash < f.size() && f[dash] != "-") dash++;
		if (dash + 1 >= f.size()) continue;
		const std::string &type = f[dash + 1], super = dash + 3 < f.size() ? f[dash + 3] : "";
		const bool v2 = type == "cgroup2" && have_v2,
		           v1 = type == "cgroup" && have_v1 && has_word(super, controller);
		if (!v2 && !v1) continue;
		const std::string root = unescape_field(f[3]), mp = unescape_field(f[4]);
		const std::string &path = v2 ? v2_path : v1_path;
		// the cgroup as seen under this mount
		std::string rel;
		if (root == "/")
			rel = path;
		else if (path.compare(0, root.size(), root) == 0 &&
		         (path.size() == root.size() || path[root.size()] == '/'))
			rel = path.substr(root.size());
		else
			continue;
		while (!rel.empty() && rel.back() == '/') rel.pop_back();
		if (rel.find("/..") != std::string::npos) continue;
		for (std::string dir = mp + rel;;)
		{
			visit(dir, v2);
			if (dir.size() <= mp.size()) break;
			const size_t slash = dir.rfind('/');
			if (slash == std::string::npos || slash < mp.size()) break;
			dir.resize(slash);
		}
	}
}

int64_t cgroup_memory_limit(const char *proc_cgroup, const char *mountinfo, vn_read_text_t read, void *ctx)
{
	if (read == NULL) return 0;
	int64_t least = 0;
	each_cgroup_dir(proc_cgroup, mountinfo, "memory",
	                [&](const std::string &dir, bool v2)
	                {
		                char buf[64];
		                const std::string path = dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes");
		                if (read(path.c_str(), buf, sizeof buf, ctx) <= 0) return;
		                const int64_t v = parse_limit(buf);
		                if (v > 0 && (least == 0 || v < least)) least = v;
	                });
	return least;
}

// The value of the line of text that starts with name ("MemAvailable:", "inactive_file "), times unit; -1 when
// there is none or it is no count
static int64_t line_value(const char *text, const char *name, int64_t unit)
{
	const size_t n = strlen(name);
	for (const char *at = text; at && *at; at = strchr(at, '\n'), at = at ? at + 1 : at)
	{
		if (strncmp(at, name, n) != 0) continue;
		const char *v = at + n;
		while (*v == ' ' || *v == '\t') v++;
		if (*v < '0' || *v > '9') return -1;
		char *end = NULL;
		errno = 0;
		const unsigned long long x = strtoull(v, &end, 10);
		if (errno || x >= (1ull << 62) / (unsigned long long)unit) return -1;
		return (int64_t)x * unit;
	}
	return -1;
}

int machine_memory_use(const char *meminfo, int64_t *total, int64_t *held)
{
	const int64_t t = meminfo ? line_value(meminfo, "MemTotal:", 1024) : -1,
	              a = meminfo ? line_value(meminfo, "MemAvailable:", 1024) : -1;
	if (t <= 0 || a < 0) return 0;
	*total = t;
	*held = std::max<int64_t>(t - a, 0);
	return 1;
}

// The files that tell a cgroup's memory: its limit, its usage and its statistics
struct cgroup_memory_files
{
	std::string limit, usage, stat;
	bool v2;
};

static cgroup_memory_files memory_files_of(const std::string &dir, bool v2)
{
	return {dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"),
	        dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"), dir + "/memory.stat", v2};
}

// The bytes of the statistics' field name, the hierarchy's "total_" field first in v1 (which counts the pages of the
// cgroup's children, as its usage does); -1 when there is none
static int64_t stat_value(const char *stat, const char *name, bool v2)
{
	if (!v2)
	{
		char total[64];
		snprintf(total, sizeof total, "total_%s", name);
		const int64_t v = line_value(stat, total, 1);
		if (v >= 0) return v;
	}
	return line_value(stat, name, 1);
}

// The file pages of a cgroup's statistics that the kernel drops before it kills: its inactive and active file pages
// less those it cannot drop at once (dirty, under writeback, or mapped by a process); -1 when the statistics lack
// the inactive ones
static int64_t droppable_file_bytes(const char *stat, bool v2)
{
	const int64_t inactive = stat_value(stat, "inactive_file ", v2);
	if (inactive < 0) return -1;
	const char *kept[] = {v2 ? "file_dirty " : "dirty ", v2 ? "file_writeback " : "writeback ",
	                      v2 ? "file_mapped " : "mapped_file "};
	int64_t droppable = inactive + std::max<int64_t>(stat_value(stat, "active_file ", v2), 0);
	for (const char *name : kept) droppable -= std::max<int64_t>(stat_value(stat, name, v2), 0);
	return std::max<int64_t>(droppable, 0);
}

// A cgroup's limit and its working set (its usage less the file pages it can drop: what it is killed for), read
// through read into buffers of the stack; own stands for the working set where the usage cannot be read. False when
// the cgroup has no limit.
static bool cgroup_use_of(const cgroup_memory_files &f, vn_read_text_t read, void *ctx, int64_t own, int64_t *limit,
                          int64_t *held)
{
	char buf[64], stat[8192];
	if (read(f.limit.c_str(), buf, sizeof buf, ctx) <= 0 || (*limit = parse_limit(buf)) <= 0) return false;
	const int64_t usage = read(f.usage.c_str(), buf, sizeof buf, ctx) > 0 ? parse_limit(buf) : 0;
	if (usage <= 0)
	{
		*held = std::max<int64_t>(own, 0);
		return true;
	}
	const int64_t droppable =
	    read(f.stat.c_str(), stat, sizeof stat, ctx) > 0 ? droppable_file_bytes(stat, f.v2) : -1;
	*held = usage - std::clamp<int64_t>(droppable, 0, usage);
	return true;
}

// Of every limit, what the room leaves aside beside its sixteenth: a thread's stack and a transform's buffers, which
// FFTW allocates as it runs (and aborts when it cannot)
static const int64_t MEMORY_MARGIN_FIXED = (int64_t)16 << 20;

// The room that a limit leaves beside what is held of it: the one rule
static int64_t room_against(int64_t limit, int64_t held)
{
	return std::max<int64_t>(limit - (limit / 16 + MEMORY_MARGIN_FIXED) - std::max<int64_t>(held, 0), 0);
}

// The pair of limit and working set kept of those seen: the one that leaves the least room
static void keep_tighter(int64_t limit, int64_t held, int64_t *least_limit, int64_t *least_held)
{
	if (*least_limit > 0 && room_against(limit, held) >= room_against(*least_limit, *least_held)) return;
	*least_limit = limit;
	*least_held = held;
}

int cgroup_memory_use(const char *proc_cgroup, const char *mountinfo, vn_read_text_t read, void *ctx, int64_t own,
                      int64_t *limit, int64_t *held)
{
	int64_t least_limit = 0, least_held = 0;
	if (read)
		each_cgroup_dir(proc_cgroup, mountinfo, "memory",
		                [&](const std::string &dir, bool v2)
		                {
			                int64_t l = 0, h = 0;
			                if (cgroup_use_of(memory_files_of(dir, v2), read, ctx, own, &l, &h))
				                keep_tighter(l, h, &least_limit, &least_held);
		                });
	if (least_limit <= 0) return 0;
	*limit = least_limit;
	*held = least_held;
	return 1;
}

// A whole positive count at the start of text (after blanks), its end into *end; 0 when there is none
static int64_t parse_count(const char *text, const char **end)
{
	while (*text == ' ' || *text == '\t') text++;
	char *e = NULL;
	errno = 0;
	const long long v = *text >= '0' && *text <= '9' ? strtoll(text, &e, 10) : 0;
	if (e == NULL || errno || v <= 0) return 0;
	*end = e;
	return (int64_t)v;
}

int cgroup_cpu_limit(const char *proc_cgroup, const char *mountinfo, vn_read_text_t read, void *ctx)
{
	if (read == NULL) return 0;
	double least = 0.;
	each_cgroup_dir(proc_cgroup, mountinfo, "cpu",
	                [&](const std::string &dir, bool v2)
	                {
		                char q[64], p[64];
		                const char *e = NULL;
		                int64_t quota = 0, period = 0;
		                if (v2)
		                {
			                // "quota period", or "max period" for none
			                if (read((dir + "/cpu.max").c_str(), q, sizeof q, ctx) <= 0) return;
			                quota = parse_count(q, &e);
			                if (quota && (*e == ' ' || *e == '\t')) period = parse_count(e, &e);
		                }
		                else
		                {
			                // the quota is -1 for none
			                if (read((dir + "/cpu.cfs_quota_us").c_str(), q, sizeof q, ctx) <= 0 ||
			                    read((dir + "/cpu.cfs_period_us").c_str(), p, sizeof p, ctx) <= 0)
				                return;
			                quota = parse_count(q, &e);
			                period = quota ? parse_count(p, &e) : 0;
		                }
		                if (quota <= 0 || period <= 0) return;
		                const double cpus = (double)quota / (double)period;
		                if (least == 0. || cpus < least) least = cpus;
	                });
	if (!(least > 0.)) return 0;
	const double whole = ceil(least - 1e-9);
	return whole < 1. ? 1 : whole > 1e6 ? 1000000 : (int)whole;
}

// Without the heap (open and read), so that the memory checks allocate nothing
static int64_t read_text_file(const char *path, char *buf, size_t size, void *)
{
	if (size == 0) return -1;
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0) return -1;
	size_t n = 0;
	while (n < size - 1)
	{
		const ssize_t r = read(fd, buf + n, size - 1 - n);
		if (r < 0 && errno == EINTR) continue;
		if (r <= 0) break;
		n += (size_t)r;
	}
	close(fd);
	buf[n] = 0;
	return (int64_t)n;
}

// A whole small file of /proc as a string (empty when unreadable)
static std::string read_proc_text(const char *path)
{
	std::string text;
	FILE *f = fopen(path, "rb");
	if (f == NULL) return text;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (4u << 20)) text.append(buf, n);
	fclose(f);
	return text;
}

// The memory files of the process's cgroups that have a limit file, found once (a process stays in its cgroup)
static const std::vector<cgroup_memory_files> &own_limit_files(void)
{
	static std::once_flag once;
	static std::vector<cgroup_memory_files> *files = NULL;
	std::call_once(once,
	               []
	               {
		               files = new std::vector<cgroup_memory_files>;
		               const std::string cg = read_proc_text("/proc/self/cgroup"),
		                                 mi = read_proc_text("/proc/self/mountinfo");
		               each_cgroup_dir(cg.c_str(), mi.c_str(), "memory",
		                               [](const std::string &dir, bool v2)
		                               {
			                               char buf[64];
			                               cgroup_memory_files f = memory_files_of(dir, v2);
			                               if (read_text_file(f.limit.c_str(), buf, sizeof buf, NULL) > 0)
				                               files->push_back(std::move(f));
		                               });
	               });
	return *files;
}

// The least limit of those files as they are now, 0 for none
static int64_t own_cgroup_memory_limit(void)
{
	int64_t least = 0;
	char buf[64];
	for (const cgroup_memory_files &f : own_limit_files())
	{
		if (read_text_file(f.limit.c_str(), buf, sizeof buf, NULL) <= 0) continue;
		const int64_t v = parse_limit(buf);
		if (v > 0 && (least == 0 || v < least)) least = v;
	}
	return least;
}

// cgroup_memory_use of this process's cgroups as they are now, without the heap
static void own_cgroup_memory_use(int64_t own, int64_t *limit, int64_t *held)
{
	*limit = *held = 0;
	for (const cgroup_memory_files &f : own_limit_files())
	{
		int64_t l = 0, h = 0;
		if (cgroup_use_of(f, read_text_file, NULL, own, &l, &h)) keep_tighter(l, h, limit, held);
	}
}

int cgroup_cpu_quota(void)
{
	const std::string cg = read_proc_text("/proc/self/cgroup"), mi = read_proc_text("/proc/self/mountinfo");
	return cgroup_cpu_limit(cg.c_str(), mi.c_str(), read_text_file, NULL);
}

// A resource limit's soft value in bytes, 0 for none
static int64_t rlimit_bytes(int resource)
{
	struct rlimit rl;
	if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < ((rlim_t)1 << 62))
		return (int64_t)rl.rlim_cur;
	return 0;
}

// This process's sizes from /proc/self/status (resident, mapped, data), zeros when unreadable
static void own_sizes(vn_memory_held_t *h)
{
	char status[8192];
	if (read_text_file("/proc/self/status", status, sizeof status, NULL) <= 0) return;
	h->resident = std::max<int64_t>(line_value(status, "VmRSS:", 1024), 0);
	h->mapped = std::max<int64_t>(line_value(status, "VmSize:", 1024), 0);
	h->data = std::max<int64_t>(line_value(status, "VmData:", 1024), 0);
}

// The machine's memory and what is held of it: a machine named by VN_PHYSICAL_MEMORY holds this process alone
static void machine_use(int64_t resident, int64_t *limit, int64_t *held)
{
	const char *named = getenv("VN_PHYSICAL_MEMORY");
	char meminfo[4096];
	if (!(named && named[0]) && read_text_file("/proc/meminfo", meminfo, sizeof meminfo, NULL) > 0 &&
	    machine_memory_use(meminfo, limit, held))
		return;
	*limit = physical_memory_bytes();
	*held = resident;
}

void memory_now(vn_memory_limits_t *limits, vn_memory_held_t *held)
{
	vn_memory_held_t h = {0, 0, 0, 0, 0};
	own_sizes(&h);
	vn_memory_limits_t l = {0, 0, rlimit_bytes(RLIMIT_AS), rlimit_bytes(RLIMIT_DATA)};
	machine_use(h.resident, &l.machine, &h.machine);
	own_cgroup_memory_use(h.resident, &l.cgroup, &h.cgroup);
	if (limits) *limits = l;
	if (held) *held = h;
}

int64_t usable_memory_bytes(void)
{
	int64_t least = 0;
	for (int64_t v :
	     {physical_memory_bytes(), own_cgroup_memory_limit(), rlimit_bytes(RLIMIT_AS), rlimit_bytes(RLIMIT_DATA)})
		if (v > 0 && (least <= 0 || v < least)) least = v;
	return least;
}

vn_memory_held_t memory_held(void)
{
	vn_memory_held_t h;
	memory_now(NULL, &h);
	return h;
}

int64_t memory_room_of(const vn_memory_limits_t *limits, const vn_memory_held_t *held)
{
	int64_t least = INT64_MAX;
	const struct
	{
		int64_t limit, held;
	} pairs[] = {{limits->machine, held->machine},
	             {limits->cgroup, held->cgroup},
	             {limits->address_space, held->mapped},
	             {limits->data, held->data}};
	for (const auto &p : pairs)
		if (p.limit > 0) least = std::min(least, room_against(p.limit, p.held));
	return least;
}

// memory_room_bytes with stacks bytes of thread stacks still to be made held already as the address-space and data
// limits count them
static int64_t memory_room_beside_stacks(double stacks)
{
	vn_memory_limits_t l;
	vn_memory_held_t h;
	memory_now(&l, &h);
	if (stacks > 0.)
	{
		const int64_t b = stacks < 1e18 ? (int64_t)stacks : (int64_t)1e18;
		h.mapped += b, h.data += b;
	}
	const int64_t room = memory_room_of(&l, &h);
#if defined(__SANITIZE_ADDRESS__)
	// AddressSanitizer's shadow adds an eighth to every byte allocated, which no estimate counts (what is held
	// already counts the shadow of what is allocated)
	return room == INT64_MAX ? room : room / 9 * 8;
#else
	return room;
#endif
}

void memory_fit_allocator_to_limits(void)
{
	if (rlimit_bytes(RLIMIT_AS) > 0) mallopt(M_ARENA_MAX, 1);
	// Under an address-space or data limit every thread's stack counts whole (8 MB each by default, of which a few
	// kB are used): threads are given 1 MB unless they ask for their own
	if (rlimit_bytes(RLIMIT_AS) > 0 || rlimit_bytes(RLIMIT_DATA) > 0)
	{
		pthread_attr_t a;
		size_t now = 0;
		if (pthread_getattr_default_np(&a) == 0)
		{
			if (pthread_attr_getstacksize(&a, &now) == 0 && now > MEMORY_LIMITED_STACK_BYTES &&
			    pthread_attr_setstacksize(&a, MEMORY_LIMITED_STACK_BYTES) == 0)
				pthread_setattr_default_np(&a);
			pthread_attr_destroy(&a);
		}
	}
	// a fixed threshold: the C library's own rises with every large block freed (to 32 MB), and the threads' heaps
	// then keep what the analysis' workers freed resident
	mallopt(M_MMAP_THRESHOLD, (int)MEMORY_OWN_MAPPING_BYTES);
}

int64_t memory_room_bytes(void) { return memory_room_beside_stacks(0.); }

int memory_room_fits(double bytes, int64_t *room, double stacks)
{
	const int64_t r = memory_room_beside_stacks(stacks);
	if (room) *room = r;
	return bytes <= (double)r;
}
