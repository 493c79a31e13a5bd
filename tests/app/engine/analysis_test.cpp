#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "app/engine/engine_inputs.h"
#include "anal_reference.h"
#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/analysis_cost.h"
#include "app/engine/fftf.h"
#include "app/engine/freq_map.h"
#include "app/engine/sound.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/platform/system_info.h"
#include "support/measured_run.h"
#include "support/test_env.h"

namespace
{

// A small analysis: rate 8000 Hz and a few rows per octave keep every transform short.
struct spectrogram
{
	int rate = 8000;
	float fmin = 100.f, fmax = 3200.f, bpo = 12.f, min_bpo = 12.f, transition = 10.f, base = 2.f, pps = 100.f;
	int width = 0, height = 0;
	float **rows = nullptr;

	~spectrogram()
	{
		if (rows) free_2d(rows, 1);
	}

	bool run(std::vector<float> &x, int height_override = 0)
	{
		height = height_override ? height_override : (int)nearbyint(log2(fmax / fmin) * bpo + 1.);
		rows = anal(x.data(), (int)x.size(), rate, &width, height, 0, fmax / rate, pps / rate, fmin / rate, bpo,
		            min_bpo, transition, base);
		return rows != nullptr;
	}

	// image row of the row counted from the bottom
	float *row(int i) { return rows[height - 1 - i]; }

	bool all_finite()
	{
		for (int y = 0; y < height; y++)
			for (int x = 0; x < width; x++)
				if (!std::isfinite(rows[y][x])) return false;
		return true;
	}

	double row_energy(int i)
	{
		double e = 0.;
		for (int x = 0; x < width; x++) e += (double)row(i)[x] * row(i)[x];
		return e;
	}
};

std::vector<float> sine(int n, double freq, int rate)
{
	std::vector<float> x(n);
	for (int i = 0; i < n; i++) x[i] = (float)sin(2. * M_PI * freq * i / rate);
	return x;
}

std::vector<float> noise(int n)
{
	std::vector<float> x(n);
	uint32_t r = 1;
	for (int i = 0; i < n; i++)
	{
		r = r * 1664525u + 1013904223u;
		x[i] = (float)((double)r / 2147483648. - 1.);
	}
	return x;
}

} // namespace

TEST(Analysis, SineCentredOnARowPeaksThereWithASteadyEnvelope)
{
	for (float base : {2.f, 1.f})
	{
		SCOPED_TRACE(base);
		spectrogram sp;
		sp.base = base;
		const int height = (int)nearbyint(log2(sp.fmax / sp.fmin) * sp.bpo + 1.); // 61
		const int target = 30;
		LOGBASE.store(base);
		const double freq =
		    log_pos((float)target / (height - 1), sp.fmin / sp.rate, sp.fmax / sp.rate) * sp.rate;
		std::vector<float> x = sine(sp.rate, freq, sp.rate); // one second
		ASSERT_TRUE(sp.run(x));
		ASSERT_EQ(sp.width, 100);
		ASSERT_EQ(sp.height, height);
		EXPECT_EQ(anal_progress.load(), 1.0);

		// the row's envelope is steady over the middle of the sound
		float lo = 1e30f, hi = 0.f;
		for (int c = 20; c < 80; c++)
		{
			lo = std::min(lo, sp.row(target)[c]);
			hi = std::max(hi, sp.row(target)[c]);
		}
		EXPECT_GT(lo, 0.f);
		EXPECT_LT(hi / lo, 1.02f);

		// and it is the strongest row in every middle column, its neighbours weaker, far rows near silent
		for (int c = 20; c < 80; c += 7)
		{
			int best = 0;
			for (int i = 0; i < height; i++)
				if (sp.row(i)[c] > sp.row(best)[c]) best = i;
			EXPECT_EQ(best, target) << c;
			EXPECT_LT(sp.row(target + 1)[c], 0.9f * sp.row(target)[c]);
			EXPECT_LT(sp.row(target - 1)[c], 0.9f * sp.row(target)[c]);
			EXPECT_LT(sp.row(target + 6)[c], 1e-3f * sp.row(target)[c]);
		}
		EXPECT_TRUE(sp.all_finite());
	}
}

