/*
 * Exercises vector objects from allocation to pixels. The first two tests check building, joining,
 * transforming and conversion to and from point lists by their coordinates. The drawing tests
 * point the global cur_blend at blend_record, so that drawing leaves index and weight records in
 * draw_recs; these are compared with a directly drawn point or with weights computed per pixel by
 * line_law and polygon_law. Each drawing test puts cur_blend back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "draw_test_helpers.h"
#include "polygon_law.h"
#include "vantorlib/geometry/rotation.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/vobj.h"

static bool eq3(xyz_t a, xyz_t b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(Vobj, BuildCopyJoin)
{
	vobj_t *e = alloc_vobj(0);
	ASSERT_TRUE(e != NULL);
	EXPECT_TRUE(e->seg == NULL && e->scale == 1. && e->count == 0);
	// An empty object gives an inverted rectangle, with the minimum at FLT_MAX and the maximum at
	// -FLT_MAX.
	rect_t bb = vobj_bounding_rect(e);
	EXPECT_EQ(bb.p0.x, 3.4028234663852886e38);
	EXPECT_EQ(bb.p1.y, -3.4028234663852886e38);
	EXPECT_TRUE(vobj_to_map(e, 0) == NULL);
	free_vobj(e);
	free_vobj(NULL);

	const double M = VOBJ_JOIN_MARKER;
	vobj_t *o = make_vobj(2, 2., xy(1, 0));
	o->seg[0] = seg_make_xyz(xyz(0, 0, 0), xyz(M, M, 0), 1);
	o->seg[1] = seg_make_xyz(xyz(1, 1, 0), xyz(2, 0, 0), 0.5);
	vobj_t *d = duplicate_vobj(o);
	// Joining also applies the object's offset and scale: (0, 0) becomes ((0 - 1) * 2, 0) = (-2,
	// 0). The marked end of segment 0 takes the start of segment 1, (1, 1), which lands on (0, 2).
	join_vobj(o);
	EXPECT_TRUE(eq3(o->seg[0].p1, xyz(-2, 0, 0)) && eq3(o->seg[0].p2, xyz(0, 2, 0)));
	EXPECT_TRUE(eq3(o->seg[1].p1, xyz(0, 2, 0)) && eq3(o->seg[1].p2, xyz(2, 0, 0)));
	EXPECT_EQ(d->seg[0].p2.x, M) << "the copy is deep";

	// a closed outline: the last end takes the first start
	vobj_t *c = alloc_vobj(3);
	c->seg[0] = seg_make_xy(xy(0, 0), xy(4, 0), 1);
	c->seg[1] = seg_make_xyz(xyz(M, M, M), xyz(4, 3, 0), 1);
	c->seg[2] = seg_make_xyz(xyz(M, M, M), xyz(M, M, M), 1);
	join_vobj(c);
	EXPECT_TRUE(eq3(c->seg[1].p1, xyz(4, 0, 0)) && eq3(c->seg[2].p1, xyz(4, 3, 0)) &&
	            eq3(c->seg[2].p2, xyz(0, 0, 0)));

	// d and c go in with a last argument of 1 and are not used or freed afterwards; the NULL case
	// below passes 0, and cat is still freed by the test.
	vobj_t *cat = cat_vobj(d, c, 1);
	ASSERT_EQ(cat->count, 5);
	EXPECT_EQ(cat->seg[4].p2.x, 0.);
	EXPECT_TRUE(cat_vobj(cat, NULL, 0) == NULL);
	free_vobj(cat);
	free_vobj(o);

	vobj_t *one = alloc_vobj(1);
	one->seg[0] = seg_make_xyz(xyz(1, 2, 5), xyz(-1, 4, -5), 1);
	bb = vobj_bounding_rect(one);
	EXPECT_TRUE(bb.p0.x == -1 && bb.p0.y == 2 && bb.p1.x == 1 && bb.p1.y == 4);
	seg_t s = one->seg[0];
	s.intensity = 0.3;
	seg_t r = rot_seg(s, 1., 0.);
	EXPECT_EQ(memcmp(&r, &s, sizeof(s)), 0);
	r = rot_seg(s, 2., M_PI / 2);
	// (1, 2) turned a quarter counter-clockwise is (-2, 1), doubled (-4, 2); z is scaled but not
	// turned.
	EXPECT_NEAR(r.p1.x, -4, 1e-12);
	EXPECT_NEAR(r.p1.y, 2, 1e-12);
	EXPECT_EQ(r.p1.z, 10);
	scale_vobj(one, xyz(1, -1, 0));
	EXPECT_TRUE(eq3(one->seg[0].p2, xyz(-1, -4, 0)));
	rot_vobj(one, xy(10, 20), 1., 0.);
	// The start is (1, -2) after the mirroring above, and the offset is added without a y flip: 20
	// - 2 = 18.
	EXPECT_TRUE(one->seg[0].p1t.x == 11 && one->seg[0].p1t.y == 18);
	free_vobj(one);
}

TEST(Vobj, MapRoundTrip)
{
	xy_t *pts = (xy_t *)malloc(4 * sizeof(xy_t));
	pts[0] = xy(0, 0), pts[1] = xy(1, 0), pts[2] = xy(1, 1), pts[3] = xy(0, 1);
	vobj_t *o = map_to_vobj(pts, 4, 1);
	ASSERT_EQ(o->count, 3);
	for (int i = 0; i < 3; i++) EXPECT_EQ(o->seg[i].intensity, 1.);
	xy_t *m = vobj_to_map(o, 1);
	EXPECT_TRUE(m[0].x == 0 && m[0].y == 0 && m[1].x == 1 && m[1].y == 0 && m[2].x == 1 && m[2].y == 1);
	free(m);

	// an even count: one point more than segments, all of them in the array
	xy_t three[3] = {{0, 0}, {2, 0}, {2, 5}};
	// three is a local array, so it goes in with 0; the malloc'd pts went in with 1 and is not
	// freed here.
	o = map_to_vobj(three, 3, 0);
	m = vobj_to_map(o, 0);
	EXPECT_TRUE(m[0].x == 0 && m[1].x == 2 && m[1].y == 0 && m[2].x == 2 && m[2].y == 0);
	free(m);
	free_vobj(o);
	EXPECT_TRUE(map_to_vobj(three, 1, 0) == NULL);
}

class VobjDraw : public DrawFrame
{
      protected:
	// Summed weight per pixel of everything drawn since the last call.
	std::vector<double> take_sum()
	{
		std::vector<double> m((size_t)w * h, 0.);
		for (const draw_rec_t &r : draw_recs)
		{
			EXPECT_TRUE(r.index >= 0 && r.index < (int64_t)w * h);
			// EXPECT_TRUE does not stop the function, so the condition is repeated to keep a bad
			// index from writing outside m.
			if (r.index >= 0 && r.index < (int64_t)w * h) m[r.index] += r.weight;
		}
		draw_recs.clear();
		return m;
	}
};

static const lrgb_t white = {32768, 32768, 32768, 32768};

TEST_F(VobjDraw, ZeroLengthSegmentIsPoint)
{
	blend_func_t saved = cur_blend;
	cur_blend = blend_record;
	vobj_t *o = alloc_vobj(1);
	o->seg[0] = seg_make_xy(xy(2, 3), xy(2, 3), 0.8);
	draw_vobj_fullarg(o, xy(10, 20), 2., 0.4, 1.1, white);
	std::vector<double> got = take_map("vobj");
	// (2, 3) at scale 2 is (4, 6). It is rotated with y up, and y is then subtracted from the
	// offset because screen rows run downwards.
	xy_t p = rotate_xy2(xy(4, 6), 0.4);
	draw_point(white, blend_record, 10 + p.x, 20 - p.y, 1.1, 0.8);
	EXPECT_TRUE(same_map(got, take_map("point")));
	free_vobj(o);
	cur_blend = saved;
}

// A glyph-like object (an A with its bar) as lines and as filled triangles, against the laws.
TEST_F(VobjDraw, GlyphAsLinesAndTriangles)
{
	w = 48, h = 48;
	make(RASTER_MODE_LRGB);
	blend_func_t saved = cur_blend;
	cur_blend = blend_record;
	vobj_t *o = alloc_vobj(3);
	o->seg[0] = seg_make_xy(xy(-4, -5), xy(0, 6), 1.);
	o->seg[1] = seg_make_xy(xy(0, 6), xy(4, -5), 1.);
	o->seg[2] = seg_make_xy(xy(-2.5, -1), xy(2.5, -1), 0.7);
	// clockwise in the object's y-up units
	const triangle_t tris[2] = {{{-4, -5}, {0, 6}, {4, -5}}, {{-1, -1}, {1, 1}, {1.5, -2}}};
	// The farthest corner is 6.4 units from the origin, 10.2 pixels at scale 1.6, so the drawing
	// stays inside the 48 pixel frame at each angle.
	const xy_t off = xy(23.6, 24.2);
	for (double angle : {0., 0.37, 1.9, -2.6})
		for (double scale : {1., 1.6})
		{
			draw_vobj_fullarg(o, off, scale, angle, 0.9, white);
			std::vector<double> m = take_sum();
			// Works out the screen position apart from the drawing code: scale, rotate, then flip
			// y around the offset.
			auto screen = [&](xy_t p)
			{
				p = rotate_xy2(mul_xy(p, set_xy(scale)), angle);
				return xy(off.x + p.x, off.y - p.y);
			};
			int bad = 0;
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
				{
					double want = 0.;
					for (int i = 0; i < 3; i++)
						want +=
						    line_law(x, y, screen(xyz_to_xy(o->seg[i].p1)),
						             screen(xyz_to_xy(o->seg[i].p2)), 0.9, o->seg[i].intensity);
					if (fabs(m[(size_t)y * w + x] - want) > 0.01) bad++;
				}
			EXPECT_EQ(bad, 0) << "lines, angle " << angle << " scale " << scale;

			draw_vobj_tri(tris, 2, off, scale, angle, 0.9, white);
			m = take_sum();
			bad = 0;
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
				{
					double want = 0.;
					for (const triangle_t &t : tris)
					{
						xy_t p[3] = {screen(t.a), screen(t.b), screen(t.c)};
						// Here 0.9 multiplies the coverage, whereas line_law took it as an
						// argument beside the intensity. The second triangle lies inside the
						// first, so their weights add up there.
						want += 0.9 * fmax(0., polygon_law(p, 3, drawing_thickness, x, y));
					}
					if (fabs(m[(size_t)y * w + x] - want) > 0.01) bad++;
				}
			EXPECT_EQ(bad, 0) << "triangles, angle " << angle << " scale " << scale;
		}
	free_vobj(o);
	cur_blend = saved;
}
