// The view's functions: set-up, limits, and the thread's private framebuffer with its view.
#include "vantorlib/gui/zoom.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"

struct mouse_t *zoom_default_mouse = NULL;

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
	z->offset_u = xy(z->offset_uq.x.hi, z->offset_uq.y.hi);

	// The smaller side, compared in integers
	const double base = (3 * (int64_t)fb->w < 3 * (int64_t)fb->h ? w : h) / 18.;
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

	zc = init_zoom(zoom_default_mouse, drawing_thickness);
	calc_screen_limits(&zc);
}
