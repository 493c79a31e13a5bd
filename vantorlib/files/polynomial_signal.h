// Polynomial signals: a sampled signal band-limited by a windowed-sinc kernel and cut into chunks, each chunk a
// Chebyshev series of fixed degree whose coefficients are quantised per degree and packed into a bit stream,
// optionally with a second (quadrature) stream forming an analytic signal. Evaluable at any time, re-encodable,
// printable as a text report.
//
// Stream: chunk k occupies bits k * bits_per_chunk on; per coefficient a sign bit (1 negative) then bit_depth[j]
// bits of magnitude, most significant bit first. Value = magnitude * mul[j], negated by the sign.
// Inside a chunk, s in [0, 1) maps to u = (2s - 1) cos(pi / 2n) (over the edge factor in edge mode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef struct
{
	double start_time, end_time;           // s, the represented span
	double orig_start_time, orig_end_time; // s, the source signal
	double chunk_dur;                      // s
	double max_freq;                       // Hz, highest frequency kept
	size_t chunk_count;
	int coef_count;     // degree + 1
	int bits_per_chunk; // sum of (bit depth + 1)
	uint8_t *bit_depth; // coef_count magnitude bit depths
	double *mul;        // coef_count values of one magnitude step
	uint8_t *real_stream;
	uint8_t *imag_stream; // NULL without quadrature part
	double *real_coef;    // coefficients of the current chunk
	double *imag_coef;
	int64_t current_chunk; // -1 for none
} polynomial_signal_t;

typedef double (*polynomial_signal_sampler_t)(void *data, size_t i);

double sampling_func_float_mono(void *data, size_t i); // ((float *)data)[i]

// Encodes count samples at rate samples/s, sample i = sampler(data, i); the kernel passes up to cutoff with a
// transition band of the given width (Hz); step is the quantisation step of the coefficients.
polynomial_signal_t sample_signal_to_polynomial_signal(void *data, size_t count, polynomial_signal_sampler_t sampler,
                                                       int imaginary, int degree, double rate, double max_freq,
                                                       double cutoff, double transition, double step);
// Quantises node samples (chunk_count x coef_count, node 0 first; imag may be NULL) into signal's streams.
void node_samples_to_polynomial_signal(polynomial_signal_t *signal, const double *real, const double *imag,
                                       double step);
// Re-encodes src with another degree and chunk duration into dst (overwritten, not freed). Returns dst; a chunk
// duration that is not positive, or too many chunks, gives an empty dst after a message.
polynomial_signal_t *polynomial_signal_to_polynomial_signal(polynomial_signal_t *dst, polynomial_signal_t *src,
                                                            int degree, double chunk_duration, double step);
// Adds the signal at t0 + i dt, i = 0 ... count - 1, into acc and/or facc (either may be NULL). With
// want_imaginary and a quadrature stream both hold real and imaginary pairs.
void polynomial_signal_eval(polynomial_signal_t *signal, size_t count, double *acc, float *facc, int want_imaginary,
                            double t0, double dt);
void polynomial_signal_to_file(FILE *file, polynomial_signal_t *signal);
void polynomial_signal_free(polynomial_signal_t *signal);

// Bit fields that advance the position; up to 64 bits
void set_bits_in_stream_inc(uint8_t *stream, size_t *position, int bits, uint64_t value);
uint64_t get_bits_in_stream_inc(const uint8_t *stream, size_t *position, int bits);
