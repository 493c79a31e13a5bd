// The mouse half of the input state: ageing, events, the pointer poll and the end of the input step.
#include "vantorlib/gui/mouse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/graphics/cl_data_table.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/gui/zoom_control.h"

// Builds the global mouse record once per frame from events and from polling. The pre-event step
// ages last frame's edges and applies postponed button events, the event handler sets new edges
// and sums motion, and the post-event step polls the pointer, steers the zoom and settles the
// world and press positions. Events and polling share button_pending: its first byte postpones an
// event that would hide another in the same frame, its second blocks polled presses. Running the
// steps out of order would lose edges or use a stale view.
mouse_t mouse;

struct ctrl_id_state_t *init_mouse(void)
{
	// The control block and its stack outlive the reset: their pointers are saved before each
	// memset and put back after, so repeated calls neither leak nor reallocate them.
	ctrl_id_state_t *block = mouse.ctrl_id;
	memset((void *)&mouse, 0, sizeof(mouse));
	// The fill is bytewise, which works because key_state holds int8_t: each key becomes -1, up.
	memset(mouse.key_state, -1, sizeof(mouse.key_state));
	mouse.lmb = mouse.mmb = mouse.rmb = -1;
	mouse.zoom_allowed = 1;
	if (block == NULL)
		block = (ctrl_id_state_t *)calloc(1, sizeof(ctrl_id_state_t));
	else
	{
		ctrl_id_t *stack = block->stack;
		int64_t alloc = block->stack_alloc;
		memset(block, 0, sizeof(*block));
		block->stack = stack;
		block->stack_alloc = alloc;
	}
	mouse.ctrl_id = block;
	return block;
}

// A postponed event replaces the aged state with a fresh edge. A press and release within one
// frame read 2 first; in the next frame pending -1 turns the state into -2, and after that it ages
// to -1.
void flag_update_mouse_button(int *state, int8_t *pending)
{
	*state = age_input_state(*state);
	if (*pending)
	{
		*state = 2 * *pending;
		*pending = 0;
	}
}

static void age_int8(int8_t *s) { *s = (int8_t)age_input_state(*s); }

void mouse_pre_event_proc(mouse_t *m)
{
	m->delta_px = xy(0., 0.);
	m->pos_prev = m->pos_settled;
	m->wheel = 0;

	// Runs before the buttons age, so it sees lmb as the last frame left it.
	if (m->ctrl_id) ctrl_id_cycle_block(m->ctrl_id, m->lmb);

	flag_update_mouse_button(&m->lmb, &m->button_pending[0][0]);
	flag_update_mouse_button(&m->mmb, &m->button_pending[1][0]);
	flag_update_mouse_button(&m->rmb, &m->button_pending[2][0]);

	age_int8(&m->window_focus);
	age_int8(&m->window_minimised);
	age_int8(&m->window_inside);
}

void mouse_button_event(int *state, int8_t *pair, int event)
{
	if (event > 0)
	{
		if (*state == -2)
		{
			pair[0] = 1; // the release shows this frame, the press the next
			pair[1] = 0;
		}
		else if (*state != 1)
			*state = 2;
	}
	else if (event < 0)
	{
		// A release of a button that is already up is ignored, so no second release edge appears.
		if (*state == -1) return;
		// A press made this frame has to be seen first, so its release waits for the next frame's
		// ageing.
		if (*state == 2)
			pair[0] = -1;
		else
		{
			*state = -2;
			pair[1] = 0;
		}
	}
}

// For other buttons the result is NULL and *pair stays unset, so callers test the result before
// using the pair.
static int *button_state(mouse_t *m, int button, int8_t **pair)
{
	switch (button)
	{
	case 1:
		*pair = m->button_pending[0];
		return &m->lmb;
	case 2:
		*pair = m->button_pending[1];
		return &m->mmb;
	case 3:
		*pair = m->button_pending[2];
		return &m->rmb;
	}
	return NULL;
}

void sdl_mouse_event_proc(mouse_t *m, zoom_t *z, vn_event_t ev)
{
	int8_t *pair;
	int *state;

	switch (ev.type)
	{
	case VN_EV_WINDOW:
		if (ev.window_event == VN_WINEV_MINIMISED) m->window_minimised = 2;
		if (ev.window_event == VN_WINEV_RESTORED) m->window_minimised = -2;
		if (ev.window_event == VN_WINEV_FOCUS_GAINED) m->window_focus = 2;
		if (ev.window_event == VN_WINEV_FOCUS_LOST) m->window_focus = -2;
		break;

	case VN_EV_DROP_BEGIN:
		if (input_sys.raise_window) input_sys.raise_window();
		break;

	case VN_EV_MOTION:
		// the jump of a warp after the lock changed is not a motion
		if (!(m->warp_pending && abs(ev.xrel) + abs(ev.yrel) >= 40))
			m->delta_px = add_xy(m->delta_px, xy(ev.xrel, ev.yrel));
		// The first motion after a lock change clears the flag whatever its size. A motion of 30
		// and 15 sums to 45 and is dropped; 5 and 5 would be kept.
		m->warp_pending = 0;
		break;

	case VN_EV_BUTTON_DOWN:
		state = button_state(m, ev.button, &pair);
		if (state == NULL) break;
		mouse_button_event(state, pair, 1);
		if (ev.clicks) m->clicks = ev.clicks;
		break;

	case VN_EV_BUTTON_UP:
		state = button_state(m, ev.button, &pair);
		if (state) mouse_button_event(state, pair, -1);
		break;

	case VN_EV_WHEEL:
		m->wheel += ev.wheel_y;
		if (m->zoom_mode && z) zoom_wheel(z, 1, ev.wheel_y);
		break;
	}

	// Each mask joins the left and right key of one modifier in SDL's modifier word, so either key
	// counts.
	const int mod = input_sys.mod_state ? input_sys.mod_state() : 0;
	m->mod_ctrl = (mod & 0xC0) != 0;
	m->mod_alt = (mod & 0x300) != 0;
	m->mod_shift = (mod & 0x3) != 0;
	m->mod_gui = (mod & 0xC00) != 0;
}

