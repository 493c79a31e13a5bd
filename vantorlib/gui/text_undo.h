// Undo states of text fields and the history of entered lines. A field records a state before each change;
// changes less than 0.5 s apart join one state, so a burst of typing is undone as one step.
#pragma once

#include <cstdint>

#include "vantorlib/gui/text_edit.h"

#define TEXTUNDO_GROUP_SECONDS 0.5

// Before a change: a state of the present text when forced or after a pause of TEXTUNDO_GROUP_SECONDS; an update
// right after an undo records nothing.
void textundo_update(textedit_t *te, int force);
// The present text as the new current state (after the current one, later states dropped), unless it equals the
// current state.
void textundo_add_state(textedit_t *te);
void textundo_remove_later_states(textedit_t *te);
// State index (at least 0) becomes the text, the caret and both selection ends.
void textundo_restore_state(textedit_t *te, int index);
void textundo_undo(textedit_t *te);
void textundo_redo(textedit_t *te);
// Every state freed; the array is kept.
void textundo_clear_all(textedit_t *te);
// Every state and the array freed.
void textundo_free(textedit_t *te);

typedef struct
{
	uint64_t hash; // get_string_hash of string
	char *string;  // owned
} text_history_entry_t;

typedef struct
{
	text_history_entry_t *entry;
	int count, as;
} text_history_t;

// Appends a copy of str unless it equals the last entry. NULL h or str does nothing.
void text_history_add(text_history_t *h, const char *str);
// Entry i, the last one for i beyond it, NULL for an empty or NULL history.
const char *text_history_get_entry(text_history_t *h, int i);
// Every entry and the array freed; h zeroed.
void text_history_free(text_history_t *h);
