// Index: Parameters and helpers, Encoding, Decoding, Compressed mipmaps.
#include "vantorlib/graphics/compressed_texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/files/bit_stream.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/math/bit_tricks.h"
#include "vantorlib/math/fast_approx.h"

namespace
{
// Fields are read back as uint32_t and quantised into int32_t, so 31 bits is the widest that fits
// both.
constexpr int max_field_bits = 31;

// With no window and no edge fields, a block takes 6 x 8 + 64 x 3 = 240 bits, which is 30 bytes.
compression_param_t default_params()
{
	compression_param_t p = {};
	p.block_size = 8;
	p.stagger = 1;
	p.colour_bits = 8;
	p.index_bits = 3;
	calc_compression_param1(&p);
	return p;
}

// The one-dimensional window: the samples, 1 up to the middle, then mirrored
std::vector<float> window_1d(int b, int n, const float *samples)
{
	// Entries from n up to the middle stay 1. With b = 8 and samples 0.25, 0.75 the window is
	// 0.25, 0.75, 1, 1, 1, 1, 0.75, 0.25. The decoder sums overlapping blocks without normalising,
	// so a rising and a falling side must add up to 1, as 0.25 + 0.75 does here.
	std::vector<float> w(b, 1.f);
	for (int i = 0; i < n && i < b; i++) w[i] = samples[i];
	for (int i = (b + 1) / 2; i < b; i++) w[i] = w[b - 1 - i];
	return w;
}

// A message naming the fault, or NULL when the parameters can be encoded and decoded
const char *check_params(int b, int n, int h, int l, int o, int m, int t)
{
	if (b < 1) return "block size below 1";
	// The block step is b - n, so n must stay below b or the grid loops would not advance and
	// block_count would divide by 0.
	if (n < 0 || n >= b) return "window count not below the block size";
	if (h < 1 || h > max_field_bits || l < 0 || l > max_field_bits || o < 0 || o > max_field_bits || m < 0 ||
	    m > max_field_bits || t < 0 || t > max_field_bits)
		return "field width out of range";
	if (l > 0 && (o || m || t)) return "edge fields in index mode";
	// The decoder divides by 2^o - 1 and 2^t - 1, which are 0 for a width of 0. The offset is
	// divided by a constant, so m may be 0.
	if (l == 0 && (o < 1 || t < 1)) return "edge mode without angle or sharpness bits";
	return NULL;
}

// The 64-bit factors keep b * b * l from overflowing int for large blocks.
int64_t block_bits(int b, int h, int l, int o, int m, int t) { return 6LL * h + o + m + t + (int64_t)b * b * l; }

// Visits the block grid: f(x0, y0) for each block in stream order.
template <typename F> void for_each_block(xyi_t dim, int b, int n, int stagger, F f)
{
	// The grid starts at -n so that pixel 0 falls on the block's entry n, past the rising side of
	// the window, where no earlier block is needed to complete the sum. Odd rows start a further b
	// / 2 to the left.
	const int step = b - n, odd = stagger ? -(b / 2) : 0;
	if (dim.x <= 0 || dim.y <= 0) return; // an empty image has no blocks, as block_count says
	int row = 0;
	// The counters are 64-bit so that the last step past a large dimension cannot overflow. The
	// stream stores no positions, so encoder and decoder must both walk the blocks in this order.
	for (int64_t y0 = -n; y0 < dim.y; y0 += step, row++)
		for (int64_t x0 = (row & 1) ? odd - n : -n; x0 < dim.x; x0 += step) f((int)x0, (int)y0);
}

// Counts without iterating what for_each_block visits, so the two must be changed together. For
// 512 x 512 with b = 8, n = 0 and stagger there are 64 rows, the even ones with 64 blocks and the
// odd ones with 65: 32 x 64 + 32 x 65 = 4128.
uint64_t block_count(xyi_t dim, int b, int n, int stagger)
{
	const int64_t step = b - n, odd = stagger ? -(b / 2) : 0;
	if (dim.x <= 0 || dim.y <= 0) return 0;
	uint64_t rows = (uint64_t)((dim.y + n + step - 1) / step), count = 0;
	uint64_t even = (uint64_t)((dim.x + n + step - 1) / step),
	         oddc = (uint64_t)((dim.x + n - odd + step - 1) / step);
	count = (rows + 1) / 2 * even + rows / 2 * oddc;
	return count;
}

float lightness(float v) { return (float)linear_to_Lab_L(v); }

// Grows to at least need bytes, by half as much again when that is more, and zeroes the new part.
// On failure the buffer is left as it was, so a caller has to compare s->as with its need
// afterwards.
void buf_grow(buffer_t *s, size_t need)
{
	if (s->as >= need) return;
	size_t as = std::max(need, (size_t)(s->as * 1.5));
	char *p = (char *)realloc(s->buf, as);
	if (p == NULL) return;
	memset(p + s->as, 0, as - s->as);
	s->buf = p;
	s->as = as;
}
} // namespace

