// The pointer on the main window: zones, knob turning, release actions, zoom steps and the play keys.
#include <gtest/gtest.h>

#include <cmath>

#include "app/ui/overlays.h"
#include "frame_steps_fixture.h"

TEST(PointerZones, PressHoldReleaseAndTheMenuBar)
{
	const struct
	{
		int prev, buttons, was_down, y, scroll, want;
	} cases[] = {
	    {0, 1, 0, 10, 0, PZ_PRESS},      // a press
	    {2, 1, 1, 10, 0, PZ_CONTROL},    // held: the zone stays
	    {4, 0, 1, 10, 0, PZ_NONE},       // the release
	    {9, 0, 0, 10, 0, 9},             // nothing down, nothing before: unchanged
	    {8, 2, 0, -5, 0, PZ_MENU_BAR},   // a press over the bar with a menu open
	    {8, 1, 0, 30, 0, PZ_MENU},       // below the bar
	    {4 | 16, 1, 1, 10, 0, PZ_IMAGE}, // drag-scroll let go
	    {4, 1, 1, 10, 1, PZ_IMAGE | 16}, // drag-scroll held
	};
	for (const auto &c : cases)
		EXPECT_EQ(pointer_zone_next(c.prev, c.buttons, c.was_down, c.y, c.scroll), c.want)
		    << c.prev << " " << c.buttons;
}

TEST(PointerKnobs, LinearAndCircularTurns)
{
	steps_fixture t;
	control_t *k = &t.controls[3];
	k->kind = 0;
	k->x = 300;
	k->y = 300;
	k->hit_x = k->hit_y = 20;
	k->hit_radius = 20;
	k->inner_radius = 10;
	k->frames = 193;
	static int warps = 0, warp_y = 0;
	pointer_hooks.warp = [](int, int y)
	{
		warps++;
		warp_y = y;
	};

	// Linear: 100 px down turns by -1.6 rad, -0.016 with the alternate button
	for (int alt = 0; alt < 2; alt++)
	{
		key[KEY_LINEAR_KNOB] = 1;
		pointer_t p{};
		p.alternate = alt;
		k->angle = 2.f;
		p.grab = -200 * 0.016f;
		knob_drag(&p, t.controls, 3, t.s, 310, 300, 800);
		EXPECT_NEAR(k->angle, 2.f - (alt ? 0.016f : 1.6f), 1e-4f);
		EXPECT_EQ(k->dragging, 1);
		EXPECT_FLOAT_EQ(k->value, (float)angle_to_value(3, t.s, k->angle));
	}
	// Linear at the window's edge: warped to the middle row, no jump
	pointer_t p{};
	k->angle = 2.f;
	p.grab = -1 * 0.016f;
	knob_drag(&p, t.controls, 3, t.s, 310, 0, 800);
	EXPECT_EQ(warps, 1);
	EXPECT_EQ(warp_y, 400);
	EXPECT_FLOAT_EQ(p.grab, -400 * 0.016f);

	// Circular: a jump of more than 2 rad turns by 2; the angle stays within [0, 1.5 pi]
	key[KEY_LINEAR_KNOB] = 0;
	p = pointer_t{};
	k->angle = 1.f;
	k->angle_offset = 0;
	p.grab = (float)M_PI_2 + atan2f(0.f, 30.f);            // grabbed right of the centre
	knob_drag(&p, t.controls, 3, t.s, 320 - 30, 320, 800); // half a turn round
	EXPECT_NEAR(k->angle, 3.f, 1e-4f);
	k->angle = 4.6f;
	p.grab = (float)M_PI_2;
	k->angle_offset = 0;
	knob_drag(&p, t.controls, 3, t.s, 320, 350, 800); // a positive turn at the top
	EXPECT_LE(k->angle, 1.5f * (float)M_PI + 1e-5f);
	// Near the centre nothing turns
	const float before = k->angle;
	knob_drag(&p, t.controls, 3, t.s, 322, 322, 800);
	EXPECT_EQ(k->angle, before);
}

