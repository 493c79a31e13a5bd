/*
 * Defines the engine's input record and reads its worker count, raising 0 or less to 1.
 */
#include "app/engine/engine_inputs.h"

engine_inputs_t engine_inputs = {{0}, {0},   {0}, {0}, {0}, {0},   {0},   {0},   {0},
                                 {0}, {0.f}, {0}, {1}, {0}, {0.f}, {0.f}, {0.f}, {0.f}};

int engine_workers(void)
{
	const int n = engine_inputs.workers.load(std::memory_order_relaxed);
	return n > 0 ? n : 1;
}
