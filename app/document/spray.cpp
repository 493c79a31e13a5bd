// The spray tools' painting: dabs and strokes with harmonics in image pixels, shared by the pointer and replayed
// lines.
#include "app/document/spray.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/document/doc_hooks.h"
#include "app/document/paint_queue.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"

std::atomic<int> harmonics{0}, magnet{0};
std::atomic<int> magnet_x{0}, magnet_y{0};
char spray_name[64] = "";

// ---- Gaussian ----

static float gauss_table[34];

// Interpolates linearly between 33 samples of exp(-x * x) spaced over 0 to 3.1. For x = 1, t is
// 10.32, so entries 10 and 11 are mixed to about 0.3686 (exactly 0.3679).
float gaussianf(float x)
{
	static std::once_flag once;
	// The drain's worker and other threads can paint, so the table must be filled exactly once
	// before anyone reads it.
	std::call_once(once,
	               []
	               {
		               for (int i = 0; i <= 32; i++)
		               {
			               const float a = 3.1f * (float)i / 32.f;
			               gauss_table[i] = expf(-a * a);
		               }
		               gauss_table[33] = 0.f;
	               });
	const float t = fabsf(x) * 32.f / 3.1f;
	// Beyond 3.1 the curve is cut to zero. The test also keeps i at 31 or below, so i + 1 stays
	// within the filled samples.
	if (!(t < 32.f)) return 0.f; // also for NaN
	const int i = (int)t;
	return gauss_table[i] + (t - (float)i) * (gauss_table[i + 1] - gauss_table[i]);
}

float gaussianf_(float x) { return expf(-x * x); }

// ---- Dabs ----

// The layer of index i when it has pixels
static layer_t *image_layer(layered_image_t *doc, int i)
{
	if (doc == NULL || doc->image == NULL || i < 0 || i >= doc->count) return NULL;
	return doc->layers[i].data ? &doc->layers[i] : NULL;
}

// The synthesis blocks under a dab of centre x and radius rx are to be done again
static void mark_blocks(sound_t *s, float x, float rx)
{
	// Block indices advance every half block width, and the dab is widened to 1.5 radii. With bw
	// 100, x 200 and rx 20 the range runs from (int)2.4 to 4.6, so blocks 2, 3 and 4 are cleared.
	const int bw = s->block_width;
	if (bw < 1 || s->block_status == NULL) return;
	const float to = 2.f * (x + 1.5f * rx) / (float)bw;
	int i = (int)(2.f * (x - 1.5f * rx) / (float)bw - 1.f);
	if (i < 0) i = 0;
	for (; (float)i <= to && i < s->block_count; i++) s->block_status[i] = 0;
	s->blocks_changed = 1;
}

// The pixels a dab touched, x0 <= x < x1, y0 <= y < y1
typedef struct
{
	int x0, y0, x1, y1;
} dab_rect_t;

