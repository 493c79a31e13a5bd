// Counter-hash random numbers. The counter is advanced with a relaxed fetch-add, so concurrent drawers never
// share a position.
#include "vantorlib/math/random.h"

#include <cmath>

std::atomic<uint32_t> rand_xsm32_state{1};

static inline uint32_t rand_take(uint32_t count)
{
	return rand_xsm32_state.fetch_add(count, std::memory_order_relaxed);
}

// uniform in [-1, 1]
static inline double rand_u(uint32_t x) { return (double)rand_xsm32(x) * 2. / 4294967295. - 1.; }

uint32_t rand32() { return rand_xsm32(rand_take(1)); }

double randrange(double min, double max)
{
	if (max - min <= 0.) return 0.;
	return min + (max - min) * (double)rand_xsm32(rand_take(1)) / 4294967295.;
}

// sqrt(-2 ln s / s) for s in (0, 1); the table logarithm can step just above 0 close to 1
static double polar_factor(double s)
{
	double l = -2. * fastlog2(s) * 0.6931471805599453;
	return std::sqrt((l > 0. ? l : 0.) / s);
}

static double polar_pair(double *b)
{
	for (;;)
	{
		uint32_t p = rand_take(2);
		double a = rand_u(p);
		*b = rand_u(p + 1);
		double s = a * a + *b * *b;
		if (s < 1. && s > 0.)
		{
			double f = polar_factor(s);
			*b *= f;
			return a * f;
		}
	}
}

double gaussian_rand()
{
	double b;
	return polar_pair(&b);
}

xy_t gaussian_rand_xy()
{
	double b, a = polar_pair(&b);
	return xy(a, b);
}

// Inverts erf(x) ~ sqrt(1 - e^(-4 x^2 / pi)) for a uniform v in (-1, 1).
static double approx_from_hash(uint32_t h)
{
	double v = ((double)h - 2147483647.5) * 4.656612874e-10;
	double l = -fastlog2(1. - v * v) * 0.6931471805599453;
	return std::copysign(std::sqrt(l > 0. ? l : 0.) * 0.8862269254, v);
}

double gaussian_rand_approx() { return approx_from_hash(rand_xsm32(rand_take(1))); }

double gaussian_rand_approx_pos(uint32_t position) { return approx_from_hash(rand_xsm32(position)); }

xy_t gaussian_rand_approx_xy()
{
	double x = gaussian_rand_approx();
	return xy(x, gaussian_rand_approx());
}
