/*
 * Checks the colour constructors, the lightness curve, the luminance-weighted HSL conversions,
 * blow-out, colour sequences and scaling against worked values. In the integer format 32768 stands
 * for 1.0 and 65535 is the ceiling, so most expected numbers are a fraction times 32768, rounded.
 * Conversions that have an inverse are run forwards and back, and the integer and double versions
 * of the blow-out are fed the same inputs. The tests share no state and can run in any order.
 */
#include "vantorlib/graphics/colour.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "support/colour_compare.h"
#include "vantorlib/graphics/transfer.h"

namespace
{
// Luminance as a fraction of full white. The weights sum to 1, so a grey of 32768 gives exactly
// the 1.0 that the HSL lightness uses.
double lum(lrgb_t c) { return (0.16 * c.r + 0.73 * c.g + 0.11 * c.b) / 32768.; }
} // namespace

TEST(Colour, ConstructorsRoundAndSaturate)
{
	expect_lrgb(make_colour_lin(1., 0.5, 0., 1.), 32768, 16384, 0, 32768);
	// bright and negative values saturate instead of wrapping
	expect_lrgb(make_colour_lin(2., 5., -0.1, NAN), 65535, 65535, 0, 0);
	// 0.25 * 32768 = 8192. Alpha is full whatever the grey, and 3.0 would need 98304, so it stops
	// at 65535.
	expect_lrgb(make_grey_l(0.25), 8192, 8192, 8192, 32768);
	expect_lrgb(make_grey_l(3.), 65535, 65535, 65535, 32768);

	lut_t sl = get_lut_slrgb(), g22 = get_lut_g22lrgb();
	// Level 10 lies on the straight part of the sRGB curve: 10 / 255 / 12.92 * 32768 = 99.46,
	// rounded to 99. Alpha goes through the same table as the colours, so 128 does not come out as
	// half.
	expect_lrgb(make_colour_srgb_l(255, 10, 0, 128), 32768, 99, 0, sl.lut[128]);
	expect_lrgb(make_colour_srgb_l(300, -5, 0, 255), 32768, 0, 0, 32768); // levels limited to 0 to 255
	frgb_t f = make_colour_srgb_f(255, 128, 0, 255);
	EXPECT_EQ(f.r, 1.f);
	EXPECT_EQ(f.g, sl.flut[128]);
	expect_lrgb(make_colour_g22rgb_l(255, 128, 0, 255), 32768, g22.lut[128], 0, 32768);
	EXPECT_EQ(make_colour_g22rgb_f(0, 128, 0, 0).g, g22.flut[128]);

	// Linear 0.5 encodes to 0.7354 in sRGB, and 0.7354 * 255 = 187.5 gives 188. The values outside
	// 0 to 1 are limited before they become bytes.
	srgb_t s = make_colour_f_srgb(0.5f, 2.f, -1.f, 1.f);
	EXPECT_EQ(s.r, 188);
	EXPECT_EQ(s.g, 255);
	EXPECT_EQ(s.b, 0);
	EXPECT_EQ(s.a, 255);
	s = make_colour_srgb_s(1, 2, 3, 4);
	// Each field gets its own decimal digit, so one comparison catches any swap of channels: with
	// r and g exchanged the sum would be 4312.
	EXPECT_EQ(s.r + s.g * 10 + s.b * 100 + s.a * 1000, 4321);
}

TEST(Colour, LabLightnessCurve)
{
	// Lightness runs from 0 to 1 here, not 0 to 100. Inputs at or below 0 return exactly 0, hence
	// the exact comparisons further down.
	EXPECT_NEAR(linear_to_Lab_L(1.), 1., 1e-15);
	EXPECT_NEAR(Lab_L_to_linear(1.), 1., 1e-15);
	EXPECT_NEAR(Lab_L_invert(1.), 0., 1e-15);
	EXPECT_NEAR(Lab_L_invert(0.), 1., 1e-15);
	EXPECT_EQ(linear_to_Lab_L(0.), 0.);
	EXPECT_EQ(linear_to_Lab_L(-1.), 0.);
	EXPECT_EQ(Lab_L_to_linear(-0.1), 0.);
	EXPECT_NEAR(linear_to_Lab_L(0.18), 0.49496, 1e-5); // middle grey is about L* 50
	// both segments, and the knee between them, invert
	for (double x : {1e-6, 0.001, 0.008856451679035631, 0.009, 0.05, 0.18, 0.5, 0.9, 1.})
		EXPECT_NEAR(Lab_L_to_linear(linear_to_Lab_L(x)), x, 1e-12 * (1. + x)) << x;

	frgb_t c = {0.18f, 1.f, 0.f, 0.3f};
	// The per-pixel versions must carry alpha through untouched. The two inversions differ: one
	// mirrors the lightness, the other takes 1 - x on the linear value.
	frgb_t L = linear_to_Lab_L_f(c), back = Lab_L_to_linear_f(L), inv = col_invert_Lab_f(c),
	       lin = col_invert_linear_f(c);
	EXPECT_NEAR(back.r, 0.18f, 1e-6);
	EXPECT_EQ(L.a, 0.3f);
	EXPECT_NEAR(inv.g, 0.f, 1e-7);
	EXPECT_NEAR(inv.b, 1.f, 1e-7);
	EXPECT_EQ(inv.a, 0.3f);
	EXPECT_EQ(lin.r, 1.f - 0.18f);
	EXPECT_EQ(lin.a, 0.3f);
}

