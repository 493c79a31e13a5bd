// Index: Helpers, Flips and inversions, Scaling and arithmetic, Fills and averages, Curves and fills to the edges,
//   Group to semitone, Rotation.
//
// The operations on the current layer. All arithmetic is single precision.
#include "app/document/layer_ops.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/document/doc_hooks.h"
#include "app/document/layers.h"
#include "app/document/resample.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

// ---- Helpers ----

float log_basef(float x, float base) { return base == 1.f ? x : logf(x) / logf(base); }

namespace
{
// The current layer's pixels under layers_mutex for the life of the object; false when there are none.
struct layer_op
{
	layered_image_t *doc;
	layer_t *l;
	float **v = NULL;
	int w = 0, h = 0;
	explicit layer_op(layered_image_t *d) : doc(d), l(current_image_layer(d))
	{
		if (l == NULL) return;
		vn_mutex_lock(&doc->layers_mutex);
		v = l->data;
		w = doc->width;
		h = doc->height;
	}
	~layer_op()
	{
		if (l) vn_mutex_unlock(&doc->layers_mutex);
	}
	explicit operator bool() const { return l != NULL; }
	layer_op(const layer_op &) = delete;
	layer_op &operator=(const layer_op &) = delete;
};

// After an operation: the composite is stale; restart > 0 is stored as the synthesis restart request; a line is
// recorded (not run).
void op_done(layered_image_t *doc, int restart, const char *line)
{
	doc->layers_dirty = 1;
	if (restart) doc->redraw_state = restart;
	if (line) doc_hooks.print_cmd_and_run(0, 0, psnd, NULL, NULL, "%s", line);
}

// The frequency scale of the sound state: base B and S, rows per unit of log_B frequency.
struct freq_scale
{
	float B, S, fmin, fmax;
};

freq_scale scale_of(sound_t *s, int h)
{
	freq_scale f;
	f.B = s->logbase;
	f.fmin = s->freq_min;
	f.fmax = s->freq_max;
	f.S = (float)(h - 1) / (log_basef(f.fmax, f.B) - log_basef(f.fmin, f.B));
	return f;
}

// (height - 1 - j) / S + 1 raised to e; 1 on a linear scale. A zero or undefined S (one row, an empty range)
// counts the row as the bottom one.
float row_power(const freq_scale &f, int j, int h, float e)
{
	if (f.B == 1.f) return 1.f;
	const float d = f.S != 0.f && !std::isnan(f.S) ? (float)(h - 1 - j) / f.S : 0.f;
	return powf(d + 1.f, e);
}

float spectral_weight(const freq_scale &f, int j, int h) { return row_power(f, j, h, f.B * 0.5f - 0.5f); }

// Divides every pixel of row j by w(j) / m, m the weight of row height / 2 (frequency scales other than linear).
void divide_by_weight(float **v, int w, int h, const freq_scale &f)
{
	if (f.B == 1.f) return;
	const float m = row_power(f, (h - 1) - h / 2, h, f.B * 0.5f - 0.5f);
	for (int j = 0; j < h; j++)
	{
		const float d = spectral_weight(f, j, h) / m;
		for (int i = 0; i < w; i++) v[j][i] /= d;
	}
}

float layer_peak(float **v, int w, int h)
{
	float peak = 0.f;
	for (int j = 0; j < h; j++)
		for (int i = 0; i < w; i++)
			if (v[j][i] > peak) peak = v[j][i];
	return peak;
}

void scale_layer(float **v, int w, int h, float k)
{
	for (int j = 0; j < h; j++)
		for (int i = 0; i < w; i++) v[j][i] *= k;
}

void fill_layer(float **v, int w, int h, float value)
{
	for (int j = 0; j < h; j++)
		for (int i = 0; i < w; i++) v[j][i] = value;
}

float row_sum(const float *r, int w)
{
	float s = 0.f;
	for (int i = 0; i < w; i++) s += r[i];
	return s;
}

// Every row's sum into sum; returns the largest.
static float row_sums(float **v, int w, int h, std::vector<float> &sum)
{
	sum.assign((size_t)h, 0.f);
	float M = 0.f;
	for (int j = 0; j < h; j++)
	{
		sum[(size_t)j] = row_sum(v[j], w);
		M = fmaxf(M, sum[(size_t)j]);
	}
	return M;
}

// Σ w(j)·v[j][i] for every column i.
std::vector<float> weighted_column_sums(float **v, int w, int h, const freq_scale &f)
{
	std::vector<float> sum((size_t)w, 0.f);
	for (int j = 0; j < h; j++)
	{
		const float wj = spectral_weight(f, j, h);
		for (int i = 0; i < w; i++) sum[(size_t)i] += wj * v[j][i];
	}
	return sum;
}

// b as a bar of whole cells (1.0) and one fractional cell, at most n cells; c receives the whole cell count.
int bar_cells(float b, int n, float *frac)
{
	b = fmaxf(b, 0.f);
	if (!(b < (float)n)) b = (float)n; // NaN and overlong bars stop at the end
	const int c = (int)b;
	*frac = b - (float)c;
	return c;
}
} // namespace

