/*
 * Checks signals stored as chunks of time, each holding a short Chebyshev series with quantised
 * coefficients. Signals are made by hand, from node samples, from audio samples or from another
 * signal, then evaluated at chosen times and compared with known values. Evaluation decodes the
 * chunk it needs into real_coef, notes it in current_chunk and adds the result to the output, so
 * output buffers have to start at a known value. Tests look into those fields after an evaluation,
 * which makes the order of calls matter.
 */
#include "vantorlib/files/polynomial_signal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Two chunks of degree 1 over [0, 0.5): depths 3 and 2, steps 0.5 and 0.25.
// Chunk 0: +5, -3 -> 0 101 1 11; chunk 1: -2, +1 -> 1 010 0 01; 14 bits in 2 bytes.
polynomial_signal_t two_chunk_fixture()
{
	polynomial_signal_t s = {};
	s.start_time = 0.;
	s.end_time = 0.5;
	s.orig_end_time = 0.5;
	s.chunk_dur = 0.25;
	s.chunk_count = 2;
	s.coef_count = 2;
	// Each coefficient takes one sign bit and its depth: (1 + 3) + (1 + 2) = 7. Chunks are not
	// aligned to bytes, so the second one starts at the last bit of the first byte.
	s.bits_per_chunk = 7;
	s.bit_depth = (uint8_t *)malloc(2);
	s.bit_depth[0] = 3;
	s.bit_depth[1] = 2;
	s.mul = (double *)malloc(2 * sizeof(double));
	s.mul[0] = 0.5;
	s.mul[1] = 0.25;
	s.real_stream = (uint8_t *)malloc(2);
	s.real_stream[0] = 0x5F; // 0101 111 1
	s.real_stream[1] = 0x44; // 010 001 00
	s.real_coef = (double *)calloc(2, sizeof(double));
	// No chunk has index -1, so the zeros in real_coef cannot pass for chunk 0 already decoded.
	s.current_chunk = -1;
	return s;
}

// Evaluates the real part at one time. The sum starts at 0 because the evaluation adds to what is
// there.
double eval1(polynomial_signal_t *s, double t)
{
	double v = 0.;
	polynomial_signal_eval(s, 1, &v, NULL, 0, t, 0.);
	return v;
}

std::vector<float> sine(size_t count, double freq, double rate)
{
	std::vector<float> x(count);
	for (size_t i = 0; i < count; i++) x[i] = (float)sin(2. * M_PI * freq * i / rate);
	return x;
}
} // namespace

TEST(PolynomialSignal, HandMadeTwoChunkStream)
{
	polynomial_signal_t s = two_chunk_fixture();
	const double uf = cos(M_PI / 4.); // u at the chunk's end for 2 coefficients
	// middle of each chunk: the constant; three quarters: c0 + c1 * u
	EXPECT_DOUBLE_EQ(eval1(&s, 0.125), 2.5);
	EXPECT_DOUBLE_EQ(s.real_coef[1], -0.75);
	// Position 0.75 in the chunk maps to u = (2 * 0.75 - 1) * uf, about 0.354, which gives about
	// 2.235.
	EXPECT_DOUBLE_EQ(eval1(&s, 0.1875), 2.5 - 0.75 * 0.5 * uf);
	EXPECT_DOUBLE_EQ(eval1(&s, 0.375), -1.);
	EXPECT_EQ(s.current_chunk, 1);
	EXPECT_DOUBLE_EQ(eval1(&s, 0.4375), -1. + 0.25 * 0.5 * uf);
	// a span longer than its chunks: later points stay within the last chunk
	s.end_time = 1.;
	// The second point is at 0.625, 1.5 chunk lengths after chunk 1 begins, so u = (2 * 1.5 - 1) *
	// uf and the polynomial is extended past its end.
	double v[2] = {0, 0};
	polynomial_signal_eval(&s, 2, v, NULL, 0, 0.375, 0.25);
	EXPECT_DOUBLE_EQ(v[1], -1. + 0.25 * 2. * uf); // s = 1.5
	EXPECT_EQ(s.current_chunk, 1);
	polynomial_signal_free(&s);
	EXPECT_EQ(s.real_stream, nullptr);
}

