// Thin lines and points as draw-queue entries.
#include <cmath>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/math/fast_approx.h"

// Registers a slanted line only in the sectors its band crosses, row by row.
static void line_sectors_slanted(xy_t p1, xy_t d, double reach, recti_t box)
{
	// Writes the line as y = m * x + b, so neither component of d may be zero; the caller checks
	// this.
	const double s = (double)(1 << fb->sector_size), m = d.y / d.x, b = p1.y - m * p1.x;
	for (int32_t j = box.p0.y; j <= box.p1.y; j++)
	{
		// Finds where the line meets the row's top and bottom, each moved out by reach. For y = x,
		// 16-pixel sectors and reach 4, row 1 gives x 12 to 35, widened to 8 to 39, hence columns
		// 0 to 3.
		const double xa = (j * s - reach - b) / m, xb = (j * s + reach + s - 1. - b) / m;
		double c0 = floor((fmin(xa, xb) - reach) / s), c1 = ceil((fmax(xa, xb) + reach) / s);
		// The formula treats the line as endless, so the columns are cut to the box of the actual
		// segment, which also keeps them inside the window.
		c0 = fmax(c0, box.p0.x);
		c1 = fmin(c1, box.p1.x);
		for (int32_t c = (int32_t)c0; c <= (int32_t)c1; c++) drawq_add_sector_id(j * fb->sector_w + c);
	}
}

void draw_line_thin_dq(xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity)
{
	const double reach = gaussrad(intensity, radius);
	xy_t d = sub_xy(p2, p1);
	if (fabs(trunc(d.x)) + fabs(trunc(d.y)) > 1000000.)
		line_rect_clip(&p1, &p2, rect(set_xy(-reach), xy(fb->w - 1 + reach, fb->h - 1 + reach)));
	// Tested after the clipping, which may have moved the end points. A line of no length has no
	// direction and draws nothing.
	if (p1.x == p2.x && p1.y == p2.y) return;
	if (!std::isfinite(p1.x) || !std::isfinite(p1.y) || !std::isfinite(p2.x) || !std::isfinite(p2.y) ||
	    !(radius > 0.) || !std::isfinite(reach))
		return;
	// Taken again because clipping may have changed both ends.
	d = sub_xy(p2, p1);

	// pixel box, then sectors
	const double xa = fmax(ceil(fmin(p1.x, p2.x) - reach), 0.),
	             xb = fmin(floor(fmax(p1.x, p2.x) + reach), fb->w - 1.);
	const double ya = fmax(ceil(fmin(p1.y, p2.y) - reach), 0.),
	             yb = fmin(floor(fmax(p1.y, p2.y) + reach), fb->h - 1.);

	float *p = drawq_add_to_main_queue(DQT_LINE_THIN_ADD);
	if (p == NULL) return;
	const float th = atan2f((float)d.y, (float)d.x);
	// The factor 0.5 / pi turns radians into full turns for the fast cosine. The second call uses
	// cos(-pi/2 - th) = -sin(th), so ns is the negated sine and sn the sine.
	const double c = fastcosf_tr_d2(-th * (float)(0.5 / M_PI));
	const double ns = fastcosf_tr_d2(((float)(-M_PI / 2.) - th) * (float)(0.5 / M_PI));
	const double sn = -ns, ir = 1. / radius;
	// The ends are turned so that the line lies along x, and divided by the radius. Both then
	// share one y, so only the first end's is stored: (10, 5) to (30, 5) with radius 2 gives 5,
	// 2.5 and 15.
	p[DQP_LINE_R1X] = (float)((p1.x * c + p1.y * sn) * ir);
	p[DQP_LINE_R1Y] = (float)((p1.y * c - p1.x * sn) * ir);
	p[DQP_LINE_R2X] = (float)((p2.x * c + p2.y * sn) * ir);
	p[DQP_LINE_COS] = (float)(c * ir);
	p[DQP_LINE_SIN] = (float)(ns * ir);
	p[DQP_LINE_R] = (float)(colour.r * intensity);
	p[DQP_LINE_G] = (float)(colour.g * intensity);
	p[DQP_LINE_B] = (float)(colour.b * intensity);
	p[DQP_LINE_A] = (float)(colour.a * intensity);

	if (!(xa <= xb && ya <= yb)) return; // outside the window: registered nowhere
	const int sh = fb->sector_size;
	const recti_t box = recti(xyi((int32_t)xa >> sh, (int32_t)ya >> sh), xyi((int32_t)xb >> sh, (int32_t)yb >> sh));
	const int64_t nx = box.p1.x - box.p0.x + 1, ny = box.p1.y - box.p0.y + 1;
	// The row-by-row registration is used only for boxes of more than 4 sectors spanning several
	// rows and columns. Nearly level or upright lines take the whole box, which avoids dividing by
	// a tiny slope.
	if (p1.x != p2.x && p1.y != p2.y && nx > 1 && ny > 1 && nx * ny > 4 && fabs(d.y / d.x) >= 1e-6 &&
	    fabs(d.x / d.y) >= 1e-6)
		line_sectors_slanted(p1, d, reach, box);
	else
		drawq_add_sectors_for_area(box);
}

void draw_point_dq(double x, double y, double radius, frgb_t colour, double intensity)
{
	const double reach = 4. * radius;
	// The negated test rejects a NaN position as well as points whose reach misses the window.
	if (!(x + reach >= 0. && y + reach >= 0. && x - reach <= fb->w - 1. && y - reach <= fb->h - 1.)) return;
	if (!(radius > 0.)) return;

	float *p = drawq_add_to_main_queue(DQT_POINT_ADD);
	if (p == NULL) return;
	p[DQP_POINT_X] = (float)x;
	p[DQP_POINT_Y] = (float)y;
	p[DQP_POINT_RAD] = (float)(1. / radius);
	p[DQP_POINT_R] = (float)(colour.r * intensity);
	p[DQP_POINT_G] = (float)(colour.g * intensity);
	p[DQP_POINT_B] = (float)(colour.b * intensity);

	const int sh = fb->sector_size;
	// Rounds inwards to whole pixels and cuts to the window before shifting to sectors: x = 20
	// with radius 1 covers pixels 16 to 24, which is sector 1 alone at 16 pixels.
	const int32_t xa = (int32_t)fmax(ceil(x - reach), 0.), xb = (int32_t)fmin(floor(x + reach), fb->w - 1.);
	const int32_t ya = (int32_t)fmax(ceil(y - reach), 0.), yb = (int32_t)fmin(floor(y + reach), fb->h - 1.);
	drawq_add_sectors_for_area(recti(xyi(xa >> sh, ya >> sh), xyi(xb >> sh, yb >> sh)));
}