// ---- Flips and inversions ----

void flip_image(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		for (int j = 0; j < op.h; j++)
			for (int a = 0, b = op.w - 1; a < b; a++, b--) swap_float(&op.v[j][a], &op.v[j][b]);
		if (doc->colour)
			for (int j = 0; j < doc->colour_h; j++)
			{
				uint32_t *row = (uint32_t *)&doc->colour[(size_t)j * doc->colour_w * 4];
				for (int a = 0, b = doc->colour_w - 1; a < b; a++, b--)
				{
					const uint32_t t = row[a];
					row[a] = row[b];
					row[b] = t;
				}
			}
	}
	op_done(doc, 0, "Operation horizontal flip\n");
}

void vflip_image(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		for (int a = 0, b = op.h - 1; a < b; a++, b--) swap_mem(op.v[a], op.v[b], (size_t)op.w * sizeof(float));
		if (doc->colour)
		{
			const size_t rb = (size_t)doc->colour_w * 4;
			for (int a = 0, b = doc->colour_h - 1; a < b; a++, b--)
				swap_mem(&doc->colour[(size_t)a * rb], &doc->colour[(size_t)b * rb], rb);
		}
	}
	op_done(doc, 0, "Operation vertical flip\n");
}

void invert_image(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		for (int j = 0; j < op.h; j++)
			for (int i = 0; i < op.w; i++)
			{
				const float c = fminf(fmaxf(op.v[j][i], 0.f), 1.f), d = 1.f - sqrtf(c);
				op.v[j][i] = d * d;
			}
	}
	op_done(doc, 0, "Operation invert\n");
}

void mask_invert_image(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		if (op.l->orig)
		{
			const int w = op.l->orig_w < op.w ? op.l->orig_w : op.w,
			          h = op.l->orig_h < op.h ? op.l->orig_h : op.h;
			for (int j = 0; j < h; j++)
				for (int i = 0; i < w; i++) op.v[j][i] = op.l->orig[j][i] - op.v[j][i];
		}
	}
	op_done(doc, 0, "Operation mask invert\n");
}

// ---- Scaling and arithmetic ----

void layers_normalisation(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		const float peak = layer_peak(op.v, op.w, op.h);
		scale_layer(op.v, op.w, op.h, peak > 0.f ? 1.f / peak : 0.f);
	}
	op_done(doc, 1, NULL);
}

void layers_set_sum(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		float sum = 0.f;
		for (int j = 0; j < op.h; j++) sum += row_sum(op.v[j], op.w);
		if (sum == 0.f)
			fill_layer(op.v, op.w, op.h, 0.f);
		else
			for (int j = 0; j < op.h; j++)
				for (int i = 0; i < op.w; i++) op.v[j][i] /= sum;
	}
	op_done(doc, 1, "Operation set sum to 1\n");
}

