#include "vantorlib/math/fft_plans.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

typedef std::complex<double> cd;

namespace
{
std::vector<cd> random_signal(int64_t n, unsigned seed)
{
	std::mt19937 rng(seed);
	std::uniform_real_distribution<double> u(-1., 1.);
	std::vector<cd> v(n);
	for (auto &c : v) c = cd(u(rng), u(rng));
	return v;
}

// Interleaved buffer in the given precision (malloc'd: freed by the caller)
void *to_buffer(const std::vector<cd> &v, size_t es)
{
	void *p = calloc(v.size(), 2 * es);
	for (size_t i = 0; i < v.size(); i++)
	{
		if (es == 4)
		{
			((float *)p)[2 * i] = (float)v[i].real();
			((float *)p)[2 * i + 1] = (float)v[i].imag();
		}
		else
		{
			((double *)p)[2 * i] = v[i].real();
			((double *)p)[2 * i + 1] = v[i].imag();
		}
	}
	return p;
}

cd buffer_at(const void *p, size_t es, int64_t i)
{
	if (es == 4) return cd(((const float *)p)[2 * i], ((const float *)p)[2 * i + 1]);
	return cd(((const double *)p)[2 * i], ((const double *)p)[2 * i + 1]);
}

typedef std::complex<long double> cld;

// Bin k of the DFT with exponent sign, summed in long double with exact twiddle indices
cd dft_bin(const std::vector<cd> &x, const std::vector<cld> &tw, int64_t k, int sign)
{
	int64_t n = (int64_t)x.size();
	cld s = 0.;
	for (int64_t j = 0; j < n; j++)
	{
		cld w = tw[(j * k) % n];
		s += cld(x[j]) * (sign < 0 ? w : std::conj(w));
	}
	return cd(s);
}

double rms(const std::vector<cd> &v)
{
	double s = 0.;
	for (auto &c : v) s += std::norm(c);
	return sqrt(s / (double)v.size());
}
} // namespace

// Forward (scaled by 1/N, e^-i) and backward (unscaled, e^+i) 1-D transforms against a direct DFT, both precisions.
TEST(FftPlans, OneDimensionalMatchesDirectDft)
{
	for (size_t es : {(size_t)4, (size_t)8})
		for (int n : {1, 8, 15, 402, 177147})
			for (int dir : {0, 1})
			{
				SCOPED_TRACE(testing::Message() << "size " << n << " elem " << es << " dir " << dir);
				std::vector<cd> x = random_signal(n, (unsigned)(n + dir));
				std::vector<cld> tw(n);
				for (int m = 0; m < n; m++) tw[m] = std::polar(1.L, -2.L * (long double)M_PI * m / n);

				cfft_plan_t plan;
				cfft_1D_create_plan(&plan, n, es);
				ASSERT_NE(plan.fwd, nullptr);
				EXPECT_EQ(plan.dim.x, n);
				EXPECT_EQ(plan.dim.y, 1);
				void *buf = to_buffer(x, es);
				ASSERT_EQ(cfft_1D(&plan, buf, dir), 0);

				// expected magnitude of a bin: rms/sqrt(n) forward, rms*sqrt(n) backward
				double scale = dir == 0 ? 1. / n : 1.;
				double mag = rms(x) * (dir == 0 ? 1. / sqrt(n) : sqrt(n));
				double tol = (es == 4 ? 2e-6 : 4e-15) * log2(n + 1.) * mag + 1e-300;
				int64_t step = n > 2000 ? n / 23 : 1; // a spread of bins for the large size
				for (int64_t k = 0; k < n; k += step)
				{
					cd expect = dft_bin(x, tw, k, dir == 0 ? -1 : 1) * scale;
					ASSERT_LT(std::abs(buffer_at(buf, es, k) - expect), tol) << "bin " << k;
				}
				free(buf);
				cfft_plan_free(&plan);
				EXPECT_EQ(plan.fwd, nullptr);
			}
}

