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
// 1 while a modal is shown.
int vn_modal_active(void);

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
