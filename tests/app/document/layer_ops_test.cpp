// Operations on the current layer with their recorded lines and restart requests, rotation, the fills' overflow
// of the position preference, semitone grouping, and gamma and intensity with their knob thread.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "app/document/layer_ops.h"
#include "app/document/resample.h"
#include "doc_fixture.h"

using rows_t = std::vector<std::vector<float>>;

// The 3 x 2 layer most cases start from.
static const rows_t tiny = {{0.25f, 1.f, 4.f}, {0.f, 2.f, -1.f}};

// Frequency limits in Hz and the log base of the vertical axis; operations that take the sound
// state rather than the document read their scale from these fields.
static void set_scale(sound_t *s, float fmin, float fmax, float base)
{
	s->freq_min = fmin;
	s->freq_max = fmax;
	s->logbase = base;
}

// A document holding one layer with the given rows, its size taken from them, so every row must be
// as long as the first.
struct tiny_doc : test_doc
{
	explicit tiny_doc(const rows_t &rows = tiny) : test_doc((int)rows[0].size(), (int)rows.size())
	{
		add_layer([&rows](int x, int y) { return rows[(size_t)y][(size_t)x]; });
		// Base 1 makes the frequency axis linear, as log_basef returns its argument unchanged for
		// that base. Tests that need octaves call set_scale again.
		set_scale(s, 100.f, 1000.f, 1.f);
		// Adding the layer marked the document dirty, so both flags are cleared here; whatever a
		// test finds in them afterwards was set by the operation it ran.
		doc.redraw_state = 0;
		doc.layers_dirty = 0;
	}
	// Copies the pixels of the selected layer, which must have some: with a separator selected,
	// data is null and this would dereference it.
	rows_t layer() const
	{
		rows_t r((size_t)doc.height, std::vector<float>((size_t)doc.width));
		for (int y = 0; y < doc.height; y++)
			for (int x = 0; x < doc.width; x++)
				r[(size_t)y][(size_t)x] = doc.layers[doc.selected].data[y][x];
		return r;
	}
	// The 2 x 1 original image of ones over the top-left corner.
	void give_orig()
	{
		layer_t *l = &doc.layers[doc.selected];
		// Allocated as one row of two columns, rows first, while orig_w and orig_h below hold the
		// width first. The layer owns the buffer and it goes with the document.
		l->orig = (float **)calloc_2d_contig(1, 2, sizeof(float));
		l->orig[0][0] = l->orig[0][1] = 1.f;
		l->orig_w = 2;
		l->orig_h = 1;
	}
};

// The tolerance is absolute near zero and relative for large values: 1e-5 at 0, about 1.15e-4 at
// 10.5. The size assertion ends only this helper, not the calling test.
static void expect_rows(const rows_t &got, const rows_t &want)
{
	ASSERT_EQ(got.size(), want.size());
	for (size_t y = 0; y < want.size(); y++)
		for (size_t x = 0; x < want[y].size(); x++)
			EXPECT_NEAR(got[y][x], want[y][x], 1e-5f * (1.f + fabsf(want[y][x])))
			    << "pixel " << x << "," << y;
}

