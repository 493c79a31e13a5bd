// Expression evaluation: evaluations per second of typical knob and command values, through the whole
// front end, compiler and interpreter, and through the per-thread cache of recent texts.
#include <benchmark/benchmark.h>

#include "vantorlib/vnip/expression.h"
#include "vantorlib/vnip/real_q.h"

namespace
{
// a knob frequency a fifth above 440 Hz; a time of 1 min 30.5 s in samples at 44.1 kHz; a level in dB
const char *const KNOB = "440*2^(7/12)";
const char *const TIME = "(1*60+30.5)*44100";
const char *const LEVEL = "20*log10(0.5)";

void BM_ExpressionUncached(benchmark::State &state, const char *expr)
{
	for (auto _ : state) benchmark::DoNotOptimize(vnip_expression_interp_double(expr, NULL));
	state.counters["evaluations/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ExpressionCached(benchmark::State &state, const char *expr)
{
	vnip_expression_cache_clear();
	for (auto _ : state) benchmark::DoNotOptimize(vnip_expression_interp_double_cached(expr));
	state.counters["evaluations/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ExpressionDoubleDouble(benchmark::State &state, const char *expr)
{
	for (auto _ : state) benchmark::DoNotOptimize(vnip_expression_interp_ddouble(expr, NULL));
	state.counters["evaluations/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE(BM_ExpressionUncached, knob, KNOB);
BENCHMARK_CAPTURE(BM_ExpressionUncached, time_value, TIME);
BENCHMARK_CAPTURE(BM_ExpressionUncached, level_db, LEVEL);
BENCHMARK_CAPTURE(BM_ExpressionCached, knob, KNOB);
BENCHMARK_CAPTURE(BM_ExpressionCached, time_value, TIME);
BENCHMARK_CAPTURE(BM_ExpressionDoubleDouble, knob, KNOB);
