#include "test_env.h"
#include "wait.h"

#include "vantorlib/core/memory.h"

#include <cstdlib>
#include <cstdio>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

extern char **environ;
#include <unistd.h>
#include <sys/stat.h>

std::string vn_test_tmpdir(const char *tag)
{
	static std::atomic<int> counter{0};
	const char *base = getenv("TMPDIR");
	if (base == NULL || base[0] == 0) base = "/tmp";
	char templ[512];
	snprintf(templ, sizeof templ, "%s/vntest-%s-%d-%d-XXXXXX", base, tag, (int)getpid(), counter++);
	if (mkdtemp(templ) == NULL) return std::string();
	return std::string(templ);
}

void vn_test_at_most_cpus(int n)
{
	cpu_set_t mask, fewer;
	if (sched_getaffinity(0, sizeof mask, &mask) != 0) return;
	CPU_ZERO(&fewer);
	for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < n; c++)
		if (CPU_ISSET(c, &mask)) CPU_SET(c, &fewer), kept++;
	sched_setaffinity(0, sizeof fewer, &fewer);
}

vn_test_scoped_env::vn_test_scoped_env(const char *n, const char *value) : name(n)
{
	const char *o = getenv(n);
	had = o != nullptr;
	if (had) old = o;
	if (value)
		setenv(n, value, 1);
	else
		unsetenv(n);
}

vn_test_scoped_env::~vn_test_scoped_env()
{
	if (had)
		setenv(name.c_str(), old.c_str(), 1);
	else
		unsetenv(name.c_str());
}

std::string vn_test_machine_leaving(long long room)
{
	// the room is the machine less a sixteenth of it and 16 MB less the resident size (under AddressSanitizer eight
	// ninths of that)
	const long long held = memory_held().resident;
#if defined(__SANITIZE_ADDRESS__)
	room = room / 8 * 9;
#endif
	return std::to_string((room + held + (16 << 20)) / 15 * 16 + 16);
}

std::string vn_test_own_cgroup(const char *controller, bool *v2)
{
	std::ifstream cg("/proc/self/cgroup"), mi("/proc/self/mountinfo");
	const std::string word = "," + std::string(controller) + ",";
	std::string line, v1_path, v2_path;
	while (std::getline(cg, line))
	{
		const size_t a = line.find(':'), b = line.find(':', a + 1);
		if (a == std::string::npos || b == std::string::npos) continue;
		const std::string ctrl = line.substr(a + 1, b - a - 1);
		if (line.compare(0, a, "0") == 0 && ctrl.empty()) v2_path = line.substr(b + 1);
		if (("," + ctrl + ",").find(word) != std::string::npos) v1_path = line.substr(b + 1);
	}
	while (std::getline(mi, line))
	{
		std::istringstream f(line);
		std::vector<std::string> w;
		for (std::string x; f >> x;) w.push_back(x);
		const auto dash = std::find(w.begin(), w.end(), "-");
		if (w.size() < 5 || w[3] != "/" || dash == w.end() || dash + 1 == w.end()) continue;
		if (*(dash + 1) == "cgroup" && dash + 3 < w.end() && !v1_path.empty() &&
		    ("," + *(dash + 3) + ",").find(word) != std::string::npos)
		{
			*v2 = false;
			return w[4] + (v1_path == "/" ? "" : v1_path);
		}
		if (*(dash + 1) == "cgroup2" && !v2_path.empty() && v1_path.empty())
		{
			*v2 = true;
			return w[4] + (v2_path == "/" ? "" : v2_path);
		}
	}
	return "";
}

std::string vn_test_source_dir()
{
	const char *s = getenv("VN_SOURCE_DIR");
	return s ? std::string(s) : std::string(".");
}

int vn_test_hide_opencl_vendors()
{
	static std::string dir = vn_test_tmpdir("no-opencl-vendors");
	setenv("OCL_ICD_VENDORS", dir.c_str(), 1);
	unsetenv("OCL_ICD_FILENAMES");
	setenv("VN_OPENCL_DEVICE", "cpu", 1);
	return 0;
}

pid_t vn_test_start_xvfb(const char *screen, const char *fbdir, int *display)
{
	int fds[2];
	if (pipe(fds) != 0) return -1;
	const std::string fd = std::to_string(fds[1]);
	std::vector<const char *> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
	                                  screen, "-nolisten",  "tcp",      "-noreset"};
	if (fbdir) argv.insert(argv.end(), {"-fbdir", fbdir});
	argv.push_back(NULL);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t xvfb = -1;
	const int spawned = posix_spawnp(&xvfb, "Xvfb", &actions, NULL, (char **)argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	// the number comes once the server is ready; the pipe ends without one when it could not start
	std::string number;
	bool told = spawned != 0;
	vn_wait_until(
	    "the virtual X server to tell its display", [&]() { return told; },
	    [&]()
	    {
		    struct pollfd p = {fds[0], POLLIN, 0};
		    char c;
		    if (poll(&p, 1, 100) <= 0) return;
		    if (read(fds[0], &c, 1) != 1 || c == '\n')
			    told = true;
		    else
			    number += c;
	    },
	    [&]() { return "\"" + number + "\" so far"; });
	if (!told) number.clear();
	close(fds[0]);
	if (spawned != 0) return -1;
	if (number.empty())
	{
		kill(xvfb, SIGTERM);
		waitpid(xvfb, NULL, 0);
		return -1;
	}
	*display = atoi(number.c_str());
	return xvfb;
}