// Runs each operation twice: on a real layer, checking pixels, recorded line, restart request and
// dirty flag, then with a separator selected, where none of these may change.
TEST(LayerOps, EachOperationOnATinyLayerWithItsLineAndRestart)
{
	struct op_case
	{
		const char *line; // recorded, "" for none
		// The redraw_state expected after the run, starting from 0. Flips and inversions leave it
		// at 0; the other operations in the table raise it to 1.
		int restart;
		std::function<void(tiny_doc &)> run;
		rows_t want;
	};
	// s6 is the sum of the tiny layer, 0.25 + 1 + 4 + 0 + 2 - 1, by which the sum operation
	// divides; r2 is the square root of its pixel 2.
	const float s6 = 6.25f, r2 = sqrtf(2.f);
	// The expected rows are worked by hand. Horizontal normalisation raises each row sum to the
	// largest: the sums are 5.25 and 1, so 2 becomes 10.5. The vertical one does so by column:
	// 0.25, 3 and 3, so 0.25 becomes 3. Fill to left spreads the chosen 2 of the second row and
	// scales that row by 4 / 2, which takes -1 to -2.
	const op_case cases[] = {
	    {"Operation horizontal flip\n", 0, [](tiny_doc &t) { flip_image(&t.doc); }, {{4, 1, 0.25f}, {-1, 2, 0}}},
	    {"Operation vertical flip\n", 0, [](tiny_doc &t) { vflip_image(&t.doc); }, {{0, 2, -1}, {0.25f, 1, 4}}},
	    {"Operation invert\n", 0, [](tiny_doc &t) { invert_image(&t.doc); }, {{0.25f, 0, 0}, {1, 0, 1}}},
	    {"Operation mask invert\n",
	     0,
	     [](tiny_doc &t)
	     {
		     // The mask of ones covers just the first two pixels of the top row: they become 1 -
		     // 0.25 and 1 - 1, and the other four keep their values.
		     t.give_orig();
		     mask_invert_image(&t.doc);
	     },
	     {{0.75f, 0, 4}, {0, 2, -1}}},
	    {"", 1, [](tiny_doc &t) { layers_normalisation(&t.doc); }, {{0.0625f, 0.25f, 1}, {0, 0.5f, -0.25f}}},
	    {"Operation set sum to 1\n",
	     1,
	     [](tiny_doc &t) { layers_set_sum(&t.doc); },
	     {{0.25f / s6, 1 / s6, 4 / s6}, {0, 2 / s6, -1 / s6}}},
	    {"Operation horizontal normalisation\n",
	     1,
	     [](tiny_doc &t) { horz_norm(&t.doc); },
	     {{0.25f, 1, 4}, {0, 10.5f, -5.25f}}},
	    {"Operation vertical normalisation\n", 1, [](tiny_doc &t) { vert_norm(t.s); }, {{3, 1, 4}, {0, 2, -1}}},
	    {"Operation 1/x\n", 1, [](tiny_doc &t) { div_invert(&t.doc); }, {{4, 1, 0.25f}, {0, 0.5f, 0}}},
	    {"Operation square\n", 1, [](tiny_doc &t) { square_layer(&t.doc); }, {{0.0625f, 1, 16}, {0, 4, 1}}},
	    {"Operation square root\n", 1, [](tiny_doc &t) { sqrt_layer(&t.doc); }, {{0.5f, 1, 2}, {0, r2, 0}}},
	    {"Operation erase\n",
	     1,
	     [](tiny_doc &t)
	     {
		     // Erasing puts the original image back where it exists and zero elsewhere, hence two
		     // ones and four zeros.
		     t.give_orig();
		     erase_mask(&t.doc);
	     },
	     {{1, 1, 0}, {0, 0, 0}}},
	    {"Operation fill white\n", 1, [](tiny_doc &t) { fill_white(t.s); }, {{1, 1, 1}, {1, 1, 1}}},
	    {"Operation fill pink\n", 1, [](tiny_doc &t) { fill_pink(&t.doc); }, {{1, 1, 1}, {1, 1, 1}}},
	    {"Operation fill brown\n", 1, [](tiny_doc &t) { fill_brown(t.s); }, {{1, 1, 1}, {1, 1, 1}}},
	    {"Operation horizontal average\n",
	     1,
	     [](tiny_doc &t) { horz_average(&t.doc); },
	     {{1.75f, 1.75f, 1.75f}, {1 / 3.f, 1 / 3.f, 1 / 3.f}}},
	    {"Operation vertical average\n",
	     1,
	     [](tiny_doc &t) { vert_average(t.s); },
	     {{0.125f, 1.5f, 1.5f}, {0.125f, 1.5f, 1.5f}}},
	    {"Operation horizontal curves\n",
	     1,
	     [](tiny_doc &t) { horz_curves(&t.doc); },
	     {{1, 1, 0.7f}, {2.7f / 5.25f, 0, 0}}},
	    {"Operation vertical curves\n", 1, [](tiny_doc &t) { vert_curves(t.s); }, {{0, 0.8f, 0.8f}, {0.15f, 1, 1}}},
	    {"Operation fill to left\n", 1, [](tiny_doc &t) { fill_to_left(&t.doc); }, {{4, 4, 4}, {4, 4, -2}}},
	    {"Operation fill to bottom\n", 1, [](tiny_doc &t) { fill_to_bottom(t.s); }, {{2.5f, 2, 4}, {2.5f, 4, 4}}},
	    {"Operation group to semitone\n", 1, [](tiny_doc &t) { group_to_semitone(t.s); }, tiny},
	};
	for (const op_case &c : cases)
	{
		// Normalisation records no line, so its trace needs a label of its own.
		SCOPED_TRACE(c.line[0] ? c.line : "normalisation");
		fake_hooks hooks;
		tiny_doc t;
		c.run(t);
		expect_rows(t.layer(), c.want);
		EXPECT_EQ(hooks.ed.lines, c.line[0] ? std::vector<std::string>{c.line} : std::vector<std::string>{});
		EXPECT_EQ(t.doc.redraw_state, c.restart);
		EXPECT_EQ(t.doc.layers_dirty, 1);

		// On a separator, or without a composite, nothing at all
		fake_hooks quiet;
		// The second hooks object has taken over the recording by now, so a line printed from here
		// on lands in quiet, not in hooks.
		tiny_doc sep;
		sep.add_separator();
		sep.doc.layers_dirty = 0;
		c.run(sep);
		// Back to the pixel layer below the separator, both because layer() needs pixels and to
		// show that the operation did not fall through to it.
		sep.doc.selected = 0;
		expect_rows(sep.layer(), tiny);
		EXPECT_TRUE(quiet.ed.lines.empty());
		EXPECT_EQ(sep.doc.layers_dirty, 0);
	}
}

