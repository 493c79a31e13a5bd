// Sections: kernel; resampler state; blits; nearest neighbour.
#include "vantorlib/graphics/blit_scale.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "vantorlib/geometry/rotation.h"
#include "vantorlib/graphics/draw_common.h"

// ---- Kernel ----

// The trapezoid for a half-width k; for a whole k it is the tent (c = 0, h = 1/k, m = -1/k^2, o = 1/k).
static void flattop_axis_from_k(flattop_axis_t *a, double k)
{
	// c is the distance from k to the nearest whole number and becomes the half-width of the flat
	// top; from there the kernel falls with slope m to 0 at k. For k = 1.5 this gives c = 0.5, h =
	// 0.5, m = -0.5 and o = 0.75, so samples at -1, 0 and 1 weigh 0.25 + 0.5 + 0.25 = 1. k must be
	// above 0.5, or k - c is zero.
	double c = 0.5 - fabs(k - floor(k) - 0.5);
	double n = floor(k + 0.5);
	a->linear = floor(k) == k;
	if (a->linear) c = 0.;
	a->c = c;
	a->h = (1. - c / k) / (2. * n - n * n / k);
	a->m = -a->h / (k - c);
	a->o = -a->m * k;
}

void calc_interp_param_modlin(flattop_axis_t *a, double s) { flattop_axis_from_k(a, 1. / s); }

double calc_flattop_slope(double k, double *ck)
{
	flattop_axis_t a;
	flattop_axis_from_k(&a, k);
	if (ck) *ck = a.c / k;
	return a.m;
}

static inline double flattop_kernel(const flattop_axis_t *a, double ik, double t)
{
	return a->linear ? blit_scale_func_linear(t, ik) : blit_scale_func_modlin(t, a->h, a->c, a->o, a->m);
}

// ---- Resampler state ----

// floor(v) clamped to [lo, hi] before the conversion, so that no value is out of the int range.
static inline int32_t clamp_to_i32(double v, int32_t lo, int32_t hi)
{
	// Written as a negation so that NaN also ends up at lo.
	if (!(v > lo)) return lo;
	if (v > hi) return hi;
	return (int32_t)v;
}

void flattop_init_param(flattop_param_t *p, xyi_t dst_dim, xyi_t src_dim, xy_t scale, xy_t pos)
{
	// Zeroing first leaves istart and iend equal on the early returns below, so a caller's loops
	// run zero times.
	memset(p, 0, sizeof(*p));
	p->src_dim = src_dim;
	p->base_width = xy(1., 1.);
	p->iscale = xy(1. / scale.x, 1. / scale.y);
	if (!(scale.x > 0. && scale.y > 0. && std::isfinite(p->iscale.x) && std::isfinite(p->iscale.y) &&
	      std::isfinite(scale.x) && std::isfinite(scale.y) && std::isfinite(pos.x) && std::isfinite(pos.y)))
		return;
	if (src_dim.x <= 0 || src_dim.y <= 0 || dst_dim.x <= 0 || dst_dim.y <= 0) return;

	// Shrinking widens the kernel to take in all the source pixels that fall on one destination
	// pixel: scale 0.25 gives k = 4. Enlarging keeps k = 1, which is plain linear interpolation.
	p->k.x = scale.x < 1. ? p->base_width.x * p->iscale.x : p->base_width.x;
	p->k.y = scale.y < 1. ? p->base_width.y * p->iscale.y : p->base_width.y;
	p->ik = xy(1. / p->k.x, 1. / p->k.y);
	flattop_axis_from_k(&p->x, p->k.x);
	flattop_axis_from_k(&p->y, p->k.y);

	// the image's extent widened by one source step on each side
	double ax = pos.x - scale.x, bx = src_dim.x * scale.x + pos.x;
	double ay = pos.y - scale.y, by = src_dim.y * scale.y + pos.y;
	// With pos 10, scale 2 and 5 source pixels the extent is 8 to 20, so istart is 8 and iend 21.
	// Clamping to dst_dim keeps the blits' writes inside the buffer.
	p->istart.x = clamp_to_i32(floor(fmin(ax, bx)), 0, dst_dim.x);
	p->istart.y = clamp_to_i32(floor(fmin(ay, by)), 0, dst_dim.y);
	p->iend.x = clamp_to_i32(ceil(fmax(ax, bx)) + 1., 0, dst_dim.x);
	p->iend.y = clamp_to_i32(ceil(fmax(ay, by)) + 1., 0, dst_dim.y);
}

