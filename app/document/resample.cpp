// The tent filter, applied as two passes (along rows, then down columns) with the weights of each axis worked out
// once per call.
#include "app/document/resample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/document/layers.h"
#include "app/document/tent.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"

namespace
{
// Sizes of at least 1 keep the steps from dividing by zero or going negative.
bool sizes_ok(int w, int h, int new_w, int new_h) { return w >= 1 && h >= 1 && new_w >= 1 && new_h >= 1; }

// The float variants, rows given by src_row, output rows by dst_row.
template <class SrcRow, class DstRow>
void tent_float(SrcRow src_row, DstRow dst_row, int w, int h, int new_w, int new_h)
{
	// Halving 100 columns to 50 gives a step of 99 / 50 = 1.98, so each output averages over that
	// radius. The core hands over one finished row at a time, which is copied to wherever dst_row
	// points.
	tent_core<1>(src_row, w, h, new_w, new_h, (float)(w - 1) / (float)new_w, (float)(h - 1) / (float)new_h,
	             [&](int i, const float *row) { memcpy(dst_row(i), row, (size_t)new_w * sizeof(float)); });
}
} // namespace

float **resize_vesk(float **rows, int w, int h, int new_w, int new_h)
{
	if (rows == NULL || !sizes_ok(w, h, new_w, new_h)) return NULL;
	// The rows share one contiguous block, which is why the caller must free it with free_2d(a,
	// 1).
	float **out = (float **)room_calloc_2d_contig((size_t)new_h, (size_t)new_w, sizeof(float), "The resized image");
	if (out == NULL)
	{
		room_said();
		return NULL;
	}
	tent_float([&](int y) { return (const float *)rows[y]; }, [&](int i) { return out[i]; }, w, h, new_w, new_h);
	return out;
}

void resize_float(const float *src, float *dst, int w, int h, int new_w, int new_h)
{
	if (src == NULL || dst == NULL || !sizes_ok(w, h, new_w, new_h)) return;
	tent_float([&](int y) { return &src[(size_t)y * (size_t)w]; }, [&](int i) { return &dst[(size_t)i * new_w]; },
	           w, h, new_w, new_h);
}

void resize_float_2Din(float **rows, float *dst, int w, int h, int new_w, int new_h)
{
	if (rows == NULL || dst == NULL || !sizes_ok(w, h, new_w, new_h)) return;
	tent_float([&](int y) { return (const float *)rows[y]; }, [&](int i) { return &dst[(size_t)i * new_w]; }, w, h,
	           new_w, new_h);
}

void resize_float_nearest(const float *src, float *dst, int w, int h, int new_w, int new_h)
{
	if (src == NULL || dst == NULL || !sizes_ok(w, h, new_w, new_h)) return;
	// Both steps are rounded to the nearest sample and stay in range: 5 columns onto 10 give 0.4,
	// and the last output takes (int)(3.6 + 0.5) = 4, the last source column.
	const float sx = (float)(w - 1) / (float)new_w, sy = (float)(h - 1) / (float)new_h;
	for (int i = 0; i < new_h; i++)
	{
		const float *s = &src[(size_t)(int)(sy * (float)i + 0.5f) * (size_t)w];
		float *d = &dst[(size_t)i * new_w];
		for (int j = 0; j < new_w; j++) d[j] = s[(int)(sx * (float)j + 0.5f)];
	}
}

void resize_raster(const uint8_t *src, uint8_t *dst, int w, int h, int new_w, int new_h)
{
	if (src == NULL || dst == NULL || !sizes_ok(w, h, new_w, new_h)) return;
	// A strip of one row takes the first row (the step would divide by zero).
	const float sy = new_h > 1 ? (float)(h - 1) / (float)(new_h - 1) : 0.f;
	// The vertical step reaches the last row: 10 rows onto 4 give a step of 3 and centres 0, 3, 6
	// and 9. The horizontal step stops short of the last column, as in the float variants.
	tent_core<4>([&](int y) { return &src[(size_t)y * (size_t)w * 4]; }, w, h, new_w, new_h,
	             (float)(w - 1) / (float)new_w, sy,
	             [&](int i, const float *row)
	             {
		             uint8_t *d = &dst[(size_t)i * new_w * 4];
		             for (int j = 0; j < new_w; j++)
			             for (int c = 0; c < 3; c++)
			             {
				             // The value is clamped before the cast, since converting a float
				             // outside the byte's range is undefined. 254.9 is stored as 254.
				             const float v = row[(size_t)j * 4 + c];
				             d[(size_t)j * 4 + c] = v <= 0.f ? 0 : v >= 255.f ? 255 : (uint8_t)(int)v;
			             }
	             });
}

