// Float arrays as base-85 text: a "Base85 %d words" line, then one data line of five digit characters per
// 32-bit value, least significant digit first, digit d written as the character d + 37 ('%' to 'y'), ended by
// "z\n". Every bit pattern, NaN payloads included, survives a round trip.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes the block of rows x values_per_row floats (rows of the row-pointer array). Nothing while an archive is
// replayed (key[116]); with no array, "fprint_base85(): array is NULL\n" on stderr.
void fprint_base85(FILE *stream, float **array, int rows, int values_per_row);
// Called after each row a write on this thread encoded, with the row's value count; a return of 0 ends the write
// there (its block left short: the caller abandons the whole output). NULL: rows are not reported.
extern thread_local int (*base85_row_written)(int64_t values);

// Fills the existing array from a data line, in row order. A NUL or 'z' before the last value ends the data early
// ("Warning: End of Base85 data reached unexpectedly\n"), a character outside '%'..'y' is invalid ("Warning:
// Invalid Base85 data\n"); either way the value being read and all later ones become 0 and reading stops.
// Returns the number of values decoded, rows * values_per_row for a whole block; 0 with no array or line (after
// a message) or when rows or values_per_row is below 1.
int64_t read_base85(const char *line, float **array, int rows, int values_per_row);
