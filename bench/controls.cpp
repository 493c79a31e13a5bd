// Controls: parsing layout text (lines per second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vantorlib/gui/layout.h"

// 200 lines: 25 elements of 8 lines each, knobs among them.
static std::vector<std::string> layout_200_lines()
{
	std::vector<std::string> l;
	for (int i = 0; i < 25; i++)
	{
		l.push_back("elem " + std::to_string(10 * i));
		l.push_back(i % 3 ? "type button" : "type knob");
		l.push_back("label Element " + std::to_string(i));
		l.push_back(i % 3 ? "link_pos_id " + std::to_string(10 * i - 10) + ".rt"
		                  : "knob 20 440 20000 log %.0f Hz");
		l.push_back("pos\t0;6\t-1;3;4");
		l.push_back("dim\t2;6\t0;8");
		l.push_back("off\t0\t1");
		l.push_back("");
	}
	return l;
}

static void BM_parse_layout_200_lines(benchmark::State &state)
{
	const std::vector<std::string> lines = layout_200_lines();
	std::vector<const char *> p;
	for (auto &s : lines) p.push_back(s.c_str());
	for (auto _ : state)
	{
		gui_layout_t l{};
		make_gui_layout(&l, p.data(), (int)p.size(), "bench");
		benchmark::DoNotOptimize(l.elem);
		free_gui_layout(&l);
	}
	state.counters["lines/s"] =
	    benchmark::Counter((double)state.iterations() * p.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_parse_layout_200_lines)->Unit(benchmark::kMicrosecond);
