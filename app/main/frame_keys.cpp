// The main window's keyboard shortcuts and the quit event, turned into action flags.
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/commands/doc_files.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/platform/modal.h"

// Key codes of the window system's keys (letters are their lower-case ASCII codes)
enum : int
{
	KC_ESCAPE = 27,
	KC_SPACE = 32,
	KC_DELETE = 127,
	// Codes from 0x40000000 up carry a high bit that no character code has, so these keys cannot
	// collide with the letter cases in the same switch.
	KC_F3 = 0x4000003C,
	KC_PAGEUP = 0x4000004B,
	KC_END = 0x4000004D,
	KC_PAGEDOWN = 0x4000004E,
	KC_RIGHT = 0x4000004F,
	KC_LEFT = 0x40000050,
	KC_DOWN = 0x40000051,
	KC_UP = 0x40000052,
	KC_LCTRL = 0x400000E0,
	KC_LSHIFT = 0x400000E1,
	KC_RCTRL = 0x400000E4,
	KC_RSHIFT = 0x400000E5,
	// Each mask covers the left and the right key's bit, so testing for non-zero accepts either
	// one.
	KMOD_SHIFT_BITS = 0x0003,
	KMOD_CTRL_BITS = 0x00C0,
};

// Turns one press into flags in the shared key array and calls no editing function itself, apart
// from the menu action of an accelerator. A Ctrl + letter that no menu claims goes on to the
// switch and acts as the plain letter.
static void key_press(const vn_event_t *ev)
{
	const int k = ev->keycode;
	const int shift = (ev->key_mod & KMOD_SHIFT_BITS) != 0;
	// Ctrl + letter: the menus' accelerators first
	if ((ev->key_mod & KMOD_CTRL_BITS) && k >= 'a' && k <= 'z')
	{
		const int code = menu_accelerator(k);
		if (code)
		{
			// Returning here keeps the same press from also raising the plain letter's flag below.
			menu_do_action(code);
			return;
		}
	}
	switch (k)
	{
	case KC_ESCAPE:
		if (menu_opened < 0) mouse_function = 0; // Esc that closes a menu only closes it
		mac_redraw = 1;
		break;
	case KC_SPACE:
		key[shift ? KEY_PAUSE_AFTER_LOOP_REQ : KEY_PLAY_PAUSE] = 1;
		break;
	case 'b':
		key[KEY_REVERSE] = 1;
		break;
	case 'c':
		key[KEY_COPY] = 1;
		break;
	case 'd':
		key[KEY_DEFAULT_VALUES] = 1;
		break;
	case 'e':
		key[KEY_ERASE_MASK] = 1;
		break;
	case 'f':
		// A held flag: it stays 1 until key_release sees the same key come up.
		key[KEY_FREQ_KNOBS_HELD] = 1;
		break;
	case 'h':
		slow_mouse = 1;
		break;
	case 'j':
		key[KEY_MERGE_DOWN] = 1;
		break;
	case 'k':
		key[KEY_SUSPEND_REQ] = 1;
		break;
	case 'l':
		key[KEY_LOOP_HELD] = 1;
		break;
	case 'n':
		key[KEY_NEW_LAYER] = 1;
		break;
	case 'o':
		key[KEY_IMPORT] = 1;
		break;
	case 'r':
		key[KEY_RELOAD] = 1;
		key[KEY_OPEN_CONFIRMED] = 1;
		break;
	case 's':
		key[KEY_SAVE_DIALOG] = 1;
		break;
	case 't':
		key[KEY_LAYER_OFF] = 1;
		break;
	case 'u':
		key[KEY_UNDO] = 1;
		break;
	case 'v':
		key[shift ? KEY_VIEW_CUR_GROUP_REQ : KEY_VIEW_CUR_LAYER_REQ] = 1;
		break;
	case KC_DELETE:
		key[KEY_DELETE_LAYER] = 1;
		break;
	case KC_F3:
		key[KEY_F3_HELD] = 1;
		break;
	case KC_PAGEUP:
		// Zoom steps are counted, not just flagged: two presses before the value is read give 2,
		// and a Page Up followed by a Page Down cancels to 0.
		key[KEY_ZOOM_STEPS] += 1;
		break;
	case KC_PAGEDOWN:
		key[KEY_ZOOM_STEPS] -= 1;
		break;
	case KC_END:
		key[KEY_DRAG_SCROLL] = 1;
		break;
	case KC_RIGHT:
		key[KEY_STEP_FORWARD] = 1;
		break;
	case KC_LEFT:
		key[KEY_STEP_BACK] = 1;
		break;
	case KC_DOWN:
		key[KEY_GO_START] = 1;
		break;
	case KC_UP:
		key[KEY_GO_END] = 1;
		break;
	case KC_LCTRL:
	case KC_RCTRL:
		key[KEY_CTRL] = 1;
		break;
	case KC_LSHIFT:
	case KC_RSHIFT:
		key[KEY_SHIFT] = 1;
		break;
	default:
		break;
	}
}

// Clears only the flags that mean "held"; one-shot requests are left for whoever consumes them.
// frame_key_event calls it even while a text field or a modal box has the keyboard, so a key held
// when one opens does not stay stuck at 1.
static void key_release(const vn_event_t *ev)
{
	switch (ev->keycode)
	{
	case 'b':
		key[KEY_REVERSE] = 0;
		break;
	case 'f':
		key[KEY_FREQ_KNOBS_HELD] = 0;
		break;
	case 'l':
		key[KEY_LOOP_HELD] = 0;
		break;
	case 'h':
		slow_mouse = 0;
		break;
	case KC_F3:
		key[KEY_F3_HELD] = 0;
		break;
	case KC_END:
		key[KEY_DRAG_SCROLL] = 0;
		break;
	case KC_RIGHT:
		key[KEY_STEP_FORWARD] = 0;
		break;
	case KC_LEFT:
		key[KEY_STEP_BACK] = 0;
		break;
	case KC_LCTRL:
	case KC_RCTRL:
		key[KEY_CTRL] = 0;
		break;
	case KC_LSHIFT:
	case KC_RSHIFT:
		key[KEY_SHIFT] = 0;
		break;
	default:
		break;
	}
}

void frame_key_event(frame_t *f, const vn_event_t *ev)
{
	if (ev->type == VN_EV_KEY_DOWN)
	{
		// a press while a chooser or box is shown was typed into it
		if (cur_textedit == NULL && !vn_modal_active()) key_press(ev);
	}
	else if (ev->type == VN_EV_KEY_UP)
		key_release(ev);
	else if (ev->type == VN_EV_WINDOW)
		f->screen_dirty = 1; // shown, exposed, resized: the window system lost what was presented
	else if (ev->type == VN_EV_QUIT)
	{
		// This call has returned before KEY_QUIT is raised, so code that reacts to the flag runs
		// after it.
		save_sound_live(NULL, 0, -1);
		key[KEY_QUIT] = 1;
	}
}
