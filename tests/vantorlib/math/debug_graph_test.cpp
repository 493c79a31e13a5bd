#include "vantorlib/math/debug_graph.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

TEST(DebugGraph, AddSortAndInterpolate)
{
	// ctest runs each test in its own process, so the list is normally still untouched here
	if (!graph_array.initialised.load())
	{
		EXPECT_TRUE(std::isnan(math_graph_get_interpolated_value(0, 0.)));
		lock_math_graph(); // no mutex yet: both do nothing
		unlock_math_graph();
	}
	free_math_graph_array();

	const double ys[] = {5., 7.};
	EXPECT_EQ(math_graph_add_y(ys, 2, "pair"), 0);
	EXPECT_DOUBLE_EQ(math_graph_get_interpolated_value(0, 0.5), 6.);
	EXPECT_DOUBLE_EQ(math_graph_get_interpolated_value(0, 1.), 7.);

	const double xs[] = {3., -1., 2.}, vs[] = {30., -10., 20.};
	EXPECT_EQ(math_graph_add(xs, vs, 3, "unsorted"), 1);
	const math_graph_t *g = graph_array.graph[1];
	EXPECT_STREQ(g->name, "unsorted");
	ASSERT_EQ(g->count, 3);
	EXPECT_TRUE(g->points[0].x == -1. && g->points[1].x == 2. && g->points[2].x == 3.);
	EXPECT_TRUE(g->points[0].y == -10. && g->points[2].y == 30.);
	EXPECT_DOUBLE_EQ(math_graph_get_interpolated_value(1, 0.5), 5.);

	const xy_t pts[] = {{1., 1.}, {0., 0.}};
	char name[] = "copied";
	EXPECT_EQ(math_graph_add_xy(pts, 2, name), 2);
	name[0] = 'X'; // the graph keeps its own copy
	EXPECT_STREQ(graph_array.graph[2]->name, "copied");
	EXPECT_DOUBLE_EQ(math_graph_get_interpolated_value(2, 0.25), 0.25);

	// outside the points or the list
	for (auto [index, x] : {std::pair{1, -1.5}, {1, 3.5}, {3, 0.}, {-1, 0.}, {100, 0.}})
		EXPECT_TRUE(std::isnan(math_graph_get_interpolated_value(index, x))) << index << " " << x;
	EXPECT_EQ(math_graph_add_y(ys, 0, "empty"), 3);
	EXPECT_TRUE(std::isnan(math_graph_get_interpolated_value(3, 0.)));

	// cleared, the next graph starts again at index 0
	free_math_graph_array();
	EXPECT_EQ(graph_array.count, 0);
	EXPECT_TRUE(std::isnan(math_graph_get_interpolated_value(0, 0.5)));
	EXPECT_EQ(math_graph_add_y(ys, 2, "again"), 0);
	EXPECT_DOUBLE_EQ(math_graph_get_interpolated_value(0, 0.5), 6.);

	math_graph_t one = {};
	free_math_graph(&one); // an empty graph frees cleanly
	free_math_graph_array();
}

TEST(DebugGraph, EntriesStayPutWhileOthersAppend)
{
	free_math_graph_array();
	math_graph_t *first = math_graph_alloc_one();
	ASSERT_NE(first, nullptr);
	EXPECT_TRUE(first->name == NULL && first->points == NULL && first->count == 0);

	// appenders on several threads while a reader interpolates graph 1 under the lock
	const double ys[] = {0., 10.};
	math_graph_add_y(ys, 2, "ramp");
	std::atomic<int> bad{0};
	std::atomic<bool> stop{false};
	std::thread reader(
	    [&]
	    {
		    while (!stop.load())
			    if (math_graph_get_interpolated_value(1, 0.5) != 5.) bad++;
	    });
	std::vector<std::thread> writers;
	for (int t = 0; t < 3; t++)
		writers.emplace_back(
		    [t]
		    {
			    for (int i = 0; i < 300; i++)
			    {
				    double v[3] = {(double)t, (double)i, 1.};
				    math_graph_add_y(v, 3, ("w" + std::to_string(t)).c_str());
			    }
		    });
	for (auto &w : writers) w.join();
	stop = true;
	reader.join();
	EXPECT_EQ(bad.load(), 0);
	EXPECT_EQ(graph_array.count, 2 + 900);

	// the entry handed out first is still the list's entry 0 after all the growth
	lock_math_graph();
	EXPECT_EQ(graph_array.graph[0], first);
	first->count = 0;
	unlock_math_graph();

	int per_writer[3] = {0, 0, 0};
	for (int i = 2; i < graph_array.count; i++)
	{
		const math_graph_t *g = graph_array.graph[i];
		ASSERT_EQ(g->count, 3);
		per_writer[g->name[1] - '0']++;
		EXPECT_EQ(g->points[0].y, (double)(g->name[1] - '0'));
	}
	for (int n : per_writer) EXPECT_EQ(n, 300);
	free_math_graph_array();
}
