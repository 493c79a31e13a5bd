#include "vantorlib/math/erf_polygon_ref.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"

namespace
{
struct ref_point_t
{
	double x, y, v[4]; // F, types 1, 2, 3
};

// The values computed with mpmath by tools/gen_erf_polygon_ref_fixture.py
std::vector<ref_point_t> load_fixture()
{
	std::vector<ref_point_t> pts;
	std::string path = vn_test_source_dir() + "/tests/vantorlib/math/fixtures/erf_polygon_ref.txt";
	FILE *f = fopen(path.c_str(), "r");
	if (f == NULL) return pts;
	char line[512];
	while (fgets(line, sizeof line, f))
	{
		ref_point_t p;
		if (line[0] == '#') continue;
		if (sscanf(line, "%lf %lf %lf %lf %lf %lf", &p.x, &p.y, &p.v[0], &p.v[1], &p.v[2], &p.v[3]) == 6)
			pts.push_back(p);
	}
	fclose(f);
	return pts;
}
} // namespace

TEST(ErfPolygonRef, FAndTypeThreeAgainstFixtures)
{
	for (double y = -1.1; y <= 1.1; y += 0.1)
		EXPECT_NEAR(eval_erf_polygon_ref_polynomial(0, 0., y), 0., 1e-10) << y;
	std::vector<ref_point_t> pts = load_fixture();
	ASSERT_EQ(pts.size(), 63u);
	double worst[4] = {0};
	for (const ref_point_t &p : pts)
	{
		worst[0] = fmax(worst[0], fabs(eval_erf_polygon_ref_polynomial(0, p.x, p.y) - p.v[0]));
		worst[3] = fmax(worst[3], fabs(eval_erf_polygon_ref_polynomial(3, p.x, p.y) - p.v[3]));
	}
	EXPECT_LT(worst[0], 1e-9);
	EXPECT_LT(worst[3], 1e-9);
	// any other type is F itself
	EXPECT_EQ(eval_erf_polygon_ref_polynomial(7, 1.3, 0.6), eval_erf_polygon_ref_polynomial(0, 1.3, 0.6));
}

// Each type keeps its own polynomial, built once even when two threads ask first.
TEST(ErfPolygonRef, TypeOneFromTwoThreads)
{
	double got[2] = {0, 0};
	std::thread a([&] { got[0] = eval_erf_polygon_ref_polynomial(1, 0.8, 0.4); });
	std::thread b([&] { got[1] = eval_erf_polygon_ref_polynomial(1, 0.8, 0.4); });
	a.join();
	b.join();
	EXPECT_EQ(got[0], got[1]);
	double worst = 0.;
	for (const ref_point_t &p : load_fixture())
		worst = fmax(worst, fabs(eval_erf_polygon_ref_polynomial(1, p.x, p.y) - p.v[1]));
	EXPECT_LT(worst, 1e-8); // the normalised value is fitted less closely at the ends of x
	EXPECT_GT(fabs(eval_erf_polygon_ref_polynomial(3, 0.8, 0.4) - got[0]), 0.1);
}