// Maps destination pixel p->i, which must be set, back into source coordinates and finds the
// samples closer than k. Samples at exactly k weigh nothing and are left out: position 3 with k =
// 1 gives only j = 3, position 2.5 gives 2 and 3. Samples beyond the image are dropped and the
// rest are not rescaled, so the edges fade out.
void flattop_calc_j_bounds(flattop_param_t *p, xy_t pos)
{
	p->pos.x = (p->i.x - pos.x) * p->iscale.x;
	p->pos.y = (p->i.y - pos.y) * p->iscale.y;
	p->jstart.x = clamp_to_i32(floor(p->pos.x - p->k.x) + 1., 0, p->src_dim.x);
	p->jstart.y = clamp_to_i32(floor(p->pos.y - p->k.y) + 1., 0, p->src_dim.y);
	p->jend.x = clamp_to_i32(ceil(p->pos.x + p->k.x), 0, p->src_dim.x);
	p->jend.y = clamp_to_i32(ceil(p->pos.y + p->k.y), 0, p->src_dim.y);
}

// Stores the row weight in p->wy, which flattop_calc_weight multiplies in, so this has to run
// after each change of p->j.y and before that row's samples.
double flattop_calc_weight_y(flattop_param_t *p)
{
	p->wy = flattop_kernel(&p->y, p->ik.y, p->j.y - p->pos.y);
	return p->wy;
}

double flattop_calc_weight(flattop_param_t *p) { return flattop_kernel(&p->x, p->ik.x, p->j.x - p->pos.x) * p->wy; }

// ---- Blits ----

float *get_pixel_address_contig(void *buffer, xyi_t dim, xyi_t pos, int channels)
{
	return (float *)buffer + (size_t)channels * ((size_t)dim.x * (size_t)pos.y + (size_t)pos.x);
}

// Takes the first buffer present in the order sqrgb, frgb, lrgb; the last is read unchecked, so
// callers make sure that one of them exists.
static inline void read_pixel_ps(const raster_t *r, size_t index, float v[4])
{
	if (r->sqrgb)
	{
		uint32_t s = r->sqrgb[index];
		// The fields hold square roots, 10 bits for red and blue and 12 for green, so they are
		// squared to get the linear value. Red 1023 and green 4092 both come out as 1.0.
		float vr = (float)(s & 1023), vg = (float)((s >> 10) & 4095), vb = (float)(s >> 22);
		v[0] = vr * vr * 9.555397e-07f;
		v[1] = vg * vg * 5.972123e-08f;
		v[2] = vb * vb * 9.555397e-07f;
		v[3] = 1.f;
	}
	else if (r->frgb)
	{
		const frgb_t &f = r->frgb[index];
		v[0] = f.r < 0.f ? 0.f : f.r > 1.f ? 1.f : f.r;
		v[1] = f.g < 0.f ? 0.f : f.g > 1.f ? 1.f : f.g;
		v[2] = f.b < 0.f ? 0.f : f.b > 1.f ? 1.f : f.b;
		v[3] = f.a < 0.f ? 0.f : f.a > 1.f ? 1.f : f.a;
	}
	else
	{
		const lrgb_t &l = r->lrgb[index];
		v[0] = l.r * (1.f / 32768.f);
		v[1] = l.g * (1.f / 32768.f);
		v[2] = l.b * (1.f / 32768.f);
		v[3] = l.a * (1.f / 32768.f);
	}
}

// v clamped to 0..1 as 1.15: the low bits of v + 256 in single precision, rounded to nearest.
static inline uint16_t float_to_fp15(float v)
{
	if (!(v > 0.f)) v = 0.f;
	if (v > 1.f) v = 1.f;
	// Between 256 and 257 adjacent floats lie 2^-15 apart, so the low bits of the sum count
	// 1/32768ths: 0.5 gives 16384 and 1.0 gives 32768, which still fits the 16 bits.
	float s = v + 256.f;
	uint32_t bits;
	memcpy(&bits, &s, sizeof(bits));
	return (uint16_t)(bits & 0xFFFF);
}

