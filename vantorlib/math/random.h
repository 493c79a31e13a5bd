// Random numbers from a counter run through an integer hash: the n-th number is the hash of n, so a value can
// also be drawn for a given position without touching the shared counter. Uniform numbers in a range, normal
// numbers by the polar method, and cheap approximate normal numbers from one hash each.
// (fastlog2, which the normal numbers use, is in fast_approx.h.)
#pragma once

#include <atomic>
#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/math/fast_approx.h"

// The process-wide counter (initially 1). Every draw advances it by the number of hashes it used; concurrent
// drawers each get their own positions.
extern std::atomic<uint32_t> rand_xsm32_state;

// The hash of x.
static inline uint32_t rand_xsm32(uint32_t x)
{
	x ^= x >> 16;
	x *= 0x21F0AAADu;
	x ^= x >> 15;
	x *= 0x735A2D97u;
	x ^= x >> 15;
	return x;
}

// The hash of the counter; the counter advances by 1.
uint32_t rand32();
// Uniform in [min, max]; 0 without advancing the counter when max - min <= 0.
double randrange(double min, double max);
// Normal, standard deviation 1 (polar method).
double gaussian_rand();
// Two independent normal numbers from one rejection loop.
xy_t gaussian_rand_xy();
// Close to normal with standard deviation 1/sqrt(2), from one hash.
double gaussian_rand_approx();
// The same from the hash of position, leaving the counter alone: repeatable noise per position.
double gaussian_rand_approx_pos(uint32_t position);
// Two successive gaussian_rand_approx values (x first).
xy_t gaussian_rand_approx_xy();
