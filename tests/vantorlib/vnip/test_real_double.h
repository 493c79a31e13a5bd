// A real type for the tests: a double in an 8-byte slot, so results are easy to check.
#pragma once

#include <cstdint>
#include <cstring>

static inline double rget(const void *q)
{
	double v;
	memcpy(&v, q, 8);
	return v;
}
static inline void rput(void *q, double v) { memcpy(q, &v, 8); }
static inline void r_set(void *d, const void *s) { memcpy(d, s, 8); }
static inline double r_cvt_r_d(const void *s) { return rget(s); }
static inline void r_cvt_d_r(void *d, double v) { rput(d, v); }
static inline int64_t r_cvt_r_i(const void *s) { return (int64_t)rget(s); }
static inline void r_cvt_i_r(void *d, int64_t v) { rput(d, (double)v); }
static inline int r_cmp(const void *a, const void *b) { return rget(a) < rget(b) ? -1 : rget(a) > rget(b) ? 1 : 0; }
static inline void r_add(void *d, void *a, void *b) { rput(d, rget(a) + rget(b)); }