void blit_scale_lrgb(raster_t r, xy_t scale, xy_t pos)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || (r.lrgb == NULL && r.frgb == NULL && r.sqrgb == NULL)) return;

	flattop_param_t p;
	flattop_init_param(&p, xyi(f->w, f->h), r.dim, scale, pos);
	for (p.i.y = p.istart.y; p.i.y < p.iend.y; p.i.y++)
		for (p.i.x = p.istart.x; p.i.x < p.iend.x; p.i.x++)
		{
			flattop_calc_j_bounds(&p, pos);
			lrgb_t *d = &f->r.lrgb[(size_t)p.i.y * f->w + p.i.x];
			// The sum starts from the pixel already there, so the image is added to the picture,
			// and clamping waits until all samples are in.
			float acc[4] = {d->r * (1.f / 32768.f), d->g * (1.f / 32768.f), d->b * (1.f / 32768.f),
			                d->a * (1.f / 32768.f)};
			for (p.j.y = p.jstart.y; p.j.y < p.jend.y; p.j.y++)
			{
				flattop_calc_weight_y(&p);
				for (p.j.x = p.jstart.x; p.j.x < p.jend.x; p.j.x++)
				{
					float w = (float)flattop_calc_weight(&p), v[4];
					read_pixel_ps(&r, (size_t)p.j.y * r.dim.x + p.j.x, v);
					for (int c = 0; c < 4; c++) acc[c] += w * v[c];
				}
			}
			d->r = float_to_fp15(acc[0]);
			d->g = float_to_fp15(acc[1]);
			d->b = float_to_fp15(acc[2]);
			d->a = float_to_fp15(acc[3]);
		}
}

void blit_scale_frgb(raster_t r, xy_t scale, xy_t pos)
{
	framebuffer_t *f = direct_frgb_target();
	if (f == NULL || r.frgb == NULL) return;
	// Both buffers are handed over as plain floats, which relies on frgb_t being four packed
	// floats. The sums are not clamped.
	blit_scale_float(f->r.frgb, xyi(f->w, f->h), r.frgb, r.dim, 4, get_pixel_address_contig, scale, pos);
}

