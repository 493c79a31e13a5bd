// Message printing with a copy into the log file, and small utilities.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The process-wide log file; NULL until start-up opens it. Console messages are copied into it.
extern FILE *logfile;

// Makes fd, a file opened for appending, the log file: emptied first unless another process that has it open still
// runs (it holds a shared flock on it). 1 on success; 0 (fd closed, logfile as it was) when no stream can be made.
// Opening the file by its path is vn_logfile_open's (files.h).
int vn_logfile_use(int fd);

// printf to stream and flush; text for stdout or stderr is also copied into logfile when it is open.
// A NULL stream prints nothing.
void wrfprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The calling thread's last message printed to stderr through wrfprintf ("" before the first), so that a
// dialog can show the reason of a failure the writers reported.
const char *wrf_last_stderr(void);

// Frees *ptr_to_ptr (a pointer to any pointer) and sets it to NULL; warns when it was already NULL.
void wrfree_(void *ptr_to_ptr);

// A release function that releases nothing.
void free_dummy();

// Profiling mark: prints the delay since the previous mark when it exceeds 100 ms.
void print_time(const char *file, int line);

// Linear congruential generator state.
extern std::atomic<uint32_t> rand_seed;
void wrsrand(uint32_t seed);
int wrrand(); // 0 to 32767

float distance(float x1, float y1, float x2, float y2);

// A new 64-byte block holding the Whirlpool digest of length bytes of data (NULL when out of memory).
uint8_t *hash(const void *data, size_t length);

// Placeholders for functions this build lacks.
int noop_i(const char *name);
double noop_f(const char *name);
