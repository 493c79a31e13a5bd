// Quoted arguments of the command language (titles, names, paths): one writer and one reader. The writer escapes
// '\\', '"' and the newline as \\, \" and \n; the reader undoes exactly these three and keeps any other backslash,
// so lines written without escapes read as before.
#pragma once

#include <cstddef>

// A new string (free it) holding text with its backslashes, quotes and newlines escaped; NULL for NULL.
char *quote_escape(const char *text);

// Reads the quoted text whose opening '"' is at p into out (out_size bytes, terminated), unescaping. Returns the
// position after the closing quote; NULL when p does not start with '"', the closing quote is missing or the text
// does not fit out (out then holds an empty string).
const char *quote_scan(const char *p, char *out, size_t out_size);

// The quoted argument after the first '"' of line into out, as quote_scan; NULL when line holds no '"'.
const char *quote_scan_first(const char *line, char *out, size_t out_size);
