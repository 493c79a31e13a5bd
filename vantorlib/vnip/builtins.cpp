// The built-in function table of infix expressions and its small helper functions.
#include "vantorlib/vnip/builtins.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <math.h>
#include <atomic>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/math/scalar_math.h"

// Supplies the table of functions that infix expressions can call by name, with the small wrappers
// over double and int64_t that some rows point at. A row holds an untyped pointer and a signature
// string, and the compiler picks the call instruction from that string alone, so the two must
// agree. Five colour rows start at a placeholder that returns NaN. vnip_builtin_register swaps in
// the real function by name, which has to happen before expressions that use those rows are
// compiled.
double vnip_builtin_ceil(double x) { return ceil(x); }
double vnip_builtin_floor(double x) { return floor(x); }
double vnip_builtin_log2(double x) { return log2(x); }
// A NaN on either side makes the comparison false and b is returned, so min(NaN, 2) is 2 while
// min(2, NaN) is NaN.
double vnip_builtin_min(double a, double b) { return a < b ? a : b; }
double vnip_builtin_max(double a, double b) { return a > b ? a : b; }

double vnip_builtin_clamp(double x)
{
	// A false comparison keeps x, so NaN passes both steps unchanged; written as x > 0. ? x : 0.
	// it would become 0.
	double v = 0. > x ? 0. : x;
	return 1. < v ? 1. : v;
}

double vnip_builtin_sign(double x) { return x < 0. ? -1. : x > 0. ? 1. : 0.; }
// Only NaN differs from itself. This relies on strict floating-point semantics, as finite-math
// compiler options may fold it to 0.
int64_t vnip_builtin_isnan(double x) { return x != x; }

int64_t vnip_builtin_isfinite(double x)
{
	// With the sign bit cleared, finite doubles order below the bits of infinity and NaNs lie
	// above them, so one integer comparison excludes both.
	int64_t bits = (int64_t)(std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull);
	return bits < (int64_t)0x7FF0000000000000ll;
}

// Passing through uint32_t keeps the result non-negative: -1.0 gives 0xBF800000, which is
// 3212836864.
int64_t vnip_builtin_float_as_u32(double x) { return std::bit_cast<uint32_t>((float)x); }
int64_t vnip_builtin_double_as_u64(double x) { return std::bit_cast<int64_t>(x); }
double vnip_builtin_u32_as_float(int64_t n) { return std::bit_cast<float>((uint32_t)n); }
double vnip_builtin_u64_as_double(int64_t n) { return std::bit_cast<double>(n); }
int64_t vnip_builtin_bit_xor(int64_t a, int64_t b) { return a ^ b; }
// Shifts as unsigned to avoid signed overflow. The mask keeps the count in 0 to 63, so a shift by
// 64 returns a unchanged.
int64_t vnip_builtin_bit_shl(int64_t a, int64_t n) { return (int64_t)((uint64_t)a << (n & 63)); }
int64_t vnip_builtin_bit_shr(int64_t a, int64_t n) { return a >> (n & 63); }
int64_t vnip_builtin_bit_neg(int64_t a) { return ~a; }

double vnip_builtin_rand01(int64_t n)
{
	uint32_t x = (uint32_t)n;
	// Without this addition an input of 0 would stay 0 through all the xor-shifts and
	// multiplications below.
	x += 0x3243F6A8u;
	x ^= x >> 16;
	x *= 0x21F0AAADu;
	x ^= x >> 15;
	x *= 0x735A2D97u;
	x ^= x >> 15;
	// The factor is slightly above 2^-32, so the largest x, 4294967295, rounds to exactly 1 and
	// both ends of the range can occur.
	return (double)x * std::bit_cast<double>(0x3DF0000000100000ull); // 1/4294967295 rounded
}

double vnip_builtin_copysign(double a, double b)
{
	// Working on bits lets the sign of a zero or NaN count too: a = 3 with b = -0.0 gives -3.
	uint64_t m = std::bit_cast<uint64_t>(a) & 0x7FFFFFFFFFFFFFFFull;
	uint64_t s = std::bit_cast<uint64_t>(b) & 0x8000000000000000ull;
	return std::bit_cast<double>(m | s);
}

namespace
{
// Naming the exact pointer type selects the double overload of maths functions that also exist for
// float and long double.
typedef double (*d_d)(double);
typedef double (*d_dd)(double, double);

// Erases the function's type, leaving the row's signature string as its only record.
template <typename F> void *fp(F f) { return reinterpret_cast<void *>(f); }
} // namespace

// Rows whose functions live in a higher area (the colour curves) start at this stand-in until that area
// registers them; it says so once and gives NaN.
static std::atomic<bool> unregistered_warned{false};

double vnip_builtin_unregistered(double x)
{
	// exchange returns the old value, so of several threads arriving together just one prints.
	if (!unregistered_warned.exchange(true, std::memory_order_relaxed))
		wrfprintf(stderr, "In vnip_builtin_unregistered(): a colour built-in was called before "
		                  "graphics_register_vnip_builtins()\n");
	return NAN;
}

