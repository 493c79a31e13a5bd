// View navigation: zoom mode, its keys and button, panning, the neutral view and focus transitions.
#include "vantorlib/gui/zoom_control.h"

#include <cmath>

#include "vantorlib/core/ddouble.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/zoom.h"

// World point of screen pixel p in view z.
static xy_t world_in_view(const zoom_t *z, xy_t p)
{
	return xy((p.x + 0.5 - fb->w * 0.5) * z->iscrscale + z->offset_u.x,
	          z->offset_u.y - (p.y + 0.5 - fb->h * 0.5) * z->iscrscale);
}

static double now(void) { return input_sys.time(); }

void change_zoom_and_turn_off_zoom_mode(double x, double y, double scale)
{
	// Stamping the time first makes the call below see a press of almost no length, which is the
	// case in which mode 1 switches zoom mode off.
	zc.press_time = now();
	if (mouse.zoom_mode) zoom_key_released(&zc, &mouse.zoom_mode, 1);
	change_zoom(x, y, scale);
}

void zoom_toggle(zoom_t *z, int8_t *flag)
{
	const int was_on = *flag;
	*flag = !was_on;
	mouse_t *m = z->mouse;

	if (was_on)
	{
		// Only leaving zoom mode moves the pointer: it is put in the middle of the window, and pos
		// and press_pos are set to match so that the jump does not count as a drag.
		if (input_sys.set_relative_mode) input_sys.set_relative_mode(0);
		const xyi_t c = xyi(fb->real_dim.x / 2, fb->real_dim.y / 2);
		if (input_sys.warp_in_window) input_sys.warp_in_window(c.x, c.y);
		if (m)
		{
			m->pos_px = xy(c.x, c.y);
			m->pos = world_in_view(z, m->pos_px);
			m->press_pos = m->pos;
		}
	}
	if (m) m->lock = *flag;
	calc_screen_limits(z);
}

void zoom_reset(zoom_t *z, int8_t *flag)
{
	z->zoomscale = 1.;
	z->offset_u = xy(0., 0.);
	z->offset_uq = xyq(ddouble_t{0., 0.}, ddouble_t{0., 0.});
	// A press_time of 0 means no press is pending, so the key release that follows a reset does
	// nothing in zoom_key_released.
	z->was_reset = 1;
	z->press_time = 0.;
	if (*flag)
		zoom_toggle(z, flag);
	else
		calc_screen_limits(z);
}

void zoom_key_released(zoom_t *z, int8_t *flag, int mode)
{
	// Mode 2 resets the view after a hold longer than 0.5. Mode 1 switches zoom mode on at a
	// release after any hold, but off only after a hold of at most 0.5, so a long hold leaves it
	// on.
	const double dt = now() - z->press_time;

	if (mode == 2)
	{
		if (z->press_time != 0. && dt > 0.5) zoom_reset(z, flag);
	}
	else if (mode == 1)
	{
		if (*flag == 0)
		{
			if (z->press_time != 0.) zoom_toggle(z, flag);
		}
		else if (z->press_time != 0. && dt <= 0.5)
			zoom_toggle(z, flag);
	}
}

// -1 or +1 when the key was pressed this frame, a quarter of that on auto-repeat.
static double pan_key(int8_t state, double sign)
{
	if (state == 2) return sign;
	if (state == 3) return 0.25 * sign;
	return 0.;
}

void zoom_keyboard_control(zoom_t *z, int8_t *flag)
{
	mouse_t *m = z->mouse;
	if (m == NULL || m->zoom_allowed == 0 || get_kb_alt() == -1) return;

	if (m->key_state[29] == 2) // Z
	{
		if (get_kb_shift() != -1)
			zoom_reset(z, flag);
		else if (get_kb_ctrl() != -1)
			z->overlay_on = !z->overlay_on;
		else
			zoom_toggle(z, flag);
	}

	const double pan_x = pan_key(m->key_state[4], -1.) + pan_key(m->key_state[7], 1.);
	const double pan_y = pan_key(m->key_state[22], -1.) + pan_key(m->key_state[26], 1.);
	int zoom = 0;
	if (m->key_state[20] == 2) zoom = -1;
	if (m->key_state[8] == 2) zoom = 1;

	if (pan_x == 0. && pan_y == 0. && zoom == 0) return;

	// Dividing by zoomscale keeps the step constant on screen: with 60 pixels per unit at
	// zoomscale 1 it is 240 pixels, and at zoomscale 2 it is 2 units of 120 pixels, again 240.
	const double step = 4. / z->zoomscale;
	z->offset_uq.x = add_qd(z->offset_uq.x, pan_x * step);
	z->offset_uq.y = add_qd(z->offset_uq.y, pan_y * step);
	// One press changes the scale by a factor of about 1.41, so two presses double or halve it.
	z->zoomscale *= exp2(zoom * 0.5);
	calc_screen_limits(z);

	// The view moved under a resting pointer, so its world position is worked out again; this
	// needs the limits just computed.
	m->pos = world_in_view(z, m->pos_px);
	m->press_pos = m->pos;
}

