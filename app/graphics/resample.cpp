// The tent filter, applied as two passes (along rows, then down columns) with the weights of each axis worked out
// once per call.
#include "app/graphics/resample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/graphics/layers.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

namespace
{
// The source positions and weights of each output position along one axis.
struct tent_taps
{
	float r;                // radius
	std::vector<int> lo, n; // first source index and tap count of each output
	std::vector<size_t> at; // where its weights start in w
	std::vector<float> w;
};

void make_taps(tent_taps &t, int n_in, int n_out, float step)
{
	t.r = step > 1.f ? step : 1.f;
	t.lo.resize((size_t)n_out);
	t.n.resize((size_t)n_out);
	t.at.resize((size_t)n_out);
	t.w.clear();
	t.w.reserve((size_t)n_out * (size_t)(2.f * t.r + 2.f));
	for (int i = 0; i < n_out; i++)
	{
		const float u = (float)i * step;
		int lo = (int)ceilf(u - t.r), hi = (int)ceilf(u + t.r);
		if (lo < 0) lo = 0;
		if (hi > n_in) hi = n_in;
		t.lo[(size_t)i] = lo;
		t.n[(size_t)i] = hi > lo ? hi - lo : 0;
		t.at[(size_t)i] = t.w.size();
		for (int k = lo; k < hi; k++) t.w.push_back(1.f - fabsf((float)k - u) / t.r);
	}
}

// Each output's weights divided by their sum, which makes the product of both axes' sums 1.
void normalise_taps(tent_taps &t)
{
	for (size_t i = 0; i < t.lo.size(); i++)
	{
		float sum = 0.f;
		for (int k = 0; k < t.n[i]; k++) sum += t.w[t.at[i] + (size_t)k];
		if (sum != 0.f)
			for (int k = 0; k < t.n[i]; k++) t.w[t.at[i] + (size_t)k] /= sum;
	}
}

// C interleaved channels. src_row(y) gives row y (w * C values of any arithmetic type); store(i, row) receives
// output row i as new_w * C floats.
template <int C, class SrcRow, class Store>
void tent_core(SrcRow src_row, int w, int h, int new_w, int new_h, float step_x, float step_y, Store store)
{
	tent_taps tx, ty;
	make_taps(tx, w, new_w, step_x);
	make_taps(ty, h, new_h, step_y);
	if (tx.r != 1.f || ty.r != 1.f)
	{
		normalise_taps(tx);
		normalise_taps(ty);
	}

	// Along the rows: h rows of new_w outputs.
	const size_t tw = (size_t)new_w * C;
	std::vector<float> tmp((size_t)h * tw);
	for (int y = 0; y < h; y++)
	{
		const auto *src = src_row(y);
		float *t = &tmp[(size_t)y * tw];
		for (int j = 0; j < new_w; j++)
		{
			const float *wt = &tx.w[tx.at[(size_t)j]];
			const auto *s = &src[(size_t)tx.lo[(size_t)j] * C];
			float acc[C] = {};
			for (int k = 0; k < tx.n[(size_t)j]; k++)
				for (int c = 0; c < C; c++) acc[c] += wt[k] * (float)s[(size_t)k * C + c];
			for (int c = 0; c < C; c++) t[(size_t)j * C + c] = acc[c];
		}
	}

	// Down the columns.
	std::vector<float> out(tw);
	for (int i = 0; i < new_h; i++)
	{
		std::fill(out.begin(), out.end(), 0.f);
		const float *wt = &ty.w[ty.at[(size_t)i]];
		for (int k = 0; k < ty.n[(size_t)i]; k++)
		{
			const float *t = &tmp[(size_t)(ty.lo[(size_t)i] + k) * tw];
			const float wk = wt[k];
			for (size_t j = 0; j < tw; j++) out[j] += wk * t[j];
		}
		store(i, out.data());
	}
}

bool sizes_ok(int w, int h, int new_w, int new_h) { return w >= 1 && h >= 1 && new_w >= 1 && new_h >= 1; }

// The float variants, rows given by src_row, output rows by dst_row.
template <class SrcRow, class DstRow>
void tent_float(SrcRow src_row, DstRow dst_row, int w, int h, int new_w, int new_h)
{
	tent_core<1>(src_row, w, h, new_w, new_h, (float)(w - 1) / (float)new_w, (float)(h - 1) / (float)new_h,
	             [&](int i, const float *row) { memcpy(dst_row(i), row, (size_t)new_w * sizeof(float)); });
}
} // namespace

float **resize_vesk(float **rows, int w, int h, int new_w, int new_h)
{
	if (rows == NULL || !sizes_ok(w, h, new_w, new_h)) return NULL;
	float **out = (float **)calloc_2d_contig((size_t)new_h, (size_t)new_w, sizeof(float));
	if (out == NULL) return NULL;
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
	tent_core<4>([&](int y) { return &src[(size_t)y * (size_t)w * 4]; }, w, h, new_w, new_h,
	             (float)(w - 1) / (float)new_w, sy,
	             [&](int i, const float *row)
	             {
		             uint8_t *d = &dst[(size_t)i * new_w * 4];
		             for (int j = 0; j < new_w; j++)
			             for (int c = 0; c < 3; c++)
			             {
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
	if (old_n <= 1) return 0;
	return (int)lrintf((float)c * (float)(new_n - 1) / (float)(old_n - 1));
}

void rescale_image(layered_image_t *doc, int new_w, int new_h)
{
	if (doc == NULL || doc->image == NULL || doc->layers == NULL) return;
	if (new_w < 1 || new_h < 1 || (new_w == doc->width && new_h == doc->height)) return;

	vn_mutex_lock(&doc->layers_mutex);
	vn_mutex_lock(&doc->transposed_mutex);
	vn_mutex_lock(&doc->playback_mutex);

	const int w = doc->width, h = doc->height, n = doc->count;
	std::vector<float **> origs((size_t)(n > 0 ? n : 0), nullptr);
	bool ok = true;
	for (int i = 0; ok && i < n; i++)
	{
		layer_t *l = &doc->layers[i];
		if (l->orig == NULL || l->orig_w < 1 || l->orig_h < 1) continue;
		origs[(size_t)i] = resize_vesk(l->orig, l->orig_w, l->orig_h, new_w, new_h);
		ok = origs[(size_t)i] != NULL;
	}
	ok = ok && replace_dimensions(doc, new_w, new_h, tent_remake);
	if (!ok)
	{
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
				free_2d(l->orig, 1);
				l->orig = origs[(size_t)i];
				l->orig_w = new_w;
				l->orig_h = new_h;
			}
			l->conv_x = rescaled_centre(l->conv_x, w, new_w);
			l->conv_y = rescaled_centre(l->conv_y, h, new_h);
		}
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
}
