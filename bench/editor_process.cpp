// The editor as a process (SDL's dummy drivers, a private HOME): the processor time an idle editor takes per
// second of wall time with a 5-second sound open and stopped, and the time from the quit request (SIGTERM, the
// window's close) to the process's end while a 10-minute sound is analysed and while the live noise loop of a
// short one is prepared. GQ_BENCH_EDITOR=PATH measures another build of the editor.
#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "vantorlib/core/timing.h"
#include "vantorlib/files/sound_write.h"

namespace
{

std::string exe_dir()
{
	char exe[PATH_MAX] = "";
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
	if (n > 0) exe[n] = 0;
	std::string dir(exe);
	return dir.substr(0, dir.rfind('/'));
}

const std::string &work_dir()
{
	static std::string dir;
	if (dir.empty())
	{
		char tmpl[] = "/tmp/gq-bench-editor-XXXXXX";
		if (mkdtemp(tmpl)) dir = tmpl;
	}
	return dir;
}

std::string sound(double seconds)
{
	const std::string path = work_dir() + "/chord" + std::to_string((int)seconds) + ".wav";
	if (access(path.c_str(), R_OK) == 0) return path;
	std::vector<float> s((size_t)(seconds * 44100));
	for (size_t i = 0; i < s.size(); i++)
		s[i] = 0.2f * (float)(sin(2. * M_PI * 220. * i / 44100.) + sin(2. * M_PI * 3520. * i / 44100.));
	save_sound_wav_fl32_file(path.c_str(), s.data(), s.size(), 1, 44100);
	return path;
}

pid_t start_editor(const std::string &file)
{
	// GQ_BENCH_EDITOR names another build of the editor to compare with
	const char *other = getenv("GQ_BENCH_EDITOR");
	const std::string editor = other && *other ? other : exe_dir() + "/../glimmerquill";
	const pid_t pid = fork();
	if (pid == 0)
	{
		const std::string home = work_dir() + "/home";
		setenv("HOME", home.c_str(), 1);
		setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
		execl(editor.c_str(), editor.c_str(), file.c_str(), (char *)NULL);
		_exit(127);
	}
	return pid;
}

// User and system time of the process, in seconds (-1 when it is gone).
double cpu_seconds(pid_t pid)
{
	const std::string path = "/proc/" + std::to_string(pid) + "/stat";
	FILE *f = fopen(path.c_str(), "r");
	if (!f) return -1.;
	char buf[4096];
	const size_t n = fread(buf, 1, sizeof buf - 1, f);
	fclose(f);
	buf[n] = 0;
	const char *p = strrchr(buf, ')'); // the command's name may hold spaces
	if (!p) return -1.;
	unsigned long long ut = 0, st = 0;
	if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &ut, &st) != 2) return -1.;
	return (double)(ut + st) / (double)sysconf(_SC_CLK_TCK);
}

// Processor seconds per wall second over the next seconds.
double cpu_share(pid_t pid, double seconds)
{
	const double c0 = cpu_seconds(pid), t0 = get_time_hr();
	sleep_ms((int)(seconds * 1000.));
	const double c1 = cpu_seconds(pid), t1 = get_time_hr();
	return c0 < 0. || c1 < 0. ? -1. : (c1 - c0) / (t1 - t0);
}

// Seconds from SIGTERM to the end of the process.
double quit_latency(pid_t pid)
{
	const double t0 = get_time_hr();
	kill(pid, SIGTERM);
	waitpid(pid, NULL, 0);
	return get_time_hr() - t0;
}

void BM_editor_idle_cpu(benchmark::State &state)
{
	const std::string file = sound(5.);
	for (auto _ : state)
	{
		const pid_t pid = start_editor(file);
		// the load, the live noise loop (a low-priority thread, slow on a busy machine) and the first frames:
		// until four seconds in a row cost little
		for (int i = 0, quiet = 0; i < 120 && quiet < 4; i++) quiet = cpu_share(pid, 1.) < 0.03 ? quiet + 1 : 0;
		const double share = cpu_share(pid, 5.);
		quit_latency(pid);
		state.SetIterationTime(5.);
		state.counters["cpu_percent"] = share * 100.;
	}
}
BENCHMARK(BM_editor_idle_cpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_editor_quit_during_analysis(benchmark::State &state)
{
	const std::string file = sound(600.);
	for (auto _ : state)
	{
		const pid_t pid = start_editor(file);
		sleep_ms(3000); // the file is read and its analysis runs
		const double t = quit_latency(pid);
		state.SetIterationTime(t);
		state.counters["quit_s"] = t;
	}
}
BENCHMARK(BM_editor_quit_during_analysis)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_editor_quit_during_noise_loop(benchmark::State &state)
{
	const std::string file = sound(5.);
	for (auto _ : state)
	{
		const pid_t pid = start_editor(file);
		sleep_ms(4000); // started, analysed; the live noise loop is being prepared
		const double t = quit_latency(pid);
		state.SetIterationTime(t);
		state.counters["quit_s"] = t;
	}
}
BENCHMARK(BM_editor_quit_during_noise_loop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
