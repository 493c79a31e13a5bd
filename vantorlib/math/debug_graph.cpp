/*
 * Keeps a process-wide list of curves behind one mutex that is created when the first graph is
 * added. The add functions copy their input and pass it to graph_append, which sorts it and stores
 * it in a new entry from math_graph_alloc_one. Lookups check the index and the x range under the
 * lock, then interpolate, which relies on the sorted points.
 */
#include "vantorlib/math/debug_graph.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vantorlib/core/memory.h"
#include "vantorlib/core/sorting.h"
#include "vantorlib/math/scalar_math.h"

math_graph_array_t graph_array;

static std::once_flag graph_array_once;

static void graph_array_init(void)
{
	std::call_once(graph_array_once,
	               []
	               {
		               vn_mutex_init(&graph_array.mutex);
		               // The release store pairs with the acquire loads elsewhere: a thread that
		               // sees 1 also sees the finished mutex.
		               graph_array.initialised.store(1, std::memory_order_release);
	               });
}

void lock_math_graph(void)
{
	if (graph_array.initialised.load(std::memory_order_acquire)) vn_mutex_lock(&graph_array.mutex);
}

void unlock_math_graph(void)
{
	if (graph_array.initialised.load(std::memory_order_acquire)) vn_mutex_unlock(&graph_array.mutex);
}

math_graph_t *math_graph_alloc_one(void)
{
	graph_array_init();
	// Zeroed because the entry joins the list before it is filled; a lookup that meets null points
	// returns NaN.
	math_graph_t *g = (math_graph_t *)calloc(1, sizeof(math_graph_t));
	if (g == NULL) return NULL;

	vn_mutex_lock(&graph_array.mutex);
	graph_array.as = alloc_enough_pattern(&graph_array.graph, (size_t)graph_array.count + 1, graph_array.as,
	                                      sizeof(math_graph_t *), 0, 1.5);
	graph_array.graph[graph_array.count++] = g;
	vn_mutex_unlock(&graph_array.mutex);
	return g;
}

void math_graph_sort(math_graph_t *graph)
{
	if (graph && graph->points && graph->count > 1)
		qsort(graph->points, (size_t)graph->count, sizeof(xy_t), cmp_xy_by_x);
}

void free_math_graph(math_graph_t *graph)
{
	// Releases the contents but not the struct, so an entry still in the list remains valid and
	// reads as empty.
	if (graph == NULL) return;
	free(graph->name);
	free(graph->points);
	graph->name = NULL;
	graph->points = NULL;
	graph->count = 0;
}

void free_math_graph_array(void)
{
	lock_math_graph();
	for (int i = 0; i < graph_array.count; i++)
	{
		free_math_graph(graph_array.graph[i]);
		free(graph_array.graph[i]);
	}
	free(graph_array.graph);
	graph_array.graph = NULL;
	// Count and capacity are cleared with the pointer so that the next append starts from an empty
	// array; the mutex stays in use.
	graph_array.count = 0;
	graph_array.as = 0;
	unlock_math_graph();
}

// Appends a graph that owns name and points (sorted here); returns its index, −1 when nothing could be added
static int graph_append(char *name, xy_t *points, int count)
{
	// Null points force the count to 0, so a failed copy is stored as an empty graph.
	math_graph_t tmp = {name, points, points ? count : 0};
	math_graph_sort(&tmp);

	graph_array_init();
	// math_graph_alloc_one takes this mutex again, so it must be recursive. Holding it throughout
	// hides the entry until it is filled and ensures that count − 1 is its index.
	vn_mutex_lock(&graph_array.mutex);
	math_graph_t *g = math_graph_alloc_one();
	int index = -1;
	if (g)
	{
		*g = tmp;
		index = graph_array.count - 1;
	}
	else
		free_math_graph(&tmp);
	vn_mutex_unlock(&graph_array.mutex);
	return index;
}

static char *copy_name(const char *name) { return strdup(name ? name : ""); }

int math_graph_add(const double *xs, const double *ys, int count, const char *name)
{
	// A count of 0 or less leaves p null, which still adds a named graph without points.
	xy_t *p = count > 0 ? (xy_t *)malloc((size_t)count * sizeof(xy_t)) : NULL;
	for (int i = 0; p && i < count; i++) p[i] = {xs[i], ys[i]};
	return graph_append(copy_name(name), p, count);
}

int math_graph_add_y(const double *ys, int count, const char *name)
{
	xy_t *p = count > 0 ? (xy_t *)malloc((size_t)count * sizeof(xy_t)) : NULL;
	for (int i = 0; p && i < count; i++) p[i] = {(double)i, ys[i]};
	return graph_append(copy_name(name), p, count);
}

int math_graph_add_xy(const xy_t *points, int count, const char *name)
{
	xy_t *p = count > 0 ? (xy_t *)copy_alloc(points, (size_t)count * sizeof(xy_t)) : NULL;
	return graph_append(copy_name(name), p, count);
}

double math_graph_get_interpolated_value_core(int index, double x)
{
	// The caller must hold the lock, since an append may move the list during the read.
	if (graph_array.graph == NULL || index < 0 || index >= graph_array.count) return NAN;
	const math_graph_t *g = graph_array.graph[index];
	if (g == NULL || g->points == NULL || g->count < 1) return NAN;
	// The ends of the sorted array bound the curve; the negated test also turns a NaN x away.
	if (!(x >= g->points[0].x && x <= g->points[g->count - 1].x)) return NAN;
	return get_interpolated_xy_array_value(g->points, (size_t)g->count, x);
}

double math_graph_get_interpolated_value(int index, double x)
{
	// Before the first graph there is no mutex to lock, so this test has to come first.
	if (!graph_array.initialised.load(std::memory_order_acquire)) return NAN;
	vn_mutex_lock(&graph_array.mutex);
	double v = math_graph_get_interpolated_value_core(index, x);
	vn_mutex_unlock(&graph_array.mutex);
	return v;
}