void zoom_wheel(zoom_t *z, int enabled, int steps)
{
	// Only the low byte of enabled counts: 256 is off, 257 is on.
	if ((enabled & 0xFF) == 0) return;
	z->zoomscale *= exp2(steps * 0.5);
	calc_screen_limits(z);
}

void zoom_pan_by_motion(zoom_t *z, xy_t delta_px)
{
	const double r = fb->pixel_ratio > 0 ? fb->pixel_ratio : 1;
	// At pixel ratio 1 and scrscale 60, a motion of 30 pixels shifts the centre by 1 unit. The y
	// term is negated because screen y runs down.
	z->offset_uq.x = add_qd(z->offset_uq.x, 2. * delta_px.x / (r * z->scrscale));
	z->offset_uq.y = add_qd(z->offset_uq.y, -2. * delta_px.y / (r * z->scrscale));
	calc_screen_limits(z);
}

// There is a single slot, shared by all threads: a second save overwrites the first, and restoring
// before any save gives the neutral view.
static double stored_zoomscale = 1.;
static xyq_t stored_offset_uq;

void toggle_guizoom(zoom_t *z, int restore)
{
	if (restore == 0)
	{
		stored_zoomscale = z->zoomscale;
		stored_offset_uq = z->offset_uq;
		z->offset_uq = xyq(ddouble_t{0., 0.}, ddouble_t{0., 0.});
		z->zoomscale = 1.;
	}
	else
	{
		z->zoomscale = stored_zoomscale;
		z->offset_uq = stored_offset_uq;
	}
	calc_screen_limits(z);
}

void prepare_focus_transition(focus_transition_t *t)
{
	t->start = xy(zc.offset_uq.x.hi, zc.offset_uq.y.hi);
	t->zoom_start = zc.zoomscale;
	const double d = hypot(t->target.x - t->start.x, t->target.y - t->start.y);
	// The far scale fits the distance into 14 units at most. From zoomscale 1, a distance of 28
	// gives 0.5, travel 7 and a pan of 0.5 between two zoom phases of 0.13. A distance of 10 keeps
	// scale 1 and only pans, and 7 or less jumps straight to the target. The caller must have set
	// target before.
	t->zoom_far = fmin(zc.zoomscale, 14. / d);
	t->t0 = now();
	const double g = t->zoom_far != t->zoom_start ? 0.13 : 0.;
	t->t1 = t->t0 + g;
	const double travel = d * t->zoom_far - 7.;
	t->t2 = t->t1 + (travel < 0. ? 0. : 0.5 * travel / 7.);
	t->t3 = t->t2 + g;
	t->active = 1;
}

static void set_view(xy_t centre, double scale)
{
	zc.offset_uq.x = ddouble_t{centre.x, 0.};
	zc.offset_uq.y = ddouble_t{centre.y, 0.};
	zc.zoomscale = scale;
	calc_screen_limits(&zc);
}

// Interpolating logarithms makes the zoom change by equal ratios in equal times: halfway from 1 to
// 0.25 is 0.5. Both scales must be above zero.
static double log_lerp(double a, double b, double f) { return exp(log(a) + (log(b) - log(a)) * f); }

void perform_focus_transition(focus_transition_t *t)
{
	if (t->active == 0) return;
	// While active, each call sets both centre and scale, so panning or zooming done in between is
	// overwritten.
	const double tn = now();

	// a phase of no length is skipped
	if (tn < t->t1 && t->t1 > t->t0)
		set_view(t->start, log_lerp(t->zoom_start, t->zoom_far, (tn - t->t0) / (t->t1 - t->t0)));
	else if (tn < t->t2 && t->t2 > t->t1)
	{
		const double f = (tn - t->t1) / (t->t2 - t->t1);
		set_view(add_xy(t->start, mul_xy(sub_xy(t->target, t->start), set_xy(f))), t->zoom_far);
	}
	else if (tn < t->t3 && t->t3 > t->t2)
		set_view(t->target, log_lerp(t->zoom_far, t->zoom_start, (tn - t->t2) / (t->t3 - t->t2)));
	else
	{
		// Landing on the stored values ends the move exactly at the target and the starting scale,
		// however late this call comes.
		set_view(t->target, t->zoom_start);
		t->active = 0;
	}
}
