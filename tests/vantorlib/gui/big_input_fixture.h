// The input fixture on a 640 x 480 screen (26.7 pixels a unit), with pointer helpers in world coordinates.
#pragma once

#include <cmath>

#include "input_fixture.h"

class BigInputTest : public InputTest
{
      public:
	std::vector<vn_event_t> pending;
	void SetUp() override
	{
		InputTest::SetUp();
		free_raster(&f.r);
		f = init_framebuffer(xyi(640, 480), xyi(0, 0), RASTER_MODE_LRGB);
		fake.win = recti(xyi(0, 0), xyi(639, 479));
		calc_screen_limits(&zc);
	}
	void move_to(xy_t w)
	{
		const xy_t s = to_screen_coord_xy(w);
		fake.gx = (int)lrint(s.x);
		fake.gy = (int)lrint(s.y);
	}
	void press(int clicks = 1) { fake.mask = 1, pending.push_back(button(1, 1, clicks)); }
	void release(int clicks = 1) { fake.mask = 0, pending.push_back(button(0, 1, clicks)); }
	// The input step with the queued button events.
	void step()
	{
		frame(pending);
		pending.clear();
	}
};