void horz_norm(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		std::vector<float> sum;
		const float M = row_sums(op.v, op.w, op.h, sum);
		for (int j = 0; j < op.h; j++)
		{
			const float k = sum[(size_t)j] != 0.f ? M / sum[(size_t)j] : 0.f;
			for (int i = 0; i < op.w; i++) op.v[j][i] *= k;
		}
	}
	op_done(doc, 1, "Operation horizontal normalisation\n");
}

void vert_norm(sound_t *s)
{
	if (s == NULL) return;
	layered_image_t *doc = s->image;
	{
		layer_op op(doc);
		if (!op) return;
		const freq_scale f = scale_of(s, op.h);
		std::vector<float> plain((size_t)op.w, 0.f);
		for (int j = 0; j < op.h; j++)
			for (int i = 0; i < op.w; i++) plain[(size_t)i] += op.v[j][i];
		float M = 0.f;
		for (float p : plain) M = fmaxf(M, p);
		const std::vector<float> ws = weighted_column_sums(op.v, op.w, op.h, f);
		for (int j = 0; j < op.h; j++)
			for (int i = 0; i < op.w; i++)
				op.v[j][i] = ws[(size_t)i] != 0.f ? op.v[j][i] * (M / ws[(size_t)i]) : 0.f;
	}
	op_done(doc, 1, "Operation vertical normalisation\n");
}

void div_invert(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		for (int j = 0; j < op.h; j++)
			for (int i = 0; i < op.w; i++) op.v[j][i] = op.v[j][i] > 0.f ? 1.f / op.v[j][i] : 0.f;
	}
	op_done(doc, 1, "Operation 1/x\n");
}

void square_layer(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		for (int j = 0; j < op.h; j++)
			for (int i = 0; i < op.w; i++) op.v[j][i] *= op.v[j][i];
	}
	op_done(doc, 1, "Operation square\n");
}

void sqrt_layer(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		for (int j = 0; j < op.h; j++)
			for (int i = 0; i < op.w; i++) op.v[j][i] = sqrtf(fmaxf(op.v[j][i], 0.f));
	}
	op_done(doc, 1, "Operation square root\n");
}

void erase_mask(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		fill_layer(op.v, op.w, op.h, 0.f);
		if (op.l->orig)
		{
			const int w = op.l->orig_w < op.w ? op.l->orig_w : op.w,
			          h = op.l->orig_h < op.h ? op.l->orig_h : op.h;
			for (int j = 0; j < h; j++)
				memcpy(op.v[j], op.l->orig[j], (size_t)(w > 0 ? w : 0) * sizeof(float));
		}
	}
	op_done(doc, 1, "Operation erase\n");
}

// ---- Fills and averages ----

// Row j of the layer set to row_value(j), then the layer normalised to a peak of 1.
template <class RowValue> static void fill_rows_normalised(layered_image_t *doc, RowValue row_value, const char *line)
{
	{
		layer_op op(doc);
		if (!op) return;
		for (int j = 0; j < op.h; j++)
		{
			const float v = row_value(j, op.h);
			for (int i = 0; i < op.w; i++) op.v[j][i] = v;
		}
		layers_normalisation(doc); // records nothing
	}
	op_done(doc, 1, line);
}

void fill_white(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	const int h = s->image->height;
	const freq_scale f = scale_of(s, h);
	fill_rows_normalised(
	    s->image, [&](int j, int hh) { return spectral_weight(f, j, hh); }, "Operation fill white\n");
}

void fill_pink(layered_image_t *doc)
{
	fill_rows_normalised(
	    doc, [](int, int) { return 1.f; }, "Operation fill pink\n");
}

void fill_brown(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	const freq_scale f = scale_of(s, s->image->height);
	fill_rows_normalised(
	    s->image, [&](int j, int hh) { return row_power(f, j, hh, f.B * 0.5f - 1.5f); }, "Operation fill brown\n");
}

