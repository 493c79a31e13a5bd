#include "app/engine/transport.h"

#include <atomic>
#include <cmath>

#include "app/engine/engine_inputs.h"

transport_keys_t transport_keys_read(void)
{
	const engine_inputs_t &in = engine_inputs;
	return {in.loop_held.load(std::memory_order_relaxed) != 0, in.loop.load(std::memory_order_relaxed) != 0,
	        in.pause_after_loop.load(std::memory_order_relaxed) != 0,
	        in.scrub.load(std::memory_order_relaxed) != 0};
}

// Changes the direction from `from` to `to` unless the front end changed it meanwhile; returns the one in force.
static int set_direction(int from, int to)
{
	engine_inputs.reverse.compare_exchange_strong(from, to, std::memory_order_relaxed);
	return engine_inputs.reverse.load(std::memory_order_relaxed);
}

int transport_take_jump(double *x)
{
	if (!engine_inputs.jump.exchange(0)) return 0;
	const double cx = engine_inputs.current_x.load(std::memory_order_relaxed);
	*x = std::isfinite(cx) ? cx : 0.;
	return 1;
}

transport_step_t transport_step(transport_grid_t grid, double from, double d, int w, const transport_keys_t &k,
                                live_stream_state_t *glide, int64_t n_c)
{
	const int samples = grid == TRANSPORT_SAMPLES;
	const int scrub = !samples && k.scrub && glide;
	int dir = engine_inputs.reverse.load(std::memory_order_relaxed);
	double x = from + d;
	if (!std::isfinite(x)) x = 0.;

	// forward loop
	if ((k.held || k.loop) && dir == 0 && x > w - 1)
	{
		if (k.pause) return {0., 1, 0}; // resuming starts the next loop
		if (samples) return {0., 0, 1};
		x = 0.;
	}

	// direction
	if (k.held)
	{
		// ping-pong between the last position and the first
		if (dir == 1 && x > w - 1) dir = set_direction(1, -1);
		if (dir == -1)
		{
			x -= 2. * d;
			if (samples ? x < 0. : x <= 0.)
			{
				set_direction(-1, 1);
				x = samples ? (w > 1 ? from + d : from) : 0.;
			}
		}
		else if (samples)
			x = x < w ? x : 0.; // the direction was cleared meanwhile: loop forward
	}
	else if (dir != 0)
	{
		// reverse play: looped back to the end, or stopped at the start
		x -= 2. * d;
		if (k.loop && x < 0.) x = samples ? w - d : w - 2. * d;
	}

	// scrubbing: straight glides of n_c steps towards where the cursor was when each began
	if (scrub)
	{
		live_stream_state_t &ls = *glide;
		double cx = engine_inputs.current_x.load(std::memory_order_relaxed);
		if (!std::isfinite(cx)) cx = ls.x1;
		if (ls.xt >= n_c)
		{
			ls.x0 = ls.x1;
			ls.x1 = cx;
			ls.xt = 0;
		}
		if (engine_inputs.jump.exchange(0))
		{
			ls.x0 = ls.x1 = cx;
			ls.xt = 0;
		}
		x = (ls.x0 != ls.x1 && n_c != 0) ? ls.x0 + (ls.x1 - ls.x0) * (double)ls.xt / (double)n_c : ls.x1;
	}

	// wrapping; while scrubbing the position is kept, even outside the image
	if (x > w - 1 || x < 0.)
	{
		if (k.held || k.loop)
		{
			x -= w * floor(x / w);
			if (!(x >= 0. && x < w)) x = 0.;
			if (k.pause) return {x, 1, 0};
		}
		else if (!scrub && !(samples && x >= 0.))
			return {0., 1, 0};
	}
	return {x, 0, 0};
}
