// Byte builders and tone measurements for the sound file tests.
#pragma once

#include "support/test_files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

typedef std::vector<uint8_t> bytes_t;

static inline void put_le(bytes_t &b, uint64_t v, int n)
{
	for (int i = 0; i < n; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

static inline void put_be(bytes_t &b, uint64_t v, int n)
{
	for (int i = n - 1; i >= 0; i--) b.push_back((uint8_t)(v >> (8 * i)));
}

static inline void put_str(bytes_t &b, const char *s) { b.insert(b.end(), s, s + strlen(s)); }
static inline void put_bytes(bytes_t &b, const bytes_t &x) { b.insert(b.end(), x.begin(), x.end()); }

// A RIFF or FORM chunk with its pad byte
static inline void put_chunk(bytes_t &b, const char *id, const bytes_t &body, int big_endian)
{
	put_str(b, id);
	if (big_endian)
		put_be(b, body.size(), 4);
	else
		put_le(b, body.size(), 4);
	put_bytes(b, body);
	if (body.size() & 1) b.push_back(0);
}

// 80-bit extended of a small positive integer rate
static inline bytes_t ext80(uint32_t rate)
{
	bytes_t b;
	if (rate == 0)
	{
		b.assign(10, 0);
		return b;
	}
	int e = 31;
	while (((rate >> e) & 1) == 0) e--;
	put_be(b, 16383 + e, 2);
	put_be(b, (uint64_t)rate << (63 - e), 8);
	return b;
}

static inline bool write_bytes(const std::string &path, const bytes_t &b) { return vn_test_write_bytes(path, b); }

static inline bytes_t read_bytes(const std::string &path) { return vn_test_read_bytes(path); }

// A 16-bit PCM WAV of frames frames; channel c is a sine of freq[c] Hz and amplitude amp[c]
static inline bytes_t make_tone_wav16(int channels, int rate, size_t frames, const double *freq, const double *amp)
{
	bytes_t fmt, data, file;
	put_le(fmt, 1, 2), put_le(fmt, channels, 2), put_le(fmt, rate, 4), put_le(fmt, rate * channels * 2, 4);
	put_le(fmt, channels * 2, 2), put_le(fmt, 16, 2);
	for (size_t i = 0; i < frames; i++)
		for (int c = 0; c < channels; c++)
			put_le(data, (uint16_t)(int16_t)lrint(32767. * amp[c] * sin(2. * M_PI * freq[c] * i / rate)),
			       2);
	put_str(file, "RIFF");
	put_le(file, 4 + 8 + fmt.size() + 8 + data.size(), 4);
	put_str(file, "WAVE");
	put_chunk(file, "fmt ", fmt, 0);
	put_chunk(file, "data", data, 0);
	return file;
}

// Amplitude of the sine of freq Hz in channel c over frames [start, start + n), and the share of the window's
// energy it holds (1 for a pure tone)
static inline void measure_tone(const float *s, int channels, int c, size_t start, size_t n, int rate, double freq,
                                double *amp, double *purity)
{
	double re = 0., im = 0., energy = 0.;
	for (size_t i = start; i < start + n; i++)
	{
		const double x = s[i * channels + c], ph = 2. * M_PI * freq * (double)i / rate;
		re += x * cos(ph);
		im += x * sin(ph);
		energy += x * x;
	}
	*amp = 2. * sqrt(re * re + im * im) / (double)n;
	*purity = energy > 0. ? (*amp * *amp / 2.) / (energy / (double)n) : 0.;
}
