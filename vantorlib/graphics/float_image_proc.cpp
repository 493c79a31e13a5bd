// Sections: blur; row pointers and autoscale; box downscaling; bilinear sampling; pixel processing.
#include "vantorlib/graphics/float_image_proc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/pixel_convert.h"

// ---- Blur ----

void gaussian_blur(float *input, float *output, xyi_t dim, int channels, double sigma)
{
	if (input == NULL || output == NULL)
	{
		wrfprintf(stderr, "gaussian_blur(0x%p, 0x%p, ... ) can't use NULL buffers.\n", (void *)input,
		          (void *)output);
		return;
	}
	// Written as a negated comparison so that NaN is refused along with negative values; zero
	// passes and ends in the plain copy below.
	if (!(sigma >= 0.))
	{
		wrfprintf(stderr, "In gaussian_blur(): sigma %g is not a positive number, nothing blurred\n", sigma);
		return;
	}
	if (dim.x <= 0 || dim.y <= 0 || channels <= 0)
	{
		wrfprintf(stderr, "In gaussian_blur(): nothing to blur in a %d x %d image of %d channels\n", dim.x,
		          dim.y, channels);
		return;
	}
	const size_t W = (size_t)dim.x, H = (size_t)dim.y, C = (size_t)channels, total = W * H * C;
	// Below 0.25 the tap count floor(4 * sigma) + 1 is 1, the centre alone, so a copy gives the
	// same result. It also keeps sigma 0 away from the division by sigma.
	if (sigma < 0.25)
	{
		if (input != output) memcpy(output, input, total * sizeof(float));
		return;
	}

	// taps beyond the image change nothing once every column and row is renormalised
	double nd = floor(4. * sigma) + 1.;
	// The limit is compared as a double before the cast, so a huge sigma cannot overflow the
	// integer. For 100 x 50 pixels and sigma 50, the 201 taps are cut to 101.
	const int64_t maxn = (int64_t)(W > H ? W : H) + 1;
	const int64_t n = nd > (double)maxn ? maxn : (int64_t)nd;
	std::vector<double> wd((size_t)n);
	double sum = 0.;
	for (int64_t i = 0; i < n; i++)
	{
		// The exponent has no factor of one half: at a distance of sigma the weight is 1/e of the
		// centre's, so the standard deviation is sigma / sqrt(2).
		wd[(size_t)i] = exp(-(i / sigma) * (i / sigma));
		// wd holds one half of a symmetric kernel. Every tap but the centre is used on both sides
		// and counts twice, so that the full kernel sums to 1.
		sum += (i ? 2. : 1.) * wd[(size_t)i];
	}
	std::vector<float> wt((size_t)n);
	for (int64_t i = 0; i < n; i++) wt[(size_t)i] = (float)(wd[(size_t)i] / sum);

	// inside sum of the taps for a position p of a line of length len
	auto inside_sum = [&](int64_t p, int64_t len)
	{
		// Adds up the weights that fall on the line when the kernel is centred at p. Dividing by
		// this sum keeps a flat image flat up to its borders, where part of the kernel hangs
		// outside.
		double s = 0.;
		for (int64_t j = p - (n - 1) < 0 ? 0 : p - (n - 1); j <= p + (n - 1) && j < len; j++)
			s += wt[(size_t)llabs(j - p)];
		return (float)s;
	};

	std::vector<float> tmp;
	float *out = output;
	// Each output pixel is summed from input neighbours on both sides, so writing in place would
	// feed blurred values back in. Only equal pointers are detected; buffers must not overlap in
	// any other way.
	if (input == output)
	{
		tmp.assign(total, 0.f);
		out = tmp.data();
	}
	else
		memset(output, 0, total * sizeof(float));

	// horizontal pass
	std::vector<float> colnorm(W, 1.f);
	// Only positions closer than n - 1 to either end lose taps; the others keep a factor of 1, the
	// whole kernel's sum.
	for (size_t x = 0; x < W; x++)
		if ((int64_t)x < n - 1 || (int64_t)(W - 1 - x) < n - 1) colnorm[x] = 1.f / inside_sum((int64_t)x, W);
	for (size_t y = 0; y < H; y++)
	{
		const float *in_row = &input[y * W * C];
		float *out_row = &out[y * W * C];
		for (int64_t x = 0; x < (int64_t)W; x++)
		{
			float *o = &out_row[x * C];
			int64_t j0 = x - (n - 1) < 0 ? 0 : x - (n - 1),
			        j1 = x + (n - 1) < (int64_t)W ? x + (n - 1) : W - 1;
			for (int64_t j = j0; j <= j1; j++)
			{
				const float wgt = wt[(size_t)llabs(j - x)];
				for (size_t c = 0; c < C; c++) o[c] += in_row[j * C + c] * wgt;
			}
			for (size_t c = 0; c < C; c++) o[c] *= colnorm[x];
		}
	}

	// vertical pass, column by column
	std::vector<float> rownorm(H, 1.f), scratch(H * C);
	for (size_t y = 0; y < H; y++)
		if ((int64_t)y < n - 1 || (int64_t)(H - 1 - y) < n - 1) rownorm[y] = 1.f / inside_sum((int64_t)y, H);
	for (size_t x = 0; x < W; x++)
	{
		// The column moves to scratch and is cleared, so the same buffer can serve as source and
		// as accumulator for this pass.
		for (size_t y = 0; y < H; y++)
			for (size_t c = 0; c < C; c++)
			{
				scratch[y * C + c] = out[(y * W + x) * C + c];
				out[(y * W + x) * C + c] = 0.f;
			}
		for (int64_t y = 0; y < (int64_t)H; y++)
		{
			float *o = &out[((size_t)y * W + x) * C];
			int64_t u0 = y - (n - 1) < 0 ? 0 : y - (n - 1),
			        u1 = y + (n - 1) < (int64_t)H ? y + (n - 1) : H - 1;
			for (int64_t u = u0; u <= u1; u++)
			{
				const float wgt = wt[(size_t)llabs(u - y)];
				for (size_t c = 0; c < C; c++) o[c] += scratch[u * C + c] * wgt;
			}
			for (size_t c = 0; c < C; c++) o[c] *= rownorm[y];
		}
	}

	if (out != output) memcpy(output, out, total * sizeof(float));
}

