// Table-driven integer square root.
#include "vantorlib/math/bit_tricks.h"

#include <array>
#include <bit>

namespace
{
constexpr uint64_t isqrt_floor(uint64_t n)
{
	uint64_t r = 0, bit = 1ull << 62;
	while (bit > n) bit >>= 2;
	while (bit)
	{
		if (n >= r + bit)
		{
			n -= r + bit;
			r = (r >> 1) + bit;
		}
		else
			r >>= 1;
		bit >>= 2;
	}
	return r;
}

// fracsqrt[i] = round(2^24 * sqrt(i / 1024)) = round(sqrt(i * 2^38))
constexpr std::array<uint32_t, 1025> make_fracsqrt()
{
	std::array<uint32_t, 1025> t{};
	for (uint64_t i = 0; i <= 1024; i++)
	{
		uint64_t n = i << 38, s = isqrt_floor(n);
		t[i] = (uint32_t)(n - s * s > s ? s + 1 : s); // sqrt(n) >= s + 1/2  <=>  n > s^2 + s
	}
	return t;
}

constexpr std::array<uint32_t, 1025> fracsqrt = make_fracsqrt();
static_assert(fracsqrt[0] == 0 && fracsqrt[256] == 1u << 23 && fracsqrt[1024] == 1u << 24);
static_assert(fracsqrt[512] == 11863283);
} // namespace

uint32_t isqrt_d1i(uint64_t x)
{
	// Shift x by an even count so that its top bit lands on bit 62 or 63, then interpolate the table with the
	// top 10 bits (256 to 1023) as index and the next 18 as fraction.
	int b = x ? 65 - std::countl_zero(x) : 1;
	uint64_t s = x << ((64 - (b & ~1)) & 63);
	uint32_t i = (uint32_t)(s >> 54);
	uint32_t f = (uint32_t)(s >> 36) & 0x3FFFF;
	uint32_t v = fracsqrt[i] * 256u + ((fracsqrt[i + 1] - fracsqrt[i]) * f) / 1024u;
	return v >> ((32 - b / 2) & 31);
}
