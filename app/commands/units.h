// Units of the command language and the conversion of values between them through the pixel position in the
// document: columns along time, rows from the top (the highest frequency) along frequency.
#pragma once

struct sound_t;

enum
{
	UNIT_NONE = 0, // no unit; also the result for an unknown name
	UNIT_PX,       // pixels
	UNIT_PERCENT,  // of (width - 1) along time, of the height along frequency
	UNIT_SEC,      // seconds (time)
	UNIT_HZ,       // frequency
	UNIT_ST,       // semitones, a distance (frequency)
	UNIT_NOTE,     // a note name with octave and optional signed cents, A4 is 440 Hz (frequency)
	UNIT_COUNT
};

extern const char *const unit_name[UNIT_COUNT]; // "", "px", "%", "sec", "Hz", "st", "note"

// A unit index as stored in a setting: u itself when it names a unit, else UNIT_NONE.
static inline int unit_or_none(int u) { return u >= 0 && u < UNIT_COUNT ? u : UNIT_NONE; }

// The unit whose name equals name exactly; otherwise 0 after "Unrecognised unit: %s\n" (none for "" or NULL).
int identify_unit(const char *name);

// Converts between units on the axis (horizontal non-zero: time) of the document of s, with s's time resolution,
// frequency range and scale base. Without write_back a given text is the value, evaluated as an expression (the
// note unit scans it as a note name); otherwise value is converted. With write_back the result is also printed
// into text (a note by print_note, others "%g"), which then holds at least 32 bytes. The result, or NaN when a
// unit is unknown or the conversion impossible (a division by an empty image, range or resolution included).
float convert_unit(char *text, int from, int to, sound_t *s, int horizontal, int write_back, float value);
