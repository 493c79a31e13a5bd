// Reading character records from a file in the Unicode Character Database's UnicodeData.txt format.
#pragma once

#include "vantorlib/text/unicode.h"

// Reads the file into a new record array and a new page table (*lut) of the codepoint_lut layout. Records are in the
// file's order; the record after the last one has the code point 0xFFFFFFFF and no name. Range pairs ("<..., First>"
// and "<..., Last>") map every code point between them to the first one, whose name becomes "<...>".
// Malformed lines are reported and skipped. Returns NULL (and *lut NULL) with a message when the file cannot be
// opened or holds no record. Free the result with free_unicode_data().
unicode_data_t *load_unicode_data_from_file(const char *path, unicode_lut_index_t ***lut);
// Number of records of a table returned by load_unicode_data_from_file (up to its end marker).
int32_t unicode_data_loaded_count(const unicode_data_t *data);
// Frees a record array made by load_unicode_data_from_file (with its names) and a page table; either may be NULL.
void free_unicode_data(unicode_data_t *data, unicode_lut_index_t **lut);