TEST(LayerOps, FlipsReverseTheLoadedColoursToo)
{
	fake_hooks hooks;
	tiny_doc t;
	t.doc.colour = (uint8_t *)calloc(3 * 2, 4);
	// Four bytes a pixel, with the pixel's index in the first: rows 0 1 2 and 3 4 5. The
	// horizontal flip gives 2 1 0 and 5 4 3, and the vertical one then swaps those rows. Bytes 0,
	// 8 and 12 start pixels 0, 2 and 3.
	for (int p = 0; p < 6; p++) t.doc.colour[p * 4] = (uint8_t)p;
	flip_image(&t.doc);
	EXPECT_EQ(t.doc.colour[0], 2);
	EXPECT_EQ(t.doc.colour[8], 0);
	EXPECT_EQ(t.doc.colour[12], 5);
	vflip_image(&t.doc);
	EXPECT_EQ(t.doc.colour[0], 5);
	EXPECT_EQ(t.doc.colour[12], 2);
}

TEST(LayerOps, SpectralWeightsOnAnOctaveScale)
{
	// Base 2 over 100 .. 1000 Hz, 5 rows: w(j) = ((4 - j) / S + 1)^0.5 with S = 4 / log2(10)
	fake_hooks hooks;
	tiny_doc t({{1}, {1}, {1}, {1}, {1}});
	set_scale(t.s, 100.f, 1000.f, 2.f);
	fill_white(t.s);
	// The octaves between 100 and 1000 Hz, about 3.32. White is scaled so that its top row, the
	// largest weight, is 1; the bottom row is then 1 / sqrt(4.32), about 0.48.
	const float L = log2f(10.f);
	EXPECT_FLOAT_EQ(t.layer()[0][0], 1.f);
	EXPECT_NEAR(t.layer()[4][0], 1.f / sqrtf(L + 1.f), 1e-6);
	EXPECT_NEAR(t.layer()[2][0], sqrtf(L / 2 + 1.f) / sqrtf(L + 1.f), 1e-6);
	fill_pink(&t.doc);
	for (const auto &r : t.layer()) EXPECT_EQ(r[0], 1.f);
	fill_brown(t.s); // exponent -1/2: the bottom row is the brightest
	EXPECT_FLOAT_EQ(t.layer()[4][0], 1.f);
	EXPECT_NEAR(t.layer()[0][0], 1.f / sqrtf(L + 1.f), 1e-6);
}