// Walks the screen pixels of the turned image's bounding box, maps each back into the source and
// sums the samples there with the same kernel as the unrotated blits, adding the result to the
// target. The kernel is laid along the source axes, so it turns with the image.
void blit_scale_rotated_direct(raster_t r, double scale, xy_t pos, double angle, xy_t pivot)
{
	const int to_frgb = fb && fb->r.use_frgb;
	framebuffer_t *f = to_frgb ? direct_frgb_target() : direct_lrgb_target();
	if (f == NULL || r.dim.x <= 0 || r.dim.y <= 0) return;
	if (to_frgb ? r.frgb == NULL : (r.lrgb == NULL && r.frgb == NULL && r.sqrgb == NULL)) return;
	const double is = 1. / scale;
	if (!(scale > 0.) || !std::isfinite(scale) || !std::isfinite(is) || !std::isfinite(angle) ||
	    !std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pivot.x) || !std::isfinite(pivot.y))
		return;

	const double c = cos(angle), sn = sin(angle);
	const double k = scale < 1. ? is : 1., ik = 1. / k;
	flattop_axis_t a;
	flattop_axis_from_k(&a, k);
	const xy_t origin = rotate_xy2_pre_around_point(pos, pivot, c, sn); // where the first pixel's centre lands

	// the screen box: the image's extent grown by the kernel and a pixel, its corners turned
	const double m = (k + 1.) * scale;
	// m is in screen pixels: scale 2 has k = 1 and m = 4, scale 0.25 has k = 4 and m = 1.25.
	const xy_t lo = xy(pos.x - m, pos.y - m),
	           hi = xy(pos.x + (r.dim.x - 1.) * scale + m, pos.y + (r.dim.y - 1.) * scale + m);
	const xy_t corners[4] = {lo, xy(hi.x, lo.y), hi, xy(lo.x, hi.y)};
	xy_t bmin = xy(INFINITY, INFINITY), bmax = xy(-INFINITY, -INFINITY);
	for (const xy_t &q : corners)
	{
		const xy_t t = rotate_xy2_pre_around_point(q, pivot, c, sn);
		bmin = min_xy(bmin, t);
		bmax = max_xy(bmax, t);
	}
	const int32_t x0 = clamp_to_i32(floor(bmin.x), 0, f->w), x1 = clamp_to_i32(ceil(bmax.x) + 1., 0, f->w);
	const int32_t y0 = clamp_to_i32(floor(bmin.y), 0, f->h), y1 = clamp_to_i32(ceil(bmax.y) + 1., 0, f->h);

	for (int32_t y = y0; y < y1; y++)
		for (int32_t x = x0; x < x1; x++)
		{
			// the inverse turn, then the inverse scale: the source point under this pixel
			const xy_t q = rotate_xy2_pre(xy((x - origin.x) * is, (y - origin.y) * is), c, -sn);
			const int32_t jx0 = clamp_to_i32(floor(q.x - k) + 1., 0, r.dim.x),
			              jx1 = clamp_to_i32(ceil(q.x + k), 0, r.dim.x);
			const int32_t jy0 = clamp_to_i32(floor(q.y - k) + 1., 0, r.dim.y),
			              jy1 = clamp_to_i32(ceil(q.y + k), 0, r.dim.y);
			if (jx0 >= jx1 || jy0 >= jy1) continue;

			float acc[4] = {0.f, 0.f, 0.f, 0.f};
			for (int32_t jy = jy0; jy < jy1; jy++)
			{
				const double wy = flattop_kernel(&a, ik, jy - q.y);
				for (int32_t jx = jx0; jx < jx1; jx++)
				{
					const float w = (float)(flattop_kernel(&a, ik, jx - q.x) * wy);
					const size_t i = (size_t)jy * r.dim.x + jx;
					float v[4];
					// The float path reads the source unclamped, so values outside 0..1 survive;
					// read_pixel_ps would cut them off.
					if (to_frgb)
						v[0] = r.frgb[i].r, v[1] = r.frgb[i].g, v[2] = r.frgb[i].b,
						v[3] = r.frgb[i].a;
					else
						read_pixel_ps(&r, i, v);
					for (int ch = 0; ch < 4; ch++) acc[ch] += w * v[ch];
				}
			}

			const size_t d = (size_t)y * f->w + x;
			if (to_frgb)
			{
				frgb_t *o = &f->r.frgb[d];
				o->r += acc[0], o->g += acc[1], o->b += acc[2], o->a += acc[3];
			}
			else
			{
				lrgb_t *o = &f->r.lrgb[d];
				o->r = float_to_fp15(o->r * (1.f / 32768.f) + acc[0]);
				o->g = float_to_fp15(o->g * (1.f / 32768.f) + acc[1]);
				o->b = float_to_fp15(o->b * (1.f / 32768.f) + acc[2]);
				o->a = float_to_fp15(o->a * (1.f / 32768.f) + acc[3]);
			}
		}
}

// Source range and weights of every destination column (or row), computed as flattop_calc_j_bounds and the
// kernel do, so the sums are those of the per-pixel evaluation.
typedef struct
{
	int32_t start, end; // source range, end exclusive
	size_t first;       // index of its first weight
} flattop_span_t;

static thread_local std::vector<flattop_span_t> span_x, span_y;
static thread_local std::vector<double> weight_x, weight_y;

static void flattop_spans(flattop_param_t *p, xy_t pos, int axis, std::vector<flattop_span_t> &spans,
                          std::vector<double> &weights)
{
	const int32_t i0 = axis ? p->istart.y : p->istart.x, i1 = axis ? p->iend.y : p->iend.x;
	spans.resize((size_t)(i1 > i0 ? i1 - i0 : 0));
	weights.clear();
	// flattop_calc_j_bounds works out both axes, so the other one is parked at its start and its
	// result ignored. That is valid because neither axis depends on the other.
	p->i = xyi(p->istart.x, p->istart.y);
	for (int32_t i = i0; i < i1; i++)
	{
		if (axis)
			p->i.y = i;
		else
			p->i.x = i;
		flattop_calc_j_bounds(p, pos);
		flattop_span_t &sp = spans[(size_t)(i - i0)];
		sp.start = axis ? p->jstart.y : p->jstart.x;
		sp.end = axis ? p->jend.y : p->jend.x;
		// An index and not a pointer, since push_back may move the weights.
		sp.first = weights.size();
		for (int32_t j = sp.start; j < sp.end; j++)
			weights.push_back(axis ? flattop_kernel(&p->y, p->ik.y, j - p->pos.y)
			                       : flattop_kernel(&p->x, p->ik.x, j - p->pos.x));
	}
}