// ---- Row pointers and autoscale ----

float *get_pixel_address_2d(void *rows, xyi_t dim, xyi_t pos, int channels)
{
	// rows is an array of float row pointers, so rows need not be contiguous. dim is not
	// consulted: pos must already lie inside the image.
	return ((float **)rows)[pos.y] + (size_t)pos.x * channels;
}

void blit_scale_float_autoscale(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, int channels,
                                pixel_address_func_t addr)
{
	// Maps the source's centre onto the destination's. From 4 to 8 pixels, s is 2 and p is 3.5 - 2
	// * 1.5 = 0.5, so source pixels 0 and 3 land at 0.5 and 6.5. src_dim must not be zero, as it
	// divides.
	xy_t s = xy((double)dst_dim.x / src_dim.x, (double)dst_dim.y / src_dim.y);
	xy_t p = xy((dst_dim.x - 1) * 0.5 - s.x * (src_dim.x - 1) * 0.5,
	            (dst_dim.y - 1) * 0.5 - s.y * (src_dim.y - 1) * 0.5);
	blit_scale_float(dst, dst_dim, src, src_dim, channels, addr, s, p);
}

// ---- Box downscaling ----

static int first_plane_present(int mode, raster_t r) { return get_raster_buffer_for_mode(mode, r) != NULL; }

static int planes_alias(raster_t a, raster_t b)
{
	// Compares start addresses across all plane kinds, because one raster's plane may be stored
	// under another member in the other. Null planes never match.
	void *pa[] = {a.srgb, a.lrgb, a.frgb, a.sqrgb, a.buf}, *pb[] = {b.srgb, b.lrgb, b.frgb, b.sqrgb, b.buf};
	for (void *p : pa)
		for (void *q : pb)
			if (p && p == q) return 1;
	return 0;
}

// A raster of dim with a zero-filled plane for each bit of mode among 1, 2, 4, 8.
static raster_t make_raster_planes(xyi_t dim, int mode)
{
	raster_t r = make_raster_empty();
	for (int bit = 1; bit <= 8; bit <<= 1)
	{
		if (!(mode & bit)) continue;
		raster_t one = make_raster(NULL, dim, xyi(0, 0), bit);
		void **src = get_raster_buffer_for_mode_ptr(&one, bit), **dst = get_raster_buffer_for_mode_ptr(&r, bit);
		// A missing plane is a failure only when dim has pixels. The planes gathered so far are
		// then released and the caller gets an empty raster.
		if (*src == NULL && raster_pixel_count(dim))
		{
			free_raster(&r);
			free_raster(&one);
			return make_raster_empty();
		}
		*dst = *src;
		r.dim = one.dim;
		r.as = one.as;
	}
	r.dim = dim;
	return r;
}

