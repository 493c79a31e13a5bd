/*
 * Checks the functions that map a knob's value to a ratio from 0 to 1 and back, the lookup between
 * those functions and their names, the cubic solver and the intensity curve. The second argument
 * of a mapping picks the direction: 1 turns a value into a ratio, 0 a ratio into a value. One
 * table runs all the mappings through the same end point and round trip checks, and the later
 * cases cover limits and special inputs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vantorlib/gui/knob_mappings.h"

TEST(KnobMappings, AllSevenInOneTable)
{
	struct
	{
		knob_func_t f;
		double min, max, args[4];
		int lower_exact; // min <-> 0 exactly
	} cases[] = {
	    {knobf_linear, -3., 7., {}, 1},
	    {knobf_log, 20., 20000., {}, 1},
	    {knobf_recip, 0.5, 8., {}, 1},
	    {knobf_dboff, -60., 6., {}, 0},
	    {knobf_logoff, 0., 100., {1.}, 1},
	    {knobf_tan, -50., 500., {20.}, 1},
	    {knobf_cubiclog, 0., 10., {0.5, 2., 3.}, 1},
	    // degenerate cubiclog: constant ramp (all 0), no cubic term, three real roots of the cubic
	    {knobf_cubiclog, 1., 5., {0., 0., 0.}, 1},
	    {knobf_cubiclog, 1., 5., {0.5, 0., 0.}, 1},
	    {knobf_cubiclog, 1., 5., {0.5, 1., 0.}, 1},
	    {knobf_cubiclog, 1., 5., {0.5, 1., -1.}, 1},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << knob_func_ptr_to_name(c.f) << " " << c.min << ".." << c.max
		                                << " args " << c.args[0] << "," << c.args[1] << "," << c.args[2]);
		// The ends are compared without a tolerance, so a knob turned fully up gives max itself.
		EXPECT_EQ(c.f(c.args, 1, c.max, c.min, c.max), 1.);
		EXPECT_EQ(c.f(c.args, 0, 1., c.min, c.max), c.max);
		if (c.lower_exact)
		{
			EXPECT_EQ(c.f(c.args, 1, c.min, c.min, c.max), 0.);
			EXPECT_EQ(c.f(c.args, 0, 0., c.min, c.max), c.min);
		}
		// Samples 0.05 to 0.95; the ends are covered above.
		for (double r = 0.05; r < 1.; r += 0.1)
		{
			const double v = c.f(c.args, 0, r, c.min, c.max);
			ASSERT_TRUE(std::isfinite(v)) << r;
			EXPECT_NEAR(c.f(c.args, 1, v, c.min, c.max), r, 1e-9) << r;
			if (c.lower_exact)
			{
				// Left out for knobf_dboff, whose ratio 0 lies below min.
				EXPECT_GE(v, c.min);
			}
			EXPECT_LE(v, c.max);
		}
	}
}

TEST(KnobMappings, DbOffsetAndClamps)
{
	// Ratio 0 is -inf dB, min lies above ratio 0, and a value below min still maps (no lower clamp)
	EXPECT_EQ(knobf_dboff(nullptr, 0, 0., -60., 6.), -INFINITY);
	EXPECT_GT(knobf_dboff(nullptr, 1, -60., -60., 6.), 0.);
	EXPECT_EQ(knobf_dboff(nullptr, 1, -INFINITY, -60., 6.), 0.);
	const double below = knobf_dboff(nullptr, 1, -80., -60., 6.);
	EXPECT_GT(below, 0.);
	EXPECT_LT(below, knobf_dboff(nullptr, 1, -60., -60., 6.));

	double off[4] = {1.}, sc[4] = {20.};
	EXPECT_EQ(knobf_logoff(off, 0, 1.5, 0., 100.), 100.);
	EXPECT_EQ(knobf_logoff(off, 0, -0.5, 0., 100.), 0.);
	// These are the largest double below 1 and the smallest one above 0, where rounding could
	// carry the result just past a limit.
	EXPECT_LE(knobf_tan(sc, 0, 1. - 0x1p-53, -50., 500.), 500.);
	EXPECT_GE(knobf_tan(sc, 0, 0x1p-1074, -50., 500.), -50.);
}

TEST(KnobMappings, NamesAndCubicSolver)
{
	for (int i = 0; i < knob_func_count; i++)
	{
		// Names and functions must stay in the same order in both arrays, as the lookups are
		// checked index by index.
		EXPECT_EQ(knob_func_name_to_ptr(knob_func_name[i]), knob_func_array[i]);
		EXPECT_STREQ(knob_func_ptr_to_name(knob_func_array[i]), knob_func_name[i]);
	}
	EXPECT_EQ(knob_func_name_to_ptr(nullptr), nullptr);
	EXPECT_EQ(knob_func_name_to_ptr(""), nullptr);
	// Lookup is case-sensitive.
	EXPECT_EQ(knob_func_name_to_ptr("Linear"), nullptr);
	EXPECT_EQ(knob_func_ptr_to_name(nullptr), nullptr);

	// linear when the cubic term is 0; three real roots: the one nearest 0, or the one in a given range
	EXPECT_EQ(cubic_ramp_inverse(5., 0., 2., 1.), 2.);
	// t^3 - t = 0 has the roots -1, 0 and 1, so the choice among them shows in the result.
	EXPECT_NEAR(cubic_ramp_inverse(0., 1., -1., 0.), 0., 1e-12);
	EXPECT_NEAR(cubic_ramp_inverse_in_range(0., 1., -1., 0., 0.5, 2.), 1., 1e-12);
	EXPECT_NEAR(cubic_ramp_inverse_in_range(0., 1., -1., 0., -2., -0.5), -1., 1e-12);
	for (double y : {-7., -0.1, 0., 0.3, 12.})
		for (double a : {-2., 0.5, 3.})
			for (double b : {-1., 0., 2.})
			{
				// The root is put back into a*t^3 + b*t + 0.25, which must give y again. The signs
				// of a and b are mixed to cover curves with and without turning points.
				const double t = cubic_ramp_inverse(y, a, b, 0.25);
				ASSERT_TRUE(std::isfinite(t));
				EXPECT_NEAR(a * t * t * t + b * t + 0.25, y, 1e-9 * (1. + fabs(y)))
				    << y << " " << a << " " << b;
			}
}

TEST(KnobMappings, IntensityCurve)
{
	EXPECT_NEAR(ctrl_intensity_curve(0.), 0., 1e-15);
	EXPECT_NEAR(ctrl_intensity_curve(1.), 0.809, 1e-3);
	EXPECT_EQ(ctrl_intensity_curve(2.), 1.);
}