// The number of rows must equal VNIP_BUILTIN_COUNT: a shortfall would leave rows with a null name,
// which vnip_builtin_register would hand to strcmp. Signatures put the result first, so "fid"
// takes a double and returns an integer.
vnip_input_t vnip_builtin_inputs[VNIP_BUILTIN_COUNT] = {
    {"abs", fp<d_d>(::fabs), "fdd"},
    {"acos", fp<d_d>(::acos), "fdd"},
    {"asin", fp<d_d>(::asin), "fdd"},
    {"atan", fp<d_d>(::atan), "fdd"},
    {"atan2", fp<d_dd>(::atan2), "fddd"},
    {"ceil", fp(vnip_builtin_ceil), "fdd"},
    {"cos", fp<d_d>(::cos), "fdd"},
    {"cosh", fp<d_d>(::cosh), "fdd"},
    {"exp", fp<d_d>(::exp), "fdd"},
    {"floor", fp(vnip_builtin_floor), "fdd"},
    {"log", fp<d_d>(::log), "fdd"},
    {"log10", fp<d_d>(::log10), "fdd"},
    {"log2", fp(vnip_builtin_log2), "fdd"},
    {"pow", fp<d_dd>(::pow), "fddd"},
    {"copysign", fp<d_dd>(::copysign), "fddd"},
    {"sin", fp<d_d>(::sin), "fdd"},
    {"sinh", fp<d_d>(::sinh), "fdd"},
    {"tan", fp<d_d>(::tan), "fdd"},
    {"tanh", fp<d_d>(::tanh), "fdd"},
    {"gaussian", fp<d_d>(gaussian), "fdd"},
    {"erf", fp<d_d>(::erf), "fdd"},
    {"erfr", fp<d_d>(erfr), "fdd"},
    {"erfinv", fp<d_d>(erfinv), "fdd"},
    {"integral_erfr", fp<d_d>(integral_of_erfr), "fdd"},
    {"short_gauss", fp(short_gaussian_window), "fddddd"},
    {"short_erf", fp(short_erf), "fddd"},
    {"sinc", fp(sinc), "fddd"},
    {"lab_to_linear", fp(vnip_builtin_unregistered), "fdd"},
    {"linear_to_lab", fp(vnip_builtin_unregistered), "fdd"},
    {"lab_invert", fp(vnip_builtin_unregistered), "fdd"},
    {"lsrgb", fp(vnip_builtin_unregistered), "fdd"},
    {"slrgb", fp(vnip_builtin_unregistered), "fdd"},
    {"db_to_vol", fp(db_to_vol), "fdd"},
    {"vol_to_db", fp(vol_to_db), "fdd"},
    {"nearbyint", fp<d_d>(::nearbyint), "fdd"},
    {"min", fp(vnip_builtin_min), "fddd"},
    {"max", fp(vnip_builtin_max), "fddd"},
    {"clamp", fp(vnip_builtin_clamp), "fdd"},
    {"rangelimit", fp(rangelimit), "fdddd"},
    {"rangewrap", fp(rangewrap), "fdddd"},
    {"mix", fp(mix), "fdddd"},
    {"sign", fp(vnip_builtin_sign), "fdd"},
    {"trunc", fp<d_d>(::trunc), "fdd"},
    {"isnan", fp(vnip_builtin_isnan), "fid"},
    {"isfinite", fp(vnip_builtin_isfinite), "fid"},
    {"float_as_u32", fp(vnip_builtin_float_as_u32), "fid"},
    {"double_as_u64", fp(vnip_builtin_double_as_u64), "fid"},
    {"u32_as_float", fp(vnip_builtin_u32_as_float), "fdi"},
    {"u64_as_double", fp(vnip_builtin_u64_as_double), "fdi"},
    {"xor", fp(vnip_builtin_bit_xor), "fiii"},
    {"shl", fp(vnip_builtin_bit_shl), "fiii"},
    {"shr", fp(vnip_builtin_bit_shr), "fiii"},
    {"neg", fp(vnip_builtin_bit_neg), "fii"},
    {"rand01", fp(vnip_builtin_rand01), "fdi"},
};

int vnip_builtin_register(const char *name, void *function, const char *sig)
{
	if (name == NULL || function == NULL || sig == NULL) return 0;
	for (int i = 0; i < VNIP_BUILTIN_COUNT; i++)
		if (strcmp(vnip_builtin_inputs[i].name, name) == 0)
		{
			// A different signature is refused because calls are compiled from the row's string,
			// and the new function would be called with the wrong types.
			if (strcmp(vnip_builtin_inputs[i].sig, sig) != 0)
			{
				wrfprintf(stderr, "In vnip_builtin_register(): %s is \"%s\", not \"%s\"\n", name,
				          vnip_builtin_inputs[i].sig, sig);
				return 0;
			}
			// Programs compiled earlier keep the old function, since compiling copies the pointer
			// into their own input slots.
			vnip_builtin_inputs[i].ptr = function;
			return 1;
		}
	wrfprintf(stderr, "In vnip_builtin_register(): no built-in row is named %s\n", name);
	return 0;
}
