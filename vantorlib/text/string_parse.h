// String scanning and parsing: dozenal numbers, fields, line splitting and searches (values read from text
// are declared in string_values.h, included here).
// Every parser here reads outside text: garbage gives 0, NaN, NULL or an empty value, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/text/string_values.h"

// Dozenal numbers: groups separated by ';', group k weighted 12^-k ("1;6" is 1.5, "-0;8" is -8/12).
char *string_parse_fractional_12(const char *s, double *v); // position after the number; s itself and v = 0 when none
double doztof(const char *s);
xy_t doztof_xy(const char *sx, const char *sy);
char *sprint_fractional_12(char *buf, double v); // rounded to 1/144; buf holds at least 32 bytes

// Scanning and counting
char *skip_string(const char *s, const char *fmt); // s advanced by what the format's only stored conversion %n reports
char *skip_line(const char *s);                    // s past the end of the current line, s itself when nothing matches
int string_count_words(const char *s);
int string_count_fields(const char *s, const char *sep);         // occurrences of sep plus one, 0 for NULL
int count_substring_occurrences(const char *s, const char *pat); // non-overlapping; 0 for an empty pattern
char *strstr_after(const char *s, const char *pat);              // just after the first pat, NULL when none
// Copies field n (from 0; negative n counts from the end, -1 the last) of fields separated by the string sep.
// Returns 1, or 0 when there are fewer fields. The _fullarg form writes at most buf_size bytes (truncating the
// field, always NUL-terminated); the short form needs a buffer that holds the field (strlen(s) + 1 always does).
int string_get_field_fullarg(const char *s, const char *sep, int n, char *buf, size_t buf_size);
int string_get_field(const char *s, const char *sep, int n, char *buf);
size_t count_linebreaks(FILE *file);                   // line feeds in an open file, which is rewound afterwards
int find_line_indentation_depth(const char *s);        // leading tabs
char *remove_after_char(char *s, char c);              // cuts s after its last c (kept); returns s
size_t strlen_until_after_char(const char *s, char c); // length up to and including the last c, 0 when absent
char *remove_after_char_copy(const char *s, char c);   // new copy up to and including the last c, NULL when absent
// Splits text in place into lines (line feeds become NUL); array[0] is text itself, so
// free_2d(array, 1) frees both. NULL and count 0 for a NULL text; an empty text gives one pointer and count 0.
char **arrayise_text(char *text, int *count);

// Comparing and searching
int stricmp(const char *a, const char *b);
char *strnstr_i(const char *text, const char *pat, size_t n); // case-insensitive, match wholly within n bytes
void *memmem_vn(const void *buf, size_t len, const void *pat, size_t pat_len);
int compare_varlen_word_to_fixlen_word(const char *word, size_t len, const char *s);
int strcmp_len2(const char *s, const char *prefix); // 0 when s begins with prefix
int check_for_pattern_at_end_of_string(const char *s, const char *suffix);
// Wildcard pattern bytes: 0xFE matches an ASCII digit, 0xFF any byte. Rightmost match, NULL when none.
char *find_pattern_in_string(const char *s, const char *pat);
char *find_date_time_in_string(const char *s); // yyyy-mm-dd?hh.mm.ss

char *make_string_copy_len_fullarg(const char *s, size_t n); // new NUL-terminated copy of n bytes, NULL for NULL
