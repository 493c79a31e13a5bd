// TIFF LZW decoding and the horizontal predictor.

#include "vantorlib/graphics/tiff_lzw.h"

#include <cstring>

#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"

// Codes 0 to 255 stand for single bytes and two more are control codes, so strings start at 258;
// 12 bits can address 4096 entries.
enum
{
	LZW_CLEAR = 256,
	LZW_EOI = 257,
	LZW_FIRST = 258,
	LZW_DICT_SIZE = 4096,
	LZW_MAX_BITS = 12,
};

void tiff_lzw_calc_maxcode(int bits, int *maxcode) { *maxcode = (1 << bits) - 2; }

// At 9 bits maxcode is 510, so an index of 511 moves to 10 bits and 1022. At 12 bits the width
// stays.
void tiff_lzw_calc_bpc(int index, int *bits, int *maxcode)
{
	if (*maxcode < index && *bits < LZW_MAX_BITS)
	{
		(*bits)++;
		tiff_lzw_calc_maxcode(*bits, maxcode);
	}
}

// Dictionary entries as a prefix code and a last byte; strings are written back to front.
typedef struct
{
	uint16_t prefix[LZW_DICT_SIZE];
	uint16_t len[LZW_DICT_SIZE];
	uint8_t last[LZW_DICT_SIZE];
	// Kept per entry so that a new entry finds its byte without walking a prefix chain.
	uint8_t first[LZW_DICT_SIZE];
} lzw_dict_t;

// Later entries may hold leftovers from an earlier strip; the decoder refuses codes above next, so
// they are not read before being rewritten.
static void lzw_dict_init(lzw_dict_t *d)
{
	for (int i = 0; i < 256; i++)
	{
		d->prefix[i] = 0;
		d->len[i] = 1;
		d->last[i] = d->first[i] = (uint8_t)i;
	}
}

// Entry code into out[pos...], bytes at or past limit dropped; the string's length.
static inline size_t lzw_output(const lzw_dict_t *d, int code, uint8_t *out, size_t pos, size_t limit)
{
	const size_t n = d->len[code];
	if (pos + n <= limit)
	{
		uint8_t *p = out + pos + n;
		for (int c = code; p > out + pos; c = d->prefix[c]) *--p = d->last[c];
	}
	else
	{
		// The chain yields the last byte first, so bytes past limit are walked over and skipped.
		// The full length is still returned, which can take pos beyond limit and ends the decoding
		// loop.
		size_t i = pos + n;
		for (int c = code; i > pos; c = d->prefix[c])
			if (--i < limit) out[i] = d->last[c];
	}
	return n;
}

