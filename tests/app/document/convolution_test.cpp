// Layer convolution: against direct sums, unit and shifted sources, the cache across composites, its purge, and
// documents reshaped to the same pixel count.
#include <gtest/gtest.h>

#include "app/document/compositing.h"
#include "conv_check.h"
#include "doc_fixture.h"

static size_t cache_entries()
{
	size_t n = 0;
	for (size_t i = 0; i < conv_cache_as; i++) n += conv_cache[i].kind != 0;
	return n;
}

static void empty_cache()
{
	conv_cache_purge_unused();
	conv_cache_purge_unused();
}

TEST(Convolution, MatchesDirectSums)
{
	setenv("VN_OPENCL_DEVICE", "cpu", 1);
	check_convolution_against_direct_sums();
}

TEST(Convolution, UnitSourceAtTheCentreKeepsAndOneColumnRightShifts)
{
	const int w = 6, h = 4, cx = 2, cy = 1;
	std::vector<float> d((size_t)w * h);
	for (size_t i = 0; i < d.size(); i++) d[i] = 1.f + i;
	for (int shift = 0; shift < 2; shift++)
		for (int looped = 0; looped < 2; looped++)
		{
			std::vector<float> src((size_t)w * h, 0.f), dst = d;
			src[(size_t)cy * w + cx + shift] = 1.f;
			std::vector<float *> sr = rows_of(src, w, h), dr = rows_of(dst, w, h);
			blend_layers_conv(sr.data(), dr.data(), xyi(w, h), xyi(cx, cy), looped);
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
				{
					const int from = x - shift;
					const float want = from >= 0 ? d[(size_t)y * w + from]
					                   : looped  ? d[(size_t)y * w + w - 1]
					                             : 0.f;
					EXPECT_NEAR(dst[(size_t)y * w + x], want, 1e-4)
					    << "shift " << shift << " looped " << looped << " at " << x << "," << y;
				}
		}
	empty_cache();
}

struct ConvComposite : testing::Test
{
	saved_keys keys;
	fake_hooks hooks;
	test_doc t{9, 6};
	int conv_layer = -1;
	void SetUp() override
	{
		empty_cache();
		t.add_layer([](int x, int y) { return (float)((x * 7 + y * 3) % 5); });
		conv_layer = t.add_layer([](int x, int y) { return x == 4 && y == 3 ? 1.f : 0.f; }, 12);
		t.doc.layers[conv_layer].conv_x = 4;
		t.doc.layers[conv_layer].conv_y = 3;
	}
	void TearDown() override { empty_cache(); }
};

TEST_F(ConvComposite, UnchangedCompositeTransformsNothingAndAPaintedLayerOnlyItself)
{
	process_layers(t.s);
	const int64_t first = conv_transform_count;
	process_layers(t.s);
	EXPECT_EQ(conv_transform_count, first);
	EXPECT_NEAR(t.px(2, 1), (float)((2 * 7 + 3) % 5), 1e-5) << "a unit kernel at the centre";

	// A stroke on the kernel: from its second point on, the layer below keeps its spectrum and only the kernel
	// and the product are transformed
	for (int point = 0; point < 3; point++)
	{
		const int64_t before = conv_transform_count;
		t.doc.layers[conv_layer].data[0][point] = 0.5f;
		process_layers(t.s);
		if (point > 0)
		{
			EXPECT_EQ(conv_transform_count, before + 2) << "point " << point;
		}
	}
}

TEST_F(ConvComposite, PurgeFreesWhatTheCompositeDidNotUse)
{
	process_layers(t.s);
	EXPECT_EQ(cache_entries(), 3u); // two spectra and one result
	process_layers(t.s);
	EXPECT_EQ(cache_entries(), 1u) << "the result served the pair; the spectra went unused";
	process_layers(t.s);
	EXPECT_EQ(cache_entries(), 1u);
	t.doc.layers[conv_layer].off = 1;
	process_layers(t.s);
	EXPECT_EQ(cache_entries(), 0u);
}

