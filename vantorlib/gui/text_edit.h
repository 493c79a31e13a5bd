// Editable text fields of the immediate-mode GUI: a textedit_t owns a UTF-8 string and its editing state. Each
// frame its owner processes it (focus, clicks, drags) and draws it; the field with the keyboard focus,
// cur_textedit, takes the frame's editing keys and the typed text. Positions are byte indices and never split a
// UTF-8 sequence. Undo states and the console history are in text_undo.h. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/gui/ctrl_drag.h"

struct knob_t; // the "Scale" knob of a scrolling field

typedef struct
{
	char *string; // owned copy of the text
	size_t alloc; // length + 1
	int curpos;   // caret position
	double time;  // time of the change before it
} textundo_state_t;

// Events of a frame, read and cleared by ctrl_textedit_invis.
enum
{
	TE_RET_NONE = 0,
	TE_RET_RETURN = 1,
	TE_RET_FOCUS_LOST = 2,
	TE_RET_TAB = 3,
	TE_RET_MODIFIED = 4,
};

typedef struct
{
	char *string;                           // owned, NUL-terminated UTF-8
	size_t alloc;                           // bytes allocated for string
	int curpos;                             // caret, a byte index
	int up_target, down_target;             // where Up and Down move to (found while drawing)
	int sel0, sel1;                         // selection anchor and end, unordered; equal: no selection
	uint8_t set_sel0_after, set_sel1_after; // after drawing placed the caret for a click, copy curpos there
	xy_t click;                             // click point in screen pixels while locating
	xy_t caret_u;                           // caret found while drawing, glyph units from the text origin
	xy_t prev_caret_u;                      // caret_u of the previous frame
	int locate;                             // drawing moves curpos to the character nearest click
	double max_scale;       // best fit: largest scale as a factor on a tenth of the box's smaller side; 0 -> 1e30
	double frame_intensity; // above 0: a frame around the box
	double zoom;            // scroll mode: glyph units across the text region
	double zoom_default;
	textundo_state_t *undo;
	int undo_as, undo_count;
	int undo_index; // current state, -1 when none
	int undo_skip;  // set by an undo: the next update records nothing
	double last_change;
	int multiline; // Return inserts a line feed and Tab a tab; pasted line feeds are kept
	int read_only; // no changes, no caret; copying and selecting still work
	int no_select_all;
	int return_code; // TE_RET_*
	int mode;        // text drawing mode
	int was_focused;
	int tab_dir; // 1 next field, -1 previous field
	int select_all_state;
	int scroll_mode;
	double scroll_x, scroll_y; // glyph units, 0 or negative
	ctrl_drag_state_t vbar, hbar;
	struct knob_t *zoom_knob; // owned
} textedit_t;

extern textedit_t *cur_textedit;  // the field with the keyboard focus, or NULL
extern textedit_t *prev_textedit; // tab order: the field processed before
extern textedit_t *next_textedit; // tab order: the field after the focused one

// Seconds of the undo grouping clock (the input state's clock, input_sys.time).
double textedit_time(void);

// With make_string an empty string of 16 bytes; a max_scale of 0 becomes 1e30.
void textedit_init(textedit_t *te, int make_string);
// Drops every reference the toolkit holds to te (focus, tab order), frees its undo states and string, zeroes it.
void textedit_free(textedit_t *te);
// te edits str, a heap string that te then owns: everything else zeroed, caret at the end, max_scale 1e30.
void string_to_textedit(textedit_t *te, char *str);
// A forced undo state of the present text, then text (NULL: empty) with the caret at the end and no selection.
void textedit_set_new_text(textedit_t *te, const char *text);
// Every undo state discarded, then text (NULL: empty); unless read-only, caret at the end and no selection.
void textedit_clear_then_set_new_text(textedit_t *te, const char *text);
// text inserted as typed at the caret (invalid UTF-8 bytes become U+FFFD; a single-line field keeps what comes
// before the first line feed or tab), or with NULL the frame's editing keys. NULL te does nothing.
void textedit_add(textedit_t *te, const char *text);
// Focus and mouse processing of a field in a box of world coordinates; returns the frame's TE_RET_* and clears it.
int ctrl_textedit_invis(textedit_t *te, rect_t box);

// Removes the selection (nothing when an end is negative or both are equal); *len, when given, becomes the new
// length. 1 when something was removed.
int textedit_erase_selection(textedit_t *te, int *len);
// The selected bytes to the clipboard; nothing for an empty selection.
void textedit_copy_selection_clipboard(textedit_t *te);

// Word and line positions from pos in string; whitespace is space, tab and line feed.
int textedit_find_prev_wordstart(const char *string, int pos); // largest i < pos after whitespace, else 0
int textedit_find_next_wordstart(const char *string, int pos); // after the next whitespace run, or the end
int textedit_find_next_wordend(const char *string, int pos);   // the next whitespace or the end
int textedit_find_prev_linebreak(const char *string, int pos); // after the last line feed before pos, else 0
int textedit_find_next_linebreak(const char *string, int pos); // the next line feed or the end

// Tab order, run first in every field's processing: a pending Tab moves the focus on.
void textedit_prev_next_logic(textedit_t *te);
