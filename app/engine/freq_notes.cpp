// Frequency mapping of the image rows, note numbers and note names.
#include "app/engine/freq_notes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Converts between frequencies, relative heights and note numbers, and formats notes as text.
// scale_gain supplies the constant that the logarithmic mappings share. print_note rounds to the
// nearest note first, then takes name, octave and cents from that same integer, so the three parts
// agree.
static const float LN2F = 0.6931472f;

// K = fmin * base^L - fmin with L the range in octaves.
static float scale_gain(float fmin, float fmax, float base)
{
	const float L = (logf(fmax) - logf(fmin)) / LN2F;
	return fmin * powf(base, L) - fmin;
}

// Scaled to give exactly 0 at fmin and about 1 at fmax. With base 2, range 100 to 400 and f 200, K
// is 300, a is 200, b is 400 and the result is ln 2 / ln 4 = 0.5.
float log_pos_inv_b(float f, float fmin, float fmax, float base)
{
	if (base <= 1.f) return (f - fmin) / (fmax - fmin);
	const float K = scale_gain(fmin, fmax, base);
	const float a = (f - fmin) * K / (fmax - fmin) + fmin;
	const float b = K + fmin;
	return (logf(a) - logf(fmin)) / (logf(b) - logf(fmin));
}

// In double, rounded once: C0 is the float nearest 16.3515978...
float note_to_freq(float n) { return (float)(440. * exp2(((double)n - 57.) / 12.)); }

float freq_to_note(float f) { return 12.f * logf(f / 440.f) / LN2F + 57.f; }

const char *note_name(int n)
{
	static const char *const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
	// The remainder of a negative n is negative in C++, hence the added 12: -1 becomes 11, "B".
	return names[((n % 12) + 12) % 12];
}

// Integer division truncates towards zero, so negative notes are mirrored: -12 gives -(23 / 12) =
// -1 and -13 gives -(24 / 12) = -2.
int note_octave(int n) { return n >= 0 ? n / 12 : -((11 - n) / 12); }

void print_note(char *buf, int append, float n)
{
	char *p = append ? buf + strlen(buf) : buf;
	// The bound also keeps the cast to int below within range.
	if (!std::isfinite(n) || fabsf(n) > 12e6f)
	{
		if (append == 0) snprintf(p, 32, "%g", n);
		return;
	}

	// Note 59.8 rounds to 60 and prints as "C5-20", not as a B with 80 cents.
	const int m = (int)nearbyintf(n);
	float c = (n - (float)m) * 100.f;
	if (fabsf(c) < 0.001f) c = 0.f;
	const int octave = note_octave(m);
	const char *name = note_name(m);

	if (append)
	{
		snprintf(p, 32, " (%s%d %+03.0f)", name, octave, c);
		return;
	}
	int len = snprintf(p, 32, "%s%d%+06.2f", name, octave, c);
	// "+25.00" to "+25", "+12.50" to "+12.5"
	while (len > 0 && p[len - 1] == '0') p[--len] = 0;
	if (len > 0 && p[len - 1] == '.') p[--len] = 0;
}

float f(float y, float fmin, float fmax, float base)
{
	const float K = scale_gain(fmin, fmax, base);
	return logf(K * (y - fmin) / (fmax - fmin) + fmin);
}

float f_inv(float y, float fmin, float fmax, float base)
{
	const float K = scale_gain(fmin, fmax, base);
	return powf(base, (fmax - fmin) * (y - fmin) / K + fmin);
}

float g_inv(float y, float fmin, float fmax, float base)
{
	const float K = scale_gain(fmin, fmax, base);
	return powf(base, (y * (logf(K + fmin) - logf(fmin)) - logf(fmin) - fmin) * (fmax - fmin) / K + fmin);
}