TEST(Analysis, ClickLandsInItsColumn)
{
	for (double t : {0.25, 0.613})
	{
		SCOPED_TRACE(t);
		std::vector<float> x(8000, 0.f);
		x[(size_t)(t * 8000)] = 1.f;
		spectrogram one;
		ASSERT_TRUE(one.run(x));
		// wide bands, high up, resolve time best
		for (int i : {40, 50, 59})
		{
			int best = 0;
			for (int c = 0; c < one.width; c++)
				if (one.row(i)[c] > one.row(i)[best]) best = c;
			EXPECT_NEAR(best, t * one.pps, 1.0) << i;
		}
	}
}

TEST(Analysis, RowsAboveNyquistAreSilent)
{
	// Up to 6400 Hz at a rate of 8000: every band that starts above 4000 Hz is zero, those below are not
	spectrogram sp;
	sp.fmax = 6400.f;
	sp.bpo = sp.min_bpo = 6.f; // half-width exactly one row
	std::vector<float> x = noise(sp.rate / 2);
	ASSERT_TRUE(sp.run(x));
	LOGBASE.store(sp.base);
	int silent = 0;
	for (int i = 0; i < sp.height; i++)
	{
		const float edge = log_pos((float)(i - 1) / (sp.height - 1), sp.fmin / sp.rate, sp.fmax / sp.rate);
		if (edge > 0.501f)
		{
			EXPECT_EQ(sp.row_energy(i), 0.) << i;
			silent++;
		}
		else if (edge < 0.45f)
		{
			EXPECT_GT(sp.row_energy(i), 0.) << i;
		}
	}
	EXPECT_GE(silent, 2);
}

TEST(Analysis, WidthAndProgress)
{
	// 44100 samples at 100 columns per second and 44100 Hz: 100 columns
	spectrogram sp;
	sp.rate = 44100;
	sp.bpo = sp.min_bpo = 3.f;
	sp.fmin = 200.f;
	sp.fmax = 6400.f;
	std::vector<float> x = noise(44100);
	anal_progress.store(0.5);
	ASSERT_TRUE(sp.run(x));
	EXPECT_EQ(sp.width, 100);
	EXPECT_EQ(anal_progress.load(), 1.0);
	EXPECT_TRUE(sp.all_finite());
}

TEST(Analysis, DegenerateShapesStayFinite)
{
	// A single row on either scale: no division by the zero row step
	for (float base : {2.f, 1.f})
	{
		spectrogram sp;
		sp.base = base;
		sp.bpo = 0.05f;
		std::vector<float> x = noise(2000);
		ASSERT_TRUE(sp.run(x));
		ASSERT_EQ(sp.height, 1);
		EXPECT_TRUE(sp.all_finite()) << base;
		EXPECT_GT(sp.row_energy(0), 0.) << base;
	}

	// Band edges that round down to bin 0 (constant time resolution and a wide transition) or below the floor of
	// a steep scale: weights stay finite and the bottom rows keep their content (at base 1000 the low rows
	// collapse onto fmin in single precision and are empty)
	struct
	{
		float base, transition;
		int const_time, filled;
	} cases[] = {{2.f, 1000.f, 1, 1}, {1000.f, 10.f, 0, 0}, {3.f, 2000.f, 1, 1}};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.base);
		spectrogram sp;
		sp.base = c.base;
		sp.bpo = sp.min_bpo = 6.f;
		sp.transition = c.transition;
		engine_inputs.const_time_res = c.const_time;
		std::vector<float> x = noise(800);
		bool ok = sp.run(x);
		engine_inputs.const_time_res = 0;
		ASSERT_TRUE(ok);
		EXPECT_TRUE(sp.all_finite());
		if (c.filled) // not flattened to near silence by a window stretched to -inf
		{
			EXPECT_GT(sp.row_energy(0), 0.3 * sp.row_energy(1));
		}
	}

	// Almost no padding and a smooth length just below the sound's: the transform still covers every sample
	spectrogram sp;
	sp.fmin = 0.f;
	sp.fmax = 20.f * sp.rate;
	sp.base = 1.f;
	sp.pps = (float)sp.rate;
	std::vector<float> x = noise(61);
	ASSERT_TRUE(sp.run(x, 1));
	EXPECT_EQ(sp.width, 61);
	EXPECT_TRUE(sp.all_finite());
}

