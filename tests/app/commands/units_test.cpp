/*
 * Checks the conversion of typed values between pixels, percent, seconds, hertz, semitones and
 * notes, and the reading of unit names. The fixture fills a bare sound state and image with a
 * size, a time scale and a frequency range, which is all these conversions need. conv goes from
 * text to a number and back writes a number out as text, both through convert_unit. A conversion
 * with no meaningful answer must give NaN, never infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/commands/units.h"
#include "app/engine/sound.h"

namespace
{
// A sound state over a document of the given size, without an engine.
struct UnitsOnDocument : testing::Test
{
	layered_image_t doc{};
	sound_t snd{};

	// By default a second is 100 pixels, and the rows span 27.5 to 20000 Hz on a scale of base 2.
	void set(int w, int h, float pps = 100.f, float fmin = 27.5f, float fmax = 20000.f, float base = 2.f)
	{
		doc.width = w;
		doc.height = h;
		snd.image = &doc;
		snd.pps = pps;
		snd.freq_min = fmin;
		snd.freq_max = fmax;
		snd.logbase = base;
	}
	float conv(const char *text, int from, int to, int horizontal)
	{
		// convert_unit takes a writable buffer, so the literal is copied. Text past 63 characters
		// is cut.
		char buf[64];
		snprintf(buf, sizeof buf, "%s", text);
		return convert_unit(buf, from, to, &snd, horizontal, 0, 0.f);
	}
	// The flag 1 asks for write back: the value comes in as v and its text replaces the empty
	// buffer.
	std::string back(float v, int from, int to, int horizontal)
	{
		char buf[64] = "";
		convert_unit(buf, from, to, &snd, horizontal, 1, v);
		return buf;
	}
};
} // namespace

TEST(Units, IdentifyUnit)
{
	EXPECT_EQ(identify_unit("px"), UNIT_PX);
	EXPECT_EQ(identify_unit("%"), UNIT_PERCENT);
	EXPECT_EQ(identify_unit("sec"), UNIT_SEC);
	EXPECT_EQ(identify_unit("Hz"), UNIT_HZ);
	EXPECT_EQ(identify_unit("st"), UNIT_ST);
	EXPECT_EQ(identify_unit("note"), UNIT_NOTE);
	EXPECT_EQ(identify_unit(""), UNIT_NONE);
	testing::internal::CaptureStderr();
	// Case matters: "Hz" is known and "HZ" is not. An unknown name is reported and then treated as
	// no unit.
	EXPECT_EQ(identify_unit("HZ"), UNIT_NONE);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unrecognised unit: HZ\n");
}

TEST_F(UnitsOnDocument, TwoWayTable)
{
	set(1001, 600);
	// Pixels in an octave: 599 steps between rows over about 9.51 octaves, so twelve semitones are
	// about 63 pixels.
	const float st12 = 599.f / log2f(20000.f / 27.5f);
	// Across, 100 percent is the last column, 1000 of 1001, but down it is the full height of 600.
	// Frequency falls with the row, from 20000 Hz at row 0 to 27.5 Hz at row 599. The text may be
	// an expression: "2*0.5+1" is 2 seconds, so 200 pixels.
	struct
	{
		const char *text;
		int from, to, horizontal;
		float expect, tol;
	} cases[] = {
	    {"100", UNIT_PERCENT, UNIT_PX, 1, 1000.f, 1e-3f},
	    {"1000", UNIT_PX, UNIT_PERCENT, 1, 100.f, 1e-4f},
	    {"100", UNIT_PERCENT, UNIT_PX, 0, 600.f, 1e-3f},
	    {"600", UNIT_PX, UNIT_PERCENT, 0, 100.f, 1e-4f},
	    {"2", UNIT_SEC, UNIT_PX, 1, 200.f, 1e-4f},
	    {"200", UNIT_PX, UNIT_SEC, 1, 2.f, 1e-6f},
	    {"2*0.5+1", UNIT_SEC, UNIT_PX, 1, 200.f, 1e-4f},
	    {"12", UNIT_ST, UNIT_PX, 0, st12, 1e-3f},
	    {"63", UNIT_PX, UNIT_ST, 0, 63.f * 12.f / st12, 1e-3f},
	    {"20000", UNIT_HZ, UNIT_PX, 0, 0.f, 1e-2f},
	    {"27.5", UNIT_HZ, UNIT_PX, 0, 599.f, 1e-2f},
	    {"0", UNIT_PX, UNIT_HZ, 0, 20000.f, 1.f},
	    {"599", UNIT_PX, UNIT_HZ, 0, 27.5f, 1e-3f},
	};
	for (auto &c : cases)
		EXPECT_NEAR(conv(c.text, c.from, c.to, c.horizontal), c.expect, c.tol)
		    << c.text << " " << unit_name[c.from] << " to " << unit_name[c.to];

	// A4 sits on the row of 440 Hz, and that row reads back as note 57
	const float row = conv("440", UNIT_HZ, UNIT_PX, 0);
	EXPECT_NEAR(conv("A4", UNIT_NOTE, UNIT_PX, 0), row, 1e-3);
	// The part after the plus is in cents, so 50 is half a semitone, or 1/24 of an octave, about
	// 452.9 Hz.
	EXPECT_NEAR(conv("A4+50", UNIT_NOTE, UNIT_HZ, 0), 440.f * powf(2.f, 1.f / 24.f), 0.05);
	// Without text the last argument is the value. A note can come only from text, so the same
	// call from UNIT_NOTE below gives NaN.
	EXPECT_NEAR(convert_unit(NULL, UNIT_PX, UNIT_NOTE, &snd, 0, 0, row), 57.f, 1e-3);
	EXPECT_TRUE(std::isnan(conv("H4", UNIT_NOTE, UNIT_PX, 0)));
	EXPECT_TRUE(std::isnan(conv("A", UNIT_NOTE, UNIT_PX, 0)));
	EXPECT_TRUE(std::isnan(convert_unit(NULL, UNIT_NOTE, UNIT_PX, &snd, 0, 0, 57.f)));
	// a long note name is bounded, not copied into a small buffer
	std::string long_name(5000, 'A');
	EXPECT_TRUE(std::isnan(conv((long_name + "4").c_str(), UNIT_NOTE, UNIT_PX, 0)));
}

TEST_F(UnitsOnDocument, WriteBack)
{
	set(1001, 600);
	EXPECT_EQ(back(200.f, UNIT_PX, UNIT_SEC, 1), "2");
	// 250 of the 1000 steps between columns is 25 percent.
	EXPECT_EQ(back(250.f, UNIT_PX, UNIT_PERCENT, 1), "25");
	const float row = conv("440", UNIT_HZ, UNIT_PX, 0);
	EXPECT_EQ(back(row, UNIT_PX, UNIT_NOTE, 0), "A4+00");
	// write back converts even to the same unit
	EXPECT_EQ(back(7.5f, UNIT_PX, UNIT_PX, 1), "7.5");
}

TEST_F(UnitsOnDocument, UnsetRatherThanInfinite)
{
	// same unit: the value as it is, even NaN and without a document
	EXPECT_TRUE(std::isnan(conv("nan", UNIT_SEC, UNIT_SEC, 1)));
	// With equal units the sound state is not needed, so NULL is allowed.
	EXPECT_EQ(convert_unit(NULL, UNIT_HZ, UNIT_HZ, NULL, 0, 0, 5.f), 5.f);
	set(1, 1);
	// One column leaves zero steps to divide by, and one row leaves none to spread the frequencies
	// over. The other way only multiplies by zero, so 50 percent is simply pixel 0.
	EXPECT_TRUE(std::isnan(conv("0", UNIT_PX, UNIT_PERCENT, 1)));
	EXPECT_TRUE(std::isnan(conv("0", UNIT_PX, UNIT_HZ, 0)));
	EXPECT_EQ(conv("50", UNIT_PERCENT, UNIT_PX, 1), 0.f);
	set(100, 0);
	EXPECT_TRUE(std::isnan(conv("10", UNIT_PX, UNIT_PERCENT, 0)));
	set(100, 600, 100.f, 440.f, 440.f, 2.f); // empty frequency range
	// The logarithm of 440/440 is zero, so an octave has no height in pixels.
	EXPECT_TRUE(std::isnan(conv("12", UNIT_ST, UNIT_PX, 0)));
	EXPECT_TRUE(std::isnan(conv("10", UNIT_PX, UNIT_ST, 0)));
	set(100, 600, 100.f, 27.5f, 20000.f, 1.f); // semitones on a linear scale
	EXPECT_TRUE(std::isnan(conv("12", UNIT_ST, UNIT_PX, 0)));
	// An unfinished expression is unset as a whole. The 1 already read is not used.
	EXPECT_TRUE(std::isnan(conv("1+", UNIT_SEC, UNIT_PX, 1)));
	EXPECT_TRUE(std::isnan(conv("1", UNIT_NONE, UNIT_PX, 1)));
	EXPECT_TRUE(std::isnan(conv("1", 9, UNIT_PX, 1)));
}
