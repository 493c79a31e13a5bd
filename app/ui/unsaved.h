// Asking before edits that were not saved are discarded: a box with "Save", "Discard" and "Cancel". "Save" opens
// the save-format dialog on the status file, and whatever waits on the answer goes on only once that dialog saved
// the project (an image or a sound written keeps the document). Main thread only.
#pragma once

#include <atomic>

// Set by a signal handler: the quit it asks for is not questioned.
extern std::atomic<int> quit_unasked;

enum
{
	DISCARD_CANCEL = -1, // keep the document: "Cancel", no answer possible, or the save did not happen
	DISCARD_WAIT = 0,    // the save-format dialog is open: ask again in the next frame
	DISCARD_GO = 1,      // nothing unsaved, "Discard", or saved
};

// One question that may wait on the save-format dialog; each asker keeps its own.
typedef struct
{
	int waiting; // "Save" was answered and the save-format dialog has not ended yet
} discard_ask_t;

// 1 when discarding the document now would lose edits: a document with edits recorded since its last save or open,
// outside a --script batch, unless "Discard" was answered for the file that is loading to replace it.
int unsaved_work_at_risk(void);
// A document was opened (or replayed) in this frame: nothing of it is unsaved, the settings that the frame's
// synthesis restart records for it at the end of this frame included.
void unsaved_work_opened(void);
// Before an action discards the document; doing completes "Save them before ...?" ("quitting"). Asks only when
// unsaved_work_at_risk; call again every frame while it gives DISCARD_WAIT.
int unsaved_confirm(discard_ask_t *ask, const char *doing);
// Forgets a question waiting on the save-format dialog (its asker went away).
void discard_ask_drop(discard_ask_t *ask);
// 1 for a command line that replaces the document ("Open ...").
int line_replaces_document(const char *line);

// Start-up: nothing unsaved and no quit waiting on a question.
void unsaved_work_reset(void);
// At the end of a frame: whether the loop ends. A quit asked for while the document has unsaved edits is held
// back by the question (and cleared from key[KEY_QUIT]) until it is answered; a signal's quit is not asked.
int unsaved_quit_decision(void);