// ---- Parameters and helpers ----

void calc_compression_param1(compression_param_t *p)
{
	p->block_step = p->block_size - p->wind_count;
	p->bits_per_block = (int32_t)block_bits(p->block_size, p->colour_bits, p->index_bits, p->angle_bits,
	                                        p->offset_bits, p->sharpness_bits);
	p->odd_row_offset = p->stagger ? -(p->block_size / 2) : 0;
	p->block_centre_x = p->block_centre_y = (p->block_size - 1) * 0.5;
}

float *make_windowing_block(const compression_param_t *p)
{
	const int b = p->block_size;
	if (b < 1) return NULL;
	std::vector<float> w = window_1d(b, p->wind_count, p->wind_samples);
	float *W = (float *)malloc((size_t)b * b * sizeof(float));
	if (W == NULL) return NULL;
	for (int i = 0; i < b; i++)
		for (int j = 0; j < b; j++) W[(size_t)i * b + j] = w[i] * w[j];
	return W;
}

// Shifting a 32-bit value by 32 is undefined, hence the separate case.
uint32_t bits_to_mask(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }
double bits_to_mul(int n) { return ldexp(1., n) - 1.; }

// With 8 colour bits, 0.5 becomes int(127.5 + 0.5) = 128 and 1.2 is held at 255. The blue channel
// comes from its own argument; rg.b is not read.
void make_compr_rgb(int32_t *r, int32_t *g, int32_t *b, frgb_t rg, float blue, const compression_param_t *p)
{
	const double mul = bits_to_mul(p->colour_bits);
	auto q = [mul](float v)
	{
		double x = v * mul + 0.5;
		// values beyond the scale (colours above 1, or NaN) would spill into the next field
		return (int32_t)(x >= 0. ? fmin(x, mul) : 0.);
	};
	*r = q(rg.r);
	*g = q(rg.g);
	*b = q(blue);
}

// Two NaNs compare as -1 in either order, so a sort that needs a strict ordering must treat that
// pair itself, as the encoder does.
int cmp_frgb_alpha(const void *a, const void *b)
{
	float x = ((const frgb_t *)a)->a, y = ((const frgb_t *)b)->a;
	if (x != x) return -1;
	if (y != y) return 1;
	return x < y ? -1 : x > y ? 1 : 0;
}

// n may be at most 8, since a shift by 64 or more is undefined. One byte beyond the data is
// reserved as well. If the buffer cannot grow, nothing is appended and len stays put.
void bufwrite_LEupto64(buffer_t *s, uint64_t value, int n)
{
	if (s == NULL) return;
	buf_grow(s, s->len + n + 1);
	if (s->as < s->len + n + 1) return;
	for (int i = 0; i < n; i++) s->buf[s->len++] = (char)(value >> (8 * i));
}

void bufwrite_byte8(buffer_t *s, uint8_t byte)
{
	if (s == NULL) return;
	buf_grow(s, s->len + 2);
	if (s->as < s->len + 2) return;
	s->buf[s->len++] = (char)byte;
}

// ---- Encoding ----