TEST(Analysis, GivenSpectrumAndInvalidParameters)
{
	// A caller's halfcomplex spectrum (released by anal) gives the sine's row as well
	const int rate = 8000, n = 8000;
	LOGBASE.store(2.f);
	const int height = 61, target = 20;
	const float fmin_n = 100.f / rate, fmax_n = 3200.f / rate;
	const double freq = log_pos((float)target / (height - 1), fmin_n, fmax_n) * rate;
	float *spec = (float *)malloc(n * sizeof(float));
	std::vector<float> x = sine(n, freq, rate);
	EXPECT_EQ(fftf(x.data(), spec, n, 0), 0);
	int width = 0;
	float **rows = anal(spec, n, rate, &width, height, n, fmax_n, 100.f / rate, fmin_n, 12.f, 12.f, 10.f, 2.f);
	ASSERT_NE(rows, nullptr);
	EXPECT_EQ(width, 100);
	int best = 0;
	for (int i = 0; i < height; i++)
		if (rows[height - 1 - i][50] > rows[height - 1 - best][50]) best = i;
	EXPECT_EQ(best, target);
	free_2d(rows, 1);

	// Refused without a crash: no rows, reversed range, non-positive pps, base below 1, a sound too short
	struct
	{
		int n, height;
		float fmax_n, pps_n, fmin_n, base;
	} bad[] = {{100, 0, 0.4f, 0.01f, 0.01f, 2.f}, {100, 10, 0.01f, 0.01f, 0.4f, 2.f},
	           {100, 10, 0.4f, 0.f, 0.01f, 2.f},  {100, 10, 0.4f, 0.01f, 0.01f, 0.5f},
	           {10, 10, 0.4f, 0.01f, 0.01f, 2.f}, {100, 10, 0.4f, 0.01f, 0.f, 2.f}};
	std::vector<float> y = noise(100);
	for (auto &b : bad)
	{
		width = -1;
		EXPECT_EQ(anal(y.data(), b.n, rate, &width, b.height, 0, b.fmax_n, b.pps_n, b.fmin_n, 12.f, 12.f, 10.f,
		               b.base),
		          nullptr);
	}
}

// The exact output of a few fixed analyses, one for each way through the rows: a change here is a change of the
// image every sound opens as. The rows on several threads give the same bytes as on one.
TEST(Analysis, OutputIsPinnedForAnyThreadCount)
{
	struct
	{
		float base, transition, bpo, min_bpo;
		int const_time, given_spectrum;
		uint64_t want;
	} cases[] = {
	    {2.f, 10.f, 12.f, 12.f, 0, 0, 0x690dd69fdfeb38b6ull}, {1.f, 10.f, 12.f, 12.f, 0, 0, 0x130ace40de760b3cull},
	    {2.f, 400.f, 6.f, 2.f, 0, 0, 0xbb031d9336851a64ull},  {2.f, 400.f, 6.f, 2.f, 1, 0, 0x785647d8b54c24b3ull},
	    {3.f, 2000.f, 6.f, 6.f, 1, 0, 0xd8af31aa56bb0e13ull}, {2.f, 10.f, 12.f, 12.f, 0, 1, 0x431199581b8b6da2ull},
	};
	std::vector<float> x = noise(3000);
	for (size_t i = 0; i < x.size(); i++) x[i] = 0.3f * x[i] + (float)sin(0.02 * i + 1e-5 * i * i);
	for (int workers : {1, 5})
		for (auto &c : cases)
		{
			anal_threads = workers;
			SCOPED_TRACE(testing::Message() << c.base << " " << c.transition << " " << c.const_time << " "
			                                << c.given_spectrum << " on " << workers << " threads");
			const int rate = 8000, n = (int)x.size(),
			          height = (int)nearbyint(log2(3200. / 100.) * c.bpo + 1.);
			float *in = x.data();
			if (c.given_spectrum)
			{
				in = (float *)malloc(n * sizeof(float));
				EXPECT_EQ(fftf(x.data(), in, n, 0), 0);
			}
			engine_inputs.const_time_res = c.const_time;
			int width = 0;
			float **rows = anal(in, n, rate, &width, height, c.given_spectrum ? n : 0, 3200.f / rate,
			                    100.f / rate, 100.f / rate, c.bpo, c.min_bpo, c.transition, c.base);
			engine_inputs.const_time_res = 0;
			ASSERT_NE(rows, nullptr);
			uint64_t h = 14695981039346656037ull; // FNV-1a over the pixels' bytes
			const unsigned char *p = (const unsigned char *)rows[0];
			for (size_t b = 0; b < (size_t)width * height * sizeof(float); b++)
				h = (h ^ p[b]) * 1099511628211ull;
			free_2d(rows, 1);
			EXPECT_EQ(h, c.want) << std::hex << "0x" << h;
			EXPECT_EQ(anal_threads_used.load(), workers);
		}
	anal_threads = 0;
}

