// Index: Zoom state, Palettes, Brightness, Tent filter, Converters, Cropping, Blits.
// The document view: zoom state, display converters and screen blits.
#include "app/ui/view_render.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/document/doc_hooks.h"
#include "app/document/tent.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"

// ---- Zoom state ----

float zoom_h = 1.f, zoom_v = 1.f;
float zoom_center_x = 0.f, zoom_center_y = 0.f;
// A crop size below 1, as at start-up, stands for the whole axis: view_crop_snapshot turns it into
// the full width or height.
int crop_y = 0, crop_h = 0;

int SCRN_W = 0, SCRN_H = 0;
std::atomic<int> mouse_ax{0}, mouse_ay{0};

// Writers hold it while they change the crop; the drawing threads read the rectangle under it in one piece
static std::mutex zoom_mutex;

int view_y(void) { return WAVEFORM_H + VIEW_Y_BELOW_STRIP; }

// The lock covers only the copy of the four fields, and the clamping works on that copy, so the
// shared state is never altered here. The clamp is needed because the crop may have been set for a
// document of another size. An empty image gives an all-zero rectangle, which callers must not
// index with.
view_crop_t view_crop_snapshot(int width, int height)
{
	view_crop_t c;
	{
		std::lock_guard<std::mutex> lock(zoom_mutex);
		c = {crop_x, crop_y, crop_w, crop_h};
	}
	if (width < 1 || height < 1) return {0, 0, 0, 0};
	c.w = c.w < 1 ? width : (c.w > width ? width : c.w);
	c.h = c.h < 1 ? height : (c.h > height ? height : c.h);
	// The origin is clamped after the size because it needs the final w and h: with c.w at most
	// width, width - c.w cannot be negative. For width 100, w 25 and x 90 the origin becomes 75.
	c.x = c.x < 0 ? 0 : (c.x > width - c.w ? width - c.w : c.x);
	c.y = c.y < 0 ? 0 : (c.y > height - c.h ? height - c.h : c.y);
	return c;
}

// Crop size along one axis: size / factor rounded, at most 9 becoming min(size, 10)
static int crop_size(int size, float factor)
{
	// 1000 pixels at factor 3 give 333.83, cut to 333. 200 pixels at factor 40 give 5, which is
	// raised to 10, while an image only 6 pixels wide stays at 6.
	int n = (int)((float)size / factor + 0.5f);
	if (n <= 9) n = size < 10 ? size : 10;
	return n;
}

// Crop origin along one axis for centre c
static int crop_origin(int size, int n, float c)
{
	// For odd n the larger half lies right of the centre. With size 100 and n 25, half is 12:
	// centre 50 gives origin 38, centre 5 would give -7 and becomes 0, and centre 90 reaches 103,
	// past the end, so the origin is 75.
	const int half = n / 2;
	if ((float)size <= c + (float)(n - half)) return size - n > 0 ? size - n : 0;
	const int o = (int)(c - (float)half);
	return o > 0 ? o : 0;
}

void change_zoom_gq(layered_image_t *doc, float zh, float zv, float cx, float cy)
{
	if (doc == NULL || doc->width < 1 || doc->height < 1) return;
	const int W = doc->width, H = doc->height;
	// The negated comparison also catches NaN, which fails every comparison and would otherwise
	// reach the integer casts in crop_origin. The factors below are guarded in the same way.
	if (!(cx >= 0.f)) cx = 0.f;
	if (cx >= (float)W) cx = (float)(W - 1);
	if (!(cy >= 0.f)) cy = 0.f;
	if (cy >= (float)H) cy = (float)(H - 1);
	if (!(zh >= 1.f)) zh = 1.f;
	if (!(zv >= 1.f)) zv = 1.f;

	const int cw = crop_size(W, zh), ch = crop_size(H, zv);
	const int cx0 = crop_origin(W, cw, cx), cy0 = crop_origin(H, ch, cy);

	// Everything is worked out before the lock is taken, so it is held only for the assignments.
	// All four crop fields must change within this one block, or view_crop_snapshot could pair a
	// new size with an old origin.
	std::lock_guard<std::mutex> lock(zoom_mutex);
	crop_w = cw;
	crop_h = ch;
	// The factor is taken back from the whole-pixel crop, so it can differ from the one asked for:
	// 1000 pixels at factor 3 show 333 columns, and zoom_h becomes about 3.003. Later relative
	// zooms start from this value.
	zoom_h = (float)W / (float)cw;
	zoom_v = (float)H / (float)ch;
	crop_x = cx0;
	crop_y = cy0;
	// The stored centre is that of the clamped crop, not the requested one, so a view pushed
	// against an edge does not remember a centre beyond it.
	zoom_center_x = (float)cw * 0.5f + (float)cx0;
	zoom_center_y = (float)ch * 0.5f + (float)cy0;
}