TEST(LayerOps, RotationBy90StretchesANonSquareLayer)
{
	// A left-to-right ramp across 6 x 3 turns clockwise into a top-to-bottom ramp, stretched to the same size
	fake_hooks hooks;
	test_doc t(6, 3);
	t.add_layer([](int x, int) { return (float)x; });
	float **before = (float **)copy_2d_contig(t.doc.layers[0].data, 3, 6, sizeof(float));
	// The expected result is built first because the rotation overwrites the layer. Resampling to
	// 3 wide by 6 high comes before the turn, so that the turned image fits the unchanged 6 x 3
	// document.
	float **T = resize_vesk(before, 6, 3, 3, 6);
	rotate_image(&t.doc, 1);
	float **v = t.doc.layers[0].data;
	for (int j = 0; j < 3; j++)
		for (int i = 0; i < 6; i++)
		{
			// A clockwise turn takes column i from source row 5 - i, counted from the bottom, and
			// row j from source column j. The comparison is exact, as turning only moves pixels.
			EXPECT_EQ(v[j][i], T[5 - i][j]);
			EXPECT_EQ(v[j][i], v[j][0]); // rows are constant
		}
	EXPECT_LT(v[0][0], v[1][0]);
	EXPECT_LT(v[1][0], v[2][0]);
	// A quarter turn asks for a different restart value than the 1 of the other operations.
	EXPECT_EQ(t.doc.redraw_state, 3);

	rotate_image(&t.doc, 3);
	// Zero and four quarter turns record nothing, so the list below holds just the turns by 90 and
	// 270.
	rotate_image(&t.doc, 0);
	rotate_image(&t.doc, 4);
	EXPECT_EQ(hooks.ed.lines,
	          (std::vector<std::string>{"Operation rotation by 90\n", "Operation rotation by 270\n"}));
	free_2d(T, 1);
	free_2d(before, 1);
}

TEST(LayerOps, RotationBy180IsUndone)
{
	fake_hooks hooks;
	tiny_doc t;
	// The undo copy has to be taken before the rotation, since the swap below brings back whatever
	// it holds.
	layer_to_undo(&t.doc);
	rotate_image(&t.doc, 2);
	expect_rows(t.layer(), {{-1, 2, 0}, {4, 1, 0.25f}});
	EXPECT_EQ(hooks.ed.lines, std::vector<std::string>{"Operation rotation by 180\n"});
	layer_undo_swap(&t.doc);
	expect_rows(t.layer(), tiny);
}