// A stop request ends the analysis with no image; progress seen from outside only rises and ends at 1.
TEST(Analysis, StopAndRisingProgress)
{
	anal_threads = 4;
	std::vector<float> x = noise(8000 * 4);
	spectrogram stopped;
	anal_stop.store(1);
	EXPECT_FALSE(stopped.run(x));
	anal_stop.store(0);

	std::atomic<int> running{1}, fell{0};
	std::thread watcher(
	    [&]()
	    {
		    double last = 0.;
		    while (running.load())
		    {
			    const double v = anal_progress.load();
			    if (v < last) fell = 1;
			    last = v;
		    }
	    });
	spectrogram sp;
	sp.bpo = 48.f;
	const bool ok = sp.run(x);
	running = 0;
	watcher.join();
	EXPECT_TRUE(ok);
	EXPECT_EQ(fell.load(), 0);
	EXPECT_EQ(anal_progress.load(), 1.0);
	anal_threads = 0;
}

// The analysis against its first form (a halfcomplex spectrum through fftf, every row transformed by fftf_plan_run):
// the same image up to the rounding of the sound's transform (within a millionth of the image's peak, a few steps
// of float rounding there), on one thread and on several. A given spectrum takes
// the same arithmetic and gives the same bits.
TEST(Analysis, MatchesTheFirstFormWithinRounding)
{
	struct
	{
		int rate, n;
		float fmin, fmax, base, transition, bpo, min_bpo, pps;
		int const_time, given_spectrum;
	} cases[] = {
	    {8000, 3000, 100.f, 3200.f, 2.f, 10.f, 12.f, 12.f, 100.f, 0, 0},
	    {8000, 3000, 100.f, 3200.f, 1.f, 10.f, 12.f, 12.f, 100.f, 0, 0},
	    {8000, 3001, 100.f, 3200.f, 2.f, 400.f, 6.f, 2.f, 100.f, 1, 0},
	    {8000, 2999, 100.f, 3200.f, 3.f, 2000.f, 6.f, 6.f, 100.f, 1, 0},
	    {8000, 3000, 100.f, 3200.f, 2.f, 10.f, 12.f, 12.f, 100.f, 0, 1},
	    {44100, 3 * 44100 + 17, 27.5f, 20000.f, 2.f, 100.f, 60.f, 24.f, 100.f, 0, 0},
	};
	for (auto &c : cases)
		for (int workers : {1, 3})
		{
			SCOPED_TRACE(testing::Message()
			             << "rate " << c.rate << " n " << c.n << " base " << c.base << " given "
			             << c.given_spectrum << " on " << workers << " threads");
			std::vector<float> x = noise(c.n);
			for (int i = 0; i < c.n; i++) x[i] = 0.3f * x[i] + (float)sin(0.02 * i + 1e-5 * i * i);
			const int height = (int)nearbyint(log2(c.fmax / c.fmin) * c.bpo + 1.);
			anal_threads = workers;
			engine_inputs.const_time_res = c.const_time;
			float **img[2];
			int width[2] = {0, 0};
			for (int k = 0; k < 2; k++)
			{
				float *in = x.data();
				if (c.given_spectrum)
				{
					in = (float *)malloc(c.n * sizeof(float));
					EXPECT_EQ(fftf(x.data(), in, c.n, 0), 0);
				}
				const float r = (float)c.rate;
				img[k] = (k ? anal_reference : anal)(
				    in, c.n, c.rate, &width[k], height, c.given_spectrum ? c.n : 0, c.fmax / r,
				    c.pps / r, c.fmin / r, c.bpo, c.min_bpo, c.transition, c.base);
			}
			engine_inputs.const_time_res = 0;
			ASSERT_NE(img[0], nullptr);
			ASSERT_NE(img[1], nullptr);
			ASSERT_EQ(width[0], width[1]);
			double peak = 0., diff = 0.;
			for (int y = 0; y < height; y++)
				for (int i = 0; i < width[0]; i++)
				{
					peak = std::max(peak, (double)fabsf(img[1][y][i]));
					diff = std::max(diff, (double)fabsf(img[0][y][i] - img[1][y][i]));
				}
			EXPECT_GT(peak, 0.);
			if (c.given_spectrum)
				EXPECT_EQ(memcmp(img[0][0], img[1][0], (size_t)width[0] * height * sizeof(float)), 0);
			else
				EXPECT_LE(diff, 1e-6 * peak)
				    << "largest difference " << diff << " of a peak of " << peak;
			free_2d(img[0], 1);
			free_2d(img[1], 1);
		}
	anal_threads = 0;
}

