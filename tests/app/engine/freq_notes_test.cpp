/*
 * Checks fractional note numbers against their printed names and frequencies, and scale positions
 * against frequencies. Notes count semitones from C0 = 0, so A4 is 57 and 440 Hz. Most conversions
 * are also run backwards, so each pair of functions must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/engine/freq_notes.h"
#include "vantorlib/text/string_values.h"

static std::string note_text(float n, int append = 0, const char *prefix = "")
{
	char buf[64];
	// Seeding the buffer gives append mode text to extend, and a call that writes nothing returns
	// the prefix.
	snprintf(buf, sizeof buf, "%s", prefix);
	print_note(buf, append, n);
	return buf;
}

TEST(FreqNotes, PrintNote)
{
	EXPECT_EQ(note_text(57.25f), "A4+25");
	EXPECT_EQ(note_text(69.5f), "A#5-50"); // half to even
	EXPECT_EQ(note_text(57.f), "A4+00");
	EXPECT_EQ(note_text(57.125f), "A4+12.5");
	EXPECT_EQ(note_text(0.f), "C0+00");
	// Octaves round down, not toward zero: -1 is in octave -1 and -13 in octave -2.
	EXPECT_EQ(note_text(-1.f), "B-1+00");
	EXPECT_EQ(note_text(-12.f), "C-1+00");
	EXPECT_EQ(note_text(-13.f), "B-2+00");
	EXPECT_EQ(note_text(57.25f, 1, "440 Hz"), "440 Hz (A4 +25)");
	EXPECT_EQ(note_text(-1.f, 1), " (B-1 +00)");
	EXPECT_EQ(note_text(NAN), "nan");
	EXPECT_EQ(note_text(-INFINITY, 1, "x"), "x");
}

TEST(FreqNotes, PrintedNotesReadBack)
{
	// A minus can belong to the octave (B-2+00) or to the cents (A#5-50), so parsing must tell
	// them apart.
	for (float n : {-25.5f, -13.f, -1.f, -0.25f, 0.f, 11.f, 57.f, 57.25f, 69.5f, 100.75f})
	{
		std::string t = note_text(n);
		EXPECT_NEAR(parse_music_note(t.c_str()), n, 1e-4) << t;
	}
}

TEST(FreqNotes, NoteFrequencies)
{
	EXPECT_FLOAT_EQ(note_to_freq(57.f), 440.f);
	EXPECT_EQ(note_to_freq(0.f), 16.351598739624023f);
	EXPECT_EQ(note_to_freq(45.f), 220.f);
	EXPECT_EQ(note_to_freq(69.f), 880.f);
	EXPECT_NEAR(freq_to_note(440.f), 57.f, 1e-5);
	EXPECT_NEAR(freq_to_note(note_to_freq(-7.3f)), -7.3f, 1e-4);
	// Everywhere the float nearest the exact value, a millionth from the single-precision formula at most, and
	// notes still come back
	for (float n = -36.f; n <= 132.f; n += 0.25f)
	{
		const float f = note_to_freq(n), single = 440.f * powf(2.f, (n - 57.f) / 12.f);
		const long double exact = 440.L * exp2l(((long double)n - 57.L) / 12.L);
		// A correctly rounded float is off by at most half the gap to its neighbour; the tiny
		// excess allows for rounding in the long double reference.
		EXPECT_LE(fabsl(f - exact), 0.5000001L * (nextafterf(f, INFINITY) - f)) << n;
		EXPECT_LE(fabsf(f - single), 1e-6f * single) << n;
		EXPECT_NEAR(freq_to_note(f), n, 2e-4) << n;
	}
}

TEST(FreqNotes, MappingForBases)
{
	// base 1 linear, 2 logarithmic, 1.5 between the two
	EXPECT_NEAR(log_pos_b(0.5f, 20.f, 20000.f, 1.f), 10010.f, 1e-2);
	EXPECT_NEAR(log_pos_b(0.5f, 20.f, 20000.f, 2.f), sqrtf(20.f * 20000.f), 0.05);
	const float mid = log_pos_b(0.5f, 20.f, 20000.f, 1.5f);
	// Just above sqrt(20 * 20000) = 632.46, the base 2 midpoint.
	EXPECT_GT(mid, 632.5f);
	EXPECT_LT(mid, 10010.f);

	for (float base : {1.f, 1.5f, 2.f})
	{
		EXPECT_NEAR(log_pos_b(0.f, 20.f, 20000.f, base), 20.f, 1e-3) << base;
		EXPECT_NEAR(log_pos_b(1.f, 20.f, 20000.f, base), 20000.f, 1.f) << base;
		for (float p : {0.f, 0.1f, 0.5f, 0.9f, 1.f})
			EXPECT_NEAR(log_pos_inv_b(log_pos_b(p, 20.f, 20000.f, base), 20.f, 20000.f, base), p, 1e-4)
			    << base << " " << p;
	}
	// the second name is the engine's own mapping
	EXPECT_EQ(log_pos_b(0.37f, 27.5f, 20000.f, 1.7f), log_pos_base(0.37f, 27.5f, 20000.f, 1.7f));
}