void change_zoom_focused(layered_image_t *doc, float fx, float fy, float px, float py)
{
	// The distance from the fixed point to the centre shrinks by the zoom factor: centre 500,
	// point 400 and fx 2 give a centre of 450. Near an image edge the clamping in change_zoom_gq
	// can still shift the point. fx and fy must not be 0.
	change_zoom_gq(doc, fx * zoom_h, fy * zoom_v, px + (zoom_center_x - px) / fx, py + (zoom_center_y - py) / fy);
}

static uint8_t *hook_make_display(layered_image_t *doc, float **source, int out_w, int out_h, int fast)
{
	// The gradient path takes no colours, so doc's picture is ignored while gradient_display is
	// set.
	if (doc->gradient_display) return resize_image_gradient_generic_zoom(source, doc, NULL, out_w, out_h, fast);
	return resize_image_generic_zoom(source, doc->colour, doc->colour_w, doc, out_w, out_h, fast);
}

void view_render_install_hooks(void)
{
	doc_hooks.change_zoom_gq = change_zoom_gq;
	doc_hooks.make_display = hook_make_display;
}

// ---- Palettes ----

static uint32_t rgb(int r, int g, int b) { return 0xFF000000u | (uint32_t)b << 16 | (uint32_t)g << 8 | (uint32_t)r; }

uint32_t palette_pixel(int i)
{
	// The product is formed in 64 bits so that a large picture cannot overflow int. An index
	// outside the picture falls through to the built-in colours, and one outside those gives
	// black.
	if (palette.colour && i >= 0 && (int64_t)i < (int64_t)palette.colour_w * palette.colour_h)
	{
		uint32_t p;
		memcpy(&p, &palette.colour[4 * (size_t)i], 4);
		return p;
	}
	// Background grey, missing rows a darker one
	static const uint32_t builtin[5] = {rgb(0, 0, 0), rgb(38, 38, 38), rgb(128, 128, 128), rgb(24, 24, 24),
	                                    rgb(64, 64, 64)};
	return i >= 0 && i < 5 ? builtin[i] : builtin[0];
}

// The amplitude palette: the gradient picture's first row, or a built-in ramp from black through blue and
// orange to white
struct gradient_table
{
	const uint8_t *px;
	int count;
};

// The pixels are borrowed, either from the loaded picture or from the static ramp, so the caller
// must not free them. A loaded picture can have any width, hence the count beside the pointer.
static gradient_table gradient_palette(void)
{
	if (gradient.colour && gradient.colour_w > 0 && gradient.colour_h > 0)
		return {gradient.colour, gradient.colour_w};
	static uint8_t ramp[256 * 4];
	static std::once_flag once;
	// Built once even when several threads convert at the same time; latecomers wait until the
	// ramp is complete.
	std::call_once(once,
	               []
	               {
		               static const float stops[5][3] = {
		                   {0, 0, 0}, {20, 30, 140}, {200, 40, 110}, {250, 170, 40}, {255, 255, 255}};
		               for (int i = 0; i < 256; i++)
		               {
			               const float t = (float)i / 255.f * 4.f;
			               // The last entry has t = 4 and must stay in segment 3 with f = 1,
			               // because stops[k + 1] would otherwise run past the table. Entry 100
			               // has t about 1.57, so it lies 57% of the way from stop 1 to stop 2 and
			               // its red is 122.
			               const int k = t >= 4.f ? 3 : (int)t;
			               const float f = t - (float)k;
			               for (int c = 0; c < 3; c++)
				               ramp[4 * i + c] =
				                   (uint8_t)(stops[k][c] + (stops[k + 1][c] - stops[k][c]) * f + 0.5f);
			               ramp[4 * i + 3] = 255;
		               }
	               });
	return {ramp, 256};
}