TEST(FftPlans, TwoDimensionalLayoutAndScaling)
{
	// x = 6 contiguous, y = 4 rows: a swapped pair of dimensions would give other bins
	const int X = 6, Y = 4;
	std::vector<cd> x = random_signal(X * Y, 11);
	for (size_t es : {(size_t)4, (size_t)8})
		for (int dir : {0, 1})
		{
			SCOPED_TRACE(testing::Message() << "elem " << es << " dir " << dir);
			cfft_plan_t plan;
			cfft_2D_create_plan(&plan, xyi(X, Y), es);
			void *buf = to_buffer(x, es);
			ASSERT_EQ(cfft_2D(&plan, buf, dir), 0);
			double sign = dir == 0 ? -1. : 1., scale = dir == 0 ? 1. / (X * Y) : 1.;
			for (int ky = 0; ky < Y; ky++)
				for (int kx = 0; kx < X; kx++)
				{
					cd s = 0.;
					for (int y = 0; y < Y; y++)
						for (int xx = 0; xx < X; xx++)
							s += x[y * X + xx] * std::polar(1., sign * 2. * M_PI *
							                                        ((double)kx * xx / X +
							                                         (double)ky * y / Y));
					double tol = (es == 4 ? 1e-6 : 1e-14) * (dir == 0 ? 1. : X * Y);
					EXPECT_LT(std::abs(buffer_at(buf, es, ky * X + kx) - s * scale), tol)
					    << kx << "," << ky;
				}
			free(buf);
			cfft_plan_free(&plan);
		}
}

TEST(FftPlans, RoundTripAndUnalignedData)
{
	const int n = 402;
	std::vector<cd> x = random_signal(n, 5);
	for (size_t es : {(size_t)4, (size_t)8})
	{
		cfft_plan_t plan;
		cfft_1D_create_plan(&plan, n, es);

		// data one scalar past an aligned address, so FFTW's aligned plan cannot run on it
		std::vector<cd> shifted(n + 1);
		void *block = to_buffer(shifted, es);
		void *aligned = to_buffer(x, es);
		char *mis = (char *)block + es;
		memcpy(mis, aligned, (size_t)n * 2 * es);

		ASSERT_EQ(cfft_1D(&plan, aligned, 0), 0);
		ASSERT_EQ(cfft_1D(&plan, mis, 0), 0);
		EXPECT_NE(plan.fwd_mis, nullptr);
		for (int i = 0; i < n; i++)
			ASSERT_LT(std::abs(buffer_at(mis, es, i) - buffer_at(aligned, es, i)), es == 4 ? 1e-6 : 1e-14)
			    << i;

		ASSERT_EQ(cfft_1D(&plan, mis, 1), 0);
		for (int i = 0; i < n; i++)
			ASSERT_LT(std::abs(buffer_at(mis, es, i) - x[i]), es == 4 ? 1e-5 : 1e-14) << i;

		free(block);
		free(aligned);
		cfft_plan_free(&plan);
	}
}

TEST(FftPlans, EmptyPlansAndBadArguments)
{
	cfft_plan_t plan;
	memset(&plan, 0xAB, sizeof plan);
	cfft_2D_create_plan(&plan, xyi(0, 0), 8);
	EXPECT_EQ(plan.fwd, nullptr);
	EXPECT_EQ(plan.dim.x, 0);
	EXPECT_EQ(plan.elem_size, 0u);

	double data[8] = {1.};
	EXPECT_EQ(cfft_1D(NULL, data, 0), -1);
	EXPECT_EQ(cfft_2D(NULL, data, 0), -1);
	EXPECT_EQ(cfft_1D(&plan, data, 0), -1); // empty plan
	EXPECT_EQ(data[0], 1.);

	cfft_1D_create_plan(&plan, 4, 8);
	EXPECT_EQ(cfft_1D(&plan, NULL, 0), -1);
	EXPECT_EQ(cfft_2D(&plan, NULL, 1), -1);
	cfft_plan_free(&plan);
	cfft_plan_free(NULL);

	cfft_1D_create_plan(&plan, -3, 4);
	EXPECT_EQ(plan.fwd, nullptr);
	cfft_1D_create_plan(&plan, 16, 2); // neither float nor double
	EXPECT_EQ(plan.fwd, nullptr);
	cfft_2D_create_plan(&plan, xyi(4, -1), 4);
	EXPECT_EQ(plan.fwd, nullptr);
}