void image_downscale_fast_box(raster_t *out, xyi_t factor, int mode, raster_t in)
{
	if (out == NULL || !first_plane_present(mode, in) || ((mode & RASTER_MODE_FRGB) && in.frgb == NULL))
	{
		wrfprintf(stderr, "image_downscale_fast_box() can't process empty image.\n");
		return;
	}
	if (factor.x < 1 || factor.y < 1)
	{
		wrfprintf(stderr, "In image_downscale_fast_box(): factors %d x %d must be at least 1\n", factor.x,
		          factor.y);
		return;
	}
	const int64_t fx = factor.x, fy = factor.y, W = in.dim.x, H = in.dim.y;
	// Sizes round up, so a partial box at the right or bottom edge gets its own pixel: width 10 by
	// factor 4 gives 3 columns, the last covering 2 pixels.
	const xyi_t od = xyi((int32_t)((W + fx - 1) / fx), (int32_t)((H + fy - 1) / fy));

	// Existing planes are written over only if the size fits, every requested plane is there and
	// none is shared with the input, which is still being read.
	int reuse = out->dim.x == od.x && out->dim.y == od.y && !planes_alias(*out, in);
	for (int bit = 1; bit <= 8; bit <<= 1)
		if ((mode & bit) && get_raster_buffer_for_mode(bit, *out) == NULL) reuse = 0;
	raster_t o = reuse ? *out : make_raster_planes(od, mode);
	// On a failed allocation out keeps its old contents.
	if (!reuse && (mode & RASTER_MODE_FRGB) && o.frgb == NULL && raster_pixel_count(od)) return;

	if (mode & RASTER_MODE_FRGB)
	{
		const double area = (double)(fx * fy);
		for (int64_t i = 0; i < od.y; i++)
			for (int64_t j = 0; j < od.x; j++)
			{
				int64_t y1 = (i + 1) * fy < H ? (i + 1) * fy : H,
				        x1 = (j + 1) * fx < W ? (j + 1) * fx : W;
				double s[3] = {0., 0., 0.};
				for (int64_t y = i * fy; y < y1; y++)
					for (int64_t x = j * fx; x < x1; x++)
					{
						const frgb_t &p = in.frgb[y * W + x];
						s[0] += p.r;
						s[1] += p.g;
						s[2] += p.b;
					}
				// Colour is divided by the full box area and alpha holds area / covered, so colour
				// times alpha is the mean of the covered pixels. With 2 of 4 pixels covered, all
				// of value 1, colour is 0.5, alpha 2 and the product 1. Input alpha is not read.
				const double covered = (double)((y1 - i * fy) * (x1 - j * fx));
				o.frgb[i * od.x + j] = {(float)(s[0] / area), (float)(s[1] / area),
				                        (float)(s[2] / area), (float)(area / covered)};
			}
	}

	if (!reuse)
	{
		// Freed only after the loop, since out may own the planes that in points to; in such a
		// call, in must not be used afterwards.
		free_raster(out);
		*out = o;
	}
}

// ---- Bilinear sampling ----

frgb_t get_raster_pixel_bilinear_frgb(double x, double y, raster_t r)
{
	const double x0 = floor(x), x1 = ceil(x), y0 = floor(y), y1 = ceil(y);
	const float fx = (float)(x - x0), fy = (float)(y - y0);
	auto px = [&](double a, double b)
	{
		// Neighbours outside count as transparent black, so samples fade out across the border.
		// The negated test also stops NaN before the integer casts.
		if (!(a >= 0. && b >= 0. && a < r.dim.x && b < r.dim.y)) return frgb_t{0.f, 0.f, 0.f, 0.f};
		return get_raster_pixel_in_frgb_xyi(xyi((int32_t)a, (int32_t)b), r);
	};
	frgb_t p00 = px(x0, y0), p01 = px(x0, y1), p10 = px(x1, y0), p11 = px(x1, y1);
	// The first digit is the x side, the second the y side. At x = 2.25, y = 1, p00 weighs 0.75
	// and p10 0.25; at whole coordinates both sides are the same pixel and the extra weights are
	// 0.
	const float w00 = (1.f - fx) * (1.f - fy), w01 = (1.f - fx) * fy, w10 = fx * (1.f - fy), w11 = fx * fy;
	return {w00 * p00.r + w01 * p01.r + w10 * p10.r + w11 * p11.r,
	        w00 * p00.g + w01 * p01.g + w10 * p10.g + w11 * p11.g,
	        w00 * p00.b + w01 * p01.b + w10 * p10.b + w11 * p11.b,
	        w00 * p00.a + w01 * p01.a + w10 * p10.a + w11 * p11.a};
}