// ---- Brightness ----

enum
{
	MAP_GREY,
	MAP_COLOUR,
	MAP_GRADIENT
};

// How the pixels of one conversion become bytes
struct brightness_map
{
	int mode;
	float k; // 1 / peak, 0 for a peak of 0
	gradient_table grad;
	uint8_t missing[3];
};

static brightness_map make_map(float **rows, uint8_t **colour_rows, int w, int h, int gradient_mode)
{
	float peak = 0.f;
	for (int y = 0; y < h; y++)
	{
		// The peak comes only from the rows passed in, so a cropped view is scaled to its own
		// brightest pixel and its brightness can change while zooming or scrolling. Maxima start
		// at 0, so negative samples do not count.
		const float *r = rows[y];
		if (r == NULL) continue;
		// Eight running maxima, so the loop vectorises; NaN never wins
		float p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
		int x = 0;
		for (; x + 8 <= w; x += 8)
			for (int k = 0; k < 8; k++) p[k] = r[x + k] > p[k] ? r[x + k] : p[k];
		for (; x < w; x++) p[0] = r[x] > p[0] ? r[x] : p[0];
		for (int k = 0; k < 8; k++) peak = p[k] > peak ? p[k] : peak;
	}
	brightness_map m;
	m.mode = gradient_mode ? MAP_GRADIENT : (colour_rows ? MAP_COLOUR : MAP_GREY);
	// An all-zero image or an infinite peak gives a factor of 0, which draws every present row at
	// brightness 0 instead of dividing by zero.
	m.k = peak > 0.f && std::isfinite(peak) ? 1.f / peak : 0.f;
	m.grad = gradient_mode ? gradient_palette() : gradient_table{NULL, 0};
	const uint32_t miss = palette_pixel(3);
	// Only r, g and b are taken: rgb() puts red in the lowest byte, which comes first in memory on
	// a little-endian machine.
	memcpy(m.missing, &miss, 3);
	return m;
}

// Only the upper end is capped. Callers that round add 0.5 themselves before the cast cuts off the
// fraction.
static inline uint8_t to_byte(float v) { return (uint8_t)(v < 255.f ? v : 255.f); }

// The brightness of pixel x of a row into out[0..2]; colour is the row's colour pixels or NULL
static inline void brightness_px(const brightness_map &m, const float *row, const uint8_t *colour, int x, uint8_t *out)
{
	if (row == NULL)
	{
		memcpy(out, m.missing, 3);
		return;
	}
	// A sample at a quarter of the peak gets brightness 0.5. fmaxf returns 0 for negative samples
	// and also for NaN, so the root is always defined.
	const float b = sqrtf(fmaxf(row[x] * m.k, 0.f));
	// Colour mode multiplies by three times the brightness, so a channel of 100 at brightness 0.5
	// becomes 150 and strong channels saturate at 255. A row without colours falls through to
	// grey.
	if (m.mode == MAP_GRADIENT)
	{
		// With 256 entries, brightness 0.5 picks entry 128. The peak itself gives 256, one past
		// the end, and is held at entry 255.
		const float t = b * (float)m.grad.count;
		const int i = t < (float)(m.grad.count - 1) ? (int)t : m.grad.count - 1;
		memcpy(out, &m.grad.px[4 * (size_t)i], 3);
	}
	else if (m.mode == MAP_COLOUR && colour)
		for (int c = 0; c < 3; c++) out[c] = to_byte(3.f * b * (float)colour[4 * (size_t)x + c] + 0.5f);
	else
		out[0] = out[1] = out[2] = to_byte(b * 255.f + 0.5f);
}

// ---- Tent filter ----