void horz_average(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		for (int j = 0; j < op.h; j++)
		{
			const float mean = row_sum(op.v[j], op.w) / (float)op.w;
			for (int i = 0; i < op.w; i++) op.v[j][i] = mean;
		}
	}
	op_done(doc, 1, "Operation horizontal average\n");
}

void vert_average(sound_t *s)
{
	if (s == NULL) return;
	layered_image_t *doc = s->image;
	{
		layer_op op(doc);
		if (!op) return;
		const std::vector<float> ws = weighted_column_sums(op.v, op.w, op.h, scale_of(s, op.h));
		for (int j = 0; j < op.h; j++)
			for (int i = 0; i < op.w; i++) op.v[j][i] = ws[(size_t)i] / (float)op.h;
	}
	op_done(doc, 1, "Operation vertical average\n");
}

// ---- Curves and fills to the edges ----

void horz_curves(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		std::vector<float> sum;
		const float M = row_sums(op.v, op.w, op.h, sum);
		for (int j = 0; j < op.h; j++)
		{
			float frac;
			const int c = bar_cells(M > 0.f ? sum[(size_t)j] / M * (float)op.w * 0.9f : 0.f, op.w, &frac);
			for (int i = 0; i < op.w; i++) op.v[j][i] = i < c ? 1.f : i == c ? frac : 0.f;
		}
	}
	op_done(doc, 1, "Operation horizontal curves\n");
}

void vert_curves(sound_t *s)
{
	if (s == NULL) return;
	layered_image_t *doc = s->image;
	{
		layer_op op(doc);
		if (!op) return;
		const freq_scale f = scale_of(s, op.h);
		const std::vector<float> ws = weighted_column_sums(op.v, op.w, op.h, f);
		float M = 0.f;
		for (float x : ws) M = fmaxf(M, x);
		for (int i = 0; i < op.w; i++)
		{
			float frac;
			const int c = bar_cells(M > 0.f ? ws[(size_t)i] / M * (float)op.h * 0.9f : 0.f, op.h, &frac);
			// The bottom c rows full, the row above them the fraction
			for (int j = 0; j < op.h; j++)
				op.v[j][i] = j >= op.h - c ? 1.f : j == op.h - c - 1 ? frac : 0.f;
		}
		divide_by_weight(op.v, op.w, op.h, f);
	}
	op_done(doc, 1, "Operation vertical curves\n");
}

// One line of n values (a row, or a column copied out): the chosen value c at position p replaces the line before
// it (fill_before: positions 0 .. p - 1) or from it on (positions p .. n - 1); then the line is scaled by
// min(10, peak / c), or zeroed when nothing was chosen. q[k] is the position's preference.
static void fill_line(float *line, int n, float peak, const float *q, bool fill_before)
{
	float c = 0.f;
	int p = 0;
	for (int k = 0; k < n; k++)
	{
		const float v = line[k];
		if ((q[k] * v > q[p] * c || v > 3.f * c) && v > c / 3.f)
		{
			c = v;
			p = k;
		}
	}
	const int a = fill_before ? 0 : p, b = fill_before ? p : n;
	for (int k = a; k < b; k++) line[k] = c;
	const float g = c > 0.f ? fminf(10.f, peak / c) : 0.f;
	for (int k = 0; k < n; k++) line[k] *= g;
}

void fill_to_left(layered_image_t *doc)
{
	{
		layer_op op(doc);
		if (!op) return;
		const float peak = layer_peak(op.v, op.w, op.h);
		// Overflows to infinity past about 7,000 columns, where only the 3c test decides
		std::vector<float> q((size_t)op.w);
		for (int k = 0; k < op.w; k++) q[(size_t)k] = powf((float)k + 100.f, 10.f);
		for (int j = 0; j < op.h; j++) fill_line(op.v[j], op.w, peak, q.data(), true);
	}
	op_done(doc, 1, "Operation fill to left\n");
}

