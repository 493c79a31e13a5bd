// Integers in a fixed byte order: on streams through the thread's fread_override/fwrite_override (io_override.h),
// and on memory. A stream read that meets the end gives the bytes read so far with zeros for the missing ones
// (feof/ferror on the stream tell it apart); writers return the number of bytes written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Streams
uint8_t fread_byte8(FILE *f);
uint16_t fread_LE16(FILE *f);
uint32_t fread_LE32(FILE *f);
uint64_t fread_LE64(FILE *f);
uint16_t fread_BE16(FILE *f);
uint32_t fread_BE32(FILE *f);
uint64_t fread_BE64(FILE *f); // two fread_BE32, high half first
// LEB128, least significant 7-bit group first. With is_signed, a set bit 6 in the last byte fills the higher bits
// with ones (cast the result to int64_t). Reads at most 10 bytes (64 bits): a longer run of continuation bytes stops
// there; the end of the stream ends the value.
uint64_t fread_LEB128(FILE *f, int is_signed);

size_t fwrite_byte8(FILE *f, uint8_t v);
size_t fwrite_LE16(FILE *f, uint16_t v);
size_t fwrite_LE32(FILE *f, uint32_t v);
size_t fwrite_LE64(FILE *f, uint64_t v);
size_t fwrite_BE16(FILE *f, uint16_t v);
size_t fwrite_BE32(FILE *f, uint32_t v);
size_t fwrite_BE64(FILE *f, uint64_t v); // two fwrite_BE32, high half first
size_t fwrite_ULEB128(FILE *f, uint64_t v);
size_t fwrite_SLEB128(FILE *f, int64_t v);

// Memory readers: n is an optional byte counter advanced by the width.
uint32_t read_byte8(const void *p, size_t *n);
int32_t read_byte8s(const void *p, size_t *n);
int32_t read_byte8s_offset(const void *p, size_t *n); // unsigned byte - 128
uint32_t read_LE16(const void *p, size_t *n);
uint32_t read_BE16(const void *p, size_t *n);
int32_t read_LE16s(const void *p, size_t *n);
int32_t read_BE16s(const void *p, size_t *n);
uint32_t read_LE24(const void *p, size_t *n);
uint32_t read_BE24(const void *p, size_t *n);
int32_t read_LE24s(const void *p, size_t *n);
int32_t read_BE24s(const void *p, size_t *n);
uint32_t read_LE32(const void *p, size_t *n);
uint32_t read_BE32(const void *p, size_t *n);
uint64_t read_LE64(const void *p, size_t *n);
uint64_t read_BE64(const void *p, size_t *n);
uint64_t read_LEupto64(const void *p, size_t *n, int k); // k bytes (1 to 8; clamped), little-endian

// Memory writers
void print_LE16(void *p, uint16_t v);
void print_LE24(void *p, uint32_t v);
void print_LE64(void *p, uint64_t v);
void print_BE16(void *p, uint16_t v);
void print_BE24(void *p, uint32_t v);
void print_BE32(void *p, uint32_t v);
void print_BE64(void *p, uint64_t v);
void write_byte8(uint8_t **p, uint8_t v); // store and advance
void write_LE16(uint8_t **p, uint16_t v);