// The brightness of a row's first w pixels, nch bytes each (grey: one)
static void brightness_row(const brightness_map &m, const float *row, const uint8_t *colour, int w, int nch,
                           uint8_t *out)
{
	// A shortcut for grey with the same formula as the last branch of brightness_px; change both
	// together, or the tent and nearest displays will differ. A NULL row takes the loop below,
	// which keeps only the first byte of the missing-row colour.
	if (nch == 1 && row)
	{
		const float k = m.k;
		for (int x = 0; x < w; x++) out[x] = to_byte(sqrtf(fmaxf(row[x] * k, 0.f)) * 255.f + 0.5f);
		return;
	}
	uint8_t px[3];
	for (int x = 0; x < w; x++)
	{
		brightness_px(m, row, colour, x, px);
		for (int c = 0; c < nch; c++) out[(size_t)x * nch + c] = px[c];
	}
}

// The brightness image, made a row at a time as the filter asks for it, resampled by the tent filter
template <int NCH>
static void tent_channels(const brightness_map &m, float **rows, uint8_t **colour_rows, int w, int h, int out_w,
                          int out_h, uint8_t *out)
{
	// One buffer serves every source row, so the pointer returned to the filter is good only until
	// it asks for the next row.
	std::vector<uint8_t> bright((size_t)w * NCH);
	tent_core<NCH>(
	    [&](int y)
	    {
		    brightness_row(m, rows[y], colour_rows ? colour_rows[y] : NULL, w, NCH, bright.data());
		    return (const uint8_t *)bright.data();
	    },
	    w, h, out_w, out_h, (float)(w - 1) / (float)out_w, (float)(h - 1) / (float)out_h,
	    [&](int i, const float *row)
	    {
		    uint8_t *o = &out[4 * (size_t)i * out_w];
		    for (int j = 0; j < out_w; j++)
			    for (int c = 0; c < 3; c++)
				    o[4 * (size_t)j + c] = to_byte(row[(size_t)j * NCH + (NCH == 1 ? 0 : c)]);
	    });
}

static uint8_t *tent_convert(float **rows, uint8_t **colour_rows, int w, int h, int out_w, int out_h, int grad)
{
	if (out_w < 1 || out_h < 1) return NULL;
	uint8_t *out = (uint8_t *)calloc((size_t)out_w * (size_t)out_h, 4);
	// An empty source still yields a zeroed buffer of the requested size, so NULL is left to mean
	// a bad output size or no memory.
	if (out == NULL || w < 1 || h < 1) return out;
	const brightness_map m = make_map(rows, colour_rows, w, h, grad);
	if (m.mode == MAP_GREY) // one channel, copied out
		tent_channels<1>(m, rows, colour_rows, w, h, out_w, out_h, out);
	else
		tent_channels<3>(m, rows, colour_rows, w, h, out_w, out_h, out);
	return out;
}

// ---- Converters ----

static uint8_t *nearest_convert(float **rows, uint8_t **colour_rows, int w, int h, int out_w, int out_h, int grad)
{
	if (out_w < 1 || out_h < 1) return NULL;
	uint8_t *out = (uint8_t *)calloc((size_t)out_w * (size_t)out_h, 4);
	if (out == NULL || w < 1 || h < 1) return out;

	const brightness_map m = make_map(rows, colour_rows, w, h, grad);
	// Source columns are the same for every output row, so they are computed once. For w 100 and
	// out_w 50 the step is 1.98 and the last output column, 49, reads source column 97; since j
	// stays below out_w, the index never passes w - 1.
	std::vector<int> cols((size_t)out_w);
	const float sx = (float)(w - 1) / (float)out_w, sy = (float)(h - 1) / (float)out_h;
	for (int j = 0; j < out_w; j++) cols[(size_t)j] = (int)(sx * (float)j + 0.5f);
	for (int i = 0; i < out_h; i++)
	{
		const int y = (int)(sy * (float)i + 0.5f);
		const uint8_t *crow = colour_rows ? colour_rows[y] : NULL;
		uint8_t *o = &out[4 * (size_t)i * out_w];
		for (int j = 0; j < out_w; j++) brightness_px(m, rows[y], crow, cols[(size_t)j], &o[4 * (size_t)j]);
	}
	return out;
}

uint8_t *resize_image(float **rows, uint8_t **colour_rows, int w, int h, int out_w, int out_h)
{
	return tent_convert(rows, colour_rows, w, h, out_w, out_h, 0);
}

uint8_t *resize_image_nearest(float **rows, uint8_t **colour_rows, int w, int h, int out_w, int out_h)
{
	return nearest_convert(rows, colour_rows, w, h, out_w, out_h, 0);
}

