// Scripted answers for file choosers and message boxes: when GLIMMERQUILL_DIALOG_SCRIPT names a text file, each
// question takes the file's next line as its answer (a path, or "cancel", "ok", "yes", "no") and is logged with it.
// Tests and batch runs use it in place of the desktop's dialogs.
#pragma once

#include <cstddef>

// 1 when a script is named in the environment.
int vn_dialog_script_active(void);
// Copies the next answer (its line end removed) into answer (size bytes) and logs "question -> answer" on stdout.
// 1 when an answer was taken; 0 when the script is not set, cannot be read or has no answer left.
int vn_dialog_script_next(const char *question, char *answer, size_t size);
// Starts again from the script's first line (the next question reads the environment afresh).
void vn_dialog_script_reset(void);