TEST(Colour, HslSpotValuesAndBlowOut)
{
	// Pure red contributes only its weight of 0.16 to the luminance, so lightness 0.16 is the
	// brightest red that needs no desaturation: 0.16 / 0.16 = 1.
	expect_lrgb(make_colour_hsl_l(1, 0, 0., 1., 0.16), 32768, 0, 0, 32768);
	// red at lightness 0.5 would be 3.125: desaturated to (1, 0.4047619, 0.4047619) at the same luminance
	lrgb_t c = make_colour_hsl_l(1, 0, 0., 1., 0.5);
	// Pulling red towards grey 0.5 until it reaches 1 keeps (1 - 0.5) / (3.125 - 0.5) = 0.1905 of
	// the saturation. Green and blue become 0.5 * (1 - 0.1905) = 0.40476, which is 13263 in fixed
	// point.
	expect_lrgb(c, 32768, 13263, 13263, 32768);
	EXPECT_NEAR(lum(c), 0.5, 1e-4);
	expect_lrgb(make_colour_hsl_l(1, 0, 0., 1., 1.), 32768, 32768, 32768, 32768);
	expect_lrgb(make_colour_hsl_l(1, 0, 200., 0.7, 1.5), 32768, 32768, 32768, 32768);
	frgb_t f = make_colour_hsl_f(1, 0, 0., 1., 0.5);
	EXPECT_NEAR(f.g, 0.4047619, 1e-6);
	EXPECT_EQ(f.a, 1.f);
	// Four components of 1 are expected, so the sum tests for opaque white in one go.
	f = make_colour_hsl_f(2, 0, 1., 1., 2.);
	EXPECT_EQ(f.r + f.g + f.b + f.a, 4.f);

	// grey whatever the hue, in every unit
	for (int unit = 0; unit < 3; unit++)
		for (double hue : {0., 0.7, 1.9, 100., 359.})
		{
			double r, g, b;
			// Saturation 0 must cancel both the hue and the modulation, which is switched on here,
			// and leave the lightness in all channels even with weights other than the default
			// ones.
			hsl_to_rgb_cw(&r, &g, &b, unit, 1, 0.3, 0.5, 0.2, hue, 0., 0.42);
			EXPECT_DOUBLE_EQ(r, 0.42);
			EXPECT_DOUBLE_EQ(g, 0.42);
			EXPECT_DOUBLE_EQ(b, 0.42);
		}

	// the same hue in the three units
	double r1, g1, b1, r2, g2, b2, r3, g3, b3;
	// Unit 0 is radians, 1 is degrees and 2 counts thirds of a turn, so 1.3 is 156 degrees,
	// between green and blue.
	hsl_to_rgb(&r1, &g1, &b1, 0, 0, 2. * M_PI / 3. * 1.3, 0.8, 0.3);
	hsl_to_rgb(&r2, &g2, &b2, 1, 0, 120. * 1.3, 0.8, 0.3);
	hsl_to_rgb(&r3, &g3, &b3, 2, 0, 1.3, 0.8, 0.3);
	EXPECT_NEAR(r1, r3, 1e-12);
	EXPECT_NEAR(g2, g3, 1e-12);
	EXPECT_NEAR(b1, b3, 1e-12);

	// the modulation brightens between primaries, not at them
	double rm, gm, bm, r0, g0, b0;
	hsl_to_rgb(&rm, &gm, &bm, 2, 1, 0., 1., 0.1);
	hsl_to_rgb(&r0, &g0, &b0, 2, 0, 0., 1., 0.1);
	EXPECT_DOUBLE_EQ(rm, r0);
	// Hue 0.5 is halfway from red to green, where the modulation reaches a factor of 2. The
	// lightness is kept low at 0.1 so that the doubled colour can be compared directly.
	hsl_to_rgb(&rm, &gm, &bm, 2, 1, 0.5, 1., 0.1);
	hsl_to_rgb(&r0, &g0, &b0, 2, 0, 0.5, 1., 0.1);
	EXPECT_NEAR(rm, 2. * r0, 1e-12);
}

