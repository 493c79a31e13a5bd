// Undo states of text fields and the history of entered lines.
#include "vantorlib/gui/text_undo.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/memory.h"
#include "vantorlib/core/sorting.h"

// Keeps earlier texts of a field in one array, with undo_index marking the current state. An edit
// calls textundo_update before it changes the string, which saves the text as it stands; undo and
// redo then copy a neighbouring state back into the field. undo_skip, set by undo, tells the next
// update that the text is already stored. The history of entered lines is a separate list that
// grows at its end.
static void state_free(textundo_state_t *s)
{
	free(s->string);
	memset(s, 0, sizeof(*s));
}

void textundo_update(textedit_t *te, int force)
{
	if (te == NULL) return;
	if (te->undo == NULL)
	{
		te->undo_as = (int)alloc_enough_pattern(&te->undo, 16, 0, sizeof(textundo_state_t), 0, 1.);
		te->undo_count = 0;
		te->undo_index = -1;
	}
	if (te->undo_skip)
	{
		// the text equals the restored state; the change about to come replaces the states after it
		te->undo_skip = 0;
		textundo_remove_later_states(te);
		return;
	}
	const double now = textedit_time();
	// The pause is measured from the last change, not from the last state: after a change at 0.0
	// s, changes at 0.4 and 0.8 s add no state unless forced.
	if (force || now - te->last_change >= TEXTUNDO_GROUP_SECONDS) textundo_add_state(te);
	te->last_change = now;
}

void textundo_remove_later_states(textedit_t *te)
{
	if (te == NULL || te->undo == NULL) return;
	for (int i = te->undo_index + 1; i < te->undo_count; i++) state_free(&te->undo[i]);
	if (te->undo_index + 1 < te->undo_count) te->undo_count = te->undo_index + 1;
}

void textundo_add_state(textedit_t *te)
{
	if (te == NULL || te->string == NULL) return;
	// Only the text is compared, so a caret move alone makes no state.
	if (te->undo_index >= 0 && te->undo_index < te->undo_count &&
	    strcmp(te->string, te->undo[te->undo_index].string) == 0)
		return;

	// Dropping the later states first makes undo_count equal undo_index + 1, so the new state
	// lands right after the current one.
	textundo_remove_later_states(te);
	te->undo_as = (int)alloc_enough_pattern(&te->undo, (size_t)te->undo_count + 1, (size_t)te->undo_as,
	                                        sizeof(textundo_state_t), 0, 1.5);
	textundo_state_t *s = &te->undo[te->undo_count];
	const size_t len = strlen(te->string);
	s->string = (char *)malloc(len + 1);
	memcpy(s->string, te->string, len + 1);
	s->alloc = len + 1;
	s->curpos = te->curpos;
	s->time = te->last_change;
	te->undo_index = te->undo_count;
	te->undo_count++;
	te->undo_skip = 0;
	te->return_code = TE_RET_MODIFIED;
}

void textundo_restore_state(textedit_t *te, int index)
{
	if (te == NULL || te->undo == NULL || te->undo_count == 0) return;
	if (index < 0) index = 0;
	if (index >= te->undo_count) index = te->undo_count - 1;
	te->undo_index = index;

	const textundo_state_t *s = &te->undo[index];
	const size_t len = strlen(s->string);
	te->alloc = alloc_enough_pattern(&te->string, len + 1, te->alloc, 1, 0, 1.2);
	memcpy(te->string, s->string, len + 1);
	// The caret is clamped to the restored text, so it cannot point past the terminator.
	int pos = s->curpos;
	if (pos < 0) pos = 0;
	if ((size_t)pos > len) pos = (int)len;
	te->curpos = te->sel0 = te->sel1 = pos;
	te->return_code = TE_RET_MODIFIED;
}

void textundo_undo(textedit_t *te)
{
	if (te == NULL || te->undo == NULL || te->undo_count == 0) return;
	if (te->undo_skip == 0)
	{
		// The present text is saved so that redo can return to it: with states A and B and the
		// text C, C becomes state 2 and B is restored. The flag is set afterwards because adding a
		// state clears it.
		textundo_update(te, 1);
		te->undo_skip = 1;
	}
	// The index may reach -1 here; the restore brings it back to 0, so further undos stay at the
	// oldest state.
	te->undo_index--;
	textundo_restore_state(te, te->undo_index);
}

void textundo_redo(textedit_t *te)
{
	if (te == NULL || te->undo == NULL) return;
	if (te->undo_index + 1 < te->undo_count) textundo_restore_state(te, te->undo_index + 1);
}

void textundo_clear_all(textedit_t *te)
{
	if (te == NULL || te->undo == NULL) return;
	for (int i = 0; i < te->undo_count; i++) state_free(&te->undo[i]);
	te->undo_count = 0;
	te->undo_index = -1;
	te->undo_skip = 0;
}

void textundo_free(textedit_t *te)
{
	if (te == NULL) return;
	textundo_clear_all(te);
	free(te->undo);
	te->undo = NULL;
	te->undo_as = te->undo_count = 0;
	te->undo_index = -1;
}

void text_history_add(text_history_t *h, const char *str)
{
	if (h == NULL || str == NULL) return;
	const uint64_t hash = get_string_hash(str);
	// Only the last entry is checked, so a line entered again after a different one is stored
	// again.
	if (h->count > 0 && h->entry[h->count - 1].hash == hash) return;
	if (h->entry == NULL)
		h->as = (int)alloc_enough_pattern(&h->entry, 8, 0, sizeof(text_history_entry_t), 0, 1.);
	else
		h->as = (int)alloc_enough_pattern(&h->entry, (size_t)h->count + 1, (size_t)h->as,
		                                  sizeof(text_history_entry_t), 0, 2.);
	h->entry[h->count].hash = hash;
	h->entry[h->count].string = make_string_copy(str);
	h->count++;
}

const char *text_history_get_entry(text_history_t *h, int i)
{
	if (h == NULL || h->count <= 0 || i < 0) return NULL;
	if (i >= h->count) i = h->count - 1;
	return h->entry[i].string;
}

void text_history_free(text_history_t *h)
{
	if (h == NULL) return;
	for (int i = 0; i < h->count; i++) free(h->entry[i].string);
	free(h->entry);
	memset(h, 0, sizeof(*h));
}