TEST(LayerOps, FillToLeftPastThePreferenceOverflow)
{
	// 8,000 columns: (k + 100)^10 is infinite in single precision beyond about 7,000
	fake_hooks hooks;
	test_doc t(8000, 3);
	t.add_layer(
	    [](int x, int y)
	    {
		    if (y == 0) return x == 0 ? 1.f : x == 7500 ? 2.f : 0.f;     // a finite then an infinite preference
		    if (y == 1) return x == 7500 ? 2.f : x == 7600 ? 2.5f : 0.f; // both infinite: only 3c decides
		    return x == 0 ? 4.f : x == 1 ? 1.f : x == 2 ? 2.f : 0.f;     // the largest at column 0
	    });
	t.doc.layers[0].data[2][7999] = 0.f;
	fill_to_left(&t.doc);
	float **v = t.doc.layers[0].data;
	// Row 0 chooses 2 at 7500 and the peak is 4: scaled by 2
	for (int x : {0, 3000, 7500}) EXPECT_EQ(v[0][x], 4.f) << x;
	EXPECT_EQ(v[0][7501], 0.f);
	// Row 1 keeps 2 at 7500: 2.5 is not above 3 * 2, and inf * 2.5 > inf * 2 is false; scaled by 4 / 2
	for (int x : {0, 7500}) EXPECT_EQ(v[1][x], 4.f) << x;
	// The scale comes from the chosen pixel, not from the largest in the row, so this one ends
	// above the layer's peak of 4.
	EXPECT_EQ(v[1][7600], 5.f);
	// Row 2: the choice stays at column 0, only the scale changes (peak 4 / 4)
	EXPECT_EQ(v[2][0], 4.f);
	EXPECT_EQ(v[2][1], 1.f);
	EXPECT_EQ(v[2][2], 2.f);
	// The infinite preferences may steer the choice but must never reach a pixel, for instance as
	// inf or NaN.
	for (int y = 0; y < 3; y++)
		for (int x = 0; x < 8000; x++) ASSERT_TRUE(std::isfinite(v[y][x]));
}

TEST(LayerOps, GroupToSemitoneKeepsTheSumAndRowsOnSemitones)
{
	fake_hooks hooks;
	{
		test_doc t(7, 400); // about 3.5 rows a semitone
		uint32_t r = 7;
		t.add_layer(
		    [&r](int, int)
		    {
			    // A fixed seed and generator give the same noise on every run; the top 24 bits
			    // divided by 2^24 fit a float exactly and lie in 0 up to but not including 1.
			    r = r * 1664525u + 1013904223u;
			    return (float)(r >> 8) / 16777216.f;
		    });
		set_scale(t.s, 27.5f, 20000.f, 2.f);
		double before = 0, after = 0;
		int moved = 0;
		float **v = t.doc.layers[0].data;
		for (int y = 0; y < 400; y++) before += std::accumulate(v[y], v[y] + 7, 0.0);
		float **copy = (float **)copy_2d_contig(v, 400, 7, sizeof(float));
		group_to_semitone(t.s);
		for (int y = 0; y < 400; y++)
		{
			after += std::accumulate(v[y], v[y] + 7, 0.0);
			// Judged by the first column alone: with 3.5 rows a semitone most rows lie between
			// semitones, so more than half of the 400 must change.
			moved += v[y][0] != copy[y][0];
		}
		EXPECT_NEAR(after, before, 1e-4 * before);
		EXPECT_GT(moved, 200);
		free_2d(copy, 1);
	}
	{
		// One row per semitone from A4 to A5: every row is on its semitone and stays
		test_doc t(3, 13);
		t.add_layer([](int x, int y) { return 1.f + x + 3.f * y; });
		// Twelve steps between 13 rows over one octave make each step one semitone.
		set_scale(t.s, 440.f, 880.f, 2.f);
		float **copy = (float **)copy_2d_contig(t.doc.layers[0].data, 13, 3, sizeof(float));
		group_to_semitone(t.s);
		for (int y = 0; y < 13; y++)
			for (int x = 0; x < 3; x++) EXPECT_EQ(t.doc.layers[0].data[y][x], copy[y][x]);
		free_2d(copy, 1);
	}
}

