// The built-in functions of infix expressions: the input table that every double expression is compiled
// against, and the small functions that exist only to fill it.
#pragma once

#include <cstdint>

#include "vantorlib/vnip/compilation.h"

#define VNIP_BUILTIN_COUNT 54

// The 54 rows {name, function, signature} in table order. The colour rows (lab_to_linear, linear_to_lab,
// lab_invert, lsrgb, slrgb) are filled by the graphics area's graphics_register_vnip_builtins(), called at
// start-up before any thread compiles; until then they give NaN with a message. Otherwise never modified.
extern vnip_input_t vnip_builtin_inputs[VNIP_BUILTIN_COUNT];

// Points the row of that name and signature at function; 1 on success, 0 with a message otherwise.
// Start-up only: compilations read the rows without a lock.
int vnip_builtin_register(const char *name, void *function, const char *sig);
double vnip_builtin_unregistered(double x); // the stand-in of unregistered rows

double vnip_builtin_ceil(double x);
double vnip_builtin_floor(double x);
double vnip_builtin_log2(double x);
double vnip_builtin_min(double a, double b);  // a when a < b, else b
double vnip_builtin_max(double a, double b);  // a when a > b, else b
double vnip_builtin_clamp(double x);          // raised to 0, then lowered to 1; NaN stays NaN
double vnip_builtin_sign(double x);           // -1, 1, or 0 (zero and NaN)
int64_t vnip_builtin_isnan(double x);         // 1 for NaN
int64_t vnip_builtin_isfinite(double x);      // 1 unless infinite or NaN
int64_t vnip_builtin_float_as_u32(double x);  // the bits of x as a 32-bit float, 0 to 4294967295
int64_t vnip_builtin_double_as_u64(double x); // the bits of x
double vnip_builtin_u32_as_float(int64_t n);  // the low 32 bits of n read as a float
double vnip_builtin_u64_as_double(int64_t n); // the bits of n read as a double
int64_t vnip_builtin_bit_xor(int64_t a, int64_t b);
int64_t vnip_builtin_bit_shl(int64_t a, int64_t n); // by n & 63
int64_t vnip_builtin_bit_shr(int64_t a, int64_t n); // arithmetic, by n & 63
int64_t vnip_builtin_bit_neg(int64_t a);
double vnip_builtin_rand01(int64_t n);            // a hash of the low 32 bits of n onto [0, 1]
double vnip_builtin_copysign(double a, double b); // the magnitude of a with the sign bit of b