namespace
{

// Analyses of a 5-second sound at 44100 Hz with the defaults but for the settings given.
struct cost_case
{
	const char *name;
	float fmin, bpo, pps, transition, min_bpo;
	const char *change; // the setting a refusal names
};

const int cost_rate = 44100, cost_n = 5 * 44100;

int cost_height(const cost_case &c) { return (int)nearbyint(log2(20000. / c.fmin) * c.bpo + 1.); }

int cost_estimate(const cost_case &c, anal_cost_t *cost)
{
	const float r = (float)cost_rate;
	return anal_estimate(cost_n, cost_rate, cost_height(c), 20000.f / r, c.pps / r, c.fmin / r, c.bpo, c.min_bpo,
	                     c.transition, 2.f, cost);
}

// anal_affordable for the case, with what it said on stderr.
int cost_affordable(const cost_case &c, std::string *said)
{
	const float r = (float)cost_rate;
	vn_clear_last_error();
	testing::internal::CaptureStderr();
	const int ok = anal_affordable(cost_n, cost_rate, cost_height(c), 20000.f / r, c.pps / r, c.fmin / r, c.bpo,
	                               c.min_bpo, c.transition, 2.f, "The test's analysis");
	*said = testing::internal::GetCapturedStderr();
	return ok;
}

} // namespace

// At a given speed an analysis estimated just within two minutes is served and one just beyond is refused before
// anything is allocated (anal too), saying the limit, the estimate and the setting to lower, on stderr and as the
// last error a box shows.
TEST(AnalysisCost, TwoMinutesAtTheGivenSpeedDecide)
{
	anal_threads = 1; // the estimate's threads
	const cost_case c = {"1000 px/octave", 27.5f, 1000.f, 100.f, 100.f, 24.f, nullptr};
	anal_cost_t cost;
	{
		vn_test_scoped_env speed("VN_ANALYSIS_OPS_PER_SECOND", "1e9");
		ASSERT_EQ(cost_estimate(c, &cost), 0);
	}
	EXPECT_NEAR(cost.seconds, cost.work / 1e9, 1e-9 * cost.seconds);
	for (double seconds : {119., 121.})
	{
		SCOPED_TRACE(seconds);
		char rate[64];
		snprintf(rate, sizeof rate, "%.17g", cost.work / seconds);
		vn_test_scoped_env speed("VN_ANALYSIS_OPS_PER_SECOND", rate);
		std::string said;
		const int ok = cost_affordable(c, &said);
		if (seconds < 120.)
		{
			EXPECT_EQ(ok, 1);
			EXPECT_EQ(said, "");
			continue;
		}
		EXPECT_EQ(ok, 0);
		EXPECT_EQ(
		    said,
		    "The test's analysis would take at least 121 s even on a fast machine, beyond the limit of 120 s: "
		    "lower the pitch resolution (1000 px/octave)\n");
		EXPECT_EQ(vn_last_error_class(), VN_ERR_TOO_LARGE);
		EXPECT_STREQ(
		    vn_last_error_text(),
		    "The analysis would take at least 121 s even on a fast machine, beyond the limit of 120 s: "
		    "lower the pitch resolution (1000 px/octave).");
		std::vector<float> x = noise(cost_n);
		int width = 0;
		const float r = (float)cost_rate;
		testing::internal::CaptureStderr();
		EXPECT_EQ(anal(x.data(), cost_n, cost_rate, &width, cost_height(c), 0, 20000.f / r, c.pps / r,
		               c.fmin / r, c.bpo, c.min_bpo, c.transition, 2.f),
		          nullptr);
		EXPECT_NE(
		    testing::internal::GetCapturedStderr().find("In anal(): the analysis would take at least 121 s"),
		    std::string::npos);
	}
	anal_threads = 0;
}

