// The view's functions: set-up, limits, and the thread's private framebuffer with its view.
#include "vantorlib/gui/zoom.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/gui/mouse.h"

// Builds and updates the view that maps world units to framebuffer pixels. The centre in offset_uq
// and the zoomscale are the inputs; calc_screen_limits derives the scales, offset_u and visible
// rectangles from them and the size of fb, so it has to run after any of these change. The
// conversions read the derived fields of zc and rely on that.
zoom_t init_zoom(struct mouse_t *m, double thickness)
{
	zoom_t z;
	memset(&z, 0, sizeof(z));
	z.zoomscale = 1.;
	z.mouse = m;
	z.thickness = thickness;
	return z;
}

void calc_screen_limits(zoom_t *z)
{
	const double w = fb->w, h = fb->h;
	// offset_uq is the master copy of the centre; a value written only to offset_u is lost here.
	z->offset_u = xy(z->offset_uq.x.hi, z->offset_uq.y.hi);

	// The smaller side, compared in integers
	const double base = (3 * (int64_t)fb->w < 3 * (int64_t)fb->h ? w : h) / 18.;
	// For 1920 by 1080 base is 60, so half_extent is (16, 9) whatever the zoom, and at zoomscale 1
	// a world unit covers 60 pixels.
	z->half_extent = xy(0.5 / base * w, 0.5 / base * h);
	z->scrscale = base * z->zoomscale;
	z->iscrscale = 1. / z->scrscale;
	z->draw_margin = set_xy(4. * z->iscrscale * z->thickness);

	const xy_t half = xy(0.5 * z->iscrscale * w, 0.5 * z->iscrscale * h);
	z->visible.p0 = xy(z->offset_u.x - half.x, z->offset_u.y - half.y);
	z->visible.p1 = xy(z->offset_u.x + half.x, z->offset_u.y + half.y);
	z->visible_margin.p0 = xy(z->visible.p0.x - z->draw_margin.x, z->visible.p0.y - z->draw_margin.y);
	z->visible_margin.p1 = xy(z->visible.p1.x + z->draw_margin.x, z->visible.p1.y + z->draw_margin.y);

	const double t4 = 4. * z->thickness;
	fb->clip_rect.p0 = xy(-t4, -t4);
	fb->clip_rect.p1 = xy(w - 1. + t4, h - 1. + t4);
}

void init_tls_fb(xyi_t dim)
{
	framebuffer_t *f = (framebuffer_t *)calloc(1, sizeof(framebuffer_t));
	if (f == NULL)
	{
		wrfprintf(stderr, "init_tls_fb(): out of memory\n");
		return;
	}
	*f = init_framebuffer(dim, xyi(0, 0), RASTER_MODE_FRGB);
	f->r.use_frgb = 1;
	f->use_drawq = 0;
	fb = f;

	// fb must already point to the new framebuffer, because calc_screen_limits reads its size and
	// writes its clip_rect.
	zc = init_zoom(&mouse, drawing_thickness);
	calc_screen_limits(&zc);
}

// At width 1920, centre 0 and scrscale 60, x = 0 gives 959.5 and x = 1 gives 1019.5;
// to_world_coord_x undoes exactly this half-pixel shift.
double to_screen_coord_x(double x) { return (x - zc.offset_u.x) * zc.scrscale + fb->w * 0.5 - 0.5; }

double to_screen_coord_y(double y) { return fb->h * 0.5 - (y - zc.offset_u.y) * zc.scrscale - 0.5; }

xy_t to_screen_coord_xy(xy_t p) { return xy(to_screen_coord_x(p.x), to_screen_coord_y(p.y)); }

double to_world_coord_x(double x) { return (x + 0.5 - fb->w * 0.5) * zc.iscrscale + zc.offset_u.x; }

double to_world_coord_y(double y) { return zc.offset_u.y - (y + 0.5 - fb->h * 0.5) * zc.iscrscale; }

xy_t to_world_coord_xy(xy_t p) { return xy(to_world_coord_x(p.x), to_world_coord_y(p.y)); }

rect_t to_world_coord_rect(rect_t r) { return rect(to_world_coord_xy(r.p0), to_world_coord_xy(r.p1)); }
rect_t to_screen_coord_rect(rect_t r) { return rect(to_screen_coord_xy(r.p0), to_screen_coord_xy(r.p1)); }

void pinned_os_to_world_os(xy_t *offset_out, double *scale_out, xy_t offset, double scale)
{
	// With zoomscale 4 and the centre at x = 10, a pinned scale 2 and offset 1 become scale 0.5
	// and offset 10.5. world_os_to_pinned_os reverses this and needs a scale other than zero.
	const double s = scale / zc.zoomscale;
	*scale_out = s;
	*offset_out = add_xy(mul_xy(offset, set_xy(s)), zc.offset_u);
}

void world_os_to_pinned_os(xy_t *offset_out, double *scale_out, xy_t offset, double scale)
{
	*scale_out = scale * zc.zoomscale;
	*offset_out = div_xy(sub_xy(offset, zc.offset_u), set_xy(scale));
}

void change_zoom(double x, double y, double scale)
{
	if (!std::isnan(x) && !std::isnan(y))
	{
		// The low part is cleared so that no remainder of the previous centre is added to the new
		// one.
		zc.offset_uq.x = ddouble_t{x, 0.};
		zc.offset_uq.y = ddouble_t{y, 0.};
	}
	if (!std::isnan(scale)) zc.zoomscale = scale;
	calc_screen_limits(&zc);
}