void get_pixel_bilinear_double(double *out, const double *src, xyi_t dim, int stride, int channels, double x, double y)
{
	for (int c = 0; c < channels; c++) out[c] = 0.;
	const double x0 = floor(x), x1 = ceil(x), y0 = floor(y), y1 = ceil(y), fx = x - x0, fy = y - y0;
	const double xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y0, y1};
	const double ws[4] = {(1. - fx) * (1. - fy), (1. - fx) * fy, fx * (1. - fy), fx * fy};
	for (int k = 0; k < 4; k++)
	{
		if (!(xs[k] >= 0. && ys[k] >= 0. && xs[k] < dim.x && ys[k] < dim.y)) continue;
		// stride counts doubles from pixel to pixel, so channels may be smaller than it; rows
		// follow each other without padding.
		const double *p = &src[((size_t)ys[k] * dim.x + (size_t)xs[k]) * stride];
		for (int c = 0; c < channels; c++) out[c] += ws[k] * p[c];
	}
}

// ---- Pixel processing ----

static int pixel_process_check(int mode, raster_t r, const char *name)
{
	if (!first_plane_present(mode, r) || ((mode & RASTER_MODE_FRGB) && r.frgb == NULL) ||
	    ((mode & RASTER_MODE_LRGB) && r.lrgb == NULL))
	{
		wrfprintf(stderr, "%s() can't process empty image.\n", name);
		return 0;
	}
	return 1;
}

// Source and destination are the same pixel, so f must read it before writing, as the functions
// below do through a local copy. With both mode bits set, f runs on both planes and must suit each
// pixel type.
void image_pixel_process_arg0(int mode, pixel_func_arg0_t f, raster_t r)
{
	if (!pixel_process_check(mode, r, "image_pixel_process_arg0") || f == NULL) return;
	const size_t n = raster_pixel_count(r.dim);
	if (mode & RASTER_MODE_FRGB)
		for (size_t i = 0; i < n; i++) f(&r.frgb[i], &r.frgb[i]);
	if (mode & RASTER_MODE_LRGB)
		for (size_t i = 0; i < n; i++) f(&r.lrgb[i], &r.lrgb[i]);
}

void image_pixel_process_arg1f(int mode, pixel_func_arg1f_t f, raster_t r, float arg)
{
	if (!pixel_process_check(mode, r, "image_pixel_process_arg1f") || f == NULL) return;
	const size_t n = raster_pixel_count(r.dim);
	if (mode & RASTER_MODE_FRGB)
		for (size_t i = 0; i < n; i++) f(&r.frgb[i], &r.frgb[i], arg);
	if (mode & RASTER_MODE_LRGB)
	{
		// The argument is brought to the 15-bit scale of this plane and rounded to a whole number:
		// 0.5 becomes 16384.
		const float a15 = (float)(int)nearbyint(arg * 32768.);
		for (size_t i = 0; i < n; i++) f(&r.lrgb[i], &r.lrgb[i], a15);
	}
}

void pixel_invert_linear(void *src, void *dst)
{
	// Nothing is clamped: a component of 1.5 becomes -0.5. Alpha is kept.
	frgb_t p = *(frgb_t *)src;
	*(frgb_t *)dst = {1.f - p.r, 1.f - p.g, 1.f - p.b, p.a};
}

void pixel_alpha_to_grey(void *src, void *dst)
{
	frgb_t p = *(frgb_t *)src;
	*(frgb_t *)dst = {p.a, p.a, p.a, p.a};
}

void pixel_mul_by_own_alpha(void *src, void *dst)
{
	// Alpha itself stays, so a second run would multiply the colour by it again.
	frgb_t p = *(frgb_t *)src;
	*(frgb_t *)dst = {p.r * p.a, p.g * p.a, p.b * p.a, p.a};
}

void pixel_mul_by_ratio(void *src, void *dst, float ratio)
{
	frgb_t p = *(frgb_t *)src;
	*(frgb_t *)dst = {p.r * ratio, p.g * ratio, p.b * ratio, p.a};
}