// A plan kept by its user is rebuilt only when the size or the precision changes.
TEST(FftPlans, PlanReuseAndRebuild)
{
	// A rebuilt plan has no unaligned twins yet: running once on misaligned data marks the plan
	cfft_plan_t plan = {};
	alignas(16) float f[2 * 60 + 1] = {};
	f[0] = 3.f;
	ASSERT_EQ(cfft_1D_c2c_fft(&plan, f, 4, 60), 0);
	EXPECT_FLOAT_EQ(f[2 * 17], 3.f / 60.f); // an impulse gives a flat spectrum, scaled by 1/N
	ASSERT_EQ(cfft_1D(&plan, f + 1, 0), 0);
	ASSERT_NE(plan.fwd_mis, nullptr);

	memset(f, 0, sizeof f);
	f[0] = 1.f;
	ASSERT_EQ(cfft_1D_c2c_fft(&plan, f, 4, 60), 0);
	EXPECT_NE(plan.fwd_mis, nullptr); // same size and precision: same plan
	EXPECT_FLOAT_EQ(f[2 * 59], 1.f / 60.f);

	ASSERT_EQ(cfft_1D_c2c_fft(&plan, f, 4, 30), 0);
	EXPECT_EQ(plan.dim.x, 30);
	EXPECT_EQ(plan.fwd_mis, nullptr);

	// same size in double precision: rebuilt, and the data is read as doubles
	double d[2 * 30] = {};
	for (int i = 0; i < 30; i++) d[2 * i] = 2.;
	ASSERT_EQ(cfft_1D_c2c_fft(&plan, d, 8, 30), 0);
	EXPECT_EQ(plan.elem_size, 8u);
	EXPECT_DOUBLE_EQ(d[0], 2.); // a constant c gives c in bin 0 and nothing elsewhere
	for (int i = 1; i < 60; i++) EXPECT_NEAR(d[i], 0., 1e-15) << i;

	// 2-D padded transforms rebuild for new padded dimensions only
	float src[3 * 2] = {1.f, 2.f, 3.f, 4.f, 5.f, 6.f};
	void *buf = NULL;
	size_t as = 0;
	ASSERT_EQ(cfft_2D_r2c_padded_fft(&plan, src, 4, &buf, 4, &as, xyi(3, 2), xyi(8, 4)), 0);
	EXPECT_EQ(plan.dim.x, 8);
	EXPECT_EQ(plan.dim.y, 4);
	EXPECT_FLOAT_EQ(((float *)buf)[0], 21.f / 32.f);
	ASSERT_EQ(cfft_2D(&plan, f + 1, 0), 0);
	ASSERT_NE(plan.fwd_mis, nullptr);
	ASSERT_EQ(cfft_2D_r2c_padded_fft(&plan, src, 4, &buf, 4, &as, xyi(3, 2), xyi(8, 4)), 0);
	EXPECT_NE(plan.fwd_mis, nullptr);
	ASSERT_EQ(cfft_2D_r2c_padded_fft(&plan, src, 4, &buf, 4, &as, xyi(3, 2), xyi(8, 5)), 0);
	EXPECT_EQ(plan.dim.y, 5);
	EXPECT_EQ(plan.fwd_mis, nullptr);
	EXPECT_EQ(as, 40u);

	free(buf);
	cfft_plan_free(&plan);
}

TEST(FftPlans, PaddingCopiesAndProducts)
{
	// 3 x 2 doubles into 8 x 4 float complex elements over a dirty, too small buffer
	const double src[6] = {1., 2., 3., 4., 5., 6.};
	float *dst = (float *)malloc(5 * 2 * sizeof(float));
	for (int i = 0; i < 10; i++) dst[i] = 99.f;
	size_t as = 5;
	void *p = dst;
	EXPECT_EQ(cfft_copy_r2c_pad(src, 8, &p, 4, &as, xyi(3, 2), xyi(8, 4)), p);
	EXPECT_EQ(as, 32u); // grown exactly
	const float *c = (const float *)p;
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 8; x++)
		{
			float expect = (x < 3 && y < 2) ? (float)src[y * 3 + x] : 0.f;
			EXPECT_EQ(c[2 * (y * 8 + x)], expect) << x << "," << y;
			EXPECT_EQ(c[2 * (y * 8 + x) + 1], 0.f) << x << "," << y;
		}

	// a source larger than the destination is cut, not overrun
	EXPECT_NE(cfft_copy_r2c_pad(src, 8, &p, 4, &as, xyi(3, 2), xyi(2, 1)), nullptr);
	EXPECT_EQ(c[0], 1.f);
	EXPECT_EQ(c[2], 2.f);

	double out[4];
	cfft_copy_c2r(p, 4, out, 8, xyi(2, 2));
	EXPECT_EQ(out[0], 1.);
	EXPECT_EQ(out[1], 2.);
	free(p);

	// products, in place over either operand
	float a[4] = {1.f, 2.f, 3.f, -1.f}, b[4] = {3.f, -1.f, 0.5f, 2.f};
	cfft_complex_mul_2D_f(a, b, a, xyi(2, 1));
	EXPECT_EQ(a[0], 5.f); // (1+2i)(3-i) = 5 + 5i
	EXPECT_EQ(a[1], 5.f);
	EXPECT_EQ(a[2], 3.5f); // (3-i)(0.5+2i) = 3.5 + 5.5i
	EXPECT_EQ(a[3], 5.5f);
	double da[2] = {0., 1.}, db[2] = {0., 1.};
	cfft_complex_mul_2D_d(da, db, db, xyi(1, 1));
	EXPECT_EQ(db[0], -1.);
	EXPECT_EQ(db[1], 0.);
}

