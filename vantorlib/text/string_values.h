// Values read from text: time stamps, note names, number lists, two-column files and XML-like fields.
// Garbage gives 0, NaN, NULL or an empty value, never a crash.
#pragma once

#include <cstddef>

#include "vantorlib/core/vector_types.h"

double parse_timestamp(const char *s);  // [h]h:mm:ss[,ddd], [m]m:ss[,ddd] or plain seconds
double parse_music_note(const char *s); // semitones (A4 is 57), NaN when unreadable
// Appends every number strtod finds in s to a growable array of doubles; returns the array.
double *number_list_string_to_array(const char *s, double **array, size_t *count, size_t *alloc);
char *xml_copy_field_string(const char *s, const char *end, const char *open, const char *close);
double xml_copy_field_number(const char *s, const char *end, const char *tag);
