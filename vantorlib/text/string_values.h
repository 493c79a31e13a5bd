// Values read from text: time stamps, note names, number lists, two-column files and XML-like fields.
// Garbage gives 0, NaN, NULL or an empty value, never a crash.
#pragma once

#include <cstddef>

#include "vantorlib/core/vector_types.h"

double parse_timestamp(const char *s);  // [h]h:mm:ss[,ddd], [m]m:ss[,ddd] or plain seconds
double parse_music_note(const char *s); // semitones (A4 is 57), NaN when unreadable
// Where the text of unit ends at s: s holds unit's words and signs, spacing and letter case free, with "px" and
// "pixels" standing for each other as "s", "sec" and "second" do ("px/s" is "pixels/second"). s itself for an
// empty unit, NULL when s begins with anything else.
const char *skip_unit_text(const char *s, const char *unit);
// Reads the number at s (as strtod does) when nothing follows it but unit, which may be left out, and spaces:
// 1 with *v set, else 0 with *v unchanged ("60 px/octave" and "60" read as 60 against "pixels/octave"; "6O",
// "60,5" and "60 cm" do not).
int parse_number_with_unit(const char *s, const char *unit, double *v);
// Appends every number strtod finds in s to a growable array of doubles; returns the array.
double *number_list_string_to_array(const char *s, double **array, size_t *count, size_t *alloc);
char *xml_copy_field_string(const char *s, const char *end, const char *open, const char *close);
double xml_copy_field_number(const char *s, const char *end, const char *tag);
