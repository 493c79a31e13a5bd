// Message printing with a copy into the log file, and small utilities.
#include "vantorlib/core/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vantorlib/core/timing.h"

#include <gcrypt.h>

FILE *logfile = NULL;

int vn_logfile_use(int fd)
{
	FILE *f = fd >= 0 ? fdopen(fd, "a") : NULL;
	if (f == NULL)
	{
		if (fd >= 0) close(fd);
		return 0;
	}
	// The last run's messages make way for this run's, unless another process writes beside it: that one holds
	// a shared lock for as long as it runs
	if (flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) != 0)
	{
	}
	flock(fd, LOCK_SH | LOCK_NB);
	logfile = f;
	return 1;
}

// The name of this source file without its folder
static const char *this_file_name()
{
	const char *slash = strrchr(__FILE__, '/');
	return slash ? slash + 1 : __FILE__;
}

void wrfree_(void *ptr_to_ptr)
{
	void *p;
	memcpy(&p, ptr_to_ptr, sizeof(void *));

	// A second free of the same pointer (or a free of one never set) is reported, not performed.
	// The reported place is this check itself, not the caller: the message names this file
	// and the line of the test below, so that every such report reads alike and can be
	// found with one search of the log.
	if (p == NULL)
	{
		wrfprintf(stderr, "free(NULL) at %s:%d\n", this_file_name(), 40);
		return;
	}

	free(p);
	p = NULL;
	memcpy(ptr_to_ptr, &p, sizeof(void *));
}

static thread_local char last_stderr[512];

const char *wrf_last_stderr(void) { return last_stderr; }

void wrfprintf(FILE *stream, const char *format, ...)
{
	if (stream == NULL) return;

	va_list args, args_log;
	va_start(args, format);
	va_copy(args_log, args);
	if (stream == stderr)
	{
		va_list args_keep;
		va_copy(args_keep, args);
		vsnprintf(last_stderr, sizeof last_stderr, format, args_keep);
		va_end(args_keep);
	}

	vfprintf(stream, format, args);
	fflush(stream);

	FILE *log = logfile;
	if (log && (stream == stdout || stream == stderr))
	{
		vfprintf(log, format, args_log);
		fflush(log);
	}

	va_end(args_log);
	va_end(args);
}

void free_dummy() {}

// Time (ms) and line of the last profiling mark
static std::atomic<uint32_t> print_time_last_ms{0};
static std::atomic<int> print_time_last_line{0};

void print_time(const char *file, int line)
{
	static const double start = get_time_hr(); // marks count from the first one
	uint32_t now = (uint32_t)((get_time_hr() - start) * 1000.);
	uint32_t last = print_time_last_ms.load(std::memory_order_relaxed);
	uint32_t elapsed = now - last;

	if (elapsed > 100)
		wrfprintf(stdout, "%3d s\tDelay at %s:%d-%d is\t%d ms\n", (int)(now / 1000), file,
		          print_time_last_line.load(std::memory_order_relaxed), line, (int)elapsed);

	print_time_last_ms.store(now, std::memory_order_relaxed);
	print_time_last_line.store(line, std::memory_order_relaxed);
}

std::atomic<uint32_t> rand_seed{0};

void wrsrand(uint32_t seed) { rand_seed.store(seed, std::memory_order_relaxed); }

int wrrand()
{
	// One atomic step so that concurrent callers never draw the same state
	uint32_t old = rand_seed.load(std::memory_order_relaxed), next;
	do next = old * 214013u + 2531011u;
	while (!rand_seed.compare_exchange_weak(old, next, std::memory_order_relaxed));

	return (int)((next >> 16) & 0x7FFF);
}

float distance(float x1, float y1, float x2, float y2)
{
	float dx = x1 - x2, dy = y1 - y2;
	return sqrtf(dx * dx + dy * dy);
}

static void gcrypt_init_once()
{
	static std::once_flag once;
	std::call_once(once,
	               []()
	               {
		               gcry_check_version(NULL);
		               if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P))
			               gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
	               });
}

uint8_t *hash(const void *data, size_t length)
{
	gcrypt_init_once();

	uint8_t *digest = (uint8_t *)malloc(64);
	if (digest == NULL) return NULL;

	static const char empty[1] = {0};
	gcry_md_hash_buffer(GCRY_MD_WHIRLPOOL, digest, data ? data : empty, data ? length : 0);
	return digest;
}

int noop_i(const char *name)
{
	wrfprintf(stderr, "Warning: noop_i() being used instead of %s\n", name);
	return 0;
}

double noop_f(const char *name)
{
	wrfprintf(stderr, "Warning: noop_f() being used instead of %s\n", name);
	return 0.;
}
