// Unit table and unit conversion of command arguments.
#include "app/commands/units.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/document/layer_ops.h"
#include "app/engine/freq_notes.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/text/string_values.h"
#include "vantorlib/vnip/expression.h"

// Turns the unit names of command arguments into indices and converts values between units in two
// steps, so that no pair of units needs a formula of its own. identify_unit looks a name up in
// this table, whose order must follow the UNIT_ enum because the index found is the unit.
// convert_unit brings the value to a pixel position in the document of the sound, then takes it
// from there to the wanted unit.
const char *const unit_name[UNIT_COUNT] = {"", "px", "%", "sec", "Hz", "st", "note"};

int identify_unit(const char *name)
{
	if (name == NULL || name[0] == 0) return UNIT_NONE;
	for (int i = 1; i < UNIT_COUNT; i++)
		if (strcmp(name, unit_name[i]) == 0) return i;
	wrfprintf(stderr, "Unrecognised unit: %s\n", name);
	return UNIT_NONE;
}

// x / d, unset when d is 0 (or NaN)
static inline float div_or_nan(float x, float d) { return d != 0.f ? x / d : NAN; }

// Logarithm to base B; x itself on the linear scale

float convert_unit(char *text, int from, int to, sound_t *s, int horizontal, int write_back, float value)
{
	float v = value;
	// With write_back the text is the output buffer, so value is converted and the text is not
	// evaluated here.
	if (text && !write_back) v = (float)vnip_expression_interp_double(text, NULL);
	if (from == to && !write_back) return v;
	if (from < 0 || from >= UNIT_COUNT || to < 0 || to >= UNIT_COUNT || s == NULL) return NAN;

	const layered_image_t *doc = s->image;
	const float w = doc ? (float)doc->width : 0.f, h = doc ? (float)doc->height : 0.f;
	const float r = s->pps, fmin = s->freq_min, fmax = s->freq_max, B = s->logbase;
	const float hm = h - 1.f;
	const float octave_span = log_basef(fmax, B) - log_basef(fmin, B);

	// To a pixel position
	float p;
	switch (from)
	{
	case UNIT_PX:
		p = v;
		break;
	case UNIT_PERCENT:
		// At width 101, 50% is column 50; along frequency the full height counts, so 100% lies one
		// past the last row.
		p = horizontal ? v * 0.01f * (w - 1.f) : v * 0.01f * h;
		break;
	case UNIT_SEC:
		p = v * r;
		break;
	case UNIT_HZ:
		p = hm - hm * log_pos_inv_b(v, fmin, fmax, B);
		break;
	case UNIT_ST:
		// A distance, so it is not flipped like a frequency: with B = 2, 1201 rows and a range of
		// 10 octaves, an octave takes 120 pixels and a semitone 10.
		p = B > 1.f ? v * div_or_nan(hm, octave_span) / 12.f : NAN;
		break;
	case UNIT_NOTE:
	{
		// A note is read from text even with write_back; value plays no part, and without text the
		// result is NaN.
		const float n = text ? (float)parse_music_note(text) : NAN;
		p = std::isnan(n) ? NAN : hm - hm * log_pos_inv_b(note_to_freq(n), fmin, fmax, B);
		break;
	}
	default:
		p = NAN;
	}

	// From the pixel position
	float out;
	switch (to)
	{
	case UNIT_PX:
		out = p;
		break;
	case UNIT_PERCENT:
		out = horizontal ? div_or_nan(p * 100.f, w - 1.f) : div_or_nan(p * 100.f, h);
		break;
	case UNIT_SEC:
		out = div_or_nan(p, r);
		break;
	case UNIT_HZ:
		out = hm != 0.f ? log_pos_b(1.f - p / hm, fmin, fmax, B) : NAN;
		break;
	case UNIT_ST:
	{
		const float px_per_octave = div_or_nan(hm, octave_span);
		out = std::isfinite(px_per_octave) ? div_or_nan(p * 12.f, px_per_octave) : NAN;
		break;
	}
	case UNIT_NOTE:
		out = hm != 0.f ? freq_to_note(log_pos_b(1.f - p / hm, fmin, fmax, B)) : NAN;
		break;
	default:
		out = NAN;
	}

	if (write_back && text)
	{
		if (to == UNIT_NOTE)
			print_note(text, 0, out);
		else
			snprintf(text, 32, "%g", out);
	}
	return out;
}
