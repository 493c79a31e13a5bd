/*
 * Turns samples into quantised Chebyshev chunks and evaluates them at arbitrary times. Both
 * encoders fill an array of values at the Chebyshev nodes of each chunk, one by spreading samples
 * through a filter kernel, the other by evaluating an existing signal, and pass it to
 * node_samples_to_polynomial_signal, which needs the counts set and alloc_arrays run first.
 * Evaluation decodes one chunk at a time into arrays held by the signal and records it in
 * current_chunk, so threads sharing one signal must take turns.
 */
#include "vantorlib/files/polynomial_signal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/files/bit_stream.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/math/chebyshev.h"

namespace
{
// cos(pi / 2n), over the edge factor in edge mode: u = (2s - 1) * chunk_u_factor
double chunk_u_factor(int n) { return cos(M_PI / (2. * n)) / chebyshev_node_edge_factor(); }

// Position of node j in [0, 1]; node 0 is the one at the end
double node_pos(int n, int j) { return cos((j + 0.5) * M_PI / n) / chunk_u_factor(n) * 0.5 + 0.5; }

void decode_chunk(const polynomial_signal_t *s, const uint8_t *stream, int64_t k, double *coef)
{
	// Chunks have equal bit size and need not start on a byte: with depths 3 and 1 a chunk takes 4
	// + 2 = 6 bits and chunk 2 starts at bit 12.
	size_t pos = (size_t)k * s->bits_per_chunk;
	for (int j = 0; j < s->coef_count; j++)
	{
		int neg = (int)get_bits_in_stream_inc(stream, &pos, 1);
		double v = (double)get_bits_in_stream_inc(stream, &pos, s->bit_depth[j]) * s->mul[j];
		coef[j] = neg ? -v : v;
	}
}

// Bit length of v (0 for 0)
int bit_length(uint64_t v)
{
	int n = 0;
	while (v)
	{
		n++;
		v >>= 1;
	}
	return n;
}

size_t stream_bytes(const polynomial_signal_t *s) { return ((size_t)s->bits_per_chunk * s->chunk_count + 7) / 8; }

// The decoded-coefficient arrays and the per-degree tables for s->coef_count coefficients
void alloc_arrays(polynomial_signal_t *s, int imaginary)
{
	s->bit_depth = (uint8_t *)calloc(s->coef_count, 1);
	s->mul = (double *)calloc(s->coef_count, sizeof(double));
	s->real_coef = (double *)calloc(s->coef_count, sizeof(double));
	s->imag_coef = imaginary ? (double *)calloc(s->coef_count, sizeof(double)) : NULL;
	s->current_chunk = -1;
}
} // namespace

double sampling_func_float_mono(void *data, size_t i) { return ((const float *)data)[i]; }

void set_bits_in_stream_inc(uint8_t *stream, size_t *position, int bits, uint64_t value)
{
	set_bits_in_stream(stream, *position, bits, value);
	if (bits > 0) *position += bits;
}

uint64_t get_bits_in_stream_inc(const uint8_t *stream, size_t *position, int bits)
{
	// the stream reader takes at most 31 bits at a time
	uint64_t v = 0;
	while (bits > 0)
	{
		int take = bits > 31 ? 31 : bits;
		v = (v << take) | get_bits_in_stream(stream, *position, take);
		*position += take;
		bits -= take;
	}
	return v;
}