TEST(LayerOps, GammaAndIntensity)
{
	tiny_doc t({{4, 9}, {0.25f, 1}});
	float **v = t.doc.layers[0].data;
	// Source and destination may be the same buffer.
	gamma_layer(&t.doc, v, v, 0.5f);
	expect_rows(t.layer(), {{2, 3}, {0.5f, 1}});
	float **dst = (float **)calloc_2d_contig(2, 2, sizeof(float));
	intensitify_layer(&t.doc, v, dst, 2.f);
	EXPECT_EQ(dst[0][1], 6.f);
	// A null source or destination makes the call do nothing, so the 6 written above survives
	// both.
	gamma_layer(&t.doc, NULL, dst, 2.f);
	intensitify_layer(&t.doc, v, NULL, 2.f);
	EXPECT_EQ(dst[0][1], 6.f);
	free_2d(dst, 1);
	EXPECT_FLOAT_EQ(log_basef(1000.f, 10.f), 3.f);
	EXPECT_EQ(log_basef(5.f, 1.f), 5.f);
}

// Runs the knob thread on a thread of its own, as the editor does.
static void run_job(layer_job_t *job)
{
	vn_thread_t th;
	ASSERT_TRUE(vn_thread_create(&th, process_layer_thread, job));
	vn_thread_join_and_null(&th);
}

TEST(LayerOps, KnobJobRunsUnlessTheLayerWasFreedMeanwhile)
{
	tiny_doc t({{4, 9}, {0.25f, 1}});
	// The job reads from this copy and writes to the layer, so a second run starts from the same
	// values instead of compounding the first.
	float **scratch = (float **)copy_2d_contig(t.doc.layers[0].data, 2, 2, sizeof(float));

	// An ordinary run writes the layer from the scratch copy
	run_job(layer_job_new(gamma_layer, &t.doc, 0.5f, scratch, t.doc.layers[0].data, layer_pixels_change(&t.doc)));
	EXPECT_EQ(t.doc.layers[0].data[0][1], 3.f);

	// The layer deleted after the drag began: the job's pointer is stale and nothing is written (ASan)
	const int64_t seen = layer_pixels_change(&t.doc);
	float **stale = t.doc.layers[0].data;
	{
		// Freeing, clearing the pointer and raising the count happen under one lock, so that a job
		// holding it cannot see the pixels gone while the count still matches.
		vn_mutex_lock(&t.doc.layers_mutex);
		free_2d(t.doc.layers[0].data, 1);
		t.doc.layers[0].data = NULL;
		layer_pixels_freed(&t.doc);
		vn_mutex_unlock(&t.doc.layers_mutex);
	}
	run_job(layer_job_new(intensitify_layer, &t.doc, 2.f, scratch, stale, seen));

	// A resize frees the pixels too
	t.add_constant(1.f);
	const int64_t seen2 = layer_pixels_change(&t.doc);
	float **before = t.doc.layers[1].data;
	new_dimensions(&t.doc, 4, 4, 1);
	run_job(layer_job_new(intensitify_layer, &t.doc, 2.f, scratch, before, seen2));
	// Had the job run, this pixel would be 4 * 2 = 8.
	EXPECT_EQ(t.doc.layers[1].data[0][0], 1.f);
	free_2d(scratch, 1);
}

TEST(LayerOps, KnobJobsRacingDimensionChangesNeverWriteFreedPixels)
{
	fake_hooks hooks;
	test_doc t(4, 4);
	t.add_constant(1.f);
	// A job may run before or after the resize, so the source must cover both 4 x 4 and 5 x 5.
	float **scratch = (float **)calloc_2d_contig(8, 8, sizeof(float)); // larger than either size
	for (int round = 0; round < 40; round++)
	{
		vn_thread_t th;
		// Pointer and count are fetched anew each round, before the thread starts, because the
		// previous resize may have replaced the pixels.
		layer_job_t *job = layer_job_new(intensitify_layer, &t.doc, 2.f, scratch, t.doc.layers[0].data,
		                                 layer_pixels_change(&t.doc));
		ASSERT_TRUE(vn_thread_create(&th, process_layer_thread, job));
		// Either side may win, so no pixel value is expected; a write to freed memory is left for
		// a memory checker to report.
		new_dimensions(&t.doc, 4 + (round & 1), 4 + (round & 1), 1);
		vn_thread_join_and_null(&th);
	}
	free_2d(scratch, 1);
}