// ---- Rescaling the document ----

static float **tent_remake(float **old, int ow, int oh, int w, int h) { return resize_vesk(old, ow, oh, w, h); }

// The centre coordinate c on an axis of old_n pixels moved onto new_n pixels.
static int rescaled_centre(int c, int old_n, int new_n)
{
	// The ends map onto the ends: centre 50 of 101 pixels becomes 50 * 200 / 100 = 100 of 201. A
	// one-pixel axis has no span to divide by.
	if (old_n <= 1) return 0;
	return (int)lrintf((float)c * (float)(new_n - 1) / (float)(old_n - 1));
}

int rescale_image(layered_image_t *doc, int new_w, int new_h)
{
	// Having nothing to do counts as success; 0 is kept for running out of memory.
	if (doc == NULL || doc->image == NULL || doc->layers == NULL) return 1;
	if (new_w < 1 || new_h < 1 || (new_w == doc->width && new_h == doc->height)) return 1;

	// The three locks are taken in this order and released in reverse. They stay held until the
	// layers, originals and sizes agree again.
	vn_mutex_lock(&doc->layers_mutex);
	vn_mutex_lock(&doc->transposed_mutex);
	vn_mutex_lock(&doc->playback_mutex);

	const int w = doc->width, h = doc->height, n = doc->count;
	// New originals are collected here first and the layers are left alone, so a failed allocation
	// can be undone by freeing this list.
	std::vector<float **> origs((size_t)(n > 0 ? n : 0), nullptr);
	bool ok = true;
	for (int i = 0; ok && i < n; i++)
	{
		layer_t *l = &doc->layers[i];
		// The entry stays null, so the layer's original is left alone below.
		if (l->orig == NULL || l->orig_w < 1 || l->orig_h < 1) continue;
		origs[(size_t)i] = resize_vesk(l->orig, l->orig_w, l->orig_h, new_w, new_h);
		ok = origs[(size_t)i] != NULL;
	}
	// This is the last step that can fail, and it runs only once every original has been
	// resampled. After it, only pointers and numbers are exchanged.
	ok = ok && replace_dimensions(doc, new_w, new_h, tent_remake);
	if (!ok)
	{
		// The layers have not taken these arrays yet, so they are still owned here.
		for (float **o : origs)
			if (o) free_2d(o, 1);
		wrfprintf(stderr, "In rescale_image(): out of memory for %d x %d pixels\n", new_w, new_h);
	}
	else
	{
		for (int i = 0; i < n; i++)
		{
			layer_t *l = &doc->layers[i];
			if (origs[(size_t)i])
			{
				// The old original is released before the layer takes ownership of the new one.
				layer_orig_free(doc, &l->orig);
				l->orig = origs[(size_t)i];
				l->orig_w = new_w;
				l->orig_h = new_h;
			}
			// w and h are the sizes saved before replace_dimensions, because the document has the
			// new ones by now.
			l->conv_x = rescaled_centre(l->conv_x, w, new_w);
			l->conv_y = rescaled_centre(l->conv_y, h, new_h);
		}
		// With an original image present, orig_w and orig_h keep describing that image.
		if (doc->orig_image == NULL)
		{
			doc->orig_w = new_w;
			doc->orig_h = new_h;
		}
		doc->layers_dirty = 1;
		doc->redraw_state = 1;
	}

	vn_mutex_unlock(&doc->playback_mutex);
	vn_mutex_unlock(&doc->transposed_mutex);
	vn_mutex_unlock(&doc->layers_mutex);
	return ok;
}
