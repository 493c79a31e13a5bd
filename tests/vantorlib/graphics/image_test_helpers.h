// Fixture makers for the image file tests: files, Debian tools, small PPM, FITS and TIFF builders.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"

typedef std::vector<uint8_t> bytes_t;

static inline bytes_t read_bytes(const std::string &path) { return vn_test_read_bytes(path); }

static inline void write_bytes(const std::string &path, const bytes_t &b) { vn_test_write_bytes(path, b); }

// Whether a program is on the PATH
static inline bool have_tool(const char *name)
{
	std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
	return system(cmd.c_str()) == 0;
}

// Runs a shell command quietly; true when it succeeded
static inline bool run_quiet(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A binary PPM (P6) of w x h pixels, 8 or 16 bits, whose values come from f(x, y, channel)
template <typename F> static inline bytes_t make_ppm(int w, int h, int bits, F f)
{
	char head[64];
	snprintf(head, sizeof head, "P6\n%d %d\n%d\n", w, h, bits == 16 ? 65535 : 255);
	bytes_t b(head, head + strlen(head));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			for (int c = 0; c < 3; c++)
			{
				const unsigned v = f(x, y, c);
				if (bits == 16) b.push_back((uint8_t)(v >> 8));
				b.push_back((uint8_t)v);
			}
	return b;
}

// An 80-character FITS card
static inline void fits_card(std::string &h, const char *text)
{
	std::string c(text);
	c.resize(80, ' ');
	h += c;
}

// A FITS file: the given cards, END, padding to 2880 bytes, then data (padded too when pad is set)
static inline bytes_t make_fits(const std::vector<std::string> &cards, const bytes_t &data, bool pad = true)
{
	std::string h;
	for (const std::string &c : cards) fits_card(h, c.c_str());
	fits_card(h, "END");
	if (pad) h.resize((h.size() + 2879) / 2880 * 2880, ' ');
	bytes_t b(h.begin(), h.end());
	b.insert(b.end(), data.begin(), data.end());
	if (pad) b.resize((b.size() + 2879) / 2880 * 2880, 0);
	return b;
}

static inline std::string fits_int_card(const char *key, long long v)
{
	char c[81];
	snprintf(c, sizeof c, "%-8s= %20lld", key, v);
	return c;
}

static inline std::string fits_real_card(const char *key, double v)
{
	char c[81];
	snprintf(c, sizeof c, "%-8s= %20.10G", key, v);
	return c;
}

// Little-endian TIFF building: 16- and 32-bit values appended or stored at an offset
static inline void le16(bytes_t &b, unsigned v)
{
	b.push_back((uint8_t)v);
	b.push_back((uint8_t)(v >> 8));
}
static inline void le32(bytes_t &b, uint32_t v)
{
	le16(b, v & 0xFFFF);
	le16(b, v >> 16);
}

typedef struct
{
	int tag, type;
	uint32_t count, value;
} ifd_entry_t;

// An IFD at the end of b with the given entries and next-IFD offset; returns its offset
static inline uint32_t put_ifd(bytes_t &b, const std::vector<ifd_entry_t> &e, uint32_t next)
{
	const uint32_t at = (uint32_t)b.size();
	le16(b, (unsigned)e.size());
	for (const ifd_entry_t &x : e)
	{
		le16(b, x.tag);
		le16(b, x.type);
		le32(b, x.count);
		if (x.type == 3 && x.count == 1)
		{
			le16(b, x.value);
			le16(b, 0);
		}
		else
			le32(b, x.value);
	}
	le32(b, next);
	return at;
}

// An 8-bit grey uncompressed TIFF of w x h pixels, one strip, samples given
static inline bytes_t make_grey8_tiff(int w, int h, const bytes_t &samples, int compression = 1, int photometric = 1)
{
	bytes_t b = {'I', 'I', 42, 0};
	le32(b, 8);
	const uint32_t data_at = 8 + 2 + 9 * 12 + 4;
	put_ifd(b,
	        {{256, 4, 1, (uint32_t)w},
	         {257, 4, 1, (uint32_t)h},
	         {258, 3, 1, 8},
	         {259, 3, 1, (uint32_t)compression},
	         {262, 3, 1, (uint32_t)photometric},
	         {273, 4, 1, data_at},
	         {277, 3, 1, 1},
	         {278, 4, 1, (uint32_t)h},
	         {279, 4, 1, (uint32_t)samples.size()}},
	        0);
	b.insert(b.end(), samples.begin(), samples.end());
	return b;
}

// Bit patterns of a float
static inline uint32_t fbits(float f)
{
	uint32_t u;
	memcpy(&u, &f, 4);
	return u;
}
static inline float bitsf(uint32_t u)
{
	float f;
	memcpy(&f, &u, 4);
	return f;
}
