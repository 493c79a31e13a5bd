// Keyboard state of the input record: per-scancode ageing and events, combined states of key pairs, look-ups by
// SDL key name. Scancodes outside 0 to 286 have no entry and change nothing.
#pragma once

#include <cstdint>

#include "vantorlib/gui/mouse.h"

// Start of frame: every key aged, then its pending event applied.
void keyboard_pre_event_proc(mouse_t *m);
// Text input (to the text hook), key down and key up; other types ignored.
void sdl_keyboard_event_proc(mouse_t *m, vn_event_t ev);
// One key's event (+1 down, -1 up) with its repeat flag, and start-of-frame ageing.
void keyboard_button_event(int8_t *state, int8_t *pending, int event, int repeat);
void flag_update_keyboard_button(int8_t *state, int8_t *pending);

// Combined state of up to three keys of mouse (scancode 0 is always up).
int get_key_state_fusion(int sc1, int sc2, int sc3);
int get_kb_shift(void);
int get_kb_ctrl(void);
int get_kb_guikey(void);
int get_kb_alt(void);
// The Command key of shortcuts: Ctrl on this platform.
int get_kb_command(void);
int get_kb_enter(void);
// How many of Shift, Ctrl, GUI and Alt have a combined state other than -1.
int get_kb_all_mods(void);

int get_scancode_by_key_name(const char *name);
// key_state of the named key; -1 and a message for a name SDL does not know or a scancode without an entry.
int get_key_state_by_name(const char *name);