// A refusal names the setting whose default alone saves the most time, or memory when memory is the limit; the
// defaults themselves (on a machine too slow for them) name the time resolution and the sound's length.
TEST(AnalysisCost, RefusalNamesTheSettingToChange)
{
	anal_threads = 1;
	const cost_case by_time[] = {
	    {"pitch resolution", 27.5f, 10000.f, 100.f, 100.f, 24.f, "lower the pitch resolution (10000 px/octave)"},
	    {"time resolution", 27.5f, 60.f, 20000.f, 100.f, 24.f, "lower the time resolution (20000 px/s)"},
	    {"lowest frequency", 0.01f, 60.f, 100.f, 100.f, 24.f, "raise the frequency range's minimum (0.01 Hz)"},
	    {"transition", 27.5f, 60.f, 100.f, 5000.f, 24.f, "lower the transition time resolution (5000 px/s)"},
	    {"minimum pitch resolution", 27.5f, 60.f, 100.f, 100.f, 1.f,
	     "raise the minimum pitch resolution (1 px/octave)"},
	    {"pitch beyond time", 27.5f, 10000.f, 1000.f, 100.f, 24.f, "lower the pitch resolution (10000 px/octave)"},
	    {"time beyond a range from 20 Hz", 20.f, 60.f, 20000.f, 100.f, 24.f,
	     "lower the time resolution (20000 px/s)"},
	    {"defaults", 27.5f, 60.f, 100.f, 100.f, 24.f,
	     "lower the time resolution (100 px/s) or open a shorter sound"},
	};
	{
		vn_test_scoped_env speed("VN_ANALYSIS_OPS_PER_SECOND", "1"),
		    memory("VN_PHYSICAL_MEMORY", "1000000000000000");
		for (const cost_case &c : by_time)
		{
			SCOPED_TRACE(c.name);
			std::string said;
			EXPECT_EQ(cost_affordable(c, &said), 0);
			EXPECT_NE(said.find("even on a fast machine, beyond the limit of 120 s: " +
			                    std::string(c.change) + "\n"),
			          std::string::npos)
			    << said;
		}
	}
	// by memory: the spectrum a low frequency pads, the image a time resolution widens
	const cost_case by_memory[] = {
	    {"lowest frequency", 0.01f, 60.f, 100.f, 100.f, 24.f, "raise the frequency range's minimum (0.01 Hz)"},
	    {"time resolution", 27.5f, 60.f, 20000.f, 100.f, 24.f, "lower the time resolution (20000 px/s)"},
	};
	// a machine that leaves 64 MB
	vn_test_scoped_env speed("VN_ANALYSIS_OPS_PER_SECOND", "1e30"),
	    memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving((long long)64 << 20).c_str());
	for (const cost_case &c : by_memory)
	{
		SCOPED_TRACE(c.name);
		std::string said;
		EXPECT_EQ(cost_affordable(c, &said), 0);
		EXPECT_NE(said.find(" MB of memory this process has left: " + std::string(c.change) + "\n"),
		          std::string::npos)
		    << said;
		EXPECT_NE(std::string(vn_last_error_text()).find(std::string("has left: ") + c.change + "."),
		          std::string::npos)
		    << vn_last_error_text();
	}
	anal_threads = 0;
}

