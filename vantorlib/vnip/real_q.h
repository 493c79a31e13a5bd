// The real-number plug-in of vnip and its double-double instance: evaluating expressions over a caller's
// real type, and the double-double table of callbacks and functions.
#pragma once

#include <cstdint>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/vnip/compilation.h"
#include "vantorlib/vnip/program.h"

// Evaluates expr over the real type enabled by the row "vnip_real_functions" of inputs. 1 on success with the
// value in *result (real size bytes); 0 on failure: result is untouched when the text does not reduce (or there
// is no usable real type), NaN (through the type's nan callback) when the program does not compile.
int vnip_expression_interp_real(void *result, const char *expr, const vnip_input_t *inputs, int input_count,
                                buffer_t *err);

// Evaluates expr in double-double arithmetic; NaN when the text is no valid expression.
// Constants are read with string_to_ddouble.
ddouble_t vnip_expression_interp_ddouble(const char *expr, buffer_t *err);

// Zeroes prog and compiles expr into it (the real type's "_" suffix when real is set) with one return value.
// A text that does not reduce leaves prog zeroed, i.e. invalid. The caller runs and frees prog. Returns prog.
vnip_t *vnip_expression_compile(vnip_t *prog, const char *expr, const vnip_input_t *inputs, int input_count, int real,
                                buffer_t *err);

// ---- The double-double real type ----

extern const vnip_real_functions_t real_q_functions;

#define REAL_Q_INPUT_COUNT 25
// {"vnip_real_functions", &real_q_functions, ""} followed by the 24 functions (add_, sub_, ... rangelimit_).
extern const vnip_input_t real_q_inputs[REAL_Q_INPUT_COUNT];

// Callbacks (pointers to ddouble_t)
void real_q_set(void *dst, const void *src);
double real_q_cvt_r_d(const void *src);
void real_q_cvt_d_r(void *dst, double v);
int64_t real_q_cvt_r_i(const void *src); // truncated toward zero; NaN and out of range give INT64_MIN
void real_q_cvt_i_r(void *dst, int64_t v);
void real_q_ator(void *dst, const char *text, char **end);
void real_q_pi(void *dst);
void real_q_e(void *dst);
void real_q_nan(void *dst);

// Functions: the result through the first pointer
void real_q_add(void *r, void *a, void *b);
void real_q_sub(void *r, void *a, void *b);
void real_q_mul(void *r, void *a, void *b);
void real_q_div(void *r, void *a, void *b);
void real_q_abs(void *r, void *a);
void real_q_sign(void *r, void *a);
void real_q_nearbyint(void *r, void *a);
void real_q_floor(void *r, void *a);
void real_q_ceil(void *r, void *a);
void real_q_trunc(void *r, void *a);
void real_q_clamp(void *r, void *a);
void real_q_sqrt(void *r, void *a);
void real_q_cos(void *r, void *a);
void real_q_sin(void *r, void *a);
void real_q_tan(void *r, void *a); // double precision only
void real_q_asin(void *r, void *a);
void real_q_exp(void *r, void *a);
void real_q_erf(void *r, void *a);
void real_q_min(void *r, void *a, void *b);
void real_q_max(void *r, void *a, void *b);
void real_q_pow(void *r, void *a, void *b); // double precision only
void real_q_copysign(void *r, void *a, void *b);
void real_q_rangelimit(void *r, void *a, void *b, void *c);
