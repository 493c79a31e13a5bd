// Status files of a 1-minute document (6001 x 571, two layers with their pixels): saving and loading in MB/s of
// file, against a plain write and read of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_document.h"
#include "app/engine/layered_image.h"
#include "app/commands/archive.h"
#include "app/commands/config.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/files/raw_file.h"

namespace
{
// The benchmark's document, filled with two layers of a minute.
struct status_doc : bench_document
{
	// Size and layers go through run_line, the same entry that script lines use; the pixels are
	// then written straight into the layer arrays, so the lines must run first to set the width,
	// height and both layers.
	void fill()
	{
		char l1[] = "Dimensions 6001 px x 571 px", l2[] = "New layer \"a\"", l3[] = "New layer \"b\"";
		run_line(l1, s, NULL, NULL, NULL);
		run_line(l2, s, NULL, NULL, NULL);
		run_line(l3, s, NULL, NULL, NULL);
		// Values stay from 0 to 100/101, and i shifts the pattern so the two layers differ: at x =
		// 10, y = 5 the sum is 135, giving 34/101 in layer 0 and 35/101 in layer 1.
		for (int i = 0; i < 2; i++)
			for (int y = 0; y < doc.height; y++)
				for (int x = 0; x < doc.width; x++)
					doc.layers[i].data[y][x] = (float)((x * 7 + y * 13 + i) % 101) / 101.f;
	}
};

// Call it after the timing loop, when the iteration count is final. kIsRate divides the total by
// the elapsed time, while file_MB is a plain figure; a MB is 10^6 bytes here.
void rate(benchmark::State &state, int64_t bytes)
{
	state.counters["MB/s"] =
	    benchmark::Counter((double)bytes * 1e-6 * (double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["file_MB"] = (double)bytes * 1e-6;
}
} // namespace

// The file is left in place because the three benchmarks below read it, so this one has to be
// registered and run before them.
static void BM_status_save(benchmark::State &state)
{
	status_doc d;
	d.fill();
	const std::string path = bench_tmp_dir() + "/status.gqa";
	for (auto _ : state)
		if (!save_archive_status(path.c_str(), d.s, "bench"))
		{
			state.SkipWithError("not saved");
			break;
		}
	rate(state, (int64_t)get_file_size(path.c_str()));
}
BENCHMARK(BM_status_save)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_plain_write(benchmark::State &state)
{
	const std::string path = bench_tmp_dir() + "/status.gqa", copy = bench_tmp_dir() + "/plain.bin";
	size_t n = 0;
	// Read before the loop, so that only the write is timed.
	uint8_t *data = load_raw_file(path.c_str(), &n);
	for (auto _ : state) vn_save_file_replace(copy.c_str(), data, n, "bench");
	free(data);
	rate(state, (int64_t)n);
}
BENCHMARK(BM_plain_write)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_status_load(benchmark::State &state)
{
	status_doc d;
	const std::string path = bench_tmp_dir() + "/status.gqa";
	// The joined string dies at the end of this statement, so history_path needs its own copy.
	history_path = strdup((bench_tmp_dir() + "/history.gqa").c_str());
	for (auto _ : state)
	{
		load_archive(path.c_str(), d.s, NULL, NULL, NULL, LINES_FROM_ELSEWHERE);
		// Checking and clean-up stay out of the timing. Closing and removing the history lets each
		// load start without the previous one's.
		state.PauseTiming();
		if (d.doc.count != 2) state.SkipWithError("not loaded");
		if (cmd_out_file) fclose(cmd_out_file);
		cmd_out_file = NULL;
		remove(history_path);
		state.ResumeTiming();
	}
	rate(state, (int64_t)get_file_size(path.c_str()));
}
BENCHMARK(BM_status_load)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_plain_read(benchmark::State &state)
{
	const std::string path = bench_tmp_dir() + "/status.gqa";
	for (auto _ : state)
	{
		size_t n = 0;
		uint8_t *data = load_raw_file(path.c_str(), &n);
		// Keeps the optimiser from dropping a read whose bytes are not used.
		benchmark::DoNotOptimize(data);
		free(data);
	}
	rate(state, (int64_t)get_file_size(path.c_str()));
}
BENCHMARK(BM_plain_read)->Unit(benchmark::kMillisecond)->UseRealTime();
