// Modal choosers and message boxes over the main window. While one is shown, keys pressed and text typed in the
// main window are not meant for it: the window is told to ignore them, and what the window system queued for it
// meanwhile is dropped when the last modal closes (key releases are kept, so held keys still let go). Main thread
// only; modals may nest.
#pragma once

// Marks a modal as shown.
void vn_modal_begin(void);
// Marks it closed; the last one gathers the window system's pending events and drops the key presses and the
// typed text among them.
void vn_modal_end(void);
// 1 while a modal is shown; safe in a signal handler.
int vn_modal_active(void);
// From a signal handler, to end the program while a modal is shown: the helper processes the main thread started
// (the window system's box runs in one) are killed, so that the modal returns unanswered; 0 when there was none
// (the modal runs in this process and cannot be ended from here).
int vn_modal_interrupt(void);

// From a signal handler as the program ends: no modal shows from then on; those asked later return unanswered at
// once (vn_modal_refused says so).
void vn_modal_refuse(void);
int vn_modal_refused(void);

// Called once each modal is up, before it answers (tests queue input for the main window here), or NULL.
extern void (*vn_modal_shown_hook)(void);

// A modal for the lifetime of a local.
struct vn_modal_scope_t
{
	vn_modal_scope_t() { vn_modal_begin(); }
	~vn_modal_scope_t() { vn_modal_end(); }
	vn_modal_scope_t(const vn_modal_scope_t &) = delete;
	vn_modal_scope_t &operator=(const vn_modal_scope_t &) = delete;
};
