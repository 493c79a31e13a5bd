// Clocks, sleeping, calendar conversions and frame-duration estimators.
#pragma once

#include <cstdint>
#include <ctime>

// Millisecond wall clock, 32 bits, wrapping; differences are taken unsigned so they hold across a wrap
uint32_t get_time_ms(void);
static inline uint32_t time_ms_elapsed(uint32_t now, uint32_t last) { return now - last; }
uint32_t get_time_diff(uint32_t *last); // ms since *last; stores the current time in *last

// High-resolution monotonic clock in seconds from an arbitrary origin
double get_time_hr(void);
double get_time_diff_hr(double *last); // seconds since *last; stores the current time in *last
double get_thread_time_hr(void);       // processor seconds the calling thread has run, from its start

int sleep_ms(int ms);         // the system call's result
int sleep_hr(double seconds); // the system call's result

// Calendar
double convert_time_to_jd(time_t t);
double get_time_day_fraction(time_t t, int utc); // in UTC when utc is non-zero, else local time
// Summer-time bounds in New York for a tm_year value, as standard-time wall clocks encoded as UTC time_t
void get_new_york_summer_time_bounds(int year, time_t *start, time_t *end);
time_t new_york_time(time_t t, struct tm *tm);      // New York wall clock of UTC t, encoded as UTC; tm optional
time_t time_new_york(struct tm tm);                 // UTC time of a New York wall clock
time_t parse_date_time_string(const char *text);    // "Y-M-D h:m:s" as UTC; NULL gives 0
double parse_date_time_string_hr(const char *text); // the same with fractional seconds
// Levels: 0 second, 1 minute, 2 hour, 3 day, 4 month, 5 year
void time_struct_minimise_elem(struct tm *tm, int level);
// The start of the next period after the local time tm
time_t time_struct_local_get_next_period(int level, struct tm tm);

// Frame-duration estimators
double fps_estimate_simple(double estimate, double value, double rate);
double fps_estimate_2speeds(int reset, double duration); // keeps global state, one thread
