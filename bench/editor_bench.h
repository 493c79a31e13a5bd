// What the whole-process benchmarks of the editor share: a folder of their own, the sounds they open, the editor's
// environment in a forked child, and the editor to run.
#pragma once

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "vantorlib/files/sound_write.h"

// The folder of the benchmark program.
inline std::string exe_dir()
{
	char exe[PATH_MAX] = "";
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
	if (n > 0) exe[n] = 0;
	std::string dir(exe);
	return dir.substr(0, dir.rfind('/'));
}

// A temporary folder made on first use.
inline const std::string &work_dir()
{
	static std::string dir;
	if (dir.empty())
	{
		char tmpl[] = "/tmp/gq-bench-editor-XXXXXX";
		if (mkdtemp(tmpl)) dir = tmpl;
	}
	return dir;
}

// A two-tone sound of seconds at 44100 Hz in work_dir(), written once.
inline std::string sound(double seconds)
{
	const std::string path = work_dir() + "/chord" + std::to_string((int)seconds) + ".wav";
	if (access(path.c_str(), R_OK) == 0) return path;
	std::vector<float> s((size_t)(seconds * 44100));
	for (size_t i = 0; i < s.size(); i++)
		s[i] = 0.2f * (float)(sin(2. * M_PI * 220. * i / 44100.) + sin(2. * M_PI * 3520. * i / 44100.));
	save_sound_wav_fl32_file(path.c_str(), s.data(), s.size(), 1, 44100);
	return path;
}

// In a forked child before the editor is started: the private HOME, SDL's dummy drivers, output to /dev/null.
inline void editor_child_env(void)
{
	const std::string home = work_dir() + "/home";
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
}

// The editor beside the benchmarks, or the one GQ_BENCH_EDITOR names (another build to compare with).
inline std::string editor_path()
{
	const char *other = getenv("GQ_BENCH_EDITOR");
	return other && *other ? other : exe_dir() + "/../glimmerquill";
}
