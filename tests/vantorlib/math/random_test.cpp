/*
 * Tests random numbers made by hashing a shared atomic counter: a draw takes the current position,
 * advances the counter and returns a value computed from the hash. Inverting the hash lets a test
 * choose the hash value it wants and find the position that produces it. The counter persists
 * between tests, so they set it or read it first instead of assuming where it stands.
 */
#include "vantorlib/math/random.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// read during static initialisation, before any test draws
const uint32_t initial_state = rand_xsm32_state.load();

// the inverse of the hash, to reach chosen hash values
uint32_t unxorshift(uint32_t x, int s)
{
	// The top s bits are right from the start and each round fixes s more, so for s = 15 the count
	// goes 15, 30, 32.
	uint32_t r = x;
	for (int i = 0; i < 32 / s + 1; i++) r = x ^ (r >> s);
	return r;
}
uint32_t inverse_odd(uint32_t a)
{
	// An odd a is its own inverse modulo 8, so three bits are correct at first, then 6, 12, 24 and
	// all 32. An even a has no inverse.
	uint32_t x = a; // Newton's iteration doubles the correct low bits
	for (int i = 0; i < 5; i++) x *= 2u - a * x;
	return x;
}
uint32_t unhash(uint32_t h)
{
	// Undoes the steps of the hash in reverse order, last shift first.
	h = unxorshift(h, 15);
	h *= inverse_odd(0x735A2D97u);
	h = unxorshift(h, 15);
	h *= inverse_odd(0x21F0AAADu);
	return unxorshift(h, 16);
}

struct moments
{
	double mean, var;
};
template <class F> moments measure(F draw, int n)
{
	double s = 0., s2 = 0.;
	for (int i = 0; i < n; i++)
	{
		double v = draw();
		s += v;
		s2 += v * v;
	}
	double m = s / n;
	return {m, s2 / n - m * m};
}
} // namespace

TEST(Random, HashAndCounter)
{
	EXPECT_EQ(initial_state, 1u);
	// Shifts, xors and multiplications all keep 0 at 0.
	EXPECT_EQ(rand_xsm32(0), 0u);
	for (uint32_t x : {1u, 2u, 12345u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(unhash(rand_xsm32(x)), x);

	// Fixes the position so that the absolute counter values checked below hold.
	rand_xsm32_state = 1;
	EXPECT_EQ(rand32(), rand_xsm32(1));
	EXPECT_EQ(rand_xsm32_state.load(), 2u);

	// An empty or reversed range returns 0, not its bound, and uses up no position.
	EXPECT_EQ(randrange(5., 5.), 0.);
	EXPECT_EQ(randrange(6., 5.), 0.);
	EXPECT_EQ(rand_xsm32_state.load(), 2u);
	double lo = 1e9, hi = -1e9;
	for (int i = 0; i < 20000; i++)
	{
		double v = randrange(-2., 3.);
		lo = std::min(lo, v);
		hi = std::max(hi, v);
	}
	EXPECT_EQ(rand_xsm32_state.load(), 20002u);
	EXPECT_GE(lo, -2.);
	EXPECT_LE(hi, 3.);
	EXPECT_LT(lo, -1.99);
	EXPECT_GT(hi, 2.99);
}

TEST(Random, NormalNumbers)
{
	const int n = 200000;
	int inside = 0;
	moments g = measure(
	    [&]
	    {
		    double v = gaussian_rand();
		    inside += fabs(v) < 1.;
		    return v;
	    },
	    n);
	EXPECT_NEAR(g.mean, 0., 0.01);
	EXPECT_NEAR(g.var, 1., 0.02);
	EXPECT_NEAR((double)inside / n, 0.6827, 0.005);

	double sx = 0., sy = 0., sxy = 0., sxx = 0., syy = 0.;
	for (int i = 0; i < n / 2; i++)
	{
		xy_t p = gaussian_rand_xy();
		sx += p.x, sy += p.y, sxy += p.x * p.y, sxx += p.x * p.x, syy += p.y * p.y;
	}
	int m = n / 2;
	EXPECT_NEAR(sxx / m, 1., 0.03);
	EXPECT_NEAR(syy / m, 1., 0.03);
	EXPECT_NEAR(sxy / m - (sx / m) * (sy / m), 0., 0.015); // independent

	moments a = measure(gaussian_rand_approx, n);
	EXPECT_NEAR(a.mean, 0., 0.01);
	// The approximation has variance 0.5, so it must be scaled by √2 to stand in for
	// gaussian_rand.
	EXPECT_NEAR(a.var, 0.5, 0.02);
	uint32_t before = rand_xsm32_state.load();
	xy_t p = gaussian_rand_approx_xy();
	EXPECT_EQ(rand_xsm32_state.load(), before + 2);
	// x takes the earlier of the two positions.
	EXPECT_EQ(p.x, gaussian_rand_approx_pos(before));
	EXPECT_EQ(p.y, gaussian_rand_approx_pos(before + 1));
}

TEST(Random, ApproximateNormalPerPosition)
{
	uint32_t before = rand_xsm32_state.load();
	EXPECT_EQ(gaussian_rand_approx_pos(77), gaussian_rand_approx_pos(77));
	EXPECT_EQ(rand_xsm32_state.load(), before);

	// the hash values around the middle, where 1 - v^2 is within rounding of 1 and the logarithm's error
	// could make it positive, and at both ends
	for (int64_t h = 2147483648ll - 3000; h <= 2147483648ll + 3000; h++)
	{
		double v = gaussian_rand_approx_pos(unhash((uint32_t)h));
		// An assertion stops at the first bad value instead of reporting thousands.
		ASSERT_FALSE(std::isnan(v)) << h;
		ASSERT_EQ(std::signbit(v), h < 2147483648ll) << h;
		ASSERT_LT(fabs(v), 1e-4) << h;
	}
	for (uint32_t h : {0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu})
	{
		double v = gaussian_rand_approx_pos(unhash(h));
		EXPECT_TRUE(std::isfinite(v)) << h;
		EXPECT_GT(fabs(v), 4.) << h;
		EXPECT_EQ(v > 0., h > 0x80000000u) << h;
	}
}

TEST(Random, ConcurrentDrawersGetDistinctPositions)
{
	const int per = 50000;
	std::vector<uint32_t> a(per), b(per);
	uint32_t start = rand_xsm32_state.load();
	std::thread ta(
	    [&]
	    {
		    for (auto &v : a) v = rand32();
	    });
	std::thread tb(
	    [&]
	    {
		    for (auto &v : b) v = rand32();
	    });
	ta.join();
	tb.join();
	// A lost increment would leave the counter short of 100000 steps.
	EXPECT_EQ(rand_xsm32_state.load(), start + 2 * per);
	// the hash is a bijection: distinct positions give distinct values
	a.insert(a.end(), b.begin(), b.end());
	// Sorting brings equal values next to each other, where adjacent_find can see them.
	std::sort(a.begin(), a.end());
	EXPECT_EQ(std::adjacent_find(a.begin(), a.end()), a.end());
}