// The weight of a sample is an x factor times a y factor, so the factors are worked out once per
// column and once per row, then combined in the loops. The result is added to dst without
// clamping.
void blit_scale_float(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, int channels, pixel_address_func_t addr,
                      xy_t scale, xy_t pos)
{
	if (dst == NULL || src == NULL || addr == NULL || channels < 1 || channels > 4) return;

	flattop_param_t p;
	flattop_init_param(&p, dst_dim, src_dim, scale, pos);
	if (p.istart.x >= p.iend.x || p.istart.y >= p.iend.y) return;
	flattop_spans(&p, pos, 0, span_x, weight_x);
	flattop_spans(&p, pos, 1, span_y, weight_y);
	const size_t C = (size_t)channels;

	for (int32_t iy = p.istart.y; iy < p.iend.y; iy++)
	{
		const flattop_span_t &sy = span_y[(size_t)(iy - p.istart.y)];
		// addr is asked only for the start of a run and the pointer then steps by C, so pixels
		// within a row must be adjacent in both buffers.
		float *d = addr(dst, dst_dim, xyi(p.istart.x, iy), channels);
		for (int32_t ix = p.istart.x; ix < p.iend.x; ix++, d += C)
		{
			const flattop_span_t &sx = span_x[(size_t)(ix - p.istart.x)];
			float sum[4] = {0.f, 0.f, 0.f, 0.f};
			for (int32_t jy = sy.start; jy < sy.end; jy++)
			{
				const double wy = weight_y[sy.first + (size_t)(jy - sy.start)];
				const double *wx = &weight_x[sx.first];
				// The column range is the same for all source rows of this pixel, so an empty one
				// ends the loop before addr is given a column that may lie past the image.
				if (sx.start >= sx.end) break;
				const float *s = addr(src, src_dim, xyi(sx.start, jy), channels);
				for (int32_t jx = sx.start; jx < sx.end; jx++, s += C)
				{
					const double w = wx[jx - sx.start] * wy;
					for (size_t c = 0; c < C; c++) sum[c] += (float)(w * s[c]);
				}
			}
			for (size_t c = 0; c < C; c++) d[c] += sum[c];
		}
	}
}

// ---- Nearest neighbour ----

// Source column of every destination column, per thread.
static thread_local std::vector<int32_t> nearest_columns;

// In the default rounding mode halves go to the even index: 1.5 and 2.5 both give 2. Positions
// outside the image take the edge pixel, NaN takes index 0, and size must be at least 1.
static inline int32_t nearest_index(double v, int32_t size)
{
	v = nearbyint(v);
	if (!(v > 0.)) return 0;
	if (v > size - 1) return size - 1;
	return (int32_t)v;
}

// Overwrites the target pixels, alpha included, where the other blits add to them. Only start and
// end limit the area: pixels there that map outside the source repeat its edge.
void blit_scale_nearest(xyi_t start, xyi_t end, xy_t offset, xy_t iscale, xyi_t src_dim, const lrgb_t *src)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || src == NULL || src_dim.x <= 0 || src_dim.y <= 0) return;
	start = max_xyi(start, xyi(0, 0));
	end = min_xyi(end, xyi(f->w, f->h));
	if (start.x >= end.x || start.y >= end.y) return;

	// The table is indexed by absolute x, so it needs the full framebuffer width; it only grows.
	if (nearest_columns.size() < (size_t)f->w) nearest_columns.resize((size_t)f->w);
	for (int32_t x = start.x; x < end.x; x++)
		nearest_columns[x] = nearest_index((x - offset.x) * iscale.x, src_dim.x);

	for (int32_t y = start.y; y < end.y; y++)
	{
		const lrgb_t *srow = &src[(size_t)nearest_index((y - offset.y) * iscale.y, src_dim.y) * src_dim.x];
		lrgb_t *drow = &f->r.lrgb[(size_t)y * f->w];
		for (int32_t x = start.x; x < end.x; x++) drow[x] = srow[nearest_columns[x]];
	}
}
