// Modal message boxes (SDL's), or answers from the dialog script (dialog_script.h). Main thread only. Once modals
// are refused (vn_modal_refuse) a box is not shown: its text goes to stderr and it returns -1.
#pragma once

// A box with the title as its heading, the text and one button "OK"; a warning when is_warning is set, an error
// otherwise. 0 when it was shown and closed, -1 when it could not be shown (the text is then written to stderr).
int vn_message_box(const char *text, const char *title, int is_warning);
// A box with "Yes" (Return) and "No" (Escape): 1 for Yes, 0 for No or a closed box, -1 when nothing could ask
// (no display and no script; callers treat it as cancel).
int vn_message_box_yesno(const char *text, const char *title);
// A box with count buttons (at most 8) in the given order: Return presses the first, Escape the last. The index of
// the button pressed (the last for a closed box), -1 when nothing could ask (no display and no script). A script
// answers with a button's text in any case; another answer presses the last button.
int vn_message_box_buttons(const char *text, const char *title, const char *const *buttons, int count);

// A descriptor that the process showing a box (SDL runs an X11 box in a forked copy of this one) closes as it
// starts, so that a lock held through it stays this process' own; -1 for none. That process also ends when this
// one does.
void vn_message_box_child_closes(int fd);
