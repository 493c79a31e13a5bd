// SDL's events as plain records. Strings of dropped files and texts are copied out of SDL and SDL's own copy is
// freed at once, so nothing leaks whichever events the caller handles.
#pragma once

#include <cstdint>

enum
{
	VN_EV_NONE = 0,
	VN_EV_QUIT,
	VN_EV_WINDOW,
	VN_EV_MOTION,
	VN_EV_BUTTON_DOWN,
	VN_EV_BUTTON_UP,
	VN_EV_WHEEL,
	VN_EV_KEY_DOWN,
	VN_EV_KEY_UP,
	VN_EV_TEXT,
	VN_EV_DROP_BEGIN,
	VN_EV_DROP_FILE,
	VN_EV_DROP_TEXT,
	VN_EV_DROP_COMPLETE,
	VN_EV_OTHER,
};

// Kinds of window event.
enum
{
	VN_WINEV_OTHER = 0,
	VN_WINEV_SHOWN,
	VN_WINEV_HIDDEN,
	VN_WINEV_MOVED,
	VN_WINEV_RESIZED,
	VN_WINEV_MINIMISED,
	VN_WINEV_MAXIMISED,
	VN_WINEV_RESTORED,
	VN_WINEV_ENTER,
	VN_WINEV_LEAVE,
	VN_WINEV_FOCUS_GAINED,
	VN_WINEV_FOCUS_LOST,
	VN_WINEV_CLOSE,
};

typedef struct
{
	int type;           // VN_EV_*
	int window_event;   // VN_WINEV_* of a window event
	int data1, data2;   // a window event's data (new position or size)
	int x, y;           // pointer position in the window (motion, buttons)
	int xrel, yrel;     // motion
	int button;         // 1 left, 2 middle, 3 right, 4 and 5 the side buttons
	int clicks;         // click count of a button event
	int wheel_y;        // vertical wheel steps, positive away from the user
	int scancode;       // key events: SDL's scancode (may be 287 or more)
	int keycode;        // key events: SDL's key code
	int repeat;         // key events: 1 for an auto-repeat
	int key_mod;        // key events: modifiers (KMOD_* bits)
	char text[32];      // text input, zero-terminated UTF-8
	char *file;         // dropped file or text, malloc'd; vn_event_free frees it
	uint32_t timestamp; // milliseconds
} vn_event_t;

// Takes the next pending event into *ev (cleared first); 1 when there was one, else 0.
int vn_poll_event(vn_event_t *ev);
// Frees what an event owns (the dropped string) and clears the pointer.
void vn_event_free(vn_event_t *ev);
// Puts an event into SDL's queue (dropped strings are copied); 0 on success, -1 otherwise. For tests and
// synthetic input.
int vn_push_event(const vn_event_t *ev);
// Waits until an event is pending (left in the queue) or timeout_ms have passed; 1 when one is pending. Drivers that
// cannot wait on the window system's connection (dummy, offscreen) are looked at every 50 ms.
int vn_wait_event(int timeout_ms);
// Lets SDL gather the window system's events without taking any.
void vn_pump_events(void);
