// Controls: a visible and an off-screen knob and a chamfered button with its label (microseconds per call) on a
// 640 x 360 framebuffer with the built-in font, and parsing layout text (lines per second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/controls.h"
#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/zoom.h"

// A private framebuffer and view, the mouse state and the built-in font.
struct control_scene_t
{
	framebuffer_t *saved = fb;
	control_scene_t()
	{
		init_mouse();
		init_tls_fb(xyi(640, 360));
		if (font == NULL) vector_font_load_from_header();
	}
	~control_scene_t()
	{
		free_tls_fb();
		fb = saved;
	}
};

static void BM_knob(benchmark::State &state)
{
	control_scene_t scene;
	knob_t k;
	make_knob(&k, (char *)"Frequency", knobf_log, (char *)"%.1f", 440., 20., 20000.);
	k.unit = (char *)"Hz";
	const rect_t box = state.range(0) ? rect(xy(-2, -2), xy(2, 2)) : rect(xy(100, 100), xy(104, 104));
	double v = 440.;
	for (auto _ : state)
	{
		ctrl_id_cycle();
		benchmark::DoNotOptimize(ctrl_knob(&v, &k, gui_col_def, box));
	}
	state.SetLabel(state.range(0) ? "visible" : "off-screen");
	textedit_free(&k.edit);
}
BENCHMARK(BM_knob)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

static void BM_button_chamf_with_label(benchmark::State &state)
{
	control_scene_t scene;
	for (auto _ : state)
	{
		ctrl_id_cycle();
		benchmark::DoNotOptimize(ctrl_button_chamf("Apply", gui_col_def, rect(xy(-3, -1), xy(3, 1))));
	}
}
BENCHMARK(BM_button_chamf_with_label)->Unit(benchmark::kMicrosecond);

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