TEST(PolynomialSignal, QuantisationFieldsAndZeroCoefficient)
{
	// degree 2, 3 chunks: node samples of (c + 1)(1 + 0.5 T1)
	polynomial_signal_t s = {};
	s.chunk_count = 3;
	s.coef_count = 3;
	s.chunk_dur = 1.;
	s.end_time = 3.;
	s.bit_depth = (uint8_t *)calloc(3, 1);
	s.mul = (double *)calloc(3, sizeof(double));
	s.real_coef = (double *)calloc(3, sizeof(double));
	// Samples go chunk by chunk, three nodes each. The series of chunk c is then known: c + 1,
	// half of that, and 0.
	std::vector<double> nodes(9);
	for (int c = 0; c < 3; c++)
		for (int j = 0; j < 3; j++) nodes[c * 3 + j] = (c + 1) * (1. + 0.5 * cos((j + 0.5) * M_PI / 3.));
	node_samples_to_polynomial_signal(&s, nodes.data(), NULL, 0.01);
	// 300 needs 9 bits, as 8 reach only 255; 150 fits in 8, as 7 reach only 127.
	EXPECT_EQ(s.bit_depth[0], 9); // ceil(3 / 0.01) = 300
	EXPECT_EQ(s.bit_depth[1], 8); // 150
	EXPECT_LE(s.bit_depth[2], 1); // rounding noise only
	for (int c = 0; c < 3; c++)
	{
		// Called only to decode chunk c into real_coef; the value itself is not used.
		eval1(&s, c + 0.5);
		EXPECT_NEAR(s.real_coef[0], c + 1., 0.01);
		EXPECT_NEAR(s.real_coef[1], 0.5 * (c + 1.), 0.01);
		EXPECT_NEAR(s.real_coef[2], 0., 1e-12);
	}
	// the largest coefficient decodes within one step
	EXPECT_NEAR(s.real_coef[0], 3., s.mul[0]);

	// every coefficient 0 in every chunk: one sign bit each, decoding as 0 (no 0 / 0)
	std::fill(nodes.begin(), nodes.end(), 0.);
	node_samples_to_polynomial_signal(&s, nodes.data(), nodes.data(), 0.01);
	EXPECT_EQ(s.bits_per_chunk, 3);
	for (int j = 0; j < 3; j++) EXPECT_EQ(s.bit_depth[j], 0);
	// Adding a zero signal leaves the 5s alone, while overwriting would give 0 and a 0 / 0 step
	// would give NaN.
	double v[2] = {5., 5.};
	polynomial_signal_eval(&s, 1, v, NULL, 1, 1.5, 0.);
	EXPECT_EQ(v[0], 5.);
	EXPECT_EQ(v[1], 5.);
	polynomial_signal_free(&s);
}

TEST(PolynomialSignal, SineEncodedAndEvaluated)
{
	const double rate = 1000.;
	std::vector<float> x = sine(400, 50., rate);
	polynomial_signal_t s = sample_signal_to_polynomial_signal(x.data(), x.size(), sampling_func_float_mono, 1, 5,
	                                                           rate, 1e9, 400., 200., 1e-5);
	EXPECT_EQ(s.coef_count, 6);
	EXPECT_DOUBLE_EQ(s.max_freq, 500.);
	// ceil(22.5) is 23, so L = 47 and 400 samples give 447 chunks.
	EXPECT_EQ(s.chunk_count, 400u + 47u); // L = 2 * ceil(22.5) + 1
	// between the samples too, away from the ends
	const size_t n = 500;
	// Real and imaginary parts alternate, hence two values per point.
	std::vector<double> v(2 * n, 0.);
	polynomial_signal_eval(&s, n, v.data(), NULL, 1, 0.1, 0.0004);
	double worst = 0., worst_mag = 0.;
	for (size_t i = 0; i < n; i++)
	{
		double t = 0.1 + i * 0.0004;
		worst = fmax(worst, fabs(v[2 * i] - sin(2. * M_PI * 50. * t)));
		worst_mag = fmax(worst_mag, fabs(hypot(v[2 * i], v[2 * i + 1]) - 1.));
	}
	EXPECT_LT(worst, 2e-3);
	EXPECT_LT(worst_mag, 5e-2); // the analytic signal has unit magnitude (the quadrature kernel decays slowly)
	std::vector<float> f(n, 0.f);
	// Without the imaginary part the values are packed, so point 7 is f[7] here and v[14] above.
	polynomial_signal_eval(&s, n, NULL, f.data(), 0, 0.1, 0.0004);
	EXPECT_NEAR(f[7], v[14], 1e-6);
	polynomial_signal_free(&s);
}

TEST(PolynomialSignal, DcGainAtQuarterRate)
{
	const double rate = 1000.;
	std::vector<float> x(300, 1.f);
	polynomial_signal_t s = sample_signal_to_polynomial_signal(x.data(), x.size(), sampling_func_float_mono, 0, 4,
	                                                           rate, 1e9, rate / 4., 100., 1e-6);
	// A constant 1 has to stay 1 both on samples (0.13, 0.15) and between them (0.1502).
	for (double t : {0.13, 0.15, 0.1502}) EXPECT_NEAR(eval1(&s, t), 1., 2e-3) << t;
	polynomial_signal_free(&s);
}