static void single_point_pixels(sound_t *s, layer_t *l, int layer_index, int erase, int kind, float x, float y,
                                float rad_x, float rad_y, float strength, dab_rect_t *dab)
{
	layered_image_t *doc = s->image;
	// The negated comparisons also reject NaN. Nothing below could convert such values to pixel
	// indices.
	if (!std::isfinite(x) || !std::isfinite(y) || !(rad_x > 0.f) || !(rad_y > 0.f) || !std::isfinite(rad_x) ||
	    !std::isfinite(rad_y) || !std::isfinite(strength))
		return;
	// A radius under the minimum is widened and the strength lowered in proportion: half of
	// min_rad paints at half strength.
	if (rad_x < min_rad)
	{
		strength *= rad_x / min_rad;
		rad_x = min_rad;
	}
	if (rad_y < min_rad)
	{
		strength *= rad_y / min_rad;
		rad_y = min_rad;
	}
	mark_blocks(s, x, rad_x);
	*dab = {0, 0, 0, 0};

	// Both erasers read the layer's original, so they need one, and the area is limited to what
	// the pixels and the original share.
	const bool with_orig = erase || kind == SPRAY_SMART_ERASE;
	if (with_orig && l->orig == NULL) return;
	const int W = with_orig ? std::min(doc->width, l->orig_w) : doc->width;
	const int H = with_orig ? std::min(doc->height, l->orig_h) : doc->height;
	const int i0 = std::max((int)(y - rad_y), 0), j0 = std::max((int)(x - rad_x), 0);
	int i1 = i0, j1 = j0; // exclusive ends
	while ((float)i1 <= y + rad_y && i1 < H) i1++;
	while ((float)j1 <= x + rad_x && j1 < W) j1++;
	// A dab wholly outside the image leaves the rectangle empty, so the caller marks nothing
	// dirty.
	if (i1 <= i0 || j1 <= j0) return;
	*dab = {j0, i0, j1, i1};

	// The weight is a product of a column and a row factor, so two short arrays replace a Gaussian
	// per pixel. Each thread keeps its own and reuses the memory between dabs.
	thread_local std::vector<float> gx, gy;
	gx.resize((size_t)(j1 - j0));
	gy.resize((size_t)(i1 - i0));
	// The radius corresponds to an argument of 3, where the Gaussian has dropped to about 0.0001.
	for (int j = j0; j < j1; j++) gx[(size_t)(j - j0)] = gaussianf(((float)j - x) * 3.f / rad_x);
	for (int i = i0; i < i1; i++) gy[(size_t)(i - i0)] = gaussianf(((float)i - y) * 3.f / rad_y);

	float **v = l->data, **o = l->orig;
	if (erase)
	{
		for (int i = i0; i < i1; i++)
			for (int j = j0; j < j1; j++)
			{
				const float g = gx[(size_t)(j - j0)] * gy[(size_t)(i - i0)] * strength;
				// The bottom layer moves back towards its original, the others fade towards zero.
				// With g 0.25, a bottom pixel of 0 whose original is 1 becomes 0.25, while 0.8 on
				// a higher layer becomes 0.6.
				v[i][j] = layer_index == 0 ? g * o[i][j] + (1.f - g) * v[i][j] : v[i][j] * (1.f - g);
			}
		return;
	}
	if (kind == SPRAY_SMART_ERASE)
	{
		for (int j = j0; j < j1; j++)
		{
			const float gxj = gx[(size_t)(j - j0)];
			float minv = 1e30f, floor_v = 1e30f;
			for (int i = i0; i < i1; i++)
			{
				// Dividing by the row weight raises the ratio of pixels far from the centre, so
				// they seldom set the minimum.
				const float r = o[i][j] / gy[(size_t)(i - i0)];
				if (r < minv)
				{
					// floor_v keeps the running minimum from before its latest drop: ratios 5, 3,
					// 4 leave minv at 3 and floor_v at 5.
					floor_v = minv;
					minv = r;
				}
			}
			for (int i = i0; i < i1; i++)
			{
				const float g = gxj * gy[(size_t)(i - i0)] * strength, oij = o[i][j];
				const float f = (g * floor_v + (1.f - g) * oij) / oij;
				// Pixels are only ever lowered. A zero original makes f infinite or NaN, which
				// fails this test and leaves the pixel alone.
				if (f < 1.f) v[i][j] *= f;
			}
		}
		return;
	}
	for (int i = i0; i < i1; i++)
		for (int j = j0; j < j1; j++)
		{
			// With p and g both 0.5, dark gives 0.25, white 0.75 and brighten about 0.64. Brighten
			// multiplies, so it leaves black pixels black. An unknown kind changes nothing.
			const float g = gx[(size_t)(j - j0)] * gy[(size_t)(i - i0)] * strength;
			float &p = v[i][j];
			if (kind == SPRAY_DARK)
				p = p * (1.f - g);
			else if (kind == SPRAY_WHITE)
				p = (1.f - g) * p + g;
			else if (kind == SPRAY_BRIGHTEN)
				p = p * (1.f + 0.5641312f * g);
		}
}

// A dab, and the composite marked dirty where it painted
static void single_point(sound_t *s, layer_t *l, int layer_index, int erase, int kind, float x, float y, float rad_x,
                         float rad_y, float strength)
{
	dab_rect_t d = {0, 0, 0, 0};
	single_point_pixels(s, l, layer_index, erase, kind, x, y, rad_x, rad_y, strength, &d);
	if (d.x1 > d.x0) layered_image_mark_dirty(s->image, d.x0, d.y0, d.x1, d.y1);
}

// Takes no lock itself, unlike the paint_point_abs functions.
void paint_single_point(uint32_t *screen, sound_t *s, int erase, int kind, float x, float y, float rad_x, float rad_y,
                        float strength)
{
	if (s == NULL || s->image == NULL) return;
	layer_t *l = image_layer(s->image, s->image->selected);
	if (l) single_point(s, l, s->image->selected, erase, kind, x, y, rad_x, rad_y, strength);
}

// ---- Points and harmonics ----

static float prev_x = 0.f, prev_y = 0.f; // the previous point, start of the next segment

