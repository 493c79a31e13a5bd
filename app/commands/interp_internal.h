// What the interpreter's source files share: the outcome of a command, messages about a line, values with units,
// size limits and the commands of each file.
#pragma once

#include <cstdint>

#include "app/engine/layered_image.h"

struct sound_t;

// Outcome of a command.
enum
{
	LINE_NOT_MINE = -1, // the first word is not one of this file's commands
	LINE_REFRESH = 0,   // handled; the refresh follows
	LINE_END = 1,       // handled; the line ends without the refresh
	LINE_LOAD = 2,      // the loader slot is filled: load it outside the lock, then refresh
};

// Prints a message about the current line on stderr, "file:line: " in front during a replay.
void interp_report(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same for a line that was carried out as well as it could be: neither the line nor a batch counts as refused.
void interp_note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Axes of a value: along frequency (a text beginning with A to G is a note, any other an expression), along time
// (an expression), and along time as a time stamp (a plain number or a time such as 1:30.5; the sizes of
// "Dimensions", "Crop" and "Rescale").
enum
{
	AXIS_FREQ = 0,
	AXIS_TIME = 1,
	AXIS_TIME_STAMP = 2,
};

// A value of a command: text in the unit named unit_word converted to pixels along axis. NaN for an unknown unit,
// a text that is no expression (or no time stamp), or a value that cannot be converted.
float interp_value_px(const char *text, const char *unit_word, sound_t *s, int axis);
// The same to another unit.
float interp_value_to(const char *text, const char *unit_word, int to, sound_t *s, int axis);

// The number that follows the words beginning line, when nothing but unit (which may be left out) comes after it:
// 1 with *v set ("Time resolution 100 px/s" against "Time resolution" and "px/s"), else 0.
int interp_number_after(const char *line, const char *words, const char *unit, double *v);

// Sets knob k of the main window's controls to v, when there are controls.
void interp_knob(int k, float v);

// 1 when a width x height image may be made (each side 1 to DOC_MAX_SIDE, at most DOC_MAX_PIXELS values, and,
// during a replay, no more values than the rest of the file can hold when data_follows is set); else 0 after a
// message naming what.
int interp_size_allowed(int64_t width, int64_t height, int data_follows, const char *what);
// Whether the document, at width x height with extra_planes more planes, fits in the memory the process has left
// (memory_room_fits); else a message says how large it would be. The lines of a reception (interp.receiving) are
// not checked again: the load's own check counted what they make.
int interp_document_fits(const layered_image_t *doc, int64_t width, int64_t height, int64_t extra_planes,
                         const char *what);

// layer_to_undo before the line's edit named what: 1 when the copy is taken; else 0 after the line's refusal in the
// memory rule's words (nothing changed, what Undo holds kept).
int interp_undo_taken(layered_image_t *doc, const char *what);

// Stops the synthesis workers, then takes layers_mutex, transposed_mutex and playback_mutex; and the release.
void interp_lock_document(sound_t *s);
void interp_unlock_document(sound_t *s);

// Sizes the original sound for len samples (its block padding included, zeroed beyond what it held), the engine
// threads stopped; orig_len becomes len. 0 after a message when memory runs out (nothing changed).
int interp_size_orig_sound(sound_t *s, int64_t len);
// samples (malloc'ed, len of them) grown to the original sound's block padding with zeros, *samples then the grown
// block; 0 when memory runs out, the last error saying why (*samples then as it was).
int interp_pad_orig_sound(sound_t *s, float **samples, int64_t len);
// The original sound becomes samples (malloc'ed, len of them; the function owns them on success), padded as
// interp_pad_orig_sound pads them (nothing to take when they are already), the engine threads stopped. 0 when memory
// runs out (samples then still the caller's).
int interp_take_orig_sound(sound_t *s, float *samples, int64_t len);

// Commands of the whole document (interp_document.cpp) and of layers (interp_layers.cpp).
int interp_document_command(const char *word, char *line, sound_t *s, char *title);
int interp_layer_command(const char *word, char *line, sound_t *s);
// The loaded pixels data (the document's size; the layer owns them once inserted) as a new layer named name, inserted
// above the selected one and selected, as "New layer" makes one; 0 when the stack is full (data still the caller's).
int interp_insert_layer(sound_t *s, const char *name, float **data);
// Layer commands tested after the drawing ones ("Turn", "Selected", "Rename").
int interp_layer_command_late(const char *word, char *line, sound_t *s);
// Strokes and rectangles (interp_drawing.cpp): "Draw", "Intensity", "Rectangle"; the spray context's parameter
// lines; a point line; the rectangle completion check; operations, moves, multiplication and undo.
int interp_drawing_command(const char *word, char *line, sound_t *s);
int interp_spray_params(const char *word, char *line, sound_t *s);
int interp_point_line(char *line, sound_t *s); // 1 when the line is a point
void interp_rect_check(sound_t *s);
int interp_operation_command(const char *word, char *line, sound_t *s);
// Applies a Base85 data line to the target of the context; 1 when it was applied.
int interp_base85(const char *line, const char *look_ahead, sound_t *s);