int tiff_lzw_decode(const uint8_t *compressed, size_t compressed_size, buffer_t *out, size_t strip_bytes)
{
	// Thread-local storage keeps these 24 KB off the stack and lets threads decode at the same
	// time.
	thread_local lzw_dict_t dict;
	lzw_dict_t *d = &dict;
	// The extra byte is for the zero written after the output.
	if (buf_alloc_enough(out, out->len + strip_bytes + 1) < out->len + strip_bytes + 1) return -1;
	uint8_t *o = (uint8_t *)out->buf;
	const size_t start = out->len, limit = start + strip_bytes;
	size_t pos = start;

	lzw_dict_init(d);
	int bits = 9, maxcode, next = LZW_FIRST, prev = -1;
	tiff_lzw_calc_maxcode(bits, &maxcode);
	uint64_t acc = 0;
	int acc_bits = 0;
	size_t in = 0;
	int ret = 0;

	while (pos < limit)
	{
		while (acc_bits < bits)
		{
			if (in >= compressed_size) goto end; // no whole code left
			acc = acc << 8 | compressed[in++];
			acc_bits += 8;
		}
		acc_bits -= bits;
		// Used bits stay above acc_bits and are masked off. Bytes 0x80 0x00 give 256 as the first
		// 9-bit code and leave 7 bits.
		const int code = (int)(acc >> acc_bits) & ((1 << bits) - 1);

		if (code == LZW_EOI) break;
		if (code == LZW_CLEAR)
		{
			next = LZW_FIRST;
			bits = 9;
			tiff_lzw_calc_maxcode(bits, &maxcode);
			// No previous string exists now, so the next code adds no entry. Decoding also starts
			// in this state, so a leading clear code is not required.
			prev = -1;
			continue;
		}
		if (prev < 0)
		{
			// The first code after a clear is a single byte
			if (code > 255)
			{
				wrfprintf(stderr, "Out of range code %d (new_index %d)\n", code, next);
				vn_set_last_error(VN_ERR_DAMAGED, "LZW code %d out of range", code);
				ret = -1;
				break;
			}
			o[pos++] = (uint8_t)code;
			prev = code;
			continue;
		}
		if (code > next || (code == next && next >= LZW_DICT_SIZE))
		{
			wrfprintf(stderr, "Out of range code %d (new_index %d)\n", code, next);
			vn_set_last_error(VN_ERR_DAMAGED, "LZW code %d out of range", code);
			ret = -1;
			break;
		}

		// A full dictionary stays as it is until the next clear code
		const int add = next < LZW_DICT_SIZE;
		if (code < next)
		{
			pos += lzw_output(d, code, o, pos, limit);
			if (add)
			{
				d->prefix[next] = (uint16_t)prev;
				// A new entry is the previous string plus the first byte of the current one.
				d->last[next] = d->first[code];
				d->first[next] = d->first[prev];
				d->len[next] = (uint16_t)(d->len[prev] + 1);
			}
		}
		else // code == next: the previous string and its own first byte
		{
			// The entry must be filled before it is output, since the code refers to itself. After
			// 97, code 258 becomes "aa".
			d->prefix[next] = (uint16_t)prev;
			d->last[next] = d->first[prev];
			d->first[next] = d->first[prev];
			d->len[next] = (uint16_t)(d->len[prev] + 1);
			pos += lzw_output(d, code, o, pos, limit);
		}
		if (add)
		{
			next++;
			tiff_lzw_calc_bpc(next, &bits, &maxcode);
		}
		prev = code;
	}
end:
	// A last string may have run past limit, though its extra bytes were not stored.
	out->len = pos < limit ? pos : limit;
	o[out->len] = 0;
	return ret;
}

void tiff_lzw_diff_decode(uint8_t *data, xyi_t dim, int channels, int bits, int big_endian)
{
	if (data == NULL || dim.x < 2 || dim.y < 1 || channels < 1) return;
	const size_t w = (size_t)dim.x, ch = (size_t)channels, n = w * ch;
	for (size_t y = 0; y < (size_t)dim.y; y++)
	{
		if (bits == 8)
		{
			uint8_t *p = data + y * n;
			// Runs left to right because p[i - ch] must already be restored. Sums wrap: 250
			// followed by a difference of 10 gives 4.
			for (size_t i = ch; i < n; i++) p[i] = (uint8_t)(p[i] + p[i - ch]);
		}
		else if (bits == 16)
		{
			uint8_t *p = data + y * n * 2;
			// h and l are the positions of the high and low byte within a sample.
			const int h = big_endian ? 0 : 1, l = 1 - h;
			for (size_t i = ch; i < n; i++)
			{
				uint8_t *s = p + 2 * i, *q = p + 2 * (i - ch);
				const uint16_t v = (uint16_t)(((s[h] << 8) | s[l]) + ((q[h] << 8) | q[l]));
				s[h] = (uint8_t)(v >> 8);
				s[l] = (uint8_t)v;
			}
		}
		else if (bits == 32)
		{
			uint8_t *p = data + y * n * 4;
			for (size_t i = ch; i < n; i++)
			{
				uint8_t *s = p + 4 * i, *q = p + 4 * (i - ch);
				uint32_t a = 0, b = 0;
				for (int k = 0; k < 4; k++)
				{
					const int j = big_endian ? k : 3 - k;
					a = a << 8 | s[j];
					b = b << 8 | q[j];
				}
				a += b;
				// Writes the lowest byte first, to the last position in big-endian order and the
				// first in little-endian.
				for (int k = 3; k >= 0; k--, a >>= 8) s[big_endian ? k : 3 - k] = (uint8_t)a;
			}
		}
	}
}
