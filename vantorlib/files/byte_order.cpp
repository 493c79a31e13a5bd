/*
 * Converts integers to and from a fixed byte order, on streams and in memory, using shifts so that
 * the host's own endianness never matters. Stream access runs through get_byte and put_byte,
 * except for the 64-bit little-endian pair, which moves eight bytes in one call and converts them
 * with the memory routines. Memory readers add their width to an optional counter but cannot move
 * the caller's pointer, whereas the write_ functions do advance it.
 */
#include "vantorlib/files/byte_order.h"

#include "vantorlib/files/io_override.h"

// Streams, one byte at a time through the thread's overrides

static uint8_t get_byte(FILE *f)
{
	uint8_t c = 0;
	// A failed read counts as a zero byte and the callers carry on, so a big-endian 32-bit read
	// that gets only 12 34 returns 0x12340000.
	if (fread_override(&c, 1, 1, f) != 1) return 0;
	return c;
}

static size_t put_byte(FILE *f, uint8_t c) { return fwrite_override(&c, 1, 1, f); }

static uint64_t fread_be(FILE *f, int n)
{
	uint64_t v = 0;
	for (int i = 0; i < n; i++) v = v << 8 | get_byte(f);
	return v;
}

static uint64_t fread_le(FILE *f, int n)
{
	uint64_t v = 0;
	// Without the cast the byte would be shifted as a signed int, and a top byte of 0x80 or more
	// would spread its sign into the upper half.
	for (int i = 0; i < n; i++) v |= (uint64_t)get_byte(f) << (8 * i);
	return v;
}

static size_t fwrite_be(FILE *f, uint64_t v, int n)
{
	size_t written = 0;
	// Each put_byte adds 0 or 1, so the sum is the byte count; a failure does not stop the loop.
	for (int i = n - 1; i >= 0; i--) written += put_byte(f, (uint8_t)(v >> (8 * i)));
	return written;
}

static size_t fwrite_le(FILE *f, uint64_t v, int n)
{
	size_t written = 0;
	for (int i = 0; i < n; i++) written += put_byte(f, (uint8_t)(v >> (8 * i)));
	return written;
}

uint8_t fread_byte8(FILE *f) { return get_byte(f); }
uint16_t fread_LE16(FILE *f) { return (uint16_t)fread_le(f, 2); }
uint32_t fread_LE32(FILE *f) { return (uint32_t)fread_le(f, 4); }
uint16_t fread_BE16(FILE *f) { return (uint16_t)fread_be(f, 2); }
uint32_t fread_BE32(FILE *f) { return (uint32_t)fread_be(f, 4); }

uint64_t fread_LE64(FILE *f)
{
	// Zeroed first, so a short read leaves zeros in the missing high bytes.
	uint8_t b[8] = {0};
	fread_override(b, 1, 8, f);
	return read_LE64(b, NULL);
}

uint64_t fread_BE64(FILE *f)
{
	// Reading the high half in its own statement fixes the order of the two reads.
	uint64_t hi = fread_BE32(f);
	return hi << 32 | fread_BE32(f);
}

uint64_t fread_LEB128(FILE *f, int is_signed)
{
	uint64_t v = 0;
	int shift = 0;
	uint8_t c = 0;

	// At most ten groups: the tenth carries bit 63, anything further would shift past the value
	for (int i = 0; i < 10; i++)
	{
		// When the stream ends early, the groups gathered so far are returned without sign
		// extension.
		if (fread_override(&c, 1, 1, f) != 1) return v;
		// Bytes E5 8E 26 give 0x65 + (0x0E << 7) + (0x26 << 14) = 624485.
		v |= (uint64_t)(c & 0x7F) << shift;
		shift += 7;
		if ((c & 0x80) == 0) break;
	}

	// c still holds the last byte. A lone 7F has bit 6 set and shift 7, which gives -1. After ten
	// groups shift is 70, and the test avoids an undefined shift.
	if (is_signed && shift < 64 && (c & 0x40)) v |= ~0ULL << shift;
	return v;
}

size_t fwrite_byte8(FILE *f, uint8_t v) { return put_byte(f, v); }
size_t fwrite_LE16(FILE *f, uint16_t v) { return fwrite_le(f, v, 2); }
size_t fwrite_LE32(FILE *f, uint32_t v) { return fwrite_le(f, v, 4); }
size_t fwrite_BE16(FILE *f, uint16_t v) { return fwrite_be(f, v, 2); }
size_t fwrite_BE32(FILE *f, uint32_t v) { return fwrite_be(f, v, 4); }

size_t fwrite_LE64(FILE *f, uint64_t v)
{
	uint8_t b[8];
	print_LE64(b, v);
	return fwrite_override(b, 1, 8, f);
}

size_t fwrite_BE64(FILE *f, uint64_t v) { return fwrite_BE32(f, (uint32_t)(v >> 32)) + fwrite_BE32(f, (uint32_t)v); }

