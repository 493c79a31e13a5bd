// Debug graphs: a process-wide list of named curves (xy_t points sorted by x) that numerical code drops for
// inspection, read back by index with linear interpolation.
// Entries are allocated one by one, so an entry's address stays valid while others are appended; the list of
// entries itself moves when it grows, so index it only with the lock held (lock_math_graph).
#pragma once

#include <atomic>

#include "vantorlib/core/threads.h"
#include "vantorlib/core/vector_types.h"

typedef struct
{
	char *name;   // owned copy
	xy_t *points; // owned, sorted by x
	int count;
} math_graph_t;

typedef struct
{
	std::atomic<int> initialised; // set once the mutex exists
	vn_mutex_t mutex;             // recursive
	math_graph_t **graph;         // count entries, each allocated on its own
	int count;
	size_t as;
} math_graph_array_t;

extern math_graph_array_t graph_array;

// Append a graph and return its index
int math_graph_add(const double *xs, const double *ys, int count, const char *name); // points (xs[i], ys[i])
int math_graph_add_y(const double *ys, int count, const char *name);                 // points (i, ys[i])
int math_graph_add_xy(const xy_t *points, int count, const char *name);              // a copy of points
// A new zeroed entry appended to the list; fill it while holding lock_math_graph()
math_graph_t *math_graph_alloc_one(void);
void math_graph_sort(math_graph_t *graph);
void free_math_graph(math_graph_t *graph);
void free_math_graph_array(void); // frees every graph and the list; the next graph added gets index 0
void lock_math_graph(void);       // nothing before the first graph exists
void unlock_math_graph(void);
// y of graph index at x, interpolated linearly; NaN before any graph exists
double math_graph_get_interpolated_value(int index, double x);
// The same without the lock; NaN for an index outside the list or x outside the graph's points
double math_graph_get_interpolated_value_core(int index, double x);
