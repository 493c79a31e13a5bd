// Text printers: growing heap strings, human-readable sizes, durations, numbers, time stamps and dates.
// Indented and escaped output (string_escape.h) and string arrays (string_array.h) are included here.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vantorlib/text/string_array.h"
#include "vantorlib/text/string_escape.h"

// Growing strings. str may be NULL (a new string is returned), alloc may be NULL (exact sizing).
// append adds to the string's end, else replaces its text. Returns the string.
char *vsprintf_realloc(char **str, size_t *alloc, int append, const char *fmt, va_list args);
char *sprintf_realloc(char **str, size_t *alloc, int append, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
char *vsprintf_alloc(const char *fmt, va_list args); // new string of exactly the printed length + 1
char *strcpy_then_free(char *dst, char *src);        // copies src into dst, frees src; returns dst
char *replace_char(char *s, char a, char b);         // in place; returns s
char *string_tolower(char *s);                       // in place; NULL stays NULL

// Human-readable values. Each writes into buf and returns it; buf holds at least VN_SPRINT_BUF_SIZE bytes
// (longer results are truncated to fit).
enum
{
	VN_SPRINT_BUF_SIZE = 64
};
char *sprint_size(char *buf, size_t size);
char *sprint_duration(char *buf, double seconds);
char *sprint_timestamp(char *buf, int decimals, double seconds);       // hh:mm:ss[.d...], decimals 0 to 9
char *sprint_timestamp_short(char *buf, int decimals, double seconds); // s, m:ss or h:mm:ss, then decimals
char *sprint_large_num_simple(char *buf, double x);                    // with a NULL buf, a per-thread buffer is used
const char *get_english_ordinal(int n);
const char *plural_s(long long n);                       // "" for 1, else "s": "%lld sample%s"
const char *short_month_to_long_month(const char *s);    // NULL when no month starts with s's first three letters
char *date_macro_to_nice_date(char *buf, const char *s); // "Jan  2 2024" -> "January 2nd, 2024"
int get_date_macro_year(const char *s);                  // -1 when absent
// "Compiled on ... at ..." [" in location"] and three lines on the language and compilers; buf holds at least
// VN_COMPILE_DATE_BUF_SIZE bytes (a long location is truncated).
enum
{
	VN_COMPILE_DATE_BUF_SIZE = 1024
};
char *sprint_compile_date_fullarg(char *buf, const char *location, const char *date, const char *time);
#define sprint_compile_date(buf, location) sprint_compile_date_fullarg(buf, location, __DATE__, __TIME__)
char *sprint_localtime_now(char *buf); // "%H.%M.%S"; buf holds at least 9 bytes
void fprint_localtime_now(FILE *file);