raster_t frgb_to_compressed_texture(const compression_param_t *params, raster_t r)
{
	compression_param_t p = params ? *params : default_params();
	calc_compression_param1(&p);
	const int b = p.block_size, n = p.wind_count, h = p.colour_bits, l = p.index_bits;
	const int o = p.angle_bits, m = p.offset_bits, t = p.sharpness_bits;
	const char *fault = check_params(b, n, h, l, o, m, t);
	if (fault == NULL && n > 0 && p.wind_samples == NULL) fault = "window count without samples";
	if (fault == NULL && raster_pixel_count(r.dim) > RASTER_MAX_PIXELS) fault = "raster too large";
	if (fault)
	{
		wrfprintf(stderr, "frgb_to_compressed_texture(): %s\n", fault);
		return make_raster_empty();
	}

	buffer_t s = {};
	bufwrite_LEupto64(&s, b, 2);
	// Two bytes may cut off the count for large blocks; the decoder skips this value and
	// recomputes it from the widths.
	bufwrite_LEupto64(&s, (uint64_t)p.bits_per_block, 2);
	bufwrite_byte8(&s, (uint8_t)n);
	for (int i = 0; i < n; i++) bufwrite_LEupto64(&s, float_as_u32(p.wind_samples[i]), 4);
	bufwrite_byte8(&s, (uint8_t)(p.stagger != 0));
	bufwrite_byte8(&s, (uint8_t)h);
	bufwrite_byte8(&s, (uint8_t)l);
	if (l == 0)
	{
		bufwrite_byte8(&s, (uint8_t)o);
		bufwrite_byte8(&s, (uint8_t)m);
		bufwrite_byte8(&s, (uint8_t)t);
	}
	float *W = make_windowing_block(&p);
	const size_t bb = (size_t)b * b;
	const int64_t bpb = block_bits(b, h, l, o, m, t);
	std::vector<frgb_t> ent(bb), sorted(bb);
	// pos counts bits from the start of the buffer. Blocks follow each other without padding, so a
	// block may start in the middle of a byte. In index mode the header is 8 + 4n bytes, which
	// makes pos 64 for the default parameters.
	size_t pos = s.len * 8;
	int failed = W == NULL;

	for_each_block(
	    r.dim, b, n, p.stagger,
	    [&](int x0, int y0)
	    {
		    // for_each_block cannot be stopped early, so after a failure the remaining blocks
		    // return at once.
		    if (failed) return;
		    double sw = 0., swk = 0., swk2 = 0., swc[3] = {0, 0, 0};
		    int outside = 0;
		    for (int i = 0; i < b; i++)
			    for (int j = 0; j < b; j++)
			    {
				    const int x = x0 + j, y = y0 + i;
				    frgb_t &e = ent[(size_t)i * b + j];
				    if (x < 0 || y < 0 || x >= r.dim.x || y >= r.dim.y)
				    {
					    // A NaN key marks a pixel outside the image. It sorts to the front, is
					    // skipped by the edge fit and gets index 0.
					    e = {0.f, 0.f, 0.f, NAN};
					    outside++;
					    continue;
				    }
				    frgb_t c = get_raster_pixel_in_frgb((size_t)y * r.dim.x + x, r);
				    frgb_t L = linear_to_Lab_L_f(c);
				    // r, g and b hold each channel's lightness, while the fourth component is the
				    // lightness of a weighted sum of the linear channels. That one key decides the
				    // sorting, the dark and light sides and the indices.
				    e = {L.r, L.g, L.b, lightness(0.124f * c.r + 0.686f * c.g + 0.19f * c.b)};
				    const double w = W[(size_t)i * b + j];
				    sw += w;
				    swk += w * e.a;
				    swk2 += w * e.a * e.a;
				    swc[0] += w * e.r;
				    swc[1] += w * e.g;
				    swc[2] += w * e.b;
			    }

		    frgb_t c1 = {0, 0, 0, 0}, c2 = {0, 0, 0, 0};
		    double angle = 0.;
		    if (l > 0)
		    {
			    sorted = ent;
			    std::sort(sorted.begin(), sorted.end(),
			              [](const frgb_t &a, const frgb_t &c)
			              {
				              // cmp_frgb_alpha puts a NaN before another NaN too, which std::sort must
				              // not see
				              if (a.a != a.a) return c.a == c.a;
				              return cmp_frgb_alpha(&a, &c) < 0;
			              });
			    // The defaults give J = 64 >> 4 = 4, so the two colours are means of the 4 darkest
			    // and the 4 lightest pixels rather than single extremes.
			    const size_t J = std::max<size_t>(1, bb >> (l + 1)), inside = bb - outside;
			    // the darkest and the lightest J inside pixels, averaged over those that exist
			    auto mean = [&](size_t from, size_t count)
			    {
				    frgb_t sum = {0, 0, 0, 0};
				    for (size_t k = from; k < from + count; k++)
				    {
					    sum.r += sorted[k].r;
					    sum.g += sorted[k].g;
					    sum.b += sorted[k].b;
					    sum.a += sorted[k].a;
				    }
				    float d = count ? (float)count : 1.f;
				    return frgb_t{sum.r / d, sum.g / d, sum.b / d, sum.a / d};
			    };
			    // A block at the border may have fewer than J inside pixels, or none at all; then
			    // count is 0 and both colours come out black.
			    const size_t cnt = std::min(J, inside);
			    c1 = mean(outside, cnt);
			    c2 = mean(bb - cnt, cnt);
		    }
		    else
		    {
			    const double mu = sw > 0. ? swk / sw : 0.;
			    // Weighted standard deviation of the key. Rounding can push the difference
			    // slightly below 0 in a flat block, so it is limited before the root.
			    const double sigma = sw > 0. ? sqrt(fmax(0., sw * swk2 - swk * swk)) / sw : 0.;
			    const frgb_t mean =
			        sw > 0. ? frgb_t{(float)(swc[0] / sw), (float)(swc[1] / sw), (float)(swc[2] / sw), 0}
			                : frgb_t{0, 0, 0, 0};
			    c1 = c2 = mean;
			    // A nearly flat block keeps the mean for both colours and angle 0, which also
			    // avoids dividing by a tiny sigma below.
			    if (sigma > 0.001)
			    {
				    double pos_s[2][2] = {{0, 0}, {0, 0}}, pw[2] = {0, 0},
				           cs[2][3] = {{0, 0, 0}, {0, 0, 0}}, cw[2] = {0, 0};
				    for (int i = 0; i < b; i++)
					    for (int j = 0; j < b; j++)
					    {
						    const frgb_t &e = ent[(size_t)i * b + j];
						    if (e.a != e.a) continue;
						    const double w = W[(size_t)i * b + j];
						    const int side = mu > e.a ? 0 : 1; // 0 dark, 1 light
						    const double ev =
						        erf(side ? (e.a - mu) / sigma : (mu - e.a) / sigma);
						    // Pixels count more the further their key lies from the mean. At one
						    // sigma erf is about 0.843, giving 0.71 for the positions and 0.50 for
						    // the colours, so the colours lean harder on the pixels clear of the
						    // edge. A key equal to the mean counts for nothing.
						    const double e2 = ev * ev * w, e4 = ev * ev * ev * ev * w;
						    pos_s[side][0] += i * e2;
						    pos_s[side][1] += j * e2;
						    pw[side] += e2;
						    cs[side][0] += e.r * e4;
						    cs[side][1] += e.g * e4;
						    cs[side][2] += e.b * e4;
						    cw[side] += e4;
					    }
				    frgb_t *dst[2] = {&c1, &c2};
				    for (int sd = 0; sd < 2; sd++)
					    if (cw[sd] > 0.)
						    *dst[sd] = {(float)(cs[sd][0] / cw[sd]),
						                (float)(cs[sd][1] / cw[sd]),
						                (float)(cs[sd][2] / cw[sd]), 0};
				    if (pw[0] > 0. && pw[1] > 0.)
				    {
					    const double drow = pos_s[1][0] / pw[1] - pos_s[0][0] / pw[0];
					    const double dcol = pos_s[1][1] / pw[1] - pos_s[0][1] / pw[0];
					    if (drow != 0. || dcol != 0.)
					    {
						    // The angle, in turns, points from the dark side's centre of weight to
						    // the light side's. Rows are the first axis: light below gives 0,
						    // light to the right 0.25. The decoder's sine and cosine terms rely on
						    // this convention.
						    angle = atan2(dcol, drow) / (2. * M_PI);
						    angle -= floor(angle);
						    // A tiny negative angle minus its floor can round to exactly 1, which
						    // is put back to 0 here.
						    if (!(angle >= 0. && angle < 1.)) angle = 0.;
					    }
				    }
			    }
		    }

		    // the block's fields
		    buf_grow(&s, (pos + bpb + 7) / 8 + 1);
		    if (s.as < (pos + bpb + 7) / 8 + 1)
		    {
			    failed = 1;
			    return;
		    }
		    uint8_t *d = (uint8_t *)s.buf;
		    int32_t q[6];
		    make_compr_rgb(&q[0], &q[1], &q[2], c1, c1.b, &p);
		    make_compr_rgb(&q[3], &q[4], &q[5], c2, c2.b, &p);
		    for (int k = 0; k < 6; k++, pos += h) set_bits_in_stream(d, pos, h, (uint64_t)q[k]);
		    // With 8 angle bits, 0.25 is stored as int(63.75 + 0.5) = 64 and read back as 64 /
		    // 255, about 0.251. Index mode has zero widths for angle, offset and sharpness, so pos
		    // does not move there.
		    set_bits_in_stream(d, pos, o, (uint64_t)(angle * bits_to_mul(o) + 0.5));
		    pos += o;
		    set_bits_in_stream(d, pos, m, 0);
		    pos += m;
		    set_bits_in_stream(d, pos, t, bits_to_mask(t));
		    pos += t;
		    if (l > 0)
		    {
			    const double top = bits_to_mul(l), k1 = c1.a, k2 = c2.a;
			    for (size_t k = 0; k < bb; k++, pos += l)
			    {
				    const float key = ent[k].a;
				    uint64_t idx = 0;
				    // The two colours are means, so keys beyond them exist and are limited to 0
				    // and top. With k1 = 0.2, k2 = 0.8 and 3 bits, a key of 0.4 gives 2.33, stored
				    // as 2. Equal means would divide by 0, so such a block uses index 0
				    // throughout.
				    if (key == key && k2 != k1)
					    idx =
					        (uint64_t)fmin(fmax(nearbyint((key - k1) / (k2 - k1) * top), 0.), top);
				    set_bits_in_stream(d, pos, l, idx);
			    }
		    }
		    s.len = (pos + 7) / 8;
	    });
	free(W);
	if (failed)
	{
		free_buf(&s);
		wrfprintf(stderr, "frgb_to_compressed_texture(): out of memory\n");
		return make_raster_empty();
	}

	raster_t out = make_raster_empty();
	out.dim = r.dim;
	// A failed shrink leaves the old block valid, so it is kept. The raster takes over the bytes,
	// and only the buffer's path is freed.
	char *shrunk = (char *)realloc(s.buf, s.len ? s.len : 1);
	out.buf = shrunk ? shrunk : s.buf;
	out.buf_size = out.as = s.len;
	out.buf_fmt = RASTER_BUF_FMT_COMPRESSED;
	free(s.path);
	return out;
}