size_t fwrite_ULEB128(FILE *f, uint64_t v)
{
	size_t written = 0;
	// 300 is written as AC 02: the low seven bits with the continuation bit, then 2.
	while (v > 127)
	{
		written += put_byte(f, (uint8_t)((v & 0x7F) | 0x80));
		v >>= 7;
	}
	return written + put_byte(f, (uint8_t)v);
}

size_t fwrite_SLEB128(FILE *f, int64_t v)
{
	size_t written = 0;
	// The last byte holds seven bits with bit 6 as the sign, hence the range -64 to 63. 64
	// therefore needs two bytes, C0 00.
	while (v < -64 || v > 63)
	{
		written += put_byte(f, (uint8_t)((v & 0x7F) | 0x80));
		v >>= 7; // arithmetic
	}
	return written + put_byte(f, (uint8_t)(v & 0x7F));
}

// Memory

static inline const uint8_t *bytes(const void *p) { return (const uint8_t *)p; }
static inline void count(size_t *n, size_t w)
{
	if (n) *n += w;
}

uint32_t read_byte8(const void *p, size_t *n)
{
	count(n, 1);
	return bytes(p)[0];
}

int32_t read_byte8s(const void *p, size_t *n)
{
	count(n, 1);
	return (int8_t)bytes(p)[0];
}

int32_t read_byte8s_offset(const void *p, size_t *n)
{
	count(n, 1);
	return (int32_t)bytes(p)[0] - 128;
}

uint32_t read_LE16(const void *p, size_t *n)
{
	const uint8_t *b = bytes(p);
	count(n, 2);
	return b[0] | (uint32_t)b[1] << 8;
}

uint32_t read_BE16(const void *p, size_t *n)
{
	const uint8_t *b = bytes(p);
	count(n, 2);
	return (uint32_t)b[0] << 8 | b[1];
}

int32_t read_LE16s(const void *p, size_t *n) { return (int16_t)read_LE16(p, n); }
int32_t read_BE16s(const void *p, size_t *n) { return (int16_t)read_BE16(p, n); }

uint32_t read_LE24(const void *p, size_t *n)
{
	const uint8_t *b = bytes(p);
	count(n, 3);
	return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16;
}

uint32_t read_BE24(const void *p, size_t *n)
{
	const uint8_t *b = bytes(p);
	count(n, 3);
	return (uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | b[2];
}

// Moves bit 23 into the sign bit, then shifts back arithmetically: 0xFFFFFE becomes -2.
static inline int32_t sign_extend24(uint32_t v) { return (int32_t)(v << 8) >> 8; }
int32_t read_LE24s(const void *p, size_t *n) { return sign_extend24(read_LE24(p, n)); }
int32_t read_BE24s(const void *p, size_t *n) { return sign_extend24(read_BE24(p, n)); }

uint32_t read_LE32(const void *p, size_t *n) { return (uint32_t)read_LEupto64(p, n, 4); }

uint32_t read_BE32(const void *p, size_t *n)
{
	const uint8_t *b = bytes(p);
	count(n, 4);
	return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

uint64_t read_LE64(const void *p, size_t *n) { return read_LEupto64(p, n, 8); }

uint64_t read_BE64(const void *p, size_t *n)
{
	uint64_t hi = read_BE32(p, n);
	return hi << 32 | read_BE32(bytes(p) + 4, n);
}

uint64_t read_LEupto64(const void *p, size_t *n, int k)
{
	const uint8_t *b = bytes(p);
	// The counter later advances by the clamped k, so a k of 0 or less reads nothing and counts
	// nothing.
	if (k < 0) k = 0;
	if (k > 8) k = 8;

	uint64_t v = 0;
	for (int i = 0; i < k; i++) v |= (uint64_t)b[i] << (8 * i);
	count(n, k);
	return v;
}

static void print_le(void *p, uint64_t v, int w)
{
	uint8_t *b = (uint8_t *)p;
	for (int i = 0; i < w; i++) b[i] = (uint8_t)(v >> (8 * i));
}

static void print_be(void *p, uint64_t v, int w)
{
	uint8_t *b = (uint8_t *)p;
	for (int i = 0; i < w; i++) b[i] = (uint8_t)(v >> (8 * (w - 1 - i)));
}

void print_LE16(void *p, uint16_t v) { print_le(p, v, 2); }
void print_LE24(void *p, uint32_t v) { print_le(p, v, 3); }
void print_LE64(void *p, uint64_t v) { print_le(p, v, 8); }
void print_BE16(void *p, uint16_t v) { print_be(p, v, 2); }
void print_BE24(void *p, uint32_t v) { print_be(p, v, 3); }
void print_BE32(void *p, uint32_t v) { print_be(p, v, 4); }
void print_BE64(void *p, uint64_t v) { print_be(p, v, 8); }

void write_byte8(uint8_t **p, uint8_t v)
{
	**p = v;
	(*p)++;
}

void write_LE16(uint8_t **p, uint16_t v)
{
	print_LE16(*p, v);
	*p += 2;
}