uint8_t *resize_image_gradient(float **rows, int w, int h, int out_w, int out_h)
{
	return tent_convert(rows, NULL, w, h, out_w, out_h, 1);
}

uint8_t *resize_image_gradient_nearest(float **rows, int w, int h, int out_w, int out_h)
{
	return nearest_convert(rows, NULL, w, h, out_w, out_h, 1);
}

// ---- Cropping ----

// Row pointers of the crop, reallocated as the crop height changes
static thread_local std::vector<float *> crop_rows;
// Kept per thread, so conversions running on different threads do not overwrite each other's row
// tables.
static thread_local std::vector<uint8_t *> crop_colour_rows;

static int use_nearest(int nearest, int cw)
{
	// The width tested is that of the crop: a 4000-column image at zoom 2 shows 2000 columns and
	// uses nearest neighbour, while at zoom 4 it shows 1000 and can use the tent filter. The
	// smooth key overrides all three other conditions.
	return (nearest || key[KEY_FORCE_FAST_DISPLAY] || cw > 1999) && !key[KEY_FORCE_SMOOTH_DISPLAY];
}

static uint8_t *crop_and_convert(float **image, uint8_t *colour, int colour_w, const layered_image_t *doc, int out_w,
                                 int out_h, int nearest, int grad)
{
	if (out_w < 1 || out_h < 1) return NULL;
	if (image == NULL || doc == NULL || doc->width < 1 || doc->height < 1)
		return (uint8_t *)calloc((size_t)out_w * (size_t)out_h, 4);

	// The rectangle is taken once and used throughout, since the main thread may change the zoom
	// during the conversion.
	const view_crop_t c = view_crop_snapshot(doc->width, doc->height);
	crop_rows.resize((size_t)c.h);
	// Shifting each row pointer by c.x lets the converters treat the crop as a whole image without
	// copying samples. NULL rows must stay NULL, not become an offset from NULL, or they would no
	// longer show as missing.
	for (int i = 0; i < c.h; i++) crop_rows[(size_t)i] = image[c.y + i] ? image[c.y + i] + c.x : NULL;

	// Colours only where the picture covers the row's crop
	uint8_t **colour_rows = NULL;
	// Width is all or nothing: a crop at x 300 with 200 columns needs a picture at least 500 wide,
	// or the whole view is grey. Height is decided per row, so rows below the picture's end turn
	// grey on their own.
	if (!grad && colour && colour_w >= c.x + c.w)
	{
		crop_colour_rows.resize((size_t)c.h);
		for (int i = 0; i < c.h; i++)
			crop_colour_rows[(size_t)i] =
			    c.y + i < doc->colour_h ? &colour[4 * ((size_t)(c.y + i) * colour_w + c.x)] : NULL;
		colour_rows = crop_colour_rows.data();
	}

	if (use_nearest(nearest, c.w))
		return nearest_convert(crop_rows.data(), colour_rows, c.w, c.h, out_w, out_h, grad);
	return tent_convert(crop_rows.data(), colour_rows, c.w, c.h, out_w, out_h, grad);
}

uint8_t *resize_image_generic_zoom(float **image, uint8_t *colour, int colour_w, const layered_image_t *doc, int out_w,
                                   int out_h, int nearest)
{
	return crop_and_convert(image, colour, colour_w, doc, out_w, out_h, nearest, 0);
}

uint8_t *resize_image_zoom(float **image, uint8_t *colour, int colour_w, const layered_image_t *doc, int out_w,
                           int out_h)
{
	return resize_image_generic_zoom(image, colour, colour_w, doc, out_w, out_h, 0);
}

uint8_t *resize_image_nearest_zoom(float **image, uint8_t *colour, int colour_w, const layered_image_t *doc, int out_w,
                                   int out_h)
{
	return resize_image_generic_zoom(image, colour, colour_w, doc, out_w, out_h, 1);
}

uint8_t *resize_image_gradient_generic_zoom(float **image, const layered_image_t *doc, void *spare, int out_w,
                                            int out_h, int nearest)
{
	return crop_and_convert(image, NULL, 0, doc, out_w, out_h, nearest, 1);
}