void mouse_button_update(int *state, int8_t *pair, int down, int which, mouse_t *m)
{
	if (*state == 2 || *state == -2) return; // an event already changed it this frame

	if (down == 0)
	{
		// Catches a release that arrived as no event, for example one made outside the window.
		if (*state >= 0)
		{
			*state = -2;
			pair[1] = 0;
		}
		return;
	}

	if (*state <= 0)
	{
		// A left or right button found down in the frame that gains focus sets the flag instead of
		// pressing, and the flag keeps later polls from pressing too. Releasing a held button
		// clears it. The middle button is exempt.
		if (which != 1 && m->window_focus == 2)
			pair[1] = 1; // the click that gave the focus
		else if (m->window_focus >= 0 && m->window_inside >= 0 && pair[1] == 0)
			*state = 2;
	}
}

void sdl_update_mouse(struct SDL_Window *w, mouse_t *m)
{
	int gx = 0, gy = 0;
	const uint32_t mask = input_sys.global_mouse_state ? input_sys.global_mouse_state(&gx, &gy) : 0;
	const recti_t r = input_sys.window_rect ? input_sys.window_rect() : recti_t{};

	const xyi_t rel = xyi(gx - r.p0.x, gy - r.p0.y);
	const int outside = rel.x < 0 || rel.y < 0 || rel.x > r.p1.x - r.p0.x || rel.y > r.p1.y - r.p0.y;

	// An edge is written on a change of side alone, so a pointer that stays put ages to 1 or -1.
	// The initial 0 passes either test, giving an edge on the first poll.
	if (outside && m->window_inside >= 0) m->window_inside = -2;
	if (!outside && m->window_inside <= 0) m->window_inside = 2;

	if (m->hide_on_move && (m->delta_px.x != 0. || m->delta_px.y != 0.))
	{
		m->cursor_mode = -1;
		m->lock = 1;
	}

	// While locked, pos_px stays frozen and the motion is found in delta_px alone.
	if (m->lock == 0)
	{
		const double ratio = fb->pixel_ratio > 0 ? fb->pixel_ratio : 1;
		m->pos_px = xy(rel.x / ratio, rel.y / ratio);
	}

	// Out here window_inside is negative, so polling can release the left and right buttons but
	// not press them. Inside the window they rely on events.
	if (outside)
	{
		mouse_button_update(&m->lmb, m->button_pending[0], mask & 1, 0, m);
		mouse_button_update(&m->rmb, m->button_pending[2], mask & 4, 2, m);
	}
	mouse_button_update(&m->mmb, m->button_pending[1], mask & 2, 1, m);
}

void mouse_post_event_proc(mouse_t *m, zoom_t *z)
{
	const xy_t nowhere = xy(FLT_MAX_DOUBLE, FLT_MAX_DOUBLE);

	z->was_reset = 0;
	sdl_update_mouse(NULL, m);
	zoom_keyboard_control(z, &m->zoom_mode);

	if (m->mmb == -2 && m->zoom_allowed) zoom_key_released(z, &m->zoom_mode, 1);
	if (m->mmb == 2 && m->zoom_allowed) z->press_time = input_sys.time();

	// Computed after the keyboard zoom, which may have changed the view.
	m->pos = to_world_coord_xy(m->pos_px);

	if (m->zoom_mode && !m->captured) zoom_pan_by_motion(z, m->delta_px);

	if (m->lock != m->lock_prev) m->warp_pending = 1;

	// Without hide_on_move, hiding and locking last one frame, so a control that wants them asks
	// again while the frame is drawn.
	if (m->hide_on_move == 0)
	{
		m->cursor_mode = 0;
		m->lock = 0;
	}
	if (m->window_focus < 0) m->lock = 0;

	if (m->mmb > 0 && m->zoom_allowed) zoom_key_released(z, &m->zoom_mode, 2);

	if (m->zoom_mode)
	{
		if (m->window_focus == -2)
		{
			// Setting the press time to now leaves no hold time when the loss of focus ends the
			// navigation.
			z->press_time = input_sys.time();
			zoom_key_released(z, &m->zoom_mode, 1);
		}
		// Tested again because the call above can end the mode.
		if (m->zoom_mode) m->pos = z->offset_u;
	}

	m->pos_settled = m->pos;

	if (m->lmb == 2 || m->rmb == 2)
	{
		m->press_pos = m->pos;
		// State 2, a pointer that entered this very frame, also counts as nowhere.
		if (m->window_inside != 1) m->press_pos = nowhere;
	}
	// The click that brings the window to the front therefore hits no control.
	if (m->window_focus == 2) m->press_pos = nowhere;

	// Comes after press_pos is final, so the hook can rely on it.
	if (m->lmb == 2 && input_hooks.left_press) input_hooks.left_press();

	ctrl_id_stack_process();

	if (input_hooks.frame_reset) input_hooks.frame_reset();

	// the draw-queue modes free their data buffer while minimised; direct drawing has nothing to do
	if (fb->use_drawq)
	{
		if (m->window_minimised == 2)
		{
			fb->minimised = 1;
			data_cl_realloc(-1);
		}
		if (m->window_minimised == -2)
		{
			fb->minimised = 0;
			data_cl_realloc(1048576);
			drawq_reinit(); // the frame starts as every frame does, with its background placeholder
		}
	}
}