// ---- Decoding ----

raster_t compressed_texture_to_frgb(raster_t tex)
{
	const uint8_t *d = (const uint8_t *)tex.buf;
	const size_t size = tex.buf ? tex.buf_size : 0;
	auto refuse = [&](const char *why)
	{
		wrfprintf(stderr, "compressed_texture_to_frgb(): %s\n", why);
		return make_raster_empty();
	};
	if (tex.dim.x < 0 || tex.dim.y < 0 || raster_pixel_count(tex.dim) > RASTER_MAX_PIXELS)
		return refuse("invalid texture size");
	// Five bytes cover both LE16 values and the window count. The count then tells how much more
	// header must be present before the samples are read.
	if (size < 5) return refuse("truncated header");
	size_t p = 0;
	const int b = (int)read_LE16(d + p, &p);
	read_LE16(d + p, &p); // bits per block, recomputed below
	const int n = (int)read_byte8(d + p, &p);
	if (size < p + 4 * (size_t)n + 3) return refuse("truncated header");
	std::vector<float> samples(n);
	for (int i = 0; i < n; i++) samples[i] = u32_as_float(read_LE32(d + p, &p));
	const int stagger = (int)read_byte8(d + p, &p);
	const int h = (int)read_byte8(d + p, &p), l = (int)read_byte8(d + p, &p);
	int o = 0, m = 0, t = 0;
	if (l == 0)
	{
		if (size < p + 3) return refuse("truncated header");
		o = (int)read_byte8(d + p, &p);
		m = (int)read_byte8(d + p, &p);
		t = (int)read_byte8(d + p, &p);
	}
	const char *fault = check_params(b, n, h, l, o, m, t);
	if (fault) return refuse(fault);
	const uint64_t blocks = block_count(tex.dim, b, n, stagger), bpb = (uint64_t)block_bits(b, h, l, o, m, t);
	// every block has at least 7 bits, so the division bounds the count without overflow
	if (blocks > (size - p) * 8 / bpb) return refuse("stream shorter than its blocks");

	raster_t out = make_raster(NULL, tex.dim, xyi(0, 0), RASTER_MODE_FRGB);
	if (out.frgb == NULL && raster_pixel_count(tex.dim) > 0) return out;
	out.table_index = -1;
	const std::vector<float> w = window_1d(b, n, samples.data());
	// D turns a colour field back into 0 to 1, matching the 2^h - 1 scale of make_compr_rgb. c is
	// the block's centre, 3.5 for b = 8.
	const double D = 1. / bits_to_mul(h), c = (b - 1) * 0.5;
	size_t pos = p * 8;

	for_each_block(
	    tex.dim, b, n, stagger,
	    [&](int x0, int y0)
	    {
		    frgb_t c1, c2;
		    uint32_t f[6];
		    for (int k = 0; k < 6; k++, pos += h) f[k] = get_bits_in_stream_bounded(d, size, pos, h);
		    c1 = {(float)(f[0] * D), (float)(f[1] * D), (float)(f[2] * D), 0.f};
		    c2 = {(float)(f[3] * D), (float)(f[4] * D), (float)(f[5] * D), 0.f};
		    const uint32_t angle = get_bits_in_stream_bounded(d, size, pos, o);
		    pos += o;
		    const uint32_t offset = get_bits_in_stream_bounded(d, size, pos, m);
		    pos += m;
		    const uint32_t sharp = get_bits_in_stream_bounded(d, size, pos, t);
		    pos += t;
		    // only the rows and columns inside the image are visited; index fields are skipped for the others
		    const int i0 = std::max(0, -y0), i1 = std::min(b, tex.dim.y - y0);
		    const int j0 = std::max(0, -x0), j1 = std::min(b, tex.dim.x - x0);
		    double ct = 0., st = 0., sh = 0., off = 0.;
		    if (l == 0)
		    {
			    const double th = angle / bits_to_mul(o);
			    // Taking a quarter turn off the angle turns the cosine into a sine. Each argument
			    // is reduced to its fractional part first.
			    ct = fastcos_tr_d2(th - floor(th));
			    const double th2 = th - 0.25;
			    st = fastcos_tr_d2(th2 - floor(th2));
			    sh = sharp * 1.25 / bits_to_mul(t);
			    off = offset / 8.;
		    }
		    const double qmul = l ? 1. / bits_to_mul(l) : 0.;
		    for (int i = i0; i < i1; i++)
			    for (int j = j0; j < j1; j++)
			    {
				    double a;
				    // Each index is addressed from the start of the block's index area, so clipped
				    // pixels need no reads: row 1, column 2 with b = 8 and l = 3 lies 30 bits in.
				    // pos moves past the whole area after the loops.
				    if (l > 0)
					    a = get_bits_in_stream_bounded(d, size, pos + ((size_t)i * b + j) * l, l) *
					        qmul;
				    else
				    {
					    // Signed distance from the edge times sharpness, positive towards the
					    // second colour. At angle 0, offset 0 and full sharpness 1.25, row 7 gives
					    // 3.5 x 1.25 = 4.375, past 4, so it takes the second colour unmixed.
					    const double dd = ((j - c) * st + (i - c) * ct + off) * sh;
					    a = dd > 4. ? 1. : dd < -4. ? 0. : fasterfrf_d1((float)dd);
				    }
				    frgb_t mix = {(float)(c1.r + a * (c2.r - c1.r)), (float)(c1.g + a * (c2.g - c1.g)),
				                  (float)(c1.b + a * (c2.b - c1.b)), 0.f};
				    // The two colours are mixed on the lightness scale, but overlapping blocks are
				    // added in linear light, so the conversion has to come before the weighting.
				    frgb_t lin = Lab_L_to_linear_f(mix);
				    const float wt = w[i] * w[j];
				    frgb_t &o_px = out.frgb[(size_t)(y0 + i) * tex.dim.x + (x0 + j)];
				    o_px.r += lin.r * wt;
				    o_px.g += lin.g * wt;
				    o_px.b += lin.b * wt;
			    }
		    if (l > 0) pos += (size_t)b * b * l;
	    });
	return out;
}

