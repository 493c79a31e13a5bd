// String arrays and the editing of line arrays (see arrayise_text in string_parse.h).
#pragma once

char **make_string_array_copy(const char *const *a, int n); // n new copies
// The index of the first entry equal to s, -1 when none
int find_string_in_string_array(const char *s, const char *const *a, int n);

// Line arrays are rebuilt: a new array is returned, the old one and its text are freed, count is updated.
// index at or past count inserts at the end.
char **string_array_insert_lines(char **lines, int *count, const char *const *new_lines, int n, int index);
char **string_array_insert_line(char **lines, int *count, const char *line, int index);
char **string_array_replace_line(char **lines, int *count, const char *line, int index);