TEST(Colour, RgbToHslFindsPrimaries)
{
	struct
	{
		double r, g, b, hue;
	} cases[] = {{1, 0, 0, 0}, {0, 1, 0, 120}, {0, 0, 1, 240}, {0.2, 1, 0.2, 120}};
	for (auto &c : cases)
	{
		double H, S, L;
		// These weights match the expected lightness below. The last case is a pale green: equal
		// red and blue keep its hue at 120.
		rgb_to_hsl_cw(&H, &S, &L, 1, 0.16, 0.73, 0.11, c.r, c.g, c.b);
		EXPECT_NEAR(fmod(H, 360.), c.hue, 1e-9) << c.r << c.g << c.b; // pure red may come out as 360
		EXPECT_NEAR(L, 0.16 * c.r + 0.73 * c.g + 0.11 * c.b, 1e-15);
	}
	double H, S, L;
	rgb_to_hsl(&H, &S, &L, 1, 0., 1., 0.);
	EXPECT_DOUBLE_EQ(S, 1.);
	// A grey has no hue. It is reported as hue 0 and saturation 0, exactly, rather than as a NaN
	// from dividing by a zero spread.
	rgb_to_hsl(&H, &S, &L, 1, 0.4, 0.4, 0.4);
	EXPECT_EQ(H, 0.);
	EXPECT_EQ(S, 0.);
	lrgb_to_hsl(&H, &S, &L, 0, {0, 0, 32768, 32768});
	EXPECT_NEAR(H, 4. * M_PI / 3., 1e-9);
	frgb_to_hsl(&H, &S, &L, 2, {0.f, 1.f, 0.f, 1.f});
	EXPECT_NEAR(H, 1., 1e-12);
}

TEST(Colour, HslRoundTripReturnsTheColour)
{
	// The fixed seed makes every run use the same colours, so a failure can be repeated.
	std::mt19937 rng(3);
	std::uniform_real_distribution<double> u(0., 1.);
	const double weights[][3] = {{0.16, 0.73, 0.11}, {0.2126, 0.7152, 0.0722}, {1. / 3, 1. / 3, 1. / 3}};
	for (auto &w : weights)
		for (int unit = 0; unit < 3; unit++)
			for (int i = 0; i < 300; i++)
			{
				double r = u(rng), g = u(rng), b = u(rng), H, S, L, r2, g2, b2;
				if (i % 3 == 0) g = fmin(r, b) * u(rng); // green the minimum: hues between blue and red
				rgb_to_hsl_cw(&H, &S, &L, unit, w[0], w[1], w[2], r, g, b);
				// Modulation has to be off: rgb_to_hsl_cw() takes no such argument, so a modulated
				// colour would not come back. The weights must be the same both ways.
				hsl_to_rgb_cw(&r2, &g2, &b2, unit, 0, w[0], w[1], w[2], H, S, L);
				ASSERT_NEAR(r2, r, 1e-9) << r << " " << g << " " << b;
				ASSERT_NEAR(g2, g, 1e-9) << r << " " << g << " " << b;
				ASSERT_NEAR(b2, b, 1e-9) << r << " " << g << " " << b;
			}
}

TEST(Colour, IntegerAndDoubleBlowOutAgree)
{
	struct
	{
		double r, g, b;
	} cases[] = {{3.125, 0., 0.}, {1.5, 1.2, 0.1}, {0.2, 0.3, 2.}, {1.9, 0.05, 1.9}, {0.9, 0.5, 0.2}, {3., 3., 3.}};
	for (auto &c : cases)
	{
		double r = c.r, g = c.g, b = c.b;
		colour_blowout_double(&r, &g, &b);
		// The cast truncates while the double version keeps its fraction, which is one reason for
		// the tolerance of 4 units below.
		uint32_t ri = (uint32_t)(c.r * 32768), gi = (uint32_t)(c.g * 32768), bi = (uint32_t)(c.b * 32768);
		colour_blowout_int(&ri, &gi, &bi);
		EXPECT_NEAR(ri, r * 32768, 4) << c.r;
		EXPECT_NEAR(gi, g * 32768, 4) << c.r;
		EXPECT_NEAR(bi, b * 32768, 4) << c.r;
		EXPECT_LE(fmax(r, fmax(g, b)), 1. + 1e-12);
		double y0 = 0.16 * c.r + 0.73 * c.g + 0.11 * c.b;
		// Below luminance 1 a colour can be brought into range by desaturating alone. From 1 up
		// only white is left: (1.5, 1.2, 0.1) has 0.24 + 0.876 + 0.011 = 1.127 and so loses its
		// hue.
		if (y0 < 1.)
		{
			EXPECT_NEAR(0.16 * r + 0.73 * g + 0.11 * b, y0, 1e-12); // luminance kept
		}
		else
		{
			EXPECT_EQ(r + g + b, 3.); // white
		}
	}
	// An overbright grey has no saturation to give up, so it has to end at exactly full white.
	uint32_t r = 40000, g = 40000, b = 40000;
	colour_blowout_int(&r, &g, &b);
	EXPECT_EQ(r + g + b, 3u * 32768);
}

