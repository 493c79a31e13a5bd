/*
 * Pins the exact float results of the scalar, SSE2 and AVX2 row sums on reproducible inputs. Each
 * form has its own expected bits, because summing in a different order rounds differently.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/engine/playback.h"
#include "vantorlib/core/cpu_features.h"

namespace
{

uint32_t bits(float f)
{
	uint32_t u;
	memcpy(&u, &f, 4);
	return u;
}

// Inputs from a fixed generator, so that the sums' bits can be pinned.
struct kernel_inputs
{
	std::vector<float> c0, c1, c2, n;
	explicit kernel_inputs(int rows) : c0(rows), c1(rows), c2(rows), n(rows)
	{
		uint32_t x = 2024u + (uint32_t)rows;
		// Unsigned wraparound drives the generator, and the signed cast scales each draw to -1..1.
		// Adding, dropping or reordering draws changes every pinned sum.
		auto next = [&x]() { return (float)(int32_t)(x = x * 1664525u + 1013904223u) * (1.f / 2147483648.f); };
		for (int r = 0; r < rows; r++)
		{
			c0[r] = next() * next();
			c1[r] = next();
			c2[r] = next() * 0.01f;
			n[r] = next();
		}
	}
};

} // namespace

// Live playback's sound must not change with the kernel's tuning: every form's sums keep their bits.
TEST(LiveKernel, SumsKeepTheirBits)
{
	// 16 rows fill whole 4- or 8-float vectors, while 17 leave one row over. Entry i here belongs
	// to want[i] in each form.
	const int rows_list[] = {1, 7, 16, 17, 571, 1000, 2000};
	struct
	{
		live_row_sum_t f;
		const char *name;
		int avx2;
		uint32_t want[7];
	} forms[] = {
	    {live_row_sum_scalar,
	     "scalar",
	     0,
	     {0xbd0a6232, 0x3d87e7e5, 0x40168cc4, 0xc007052d, 0x418d084a, 0x411c4155, 0x40c05e56}},
	    {live_row_sum_sse2,
	     "sse2",
	     0,
	     {0xbd0a6232, 0x3d87e7dc, 0x40168cc4, 0xc007052e, 0x418d084a, 0x411c4160, 0x40c05e48}},
	    {live_row_sum_avx2,
	     "avx2",
	     1,
	     {0xbd0a6232, 0x3d87e7e5, 0x40168cc4, 0xc007052e, 0x418d084a, 0x411c415a, 0x40c05e41}},
	};
	const int have_avx2 = check_cpuinfo(CPU_HAS_AVX2) && check_cpuinfo(CPU_HAS_FMA);
	for (auto &form : forms)
	{
		// Running this form on a CPU without AVX2 and FMA would stop the test with an illegal
		// instruction.
		if (form.avx2 && !have_avx2) continue;
		for (int i = 0; i < 7; i++)
		{
			const int rows = rows_list[i];
			kernel_inputs in(rows);
			const float y =
			    form.f(in.c0.data(), in.c1.data(), in.c2.data(), in.n.data(), rows, 0.3f, 1.1f, 0.07f);
			EXPECT_EQ(bits(y), form.want[i]) << form.name << " " << rows << " rows";
		}
	}
}