// The way the layer convolution uses the plans: pad, transform, multiply, transform back, take real parts.
TEST(FftPlans, LinearConvolutionThroughPaddedTransforms)
{
	const int aw = 5, ah = 3, bw = 3, bh = 2;
	float a[aw * ah], b[bw * bh];
	for (int i = 0; i < aw * ah; i++) a[i] = (float)((i * 7) % 5) - 2.f;
	for (int i = 0; i < bw * bh; i++) b[i] = (float)(i + 1);
	xyi_t pad = xyi(aw + bw - 1, ah + bh - 1);
	int N = pad.x * pad.y;

	for (size_t es : {(size_t)4, (size_t)8})
	{
		cfft_plan_t plan = {};
		void *fa = NULL, *fb = NULL;
		size_t as_a = 0, as_b = 0;
		ASSERT_EQ(cfft_2D_r2c_padded_fft(&plan, a, 4, &fa, es, &as_a, xyi(aw, ah), pad), 0);
		ASSERT_EQ(cfft_2D_r2c_padded_fft(&plan, b, 4, &fb, es, &as_b, xyi(bw, bh), pad), 0);
		if (es == 4)
			cfft_complex_mul_2D_f((float *)fa, (float *)fb, (float *)fa, pad);
		else
			cfft_complex_mul_2D_d((double *)fa, (double *)fb, (double *)fa, pad);

		// the result in the other precision than the data
		std::vector<double> outd(N);
		std::vector<float> outf(N);
		if (es == 4)
			ASSERT_EQ(cfft_2D_c2r_full_ifft(&plan, fa, 4, outd.data(), 8, pad), 0);
		else
		{
			ASSERT_EQ(cfft_2D_c2r_full_ifft(&plan, fa, 8, outf.data(), 4, pad), 0);
			for (int i = 0; i < N; i++) outd[i] = outf[i];
		}

		for (int y = 0; y < pad.y; y++)
			for (int x = 0; x < pad.x; x++)
			{
				double s = 0.;
				for (int j = 0; j < bh; j++)
					for (int i = 0; i < bw; i++)
						if (x - i >= 0 && x - i < aw && y - j >= 0 && y - j < ah)
							s += (double)a[(y - j) * aw + x - i] * b[j * bw + i];
				// two forward transforms scaled by 1/N each, the backward one unscaled
				EXPECT_NEAR(outd[y * pad.x + x] * N, s, 1e-3) << x << "," << y << " elem " << es;
			}
		free(fa);
		free(fb);
		cfft_plan_free(&plan);
	}

	// 1-D: pad, transform, back
	cfft_plan_t plan = {};
	const float s1[3] = {1.f, -2.f, 4.f};
	void *buf = NULL;
	size_t as = 0;
	ASSERT_EQ(cfft_1D_r2c_padded_fft(&plan, s1, 4, &buf, 8, &as, 3, 12), 0);
	EXPECT_EQ(as, 12u);
	EXPECT_NEAR(((double *)buf)[0], 3. / 12., 1e-16);
	float back[12];
	ASSERT_EQ(cfft_1D_c2r_full_ifft(&plan, buf, 8, back, 4, 12), 0);
	for (int i = 0; i < 12; i++) EXPECT_NEAR(back[i], i < 3 ? s1[i] : 0.f, 1e-6) << i;
	free(buf);
	cfft_plan_free(&plan);
}

// Plans made and freed from several threads at once go through the planner lock.
TEST(FftPlans, ConcurrentPlanCreation)
{
	std::vector<std::thread> threads;
	std::vector<int> failures(4, 0);
	for (int t = 0; t < 4; t++)
		threads.emplace_back(
		    [t, &failures]
		    {
			    for (int i = 0; i < 30; i++)
			    {
				    int n = 16 + 7 * i + t;
				    std::vector<double> d(2 * n, 0.);
				    d[0] = 1.;
				    cfft_plan_t plan = {};
				    if (cfft_1D_c2c_fft(&plan, d.data(), 8, n) != 0 ||
				        fabs(d[2 * (n - 1)] - 1. / n) > 1e-15)
					    failures[t]++;
				    cfft_plan_free(&plan);
			    }
		    });
	for (auto &th : threads) th.join();
	for (int t = 0; t < 4; t++) EXPECT_EQ(failures[t], 0) << t;
}