float harmonic_row(const sound_t *s, int H, float y, int n)
{
	const float B = s->logbase, fmin = s->freq_min, fmax = s->freq_max;
	if (B > 1.f)
	{
		// Multiplying a frequency by n is a fixed upward shift on a logarithmic axis. With base 2,
		// 55 to 880 Hz and 401 rows, the span is 4 and A is 100, so the second harmonic lies 100
		// rows higher.
		const float span = logf(fmax) / logf(B) - logf(fmin) / logf(B);
		const float A = (float)(H - 1) / span;
		return y - logf((float)n) / logf(B) * A;
	}
	// Linear: the row of n times the point's frequency
	if (!(fmax != fmin) || H < 2) return NAN;
	// Row 0 is freq_max. For 0 to 1000 Hz on 101 rows, row 80 is 200 Hz and its second harmonic,
	// 400 Hz, falls on row 60.
	const float f = fmax - (fmax - fmin) * y / (float)(H - 1);
	return (fmax - (float)n * f) * (float)(H - 1) / (fmax - fmin);
}

// A dab and its harmonics
static void dab_with_harmonics(sound_t *s, layer_t *l, int li, int harm_count, int erase, int kind, float x, float y,
                               float rad_x, float rad_y, float strength)
{
	single_point(s, l, li, erase, kind, x, y, rad_x, rad_y, strength);
	for (int n = 2; n <= harm_count; n++)
	{
		const float yn = harmonic_row(s, s->image->height, y, n);
		if (!std::isfinite(yn) || yn < -rad_y) break; // the higher harmonics lie above the image too
		// Harmonics shrink with the root of their number, so the fourth has half the radius. Only
		// the white spray also loses strength.
		const float rn = sqrtf((float)n);
		single_point(s, l, li, erase, kind, x, yn, rad_x / rn, rad_y / rn,
		             kind == SPRAY_WHITE ? strength / rn : strength);
	}
}

// The caller must hold layers_mutex, which also guards prev_x and prev_y between the locked
// callers.
static void point_abs(sound_t *s, int li, int harm_count, int erase, int kind, int new_click, float x, float y,
                      float rad_x, float rad_y, float strength)
{
	layered_image_t *doc = s->image;
	layer_t *l = image_layer(doc, li);
	if (l)
	{
		if (new_click)
			dab_with_harmonics(s, l, li, harm_count, erase, kind, x, y, rad_x, rad_y,
			                   strength * 0.5641312f);
		else
		{
			// The distance is measured in radii, so a flat dab is spaced correctly in both
			// directions. With harm_count 2, a move of 0.3 radii gives D = 2 * 4 * 0.3 = 2.4, so 3
			// dabs of 0.8 times the strength. The total follows the distance, not the rounding.
			const float dx = x / rad_x - prev_x / rad_x, dy = y / rad_y - prev_y / rad_y;
			const float D = sqrtf((float)harm_count + 2.f) * 4.f * sqrtf(dx * dx + dy * dy);
			const float Nf = ceilf(D);
			// A pointer that has not moved gives 0 dabs. NaN and huge distances do too, which
			// keeps the int conversion defined.
			const int N = Nf >= 1.f && Nf < 1e6f ? (int)Nf : 0;
			// Counting starts at 1 because the segment's start was the previous point's own
			// position.
			for (int k = 1; k <= N; k++)
				dab_with_harmonics(
				    s, l, li, harm_count, erase, kind, prev_x + (x - prev_x) * (float)k / (float)N,
				    prev_y + (y - prev_y) * (float)k / (float)N, rad_x, rad_y, D * strength / (float)N);
		}
	}
	// Updated even when the layer has no pixels, so the next segment starts from the latest point.
	prev_x = x;
	prev_y = y;
}

void paint_point_abs_layer(sound_t *s, int layer, int harm_count, int erase, int kind, int new_click, float x, float y,
                           float rad_x, float rad_y, float strength)
{
	if (s == NULL || s->image == NULL) return;
	layered_image_t *doc = s->image;
	// The lock is held for one point only, so a composite can run between the points of a long
	// stroke.
	vn_mutex_lock(&doc->layers_mutex);
	point_abs(s, layer, harm_count, erase, kind, new_click, x, y, rad_x, rad_y, strength);
	vn_mutex_unlock(&doc->layers_mutex);
}

void paint_point_abs(uint32_t *screen, sound_t *s, int harm_count, int erase, int kind, int new_click, float x, float y,
                     float rad_x, float rad_y, float strength)
{
	if (s == NULL || s->image == NULL) return;
	layered_image_t *doc = s->image;
	vn_mutex_lock(&doc->layers_mutex);
	// The selection is read under the lock, whereas queued points carry the layer index they were
	// enqueued with.
	point_abs(s, doc->selected, harm_count, erase, kind, new_click, x, y, rad_x, rad_y, strength);
	vn_mutex_unlock(&doc->layers_mutex);
}