namespace
{

// The heap's peak while the case's analysis runs, beyond what it held before: seen at every row and every 100 µs
// by a thread of its own.
double analysis_peak_bytes(const cost_case &c, std::vector<float> &x)
{
	const float r = (float)cost_rate;
	vn_heap_peak heap;
	anal_row_hook = vn_heap_peak::note;
	int width = 0;
	float **rows = anal(x.data(), (int)x.size(), cost_rate, &width, cost_height(c), 0, 20000.f / r, c.pps / r,
	                    c.fmin / r, c.bpo, c.min_bpo, c.transition, 2.f);
	anal_row_hook = nullptr;
	const double peak = heap.stop();
	EXPECT_NE(rows, nullptr);
	if (rows) free_2d(rows, 1);
	return peak;
}

} // namespace

// The memory estimate bounds what an analysis takes, and by little more: the heap's peak across the settings that
// make it large (a low frequency range pads the sound's transform, a fine pitch resolution makes many rows and
// transform lengths, a fine time resolution widens the image, wide bands lengthen the rows' transforms) and a
// longer sound.
TEST(AnalysisCost, TheMemoryEstimateBoundsThePeak)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "ThreadSanitizer's allocator counts the heap its own way (these analyses measure 0.92 to 1.27 of "
	       "the estimate under it, 1.01 to 1.17 under the other builds), which run this";
#endif
	vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", "1000000000000000"),
	    speed("VN_ANALYSIS_OPS_PER_SECOND", "1e30"); // nothing refused
	const struct
	{
		cost_case c;
		double seconds;
	} cases[] = {
	    {{"defaults", 27.5f, 60.f, 100.f, 100.f, 24.f, nullptr}, 5.},
	    {{"1 - 20000 Hz", 1.f, 60.f, 100.f, 100.f, 24.f, nullptr}, 5.},
	    {{"500 px/octave", 27.5f, 500.f, 100.f, 100.f, 24.f, nullptr}, 1.},
	    {{"2000 px/s", 27.5f, 60.f, 2000.f, 100.f, 24.f, nullptr}, 5.},
	    {{"minimum 1 px/octave, transition 2000 px/s", 27.5f, 60.f, 100.f, 2000.f, 1.f, nullptr}, 5.},
	    {{"defaults, 60 s", 27.5f, 60.f, 100.f, 100.f, 24.f, nullptr}, 60.},
	};
	for (const auto &k : cases)
	{
		SCOPED_TRACE(k.c.name);
		std::vector<float> x = noise((int)(k.seconds * cost_rate));
		anal_cost_t cost;
		const float r = (float)cost_rate;
		ASSERT_EQ(anal_estimate((int)x.size(), cost_rate, cost_height(k.c), 20000.f / r, k.c.pps / r,
		                        k.c.fmin / r, k.c.bpo, k.c.min_bpo, k.c.transition, 2.f, &cost),
		          0);
		fftf_free_plans(); // as in a process that has made none
		const double peak = analysis_peak_bytes(k.c, x);
		RecordProperty(std::string(k.c.name) + " estimate/peak", std::to_string(cost.bytes / peak));
		EXPECT_GE(cost.bytes, peak);
		EXPECT_LE(cost.bytes, 1.25 * peak + 4e6) << "peak " << peak / 1e6 << " MB";
	}
}