TEST(PointerRelease, EveryButtonAndToggle)
{
	steps_fixture t;
	const struct
	{
		int control, kind, flag, value;
	} cases[] = {
	    {11, 1, 9, 1},  {12, 1, 151, 1}, {13, 1, 0, 1},  {22, 1, 33, 0}, {23, 1, 33, 2}, {24, 1, 33, 3},
	    {25, 1, 33, 4}, {26, 1, 31, 1},  {29, 1, 29, 1}, {28, 2, 30, 1}, {32, 2, 28, 1}, {33, 2, 27, 1},
	};
	for (const auto &c : cases)
	{
		for (int i = 0; i < KEY_COUNT; i++) key[i] = 0;
		control_t *b = &t.controls[c.control];
		b->kind = c.kind;
		b->value = 0;
		b->state = 1; // shown pressed, or a toggle shown inverted
		pointer_t p{};
		p.taken = c.control;
		int dirty = 0;
		pointer_control_release(&p, t.controls, t.s, &dirty);
		EXPECT_EQ(key[c.flag], c.value) << c.control;
		EXPECT_EQ(b->state, 0) << c.control;
	}
	// A button let go away from it does nothing
	for (int i = 0; i < KEY_COUNT; i++) key[i] = 0;
	t.controls[11].state = 0;
	pointer_t p{};
	p.taken = 11;
	int dirty = 0;
	pointer_control_release(&p, t.controls, t.s, &dirty);
	EXPECT_EQ(key[9], 0);
	// Tool toggles choose the tool; the toggles then follow it
	const int tools[][2] = {{15, 0}, {16, 6}, {17, 1}, {18, 2}, {19, 3}, {20, 4}, {21, 5}};
	for (const auto &tt : tools)
	{
		mouse_function = 7;
		t.controls[tt[0]].kind = 2;
		t.controls[tt[0]].value = 0;
		t.controls[tt[0]].state = 1;
		p.taken = tt[0];
		pointer_control_release(&p, t.controls, t.s, &dirty);
		EXPECT_EQ(mouse_function, tt[1]);
		tool_controls_follow(t.controls, mouse_function);
		EXPECT_EQ(t.controls[tt[0]].state, 1);
		EXPECT_EQ(t.controls[tt[0] == 15 ? 16 : 15].state, 0);
	}
	mouse_function = 0;
	// A knob's release ends its drag; play/pause toggles and stops
	t.controls[2].dragging = 1;
	p.taken = 2;
	pointer_control_release(&p, t.controls, t.s, &dirty);
	EXPECT_EQ(t.controls[2].dragging, 0);
	control_t *play = &t.controls[CTRL_PLAY_PAUSE];
	play->kind = 3;
	play->x = play->y = 0;
	play->hit_x = play->hit_y = 10;
	play->hit_radius = 10;
	play->state = 1;
	mouse_ax = mouse_ay = 10;
	p.taken = CTRL_PLAY_PAUSE;
	pointer_control_release(&p, t.controls, t.s, &dirty);
	EXPECT_EQ(play->state, 2);
	EXPECT_EQ(t.s->stopped, 0);
}

TEST(PointerKeys, ZoomOutAtOneAndThePlayKeysAtBothEnds)
{
	steps_fixture t;
	int crop = 0, dirty = 0;
	key[KEY_ZOOM_STEPS] = -1;
	zoom_steps(t.s, &crop, &dirty);
	EXPECT_EQ(key[KEY_ZOOM_STEPS], 0);
	EXPECT_EQ(zoom_h, 1.f);
	EXPECT_EQ(dirty, 0);
	key[KEY_ZOOM_STEPS] = 2;
	mouse_ax = t.sx(50);
	mouse_ay = t.sy(30);
	zoom_steps(t.s, &crop, &dirty);
	EXPECT_FLOAT_EQ(zoom_h, 2.f);
	EXPECT_EQ(dirty, 1);
	change_zoom_gq(&t.doc, 1, 1, 50, 30);

	// Live synthesis keeps no sound: Up and Right stay at 0
	for (int k : {KEY_GO_END, KEY_STEP_FORWARD, KEY_STEP_BACK, KEY_GO_START})
	{
		t.s->len = 0;
		t.s->play_pos = 0;
		key[k] = 1;
		play_position_keys(t.s, &crop, &dirty);
		key[k] = 0;
		EXPECT_EQ(t.s->play_pos, 0) << k;
	}
	t.s->len = 44100;
	key[KEY_GO_END] = 1;
	play_position_keys(t.s, &crop, &dirty);
	key[KEY_GO_END] = 0;
	EXPECT_EQ(t.s->play_pos, 44099);
	EXPECT_EQ(t.s->live_pos, 99.);
	key[KEY_STEP_FORWARD] = 1;
	play_position_keys(t.s, &crop, &dirty);
	EXPECT_EQ(t.s->play_pos, 44099);
	key[KEY_STEP_FORWARD] = 0;
	t.s->play_pos = 3;
	key[KEY_STEP_BACK] = 1;
	play_position_keys(t.s, &crop, &dirty);
	EXPECT_EQ(t.s->play_pos, 0);
}
