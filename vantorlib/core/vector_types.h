// Small vector value types: 2-D and 3-D vectors of doubles, floats, ints and double-doubles.
#pragma once

#include <cstdint>

typedef struct { double hi, lo; } ddouble_t;

typedef struct { double x, y; } xy_t;
typedef struct { float x, y; } xyf_t;
typedef struct { double x, y, z; } xyz_t;
typedef struct { int32_t x, y; } xyi_t;
typedef struct { ddouble_t x, y; } xyq_t;
typedef struct { xyz_t x, y, z; } matrix_t;

static inline ddouble_t ddouble(double v) { return {v, 0.}; }
static inline xy_t xy(double x, double y) { return {x, y}; }
static inline xyf_t xyf(float x, float y) { return {x, y}; }
static inline xyz_t xyz(double x, double y, double z) { return {x, y, z}; }
static inline xyi_t xyi(int32_t x, int32_t y) { return {x, y}; }
static inline xyq_t xyq(ddouble_t x, ddouble_t y) { return {x, y}; }