// Without a given speed the time estimate does not depend on the machine's load: each setting of a table of those
// that open within two minutes here is checked several times in a row on a quiet machine and as many with every
// core this process may use taken by two busy threads, and one far past it too; every check gives the same figures,
// bit for bit, and answer, and only the hopeless setting is refused. The settings that open run on the engine's
// threads, the hopeless one on two (a machine with many more cores may run it). The quick settings are checked
// twenty times each way (a state kept from call to call shows there), those of tens of thousands of rows, near the
// limit, three times and the hopeless one twice: a figure that moved with the load would differ at once.
TEST(AnalysisCost, TheSameSettingGetsTheSameAnswerOnABusyMachine)
{
	vn_test_scoped_env speed("VN_ANALYSIS_OPS_PER_SECOND", nullptr),
	    memory("VN_PHYSICAL_MEMORY", "1000000000000000"); // the time decides
	struct threads_back
	{
		~threads_back() { anal_threads = 0; }
	} threads_back;
	const struct
	{
		const char *name;
		double seconds;
		float bpo;
		int threads, accepted, runs;
	} table[] = {
	    {"defaults", 5., 60.f, 0, 1, 20},
	    {"1000 px/octave", 5., 1000.f, 0, 1, 3},
	    {"1500 px/octave", 5., 1500.f, 0, 1, 3},
	    {"2000 px/octave", 5., 2000.f, 0, 1, 3},
	    {"2500 px/octave", 5., 2500.f, 0, 1, 3},
	    {"ten minutes at the defaults", 600., 60.f, 0, 1, 20},
	    {"an hour at the defaults", 3600., 60.f, 0, 1, 20},
	    {"10000 px/octave on two threads", 5., 10000.f, 2, 0, 2}, // 94,800 rows
	};
	for (const auto &k : table)
	{
		SCOPED_TRACE(k.name);
		anal_threads = k.threads;
		const cost_case c = {k.name, 27.5f, k.bpo, 100.f, 100.f, 24.f, nullptr};
		const int n = (int)(k.seconds * cost_rate), height = cost_height(c);
		const float r = (float)cost_rate;
		anal_cost_t first;
		ASSERT_EQ(anal_estimate(n, cost_rate, height, 20000.f / r, c.pps / r, c.fmin / r, c.bpo, c.min_bpo,
		                        c.transition, 2.f, &first),
		          0);
		for (int busy = 0; busy < 2; busy++)
		{
			vn_busy_threads busier(busy ? 2 * vn_usable_cpu_count() : 0);
			for (int run = 0; run < k.runs; run++)
			{
				anal_cost_t cost;
				ASSERT_EQ(anal_estimate(n, cost_rate, height, 20000.f / r, c.pps / r, c.fmin / r, c.bpo,
				                        c.min_bpo, c.transition, 2.f, &cost),
				          0);
				EXPECT_EQ(memcmp(&cost, &first, sizeof cost), 0) << "busy " << busy << ", run " << run;
				testing::internal::CaptureStderr();
				const int ok =
				    anal_affordable(n, cost_rate, height, 20000.f / r, c.pps / r, c.fmin / r, c.bpo,
				                    c.min_bpo, c.transition, 2.f, "The test's analysis");
				const std::string said = testing::internal::GetCapturedStderr();
				ASSERT_EQ(ok, k.accepted) << "busy " << busy << ", run " << run << ": " << said;
				const char *refusal =
				    "even on a fast machine, beyond the limit of 120 s: lower the pitch "
				    "resolution (10000 px/octave)\n";
				if (!ok)
				{
					EXPECT_NE(said.find(refusal), std::string::npos) << said;
				}
			}
		}
	}
}

// The analysis' large blocks ask the memory rule as they are made, the cost already accepted: the sound's spectrum,
// and the image beside a given spectrum, are refused in words on a machine without room; what was taken is freed.
TEST(Analysis, ItsBlocksBeyondTheRoomAreRefusedInWords)
{
	const int rate = 44100, n = 1 << 21, height = 600;
	std::vector<float> x = sine(n, 1000., rate);
	float *spec = (float *)malloc(n * sizeof(float));
	ASSERT_EQ(fftf(x.data(), spec, n, 0), 0);
	vn_test_scoped_env machine("VN_PHYSICAL_MEMORY", "1048576");
	const struct
	{
		const char *what;
		float *given; // a spectrum anal takes over, else the sound's samples
	} cases[] = {{"In anal(): the sound's spectrum would take", NULL}, {"In anal(): the image would take", spec}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		int width = 0;
		testing::internal::CaptureStderr();
		float **rows = c.given ? anal(c.given, n, rate, &width, height, n, 20000.f / rate, 100.f / rate,
		                              30.f / rate, 12.f, 12.f, 10.f, 2.f)
		                       : anal_accepted(x.data(), n, rate, &width, height, 20000.f / rate, 100.f / rate,
		                                       30.f / rate, 12.f, 12.f, 10.f, 2.f);
		const std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(rows, nullptr);
		EXPECT_NE(said.find(c.what), std::string::npos) << said;
		EXPECT_NE(said.find("this process has left."), std::string::npos) << said;
	}
}