void fill_to_bottom(sound_t *s)
{
	if (s == NULL) return;
	layered_image_t *doc = s->image;
	{
		layer_op op(doc);
		if (!op) return;
		const float peak = layer_peak(op.v, op.w, op.h);
		std::vector<float> q((size_t)op.h), col((size_t)op.h);
		for (int k = 0; k < op.h; k++) q[(size_t)k] = powf((float)(op.h + 99 - k), 10.f);
		for (int i = 0; i < op.w; i++)
		{
			for (int j = 0; j < op.h; j++) col[(size_t)j] = op.v[j][i];
			fill_line(col.data(), op.h, peak, q.data(), false);
			for (int j = 0; j < op.h; j++) op.v[j][i] = col[(size_t)j];
		}
		divide_by_weight(op.v, op.w, op.h, scale_of(s, op.h));
	}
	op_done(doc, 1, "Operation fill to bottom\n");
}

// ---- Group to semitone ----

void group_to_semitone(sound_t *s)
{
	if (s == NULL) return;
	layered_image_t *doc = s->image;
	{
		layer_op op(doc);
		if (!op) return;
		const int h = op.h;
		const float fmin = s->freq_min, fmax = s->freq_max, B = s->logbase;
		const float L = log2f(fmax / fmin), K = fmin * powf(B, L) - fmin;
		for (int i = 0; h > 1 && i < h; i++)
		{
			const float p = 1.f - (float)i / (float)(h - 1);
			const float f = B == 1.f ? p * (fmax - fmin) + fmin
			                         : fmin + (fmax - fmin) * (fmin * powf(B, p * L) - fmin) / K;
			const float n = nearbyintf(12.f * log2f(f / 440.f) + 57.f);
			const float fs = 440.f * exp2f((n - 57.f) / 12.f);
			const float q = B == 1.f ? (fs - fmin) / (fmax - fmin)
			                         : (logf(fmin + K * (fs - fmin) / (fmax - fmin)) - logf(fmin)) /
			                               (logf(fmin + K) - logf(fmin));
			const float rq = nearbyintf(q * (float)(h - 1));
			if (!(rq >= 0.f && rq <= (float)(h - 1))) continue; // off the scale, or undefined
			const int r = (h - 1) - (int)rq;
			if (r == i) continue;
			for (int x = 0; x < op.w; x++)
			{
				op.v[r][x] += op.v[i][x];
				op.v[i][x] = 0.f;
			}
		}
	}
	op_done(doc, 1, "Operation group to semitone\n");
}

// ---- Rotation ----

void rotate_image(layered_image_t *doc, int quarter_turns)
{
	static const char *const line[4] = {NULL, "Operation rotation by 90\n", "Operation rotation by 180\n",
	                                    "Operation rotation by 270\n"};
	if (quarter_turns < 1 || quarter_turns > 3) return;
	{
		layer_op op(doc);
		if (!op) return;
		const int W = op.w, H = op.h;
		if (quarter_turns == 2)
		{
			if (layer_undo_plane(doc) == NULL) return;
			for (int j = 0; j < H; j++)
				for (int i = 0; i < W; i++) op.v[j][i] = doc->undo[H - 1 - j][W - 1 - i];
		}
		else
		{
			// The layer stretched to H columns x W rows, then turned into place
			float **T = resize_vesk(op.v, W, H, H, W);
			if (T == NULL)
			{
				wrfprintf(stderr, "In rotate_image(): out of memory for %d x %d pixels\n", H, W);
				return;
			}
			for (int j = 0; j < H; j++)
				for (int i = 0; i < W; i++)
					op.v[j][i] = quarter_turns == 1 ? T[W - 1 - i][j] : T[i][H - 1 - j];
			free_2d(T, 1);
		}
	}
	op_done(doc, 3, line[quarter_turns]);
}