uint8_t *resize_image_gradient_zoom(float **image, const layered_image_t *doc, void *spare, int out_w, int out_h)
{
	return resize_image_gradient_generic_zoom(image, doc, spare, out_w, out_h, 0);
}

uint8_t *resize_image_gradient_nearest_zoom(float **image, const layered_image_t *doc, void *spare, int out_w,
                                            int out_h)
{
	return resize_image_gradient_generic_zoom(image, doc, spare, out_w, out_h, 1);
}

// ---- Blits ----

// The part of a w x h rectangle at (x, y) inside the screen: [x0, x1) x [y0, y1); 0 when empty
static int clip_to_screen(int x, int y, int w, int h, int *x0, int *y0, int *x1, int *y1)
{
	*x0 = x > 0 ? x : 0;
	*y0 = y > 0 ? y : 0;
	// The far edges are added in 64 bits, so a large position plus a large size cannot wrap round
	// and pass as visible.
	const int64_t xe = (int64_t)x + w, ye = (int64_t)y + h;
	*x1 = (int)(xe < SCRN_W ? xe : SCRN_W);
	*y1 = (int)(ye < SCRN_H ? ye : SCRN_H);
	return *x1 > *x0 && *y1 > *y0;
}

void blit_sprite_gq(uint32_t *screen, const uint32_t *src, int w, int h, int x, int y, int flags, int mode)
{
	if (screen == NULL || src == NULL || w < 1 || h < 1) return;
	if ((flags & 1) && !(flags & 8)) return;
	if (!(flags & 2))
	{
		// Integer halves: a sprite 5 wide centred on x 100 starts at column 98.
		x -= w / 2;
		y -= h / 2;
	}
	int x0, y0, x1, y1;
	if (!clip_to_screen(x, y, w, h, &x0, &y0, &x1, &y1)) return;

	for (int sy = y0; sy < y1; sy++)
	{
		uint32_t *d = &screen[(size_t)sy * SCRN_W];
		// Offset by -x so that the same screen column sx indexes both the sprite row and the
		// screen row.
		const uint32_t *s = &src[(size_t)(sy - y) * w - x];
		// This copy takes all four bytes of a pixel, while the blending loop below leaves the
		// screen's fourth byte as it was.
		if (!(flags & 8) && mode == 0)
		{
			memcpy(&d[x0], &s[x0], (size_t)(x1 - x0) * 4);
			continue;
		}
		for (int sx = x0; sx < x1; sx++)
		{
			uint8_t *dp = (uint8_t *)&d[sx];
			const uint8_t *sp = (const uint8_t *)&s[sx];
			for (int c = 0; c < 3; c++)
			{
				// A source byte of 255 is skipped because the division by 256 would still darken:
				// 200 * 255 >> 8 is 199.
				if (!(flags & 8))
					dp[c] = (uint8_t)((sp[c] + dp[c]) >> 1);
				else if (sp[c] != 255)
				{
					// Mode 1 halves the darkening. For a source byte of 101 over a screen byte of
					// 200, mode 0 gives 78, while mode 1 uses the factor 178 and gives 139.
					const int f = mode == 1 ? (sp[c] + 255) >> 1 : sp[c];
					dp[c] = (uint8_t)((dp[c] * f) >> 8);
				}
			}
		}
	}
}

void blit_rect(uint32_t *screen, uint32_t colour, int w, int h, int x, int y)
{
	int x0, y0, x1, y1;
	if (screen == NULL || !clip_to_screen(x, y, w, h, &x0, &y0, &x1, &y1)) return;
	for (int sy = y0; sy < y1; sy++)
	{
		uint32_t *d = &screen[(size_t)sy * SCRN_W];
		for (int sx = x0; sx < x1; sx++) d[sx] = colour;
	}
}

void blit_grey_rect(uint32_t *screen, uint8_t grey, int w, int h, int x, int y)
{
	// The multiplication repeats the byte four times, so grey 0x80 becomes 0x80808080, the fourth
	// byte included.
	blit_rect(screen, 0x01010101u * grey, w, h, x, y);
}

void screen_background(uint32_t *screen) { blit_rect(screen, palette_pixel(1), SCRN_W, SCRN_H, 0, 0); }