TEST(Colour, W3Hsl)
{
	struct
	{
		// The results are on a 0 to 255 scale but not rounded, hence 127.5. A negative hue wraps,
		// so -120 is the blue of 240.
		double hue, s, l, r, g, b;
	} cases[] = {{0, 1, 0.5, 255, 0, 0},    {120, 1, 0.5, 0, 255, 0},       {240, 1, 0.25, 0, 0, 127.5},
	             {-120, 1, 0.5, 0, 0, 255}, {60, 1, 0.75, 255, 255, 127.5}, {33, 0, 0.5, 127.5, 127.5, 127.5}};
	for (auto &c : cases)
	{
		xyz_t out = {}, v = w3_hsl_to_srgb8(&out, c.hue, c.s, c.l);
		EXPECT_NEAR(v.x, c.r, 1e-9) << c.hue;
		EXPECT_NEAR(v.y, c.g, 1e-9) << c.hue;
		EXPECT_NEAR(v.z, c.b, 1e-9) << c.hue;
		EXPECT_EQ(out.x, v.x);
	}
	EXPECT_EQ(w3_hsl_to_srgb8(0, 1, 0.5).x, 255.);
}

TEST(Colour, ColourSequences)
{
	for (int i = 0; i < 2000; i++)
	{
		lrgb_t c = get_default_colour_seq(i * 0.37);
		ASSERT_GT(c.r + c.g + c.b, 0) << i;
		ASSERT_EQ(c.a, 32768);
	}
	// a sine at its trough gives 0, at its crest the full value
	const double param[6] = {0., 0., 0., 0.75, 0.25, 0.};
	// The last three parameters act as phases in turns: 0.75 puts red at the trough, 0.25 puts
	// green at the crest and 0 leaves blue midway. Here the midway 0.5 is a lightness and is
	// converted to linear.
	expect_lrgb(get_colour_seq(5., param), 0, 32768, (int)(Lab_L_to_linear(0.5) * 32768 + 0.5), 32768);
	expect_lrgb(get_colour_seq_linear(5., 0.5, 0.5, param), 0, 32768, 16384, 32768);
	// The second argument scales the sine and the third is its middle level: red 0.5 - 2 is
	// limited to 0, green 0.5 + 2 to 65535, and blue stays at 0.5.
	expect_lrgb(get_colour_seq_linear(5., 2., 0.5, param), 0, 65535, 16384, 32768); // saturates, never wraps
}

TEST(Colour, ScalingSaturatesAndKeepsLuminance)
{
	// Alpha is set to full and not scaled, whatever the input held.
	expect_lrgb(colour_mul({32768, 16384, 100, 7}, 0.5), 16384, 8192, 50, 32768);
	expect_lrgb(colour_mul({32768, 16384, 0, 0}, 3.), 65535, 49152, 0, 32768);
	expect_lrgb(colour_mul({20000, 0, 0, 0}, -1.), 0, 0, 0, 32768);
	// The last argument is the share of the second colour: 0.75 * 32768 = 24576 of red and 8192 of
	// green.
	expect_lrgb(mix_colours({32768, 0, 0, 0}, {0, 32768, 0, 0}, 0.25), 24576, 8192, 0, 32768);

	lrgb_t dark = {3000, 2000, 1000, 32768};
	lrgb_t c = adjust_colour_lum(dark, 0.4);
	EXPECT_NEAR(lum(c), 0.4, 1e-4);
	EXPECT_NEAR((double)c.r / c.b, 3., 0.01);
	// The luminance of dark is 2050 / 32768, so the factor is about 40. Red would reach 119900 and
	// saturates, while blue lands near 39960.
	c = adjust_colour_lum(dark, 2.5); // beyond 2.0: saturated, not wrapped to black
	EXPECT_EQ(c.r, 65535);
	EXPECT_GT(c.b, 30000);
	// Black has no channel ratios to scale, so it turns into a grey of the requested luminance:
	// 0.25 * 32768 = 8192.
	expect_lrgb(adjust_colour_lum({0, 0, 0, 32768}, 0.25), 8192, 8192, 8192, 32768);
}