TEST(ConvCache, FreeEntriesAreReusedAndLookupsMarkUse)
{
	empty_cache();
	for (int i = 0; i < 3; i++) add_conv_result_to_cache(1, 100 + i, 0, (float *)calloc(4, 4));
	add_conv_result_to_cache(2, 100, 101, (float *)calloc(4, 4));
	conv_cache_purge_unused(); // clears the marks
	EXPECT_NE(search_conv_cache(1, 101, 0), nullptr);
	EXPECT_NE(search_conv_cache(2, 100, 101), nullptr);
	EXPECT_EQ(search_conv_cache(2, 100, 102), nullptr);
	EXPECT_EQ(search_conv_cache(1, 100, 101), search_conv_cache(1, 100, 0)) << "kind 1 ignores hash2";
	conv_cache_purge_unused();
	EXPECT_EQ(cache_entries(), 3u);
	EXPECT_EQ(search_conv_cache(1, 102, 0), nullptr);
	const size_t as = conv_cache_as;
	add_conv_result_to_cache(1, 7, 0, (float *)calloc(4, 4));
	EXPECT_EQ(conv_cache_as, as) << "a freed entry is reused";
	empty_cache();
	EXPECT_EQ(cache_entries(), 0u);
}

// 50 x 60 and 25 x 120 hold the same pixel count but pad to 100 x 120 and 60 x 240: the spectra of the first shape
// must not serve the second (an all-zero kernel and an impulse at the origin have the same bytes in both).
TEST(ConvCache, ReshapedDocumentWithTheSamePixelCountGetsFreshSpectra)
{
	saved_keys keys;
	fake_hooks hooks;
	empty_cache();
	test_doc t(50, 60);
	t.add_layer([](int x, int y) { return x == 0 && y == 0 ? 1.f : 0.f; });
	const int k = t.add_constant(0.f, 12);
	t.doc.layers[k].conv_y = 110; // reads the far rows of a result of the old padded size
	process_layers(t.s);
	const int64_t before = conv_transform_count;

	new_dimensions(&t.doc, 25, 120, 1);
	process_layers(t.s);
	EXPECT_EQ(conv_transform_count, before + 3);
	for (int y = 0; y < 120; y++)
		for (int x = 0; x < 25; x++) ASSERT_NEAR(t.px(x, y), 0.f, 1e-6);
	empty_cache();
}

// Three groups, one of them convolved: the OpenCL device and the CPU plans give the same composite within 1e-4 of
// its peak. Skipped without a usable device.
TEST(ConvDevices, ThreeGroupDocumentCompositesAlikeOnBothPaths)
{
	setenv("VN_OPENCL_DEVICE", "cpu", 1);
	testing::internal::CaptureStderr();
	const int have_device = init_opencl() == 0;
	testing::internal::GetCapturedStderr();
	if (!have_device) GTEST_SKIP() << "no usable OpenCL device";

	saved_keys keys;
	fake_hooks hooks;
	test_doc t(23, 11);
	t.add_layer([](int x, int y) { return (float)((x * 5 + y * 3) % 7); });
	t.add_separator(0);
	t.add_layer([](int x, int y) { return (float)((x + 2 * y) % 4); });
	const int k =
	    t.add_layer([](int x, int y) { return (x - 11) * (x - 11) + (y - 5) * (y - 5) < 6 ? 1.f : 0.f; }, 12);
	t.doc.layers[k].conv_x = 11;
	t.doc.layers[k].conv_y = 5;
	const int sep = t.add_separator(13);
	t.doc.layers[sep].conv_x = 3;
	t.add_layer([](int x, int y) { return x == 3 && y == 0 ? 1.f : 0.f; });

	std::vector<float> out[2];
	for (int path = 0; path < 2; path++)
	{
		empty_cache();
		conv_use_opencl = path;
		process_layers(t.s);
		out[path].assign(t.doc.image[0], t.doc.image[0] + 23 * 11);
	}
	conv_use_opencl = 1;
	empty_cache();
	float peak = 0.f;
	for (float v : out[0]) peak = fmaxf(peak, fabsf(v));
	ASSERT_GT(peak, 0.f);
	for (size_t i = 0; i < out[0].size(); i++) EXPECT_NEAR(out[1][i], out[0][i], 1e-4 * peak) << i;
}
