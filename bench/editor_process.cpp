// The editor as a process (SDL's dummy drivers, a private HOME): the processor time an idle editor takes per
// second of wall time with a 5-second sound open and stopped, and the time from the quit request (SIGTERM, the
// window's close) to the process's end while a 10-minute sound is analysed and while the live noise loop of a
// short one is prepared; the save of a 3-minute sound's synthesis (lossless, noise) run by a --script batch,
// on one processor or on all of them, on an idle machine or with every processor kept busy by spinning threads,
// in times real time (rt_factor); and the open of a 3-, 10- and 60-minute sound to its picture (a command file
// that opens it and quits), its time and peak memory next to SoX drawing the same sound's spectrogram of the
// same size in the same run. GQ_BENCH_EDITOR=PATH measures another build of the editor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "child_process.h"
#include "editor_bench.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/sound_write.h"

namespace
{

// The editor with the arguments after its name; one_cpu: the process may run on the first processor only.
pid_t start_editor(const std::vector<std::string> &args, bool one_cpu = false)
{
	// GQ_BENCH_EDITOR names another build of the editor to compare with
	const std::string editor = editor_path();
	const pid_t pid = fork();
	if (pid == 0)
	{
		editor_child_env();
		if (one_cpu)
		{
			cpu_set_t set;
			CPU_ZERO(&set);
			CPU_SET(0, &set);
			if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(127);
		}
		std::vector<char *> argv{(char *)editor.c_str()};
		for (const std::string &a : args) argv.push_back((char *)a.c_str());
		argv.push_back(NULL);
		execv(editor.c_str(), argv.data());
		_exit(127);
	}
	return pid;
}
pid_t start_editor(const std::string &file) { return start_editor(std::vector<std::string>{file}); }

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

// Spinning threads, one per processor, while it lives: a machine with every processor busy.
struct busy_machine
{
	std::atomic<int> stop{0};
	std::vector<std::thread> spinners;
	explicit busy_machine(bool on)
	{
		const unsigned n = on ? std::thread::hardware_concurrency() : 0;
		for (unsigned i = 0; i < n; i++)
			spinners.emplace_back(
			    [this]
			    {
				    volatile uint64_t x = 0;
				    while (!stop.load(std::memory_order_relaxed)) x = x + 1;
			    });
	}
	~busy_machine()
	{
		stop = 1;
		for (std::thread &t : spinners) t.join();
	}
};

bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// A 3-minute sound opened and saved twice by a --script batch in the mode (arg 0: 0 noise, 1 lossless), on the
// first processor only or on all (arg 1: 1 or 0), with every processor busy or not (arg 2). A save puts its file in
// place complete, so the time from the first file to the second is one save, its render and its writing.
void BM_editor_script_save(benchmark::State &state)
{
	const int lossless = (int)state.range(0), one_cpu = (int)state.range(1), loaded = (int)state.range(2);
	const double seconds = 180.;
	const std::string file = sound(seconds), dir = work_dir();
	const std::string a = dir + "/save_a.wav", b = dir + "/save_b.wav", script = dir + "/save.gqa";
	FILE *f = fopen(script.c_str(), "w");
	if (f == NULL) return state.SkipWithError("no script");
	fprintf(f, "Open \"%s\"\n\nSynthesis %s\n\nSave \"%s\"\nSave \"%s\"\nQuit\n", file.c_str(),
	        lossless ? "lossless" : "noise", a.c_str(), b.c_str());
	fclose(f);
	busy_machine busy(loaded != 0);
	for (auto _ : state)
	{
		unlink(a.c_str());
		unlink(b.c_str());
		const pid_t pid = start_editor({"--script", script}, one_cpu != 0);
		double t_a = 0., t_b = 0.;
		int status = 0;
		for (;;)
		{
			const double now = get_time_hr();
			if (t_a == 0. && exists(a)) t_a = now;
			if (t_b == 0. && exists(b)) t_b = now;
			if (t_b > 0. || waitpid(pid, &status, WNOHANG) == pid) break;
			sleep_ms(1);
		}
		if (t_b > 0.) waitpid(pid, &status, 0);
		if (t_a == 0. || t_b == 0.)
		{
			state.SkipWithError("the batch saved no files");
			break;
		}
		state.SetIterationTime(t_b - t_a);
		state.counters["rt_factor"] = seconds / (t_b - t_a);
	}
	unlink(a.c_str());
	unlink(b.c_str());
}
BENCHMARK(BM_editor_script_save)
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1}})
    ->ArgNames({"lossless", "one_cpu", "loaded"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// Runs argv to its end in the editor's environment (editor_child_env).
child_run run_process(const std::vector<std::string> &argv) { return run_child(NULL, 0, argv, editor_child_env); }

// The editor opening the sound from a command file and quitting once it is in.
child_run editor_open(const std::string &wav)
{
	const std::string script = wav + ".gqa";
	FILE *f = fopen(script.c_str(), "w");
	if (!f) return {};
	fprintf(f, "Open \"%s\"\n\nQuit\n", wav.c_str());
	fclose(f);
	return run_process({editor_path(), "--script", script});
}

// Peak memory of the 3-minute open, the base the growth per minute of longer sounds is taken from.
double open_peak_3min = 0.;

void BM_editor_open(benchmark::State &state)
{
	const int minutes = (int)state.range(0);
	const std::string file = sound(60. * minutes);
	const bool sox = system("sox --version >/dev/null 2>&1") == 0;
	double sox_s = 0., sox_mib = 0., open_s = 0., open_cpu = 0., peak = 0.;
	for (auto _ : state)
	{
		const child_run e = editor_open(file);
		if (e.seconds < 0.)
		{
			state.SkipWithError("the editor failed");
			return;
		}
		state.SetIterationTime(e.seconds);
		open_s += e.seconds;
		open_cpu += e.cpu_s;
		peak = std::max(peak, e.peak_mib);
		if (sox)
		{
			// the editor's picture size at its default analysis (100 px/s, 60 px/octave over 27.5 - 20000
			// Hz); SoX draws at most 200000 columns
			const int columns = std::min(minutes * 60 * 100, 200000);
			const child_run x = run_process({"sox", file, "-n", "spectrogram", "-x",
			                                 std::to_string(columns), "-y", "571", "-o", file + ".png"});
			sox_s += x.seconds;
			sox_mib = std::max(sox_mib, x.peak_mib);
		}
	}
	const double n = (double)state.iterations();
	state.counters["open_s"] = open_s / n;
	state.counters["open_cpu_s"] = open_cpu / n; // less swayed than the wall time by a busy machine
	state.counters["peak_MiB"] = peak;
	state.counters["peak_MiB_per_min"] = peak / minutes;
	if (minutes == 3) open_peak_3min = peak;
	if (minutes > 3 && open_peak_3min > 0.)
		state.counters["growth_MiB_per_min"] = (peak - open_peak_3min) / (minutes - 3);
	if (sox && sox_s > 0.)
	{
		state.counters["sox_s"] = sox_s / n;
		state.counters["sox_peak_MiB"] = sox_mib;
		state.counters["of_sox"] = open_s / sox_s;
	}
	remove((file + ".png").c_str());
}
BENCHMARK(BM_editor_open)->Arg(3)->Arg(10)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_editor_open)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
