// The keyboard half of the input state.
#include "vantorlib/gui/keyboard.h"

#include <algorithm>

#include "vantorlib/core/log.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/platform/sdl_input.h"

// The modifiers' scancodes: left Ctrl, Shift, Alt, GUI, then the right ones.
constexpr int SC_FIRST_MODIFIER = 224, SC_LAST_MODIFIER = 231;

// pending: what the next frame takes of the events that came after this frame's change: 1 a press, -1 a release,
// 2 a press then a release (the release in the frame after), so that no press or release is lost and a key is never
// left held after it was let go.
void flag_update_keyboard_button(int8_t *state, int8_t *pending)
{
	*state = (int8_t)age_input_state(*state);
	if (*pending == 2)
	{
		*state = 2;
		*pending = -1;
	}
	else if (*pending)
	{
		*state = (int8_t)(2 * *pending);
		*pending = 0;
	}
}

void keyboard_pre_event_proc(mouse_t *m)
{
	for (int i = 0; i < KEY_STATE_COUNT; i++) flag_update_keyboard_button(&m->key_state[i], &m->key_pending[i]);
}

void keyboard_button_event(int8_t *state, int8_t *pending, int event, int repeat)
{
	if (event > 0)
	{
		if (*state == -2)
			*pending = 1; // let go in this frame: pressed in the next
		else if (*pending == -1)
			*pending = 0; // pressed again before its release was taken: it stays down
		else
			*state = (int8_t)(2 + repeat);
	}
	else if (event < 0)
	{
		if (*pending == 1)
			*pending = 2; // its press waits for the next frame: the release follows it
		else if (*pending == 0 && *state == 2)
			*pending = -1;
		else if (*pending == 0)
			*state = (int8_t)(-2 - repeat);
		// else its release is already to come
	}
}

void sdl_keyboard_event_proc(mouse_t *m, vn_event_t ev)
{
	if (ev.type == VN_EV_TEXT)
	{
		if (input_hooks.text_input) input_hooks.text_input(ev.text);
		return;
	}
	if (ev.type != VN_EV_KEY_DOWN && ev.type != VN_EV_KEY_UP) return;

	const int s = ev.scancode;
	if (s < 0 || s >= KEY_STATE_COUNT) return; // no entry for it
	// a modifier pressed and let go before this key in the same frame does not hold it (a '"' typed with Shift,
	// then Return, within one slow frame is Return, not Shift+Return)
	if (ev.type == VN_EV_KEY_DOWN && (s < SC_FIRST_MODIFIER || s > SC_LAST_MODIFIER))
		for (int k = SC_FIRST_MODIFIER; k <= SC_LAST_MODIFIER && k < KEY_STATE_COUNT; k++)
			if (m->key_state[k] == 2 && m->key_pending[k] == -1)
			{
				m->key_state[k] = -2;
				m->key_pending[k] = 0;
			}
	keyboard_button_event(&m->key_state[s], &m->key_pending[s], ev.type == VN_EV_KEY_DOWN ? 1 : -1,
	                      ev.repeat ? 1 : 0);
}

static int key_state_or_up(int sc)
{
	if (sc <= 0 || sc >= KEY_STATE_COUNT) return -1;
	return mouse.key_state[sc];
}

int get_key_state_fusion(int sc1, int sc2, int sc3)
{
	int v[3] = {key_state_or_up(sc1), key_state_or_up(sc2), key_state_or_up(sc3)};
	std::sort(v, v + 3);
	const int lo = v[0], mid = v[1], hi = v[2];
	if (hi == 1 || hi == 3) return hi;
	if (hi == 2) return (lo == 1 || mid == 1) ? 1 : 2;
	return lo;
}

int get_kb_shift(void) { return get_key_state_fusion(225, 229, 0); }
int get_kb_ctrl(void) { return get_key_state_fusion(224, 228, 0); }
int get_kb_guikey(void) { return get_key_state_fusion(227, 231, 0); }
int get_kb_alt(void) { return get_key_state_fusion(226, 230, 0); }
int get_kb_command(void) { return get_kb_ctrl(); }
int get_kb_enter(void) { return get_key_state_fusion(40, 158, 88); }

int get_kb_all_mods(void)
{
	return (get_kb_shift() != -1) + (get_kb_ctrl() != -1) + (get_kb_guikey() != -1) + (get_kb_alt() != -1);
}

int get_scancode_by_key_name(const char *name) { return vn_scancode_from_key_name(name); }

int get_key_state_by_name(const char *name)
{
	const int sc = get_scancode_by_key_name(name);
	if (sc <= 0 || sc >= KEY_STATE_COUNT)
	{
		wrfprintf(stderr, "Key by the name \"%s\" not found.\n", name ? name : "(null)");
		return -1;
	}
	return mouse.key_state[sc];
}