// Multiplies each chunk's node values by a cosine matrix to get its coefficients, then derives one
// bit depth and scale per degree from the largest magnitude over all chunks and both parts.
// Packing needs these, hence the separate passes.
void node_samples_to_polynomial_signal(polynomial_signal_t *s, const double *real, const double *imag, double step)
{
	const int n = s->coef_count;
	const size_t K = s->chunk_count;
	std::vector<double> M((size_t)n * n), cr((size_t)n * K), ci(imag ? (size_t)n * K : 0);
	// Row k yields coefficient k. For n = 2 and values a, b the rows give (a + b) / 2 and 0.7071
	// (a - b); at node 0, u = 0.7071, the series adds up to a again.
	for (int k = 0; k < n; k++)
		for (int j = 0; j < n; j++) M[k * n + j] = cos(M_PI * k * (j + 0.5) / n) / n * (k ? 2. : 1.);

	std::vector<double> maxabs(n, 0.);
	for (size_t c = 0; c < K; c++)
		for (int k = 0; k < n; k++)
		{
			double vr = 0., vi = 0.;
			for (int j = 0; j < n; j++)
			{
				vr += M[k * n + j] * real[c * n + j];
				if (imag) vi += M[k * n + j] * imag[c * n + j];
			}
			cr[c * n + k] = vr;
			maxabs[k] = fmax(maxabs[k], fabs(vr));
			if (imag)
			{
				ci[c * n + k] = vi;
				maxabs[k] = fmax(maxabs[k], fabs(vi));
			}
		}

	std::vector<double> g(n);
	s->bits_per_chunk = 0;
	for (int k = 0; k < n; k++)
	{
		// Magnitude 10 with step 1 gives q = 10, so depth 4, g = 15.5 and mul = 10 / 15.5 = 0.645,
		// finer than the step asked for.
		double q = ceil(maxabs[k] / step);
		// Stops at 63 bits because converting a double beyond the range of uint64_t is undefined;
		// an infinite q ends here too.
		int depth = q >= 0x1p63 ? 63 : q > 0. ? bit_length((uint64_t)q) : 0;
		s->bit_depth[k] = (uint8_t)depth;
		s->bits_per_chunk += depth + 1;
		g[k] = ldexp(1., depth) - 1. + 0.5;
		s->mul[k] = maxabs[k] / g[k];
	}

	size_t bytes = stream_bytes(s);
	free(s->real_stream);
	free(s->imag_stream);
	s->real_stream = (uint8_t *)calloc(bytes ? bytes : 1, 1);
	s->imag_stream = imag ? (uint8_t *)calloc(bytes ? bytes : 1, 1) : NULL;
	s->current_chunk = -1;

	for (int part = 0; part < (imag ? 2 : 1); part++)
	{
		uint8_t *stream = part ? s->imag_stream : s->real_stream;
		const double *coefs = part ? ci.data() : cr.data();
		size_t pos = 0;
		for (size_t c = 0; c < K; c++)
			for (int k = 0; k < n; k++)
			{
				// a coefficient that is 0 in every chunk has no scale: magnitude 0
				double v = maxabs[k] > 0. ? coefs[c * n + k] * g[k] / maxabs[k] : 0.;
				double top = ldexp(1., s->bit_depth[k]) - 1.;
				// The largest coefficient scales to top + 0.5 and would round up out of its field;
				// with depth 4, 15.5 becomes 16 and is cut to 15, half a mul off.
				double mag = fmin(nearbyint(fabs(v)), top);
				set_bits_in_stream_inc(stream, &pos, 1, v < 0.);
				// At depth 63, top as a double is 2^63, so the largest 63-bit integer is stored
				// instead.
				set_bits_in_stream_inc(stream, &pos, s->bit_depth[k],
				                       mag >= 0x1p63 ? (1ULL << 63) - 1 : (uint64_t)mag);
			}
	}
}

