/*
 * Checks the view limits on a 180×90 framebuffer, swapping it in through the global fb and
 * restoring that before its raster is freed.
 */
#include <gtest/gtest.h>

#include "vantorlib/gui/zoom.h"

TEST(Zoom, LimitsFollowTheSmallerSideAndSetTheClipRect)
{
	framebuffer_t *saved = fb;
	framebuffer_t f = init_framebuffer(xyi(180, 90), xyi(0, 0), RASTER_MODE_LRGB);
	fb = &f;

	zoom_t z = init_zoom(NULL, 0.5);
	z.zoomscale = 2.;
	z.offset_uq.x.hi = 3.;
	calc_screen_limits(&z);
	EXPECT_EQ(z.scrscale, 10.); // 90 / 18 * 2
	EXPECT_EQ(z.half_extent.x, 18.);
	EXPECT_EQ(z.half_extent.y, 9.);
	EXPECT_EQ(z.offset_u.x, 3.);
	EXPECT_DOUBLE_EQ(z.visible.p0.x, 3. - 9.);
	EXPECT_DOUBLE_EQ(z.visible.p1.y, 4.5);
	// The margin is 2 pixels: 2 / 10 = 0.2 world units.
	EXPECT_DOUBLE_EQ(z.visible_margin.p1.y, 4.5 + 0.2);
	EXPECT_EQ(f.clip_rect.p0.x, -2.);
	EXPECT_EQ(f.clip_rect.p1.x, 181.);
	EXPECT_EQ(f.clip_rect.p1.y, 91.);

	fb = saved;
	free_raster(&f.r);
}
