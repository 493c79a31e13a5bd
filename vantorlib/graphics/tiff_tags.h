// TIFF field type sizes, the tag name table and the IFD entry printer.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes per value of a TIFF field type (1 to 18), 0 for others.
int tiff_tag_type_size(int type);

// The tag name table, ended by a row whose number is below 1; the first row of a number wins.
typedef struct
{
	int tag;
	const char *name;
} tifftag_t;
extern const tifftag_t tifftag[];

const char *find_tifftag_name(int tag); // NULL when unknown
// Prints one IFD entry; value_field points at its 4-byte value field. Out-of-line values outside the file are
// not printed.
void print_tiff_tag(const uint8_t *data, size_t size, const uint8_t *value_field, int tag, int type, uint32_t count);