// Uses chunks of one sample period, so each sample meets the nodes at the same offsets and one
// kernel table of L chunks serves them all. max_freq only limits the value recorded in the signal;
// cutoff and transition shape the filter.
polynomial_signal_t sample_signal_to_polynomial_signal(void *data, size_t count, polynomial_signal_sampler_t sampler,
                                                       int imaginary, int degree, double rate, double max_freq,
                                                       double cutoff, double transition, double step)
{
	polynomial_signal_t s = {};
	s.current_chunk = -1;
	const double r = 1. / rate;
	const size_t L = 2 * (size_t)ceil(4.5 * rate / transition) + 1;
	const double S = L * r;
	// Half a kernel before sample 0, which makes the kernel of sample i begin at chunk i.
	s.start_time = -S / 2.;
	s.end_time = count * r + S / 2.;
	s.orig_start_time = 0.;
	s.orig_end_time = count * r;
	s.chunk_dur = r;
	s.max_freq = fmin(max_freq, transition / 2. + cutoff);
	s.chunk_count = count + L;
	s.coef_count = degree + 1;
	const int n = s.coef_count;
	alloc_arrays(&s, imaginary);

	// kernel: the sinc of the cutoff scaled to unit gain at DC, and its quadrature, under a gaussian-like window
	std::vector<double> kr(L * n), ki(L * n);
	const double gain = 2. * cutoff / rate;
	for (size_t P = 0; P < L; P++)
		for (int j = 0; j < n; j++)
		{
			double W = (node_pos(n, j) + P) * r - S / 2.;
			double X = fabs(W) / (S / 2.), w = 0.;
			if (X < 1.)
			{
				// 1.7677669529663689 squared is 3.125 and exp(-3.125) is the constant subtracted,
				// so e reaches 0 at X = 1; dividing by (1 - 0.0439369)^2 = 0.914057 makes the
				// window 1 at the centre.
				double e =
				    exp(-(1.7677669529663689 * X) * (1.7677669529663689 * X)) - 0.0439369336234074;
				w = e * e / 0.9140565868894128;
			}
			double th = 2. * M_PI * cutoff * W;
			// The limits at the kernel's centre are written out, as the formulas would give 0 / 0
			// there.
			kr[P * n + j] = W == 0. ? w * gain : w * gain * sin(th) / th;
			ki[P * n + j] = W == 0. ? 0. : w * gain * (1. - cos(th)) / th;
		}

	std::vector<double> nr(s.chunk_count * n, 0.), ni(imaginary ? s.chunk_count * n : 0, 0.);
	for (size_t i = 0; i < count; i++)
	{
		double x = sampler(data, i);
		for (size_t P = 0; P < L; P++)
			for (int j = 0; j < n; j++)
			{
				nr[(i + P) * n + j] += x * kr[P * n + j];
				if (imaginary) ni[(i + P) * n + j] += x * ki[P * n + j];
			}
	}
	node_samples_to_polynomial_signal(&s, nr.data(), imaginary ? ni.data() : NULL, step);
	return s;
}

// Samples src at the nodes of the new chunks and encodes those values. dst must be a different
// object from src, as it is cleared before src is read.
polynomial_signal_t *polynomial_signal_to_polynomial_signal(polynomial_signal_t *dst, polynomial_signal_t *src,
                                                            int degree, double chunk_duration, double step)
{
	*dst = {};
	dst->current_chunk = -1;
	double chunks = ceil((src->end_time - src->start_time) / chunk_duration);
	if (!(chunk_duration > 0.) || !(chunks >= 0. && chunks < 0x1p40) || degree < 0)
	{
		wrfprintf(stderr, "polynomial_signal_to_polynomial_signal(): invalid chunk duration %g or degree %d\n",
		          chunk_duration, degree);
		return dst;
	}
	dst->start_time = src->start_time;
	dst->end_time = src->end_time;
	dst->orig_start_time = src->orig_start_time;
	dst->orig_end_time = src->orig_end_time;
	dst->max_freq = src->max_freq;
	dst->chunk_dur = chunk_duration;
	dst->chunk_count = (size_t)chunks;
	dst->coef_count = degree + 1;
	const int n = dst->coef_count;
	const int has_imag = src->imag_stream != NULL;
	alloc_arrays(dst, has_imag);

	std::vector<double> nr(dst->chunk_count * n), ni(has_imag ? dst->chunk_count * n : 0);
	for (size_t k = 0; k < dst->chunk_count; k++)
		for (int j = 0; j < n; j++)
		{
			// The evaluation adds to v, so it must start at 0. The last chunk can reach past
			// end_time (10 s in 0.3 s chunks makes 34, up to 10.2 s), and nodes there stay 0.
			double t = dst->start_time + k * chunk_duration + node_pos(n, j) * chunk_duration,
			       v[2] = {0., 0.};
			polynomial_signal_eval(src, 1, v, NULL, has_imag, t, 0.);
			nr[k * n + j] = v[0];
			if (has_imag) ni[k * n + j] = v[1];
		}
	node_samples_to_polynomial_signal(dst, nr.data(), has_imag ? ni.data() : NULL, step);
	return dst;
}

