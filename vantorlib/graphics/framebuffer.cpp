/*
 * Holds the program's framebuffer and the per-thread pointer through which sizing and blanking
 * reach the current one. The w and h fields mirror the raster's size, so resizing updates both. In
 * direct mode resizing also grows the planes, while in the draw-queue modes it changes the size
 * fields alone.
 */
#include "vantorlib/graphics/framebuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

framebuffer_t fbs;
thread_local framebuffer_t *fb = &fbs;
double drawing_thickness = 0.8;

framebuffer_t init_framebuffer(xyi_t dim, xyi_t maxdim, int mode)
{
	framebuffer_t f;
	memset(&f, 0, sizeof(f));
	f.r = make_raster(NULL, dim, maxdim, mode);
	f.w = f.r.dim.x; // (0, 0) when the size was refused
	f.h = f.r.dim.y;
	f.maxdim = (maxdim.x || maxdim.y) ? maxdim : dim;
	return f;
}

void free_tls_fb(void)
{
	if (fb == NULL || fb == &fbs) return;
	free_raster(&fb->r);
	free(fb);
	fb = &fbs;
}

framebuffer_t *enlarge_framebuffer(xyi_t dim)
{
	if (dim.x < 0 || dim.y < 0 || raster_pixel_count(dim) > RASTER_MAX_PIXELS)
	{
		wrfprintf(stderr,
		          "enlarge_framebuffer(): refused a size of %d x %d pixels (the limit is %llu pixels)\n", dim.x,
		          dim.y, (unsigned long long)RASTER_MAX_PIXELS);
		return fb;
	}

	raster_t *r = &fb->r;
	if (fb->use_drawq == 0)
	{
		size_t needed = raster_pixel_count(dim);
		// The count never shrinks: 1000 x 1000 pixels give 1,200,000 elements, and a later 1050 x
		// 1050 (1,102,500) fits in them.
		size_t new_as = needed <= r->as ? r->as : (size_t)ceil((double)needed * 1.2);

		int unowned = r->borrowed;
		if (fb->texture) // the presentation points srgb at the texture memory
			unowned |= RASTER_MODE_SRGB;
		const int draw_mode = r->use_frgb ? RASTER_MODE_FRGB : RASTER_MODE_LRGB;

		const int modes[] = {RASTER_MODE_SRGB, RASTER_MODE_LRGB, RASTER_MODE_FRGB, RASTER_MODE_SQRGB};
		for (int mode : modes)
		{
			void **plane = get_raster_buffer_for_mode_ptr(r, mode);
			if (unowned & mode) continue;
			if (*plane == NULL && mode != draw_mode) continue;
			// A plane being made now holds nothing yet, whatever r->as says of the others.
			size_t plane_as = *plane ? r->as : 0;
			alloc_enough_pattern(plane, new_as, plane_as, get_raster_mode_elem_size(mode), 0, 1.);
		}
		r->as = new_as;
	}

	r->dim = dim;
	fb->w = dim.x;
	fb->h = dim.y;
	return fb;
}

void screen_blank(void)
{
	if (fb->use_drawq) return;
	size_t count = raster_pixel_count(xyi(fb->w, fb->h));
	// Keeps the memset inside the planes when w x h exceeds their element count; a count of 0 sets
	// no limit.
	if (fb->r.as && fb->r.as < count) count = fb->r.as;
	if (fb->r.use_frgb)
	{
		if (fb->r.frgb) memset(fb->r.frgb, 0, count * sizeof(frgb_t));
	}
	else if (fb->r.lrgb)
		memset(fb->r.lrgb, 0, count * sizeof(lrgb_t));
}

double intensity_scaling(double x, double k)
{
	double y = x / k;
	// The constant is sqrt(1.25) - 1, which makes y = 0 give exactly 0; y = 1 gives about 0.809,
	// and large y tends to 1.059, hence the cap at 1.
	double v = 0.5 * (y + 1. + 0.1180339887498949 - sqrt((y - 1.) * (y - 1.) + 0.25));
	return v < 1. ? v : 1.;
}

void thickness_limit(double *thickness, double *brightness, double min_thickness)
{
	if (min_thickness > *thickness)
	{
		*brightness *= *thickness / min_thickness;
		*thickness = min_thickness;
	}
}