// ---- Compressed mipmaps ----

mipmap_t raster_to_mipmap_compr_then_free(raster_t *r, int mode, xyi_t max_dim)
{
	mipmap_t m;
	// The mipmap is built first and r freed straight after, so r is released even when the
	// allocation below fails.
	alloc_mipmap(&m, xyi(512, 512), xyi(4, 4), mode, r->dim);
	update_raster_to_mipmap_fast(mode, m, *r);
	free_raster(r);
	mipmap_level_t *lv = (mipmap_level_t *)calloc(m.lvl_count ? m.lvl_count : 1, sizeof(mipmap_level_t));
	if (lv == NULL)
	{
		wrfprintf(stderr, "raster_to_mipmap_compr_then_free(): out of memory\n");
		free_mipmap(&m);
		return m;
	}
	const int unlimited = max_dim.x == 0 && max_dim.y == 0;
	uint64_t total = (uint64_t)m.lvl_count * sizeof(mipmap_level_t);
	for (int i = m.lvl_count - 1; i >= 0; i--)
	{
		mipmap_level_t &src = m.lvl[i];
		// A skipped level stays all zero in lv, as calloc left it. Only (0, 0) lifts the limit;
		// with a single 0, every level larger than 0 in that direction is skipped.
		if ((!unlimited && (src.fulldim.x > max_dim.x || src.fulldim.y > max_dim.y)) || src.tiles == NULL)
		{
			free_mipmap_level(&src);
			continue;
		}
		mipmap_level_t &dst = lv[i];
		// Copies the level's sizes along with its tiles pointer. The pointer is replaced below
		// before src is freed, so the two levels never both own the tiles.
		dst = src;
		const size_t n = (size_t)src.tilecount.x * src.tilecount.y;
		std::vector<raster_t> enc(n);
		uint64_t bytes = 0;
		for (size_t k = 0; k < n; k++)
		{
			enc[k] = frgb_to_compressed_texture(NULL, src.tiles[k]);
			bytes += enc[k].buf_size;
		}
		// one allocation for the level's streams, owned through the first tile
		uint8_t *block = (uint8_t *)malloc(bytes ? bytes : 1);
		dst.tiles = (raster_t *)calloc(n, sizeof(raster_t));
		if (block == NULL || dst.tiles == NULL)
		{
			free(block);
			free(dst.tiles);
			dst = mipmap_level_t{};
		}
		else
		{
			uint64_t at = 0;
			for (size_t k = 0; k < n; k++)
			{
				dst.tiles[k] = enc[k];
				dst.tiles[k].buf = block + at;
				// Each buf points into the shared block, so it is marked borrowed to keep
				// free_raster from freeing an address inside it.
				dst.tiles[k].borrowed = RASTER_MODE_BUF;
				if (enc[k].buf) memcpy(block + at, enc[k].buf, enc[k].buf_size);
				at += enc[k].buf_size;
			}
			dst.total_bytes = 80 * n + bytes;
			total += n * sizeof(raster_t) + bytes;
		}
		// The streams have been copied into block by now, or the level was given up, so the
		// separate encodings and the uncompressed level can both go before the next level starts.
		for (raster_t &e : enc) free_raster(&e);
		free_mipmap_level(&src);
	}
	free(m.lvl);
	m.lvl = lv;
	m.total_bytes = total;
	return m;
}