void polynomial_signal_eval(polynomial_signal_t *s, size_t count, double *acc, float *facc, int want_imaginary,
                            double t0, double dt)
{
	if (s->chunk_count == 0 || s->real_stream == NULL) return;
	// Decides the layout for the whole call: acc and facc need 2 * count elements when this is
	// set, otherwise count, even if the caller asked for imaginary values.
	const int imag = want_imaginary && s->imag_stream && s->imag_coef;
	const double k0 = floor((t0 - s->start_time) / s->chunk_dur);
	if (!(k0 < (double)s->chunk_count) || !(t0 < s->end_time)) return;
	double first = 0.;
	if (t0 < s->start_time)
	{
		if (!(dt > 0.)) return;
		// Skips to the first time inside the span: start 0, t0 = -1 and dt = 0.3 give 4, time 0.2.
		// Earlier entries are left untouched.
		first = ceil((s->start_time - t0) / dt);
		if (!(first < (double)count)) return;
	}
	const int n = s->coef_count;
	const double uf = chunk_u_factor(n);
	for (size_t i = (size_t)first; i < count; i++)
	{
		double t = t0 + i * dt;
		if (!(t < s->end_time)) break;
		// rounding may put a time just inside the end into chunk_count, or one at the start below 0
		double kd = floor((t - s->start_time) / s->chunk_dur);
		int64_t k = kd < 0. ? 0 : kd >= (double)s->chunk_count ? (int64_t)s->chunk_count - 1 : (int64_t)kd;
		// With start 0 and chunk_dur 0.5, t = 1.125 lies in chunk 2 at s = 0.25, so u = -0.5 * uf.
		double u = ((t - (k * s->chunk_dur + s->start_time)) / s->chunk_dur * 2. - 1.) * uf;
		if (k != s->current_chunk)
		{
			decode_chunk(s, s->real_stream, k, s->real_coef);
			if (imag) decode_chunk(s, s->imag_stream, k, s->imag_coef);
			s->current_chunk = k;
		}
		double vr = eval_chebyshev_polynomial(s->real_coef, n - 1, u);
		if (imag)
		{
			double vi = eval_chebyshev_polynomial(s->imag_coef, n - 1, u);
			if (acc) acc[2 * i] += vr, acc[2 * i + 1] += vi;
			if (facc) facc[2 * i] += (float)vr, facc[2 * i + 1] += (float)vi;
		}
		else
		{
			if (acc) acc[i] += vr;
			if (facc) facc[i] += (float)vr;
		}
	}
}

void polynomial_signal_to_file(FILE *file, polynomial_signal_t *s)
{
	fprintf_override(file, "Start time: %.17g sec\n", s->start_time);
	fprintf_override(file, "Original start time: %.17g sec\n", s->orig_start_time);
	fprintf_override(file, "Original end time: %.17g sec\n", s->orig_end_time);
	fprintf_override(file, "End time: %.17g sec\n", s->end_time);
	fprintf_override(file, "Chunk duration: %.17g sec\n", s->chunk_dur);
	fprintf_override(file, "Max freq: %.17g Hz\n", s->max_freq);
	fprintf_override(file, "Chunk count: %zd\n", (ssize_t)s->chunk_count);
	fprintf_override(file, "\nBits per chunk: %d\n", s->bits_per_chunk);
	fprintf_override(file, "Degree %d\n", s->coef_count - 1);
	fprintf_override(file, "Degree bit depths:\n");
	for (int j = 0; j < s->coef_count; j++) fprintf_override(file, "%d\n", s->bit_depth[j]);
	fprintf_override(file, "\nDegree multipliers:\n");
	for (int j = 0; j < s->coef_count; j++) fprintf_override(file, "%.17g\n", s->mul[j]);
	size_t bytes = stream_bytes(s);
	fprintf_override(file, "\nReal coefs:\n");
	// Raw packed bytes inside the text; they may contain newlines, so a reader has to compute the
	// length from the chunk count and bits per chunk.
	if (s->real_stream) fwrite_override(s->real_stream, 1, bytes, file);
	if (s->imag_stream)
	{
		fprintf_override(file, "\n\nImaginary coefs:\n");
		fwrite_override(s->imag_stream, 1, bytes, file);
	}
}

// Frees the arrays but not the struct. With the pointers cleared, a second call does nothing and
// polynomial_signal_eval returns at once on the NULL stream.
void polynomial_signal_free(polynomial_signal_t *s)
{
	free(s->bit_depth);
	free(s->mul);
	free(s->real_stream);
	free(s->imag_stream);
	free(s->real_coef);
	free(s->imag_coef);
	s->bit_depth = NULL;
	s->mul = NULL;
	s->real_stream = s->imag_stream = NULL;
	s->real_coef = s->imag_coef = NULL;
}
