/*
 * Answers how many processors to use and where the executable lives, from Linux's /proc, the
 * scheduler and sysconf. The core count parses cpuinfo text, while the usable count combines the
 * affinity mask with the cgroup quota; each falls back to the online processors and finally to 1.
 * The worker count is the smaller of the two. Nothing is cached, so each call asks the system
 * again.
 */
#include "vantorlib/platform/system_info.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

#include "vantorlib/core/memory.h"

int vn_count_cpuinfo_cores(const char *cpuinfo)
{
	if (!cpuinfo) return 0;
	// A set, because hyper-threads repeat their core's pair: four processors listing (0,0), (0,1),
	// (0,0), (0,1) count as 2 cores.
	std::set<std::pair<long, long>> cores;
	long phys = -1, core = -1;
	const char *p = cpuinfo;
	while (*p)
	{
		const char *end = strchr(p, '\n');
		size_t len = end ? (size_t)(end - p) : strlen(p);
		// Working on a copy of the line keeps the search for the colon and strtol from running on
		// into the next line.
		std::string line(p, len);
		const char *colon = strchr(line.c_str(), ':');
		if (line.empty() || line.find_first_not_of(" \t") == std::string::npos)
		{
			// A blank line ends one processor's block. Blocks lacking either id are not counted,
			// and both ids are reset so that none carries over to the next processor.
			if (phys >= 0 && core >= 0) cores.insert({phys, core});
			phys = core = -1;
		}
		else if (colon && line.compare(0, 11, "physical id") == 0)
			phys = strtol(colon + 1, NULL, 10);
		else if (colon && line.compare(0, 7, "core id") == 0)
			core = strtol(colon + 1, NULL, 10);
		p += len;
		if (*p == '\n') p++;
	}
	// The last block may end without a blank line.
	if (phys >= 0 && core >= 0) cores.insert({phys, core});
	return (int)cores.size();
}

int vn_physical_core_count(void)
{
	int count = 0;
	FILE *f = fopen("/proc/cpuinfo", "rb");
	if (f)
	{
		std::string text;
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0 && text.size() < (16u << 20)) text.append(buf, n);
		fclose(f);
		count = vn_count_cpuinfo_cores(text.c_str());
	}
	if (count <= 0) count = (int)sysconf(_SC_NPROCESSORS_ONLN);
	return count > 0 ? count : 1;
}

int vn_usable_cpu_count(void)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	// The call fails when the kernel's mask is larger than cpu_set_t, for instance; the online
	// count then stands in.
	int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
	if (count <= 0) count = (int)sysconf(_SC_NPROCESSORS_ONLN);
	// a cgroup's CPU quota, rounded up, bounds them as the affinity does
	const int quota = cgroup_cpu_quota();
	// A quota of 0 or less sets no bound. With 8 processors in the mask and a quota of 2, the
	// result is 2.
	if (quota > 0 && (count <= 0 || quota < count)) count = quota;
	return count > 0 ? count : 1;
}

int vn_worker_core_count(void)
{
	const int physical = vn_physical_core_count(), usable = vn_usable_cpu_count();
	return physical < usable ? physical : usable;
}

int vn_executable_dir(char *dir, size_t size)
{
	if (!dir || size < 2) return 0;
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (n <= 0) return 0;
	// readlink does not terminate the path; one byte was held back for this zero.
	path[n] = 0;
	char *slash = strrchr(path, '/');
	if (!slash) return 0;
	*slash = 0;
	// The folder and its terminator must fit: "/opt/app/tool" needs 9 bytes for "/opt/app". An
	// executable directly in the root leaves an empty path, written as "/", which the check for
	// size < 2 already covers.
	if ((size_t)(slash - path) + 1 > size) return 0;
	snprintf(dir, size, "%s", path[0] ? path : "/");
	return 1;
}