TEST(PolynomialSignal, DegreeZeroAndWindowEdges)
{
	std::vector<float> x = sine(50, 30., 1000.);
	polynomial_signal_t s = sample_signal_to_polynomial_signal(x.data(), x.size(), sampling_func_float_mono, 0, 0,
	                                                           1000., 1e9, 300., 300., 1e-4);
	ASSERT_EQ(s.coef_count, 1);
	// Both times lie between 0.0205 and 0.0215, inside one chunk.
	double a = eval1(&s, 0.0206), b = eval1(&s, 0.0214); // chunks start at odd half milliseconds
	EXPECT_EQ(a, b);                                     // one chunk, one constant
	EXPECT_EQ(a, s.real_coef[0]);

	// points before the start are skipped, those from the end on are not written
	std::vector<double> v(10, 7.);
	// Point i is at start + (i - 2) * dt: points 0 and 1 come before the start, and point 6 falls
	// exactly on the end, which is excluded.
	double dt = (s.end_time - s.start_time) / 4.;
	polynomial_signal_eval(&s, 10, v.data(), NULL, 0, s.start_time - 2. * dt, dt);
	EXPECT_EQ(v[0], 7.);
	EXPECT_EQ(v[1], 7.);
	EXPECT_NE(v[3], 7.);
	for (int i = 6; i < 10; i++) EXPECT_EQ(v[i], 7.) << i;
	polynomial_signal_free(&s);
}

TEST(PolynomialSignal, ReencodeReproducesNodes)
{
	std::vector<float> x = sine(120, 40., 1000.);
	polynomial_signal_t s = sample_signal_to_polynomial_signal(x.data(), x.size(), sampling_func_float_mono, 1, 3,
	                                                           1000., 1e9, 300., 200., 1e-3);
	polynomial_signal_t d;
	polynomial_signal_to_polynomial_signal(&d, &s, 3, s.chunk_dur, 1e-6);
	EXPECT_EQ(d.chunk_count, s.chunk_count);
	ASSERT_NE(d.imag_stream, nullptr);
	// at the nodes (those of the chunk's ends are shared with the neighbour)
	for (size_t k = 40; k < 90; k += 7)
		for (int j = 0; j < 4; j++)
		{
			// Dividing by cos(pi / 8) stretches the four nodes to reach -1 and 1, and the rest
			// maps them to 0..1 of the chunk. For j = 0 this is the chunk's end, for j = 1 about
			// 0.707, for j = 3 its start.
			double t = d.start_time + k * d.chunk_dur +
			           (cos((j + 0.5) * M_PI / 4.) / cos(M_PI / 8.) * 0.5 + 0.5) * d.chunk_dur;
			double p[2] = {0, 0}, q[2] = {0, 0};
			polynomial_signal_eval(&s, 1, p, NULL, 1, t, 0.);
			polynomial_signal_eval(&d, 1, q, NULL, 1, t, 0.);
			EXPECT_NEAR(p[0], q[0], 1e-5);
			EXPECT_NEAR(p[1], q[1], 1e-5);
		}
	// A chunk duration of 0 is reported on stderr and leaves an empty signal, which can still be
	// evaluated and freed.
	polynomial_signal_t bad;
	testing::internal::CaptureStderr();
	polynomial_signal_to_polynomial_signal(&bad, &s, 3, 0., 1e-6);
	EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
	EXPECT_EQ(bad.chunk_count, 0u);
	polynomial_signal_eval(&bad, 1, NULL, NULL, 0, 0., 0.);
	polynomial_signal_free(&bad);
	polynomial_signal_free(&d);
	polynomial_signal_free(&s);
}

TEST(PolynomialSignal, TextReport)
{
	polynomial_signal_t s = two_chunk_fixture();
	FILE *f = tmpfile();
	ASSERT_NE(f, nullptr);
	polynomial_signal_to_file(f, &s);
	// A stream that was just written has to be repositioned before it is read.
	rewind(f);
	char buf[512] = {0};
	size_t got = fread(buf, 1, sizeof buf, f);
	fclose(f);
	// Built from the byte count, so a stray zero byte in the report would show up as a difference.
	std::string text(buf, got);
	// The report ends with the raw stream: 14 bits round up to 2 bytes.
	const char *want = "Start time: 0 sec\nOriginal start time: 0 sec\nOriginal end time: 0.5 sec\nEnd time: 0.5 "
	                   "sec\nChunk duration: 0.25 sec\nMax freq: 0 Hz\nChunk count: 2\n\nBits per chunk: 7\nDegree "
	                   "1\nDegree bit depths:\n3\n2\n\nDegree multipliers:\n0.5\n0.25\n\nReal coefs:\n\x5F\x44";
	EXPECT_EQ(text, std::string(want));
	polynomial_signal_free(&s);
}
