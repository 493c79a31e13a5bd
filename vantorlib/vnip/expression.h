// Evaluation of infix expressions: the door through which the rest of the system uses vnip.
#pragma once

#include "vantorlib/core/buffer.h"
#include "vantorlib/vnip/compilation.h"

// Evaluates expr (e.g. "2*pi*440", "max(3;6, 2^-1)") over the built-in functions and the constants e and pi.
// Returns the value, or NaN when the text is no valid expression; the diagnostics of every stage go to err when
// one is given. Reentrant: any thread may call it at any time.
double vnip_expression_interp_double(const char *expr, buffer_t *err);

// Checks the calls of a listing made by the infix front end against the input rows and the line commands: a call
// given more arguments than its function takes (which the compiler would ignore), or arguments given to a name that
// is no function, is reported into err. 0 when every call fits, -1 otherwise.
int vnip_listing_check_calls(const char *listing, const vnip_input_t *inputs, int input_count, buffer_t *err);

// The same, through a small per-thread cache of recent texts and their values (hashed by XXH64, compared in
// full). For callers that evaluate the same texts over and over, such as knob texts redrawn every frame.
double vnip_expression_interp_double_cached(const char *expr);

// Empties the calling thread's expression cache.
void vnip_expression_cache_clear();

// Entries in each thread's cache; texts longer than the limit are evaluated without caching.
#define VNIP_EXPRESSION_CACHE_SIZE 256
#define VNIP_EXPRESSION_CACHE_MAX_TEXT 256
