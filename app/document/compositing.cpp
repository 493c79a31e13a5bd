// Compositing of the layer stack and the transposed copy for live synthesis.
#include "app/document/compositing.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/document/blend_modes.h"
#include "app/document/convolution.h"
#include "app/document/layers.h"
#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/core/memory.h"

// The live composites not yet taken by composite_take_transposed: their sound and the union of their columns.
static std::mutex transposed_note_mutex;
static struct
{
	sound_t *s;
	int x0, x1; // empty when x1 <= x0
	bool any;
} transposed_note;

static void note_transposed(sound_t *s, int x0, int x1)
{
	std::lock_guard<std::mutex> g(transposed_note_mutex);
	if (transposed_note.s != s) transposed_note = {s, 0, 0, false}; // one document at a time
	if (x1 > x0)
	{
		const bool empty = transposed_note.x1 <= transposed_note.x0;
		transposed_note.x0 = empty || x0 < transposed_note.x0 ? x0 : transposed_note.x0;
		transposed_note.x1 = empty || x1 > transposed_note.x1 ? x1 : transposed_note.x1;
	}
	transposed_note.any = true;
}

// A rectangle of the document, x0 <= x < x1, y0 <= y < y1.
typedef struct
{
	int x0, y0, x1, y1;
} doc_rect_t;

static inline bool rect_is_whole(const layered_image_t *doc, const doc_rect_t &r)
{
	return r.x0 == 0 && r.y0 == 0 && r.x1 == doc->width && r.y1 == doc->height;
}

static void zero_image(float **im, const doc_rect_t &r)
{
	for (int y = r.y0; y < r.y1; y++) memset(im[y] + r.x0, 0, (size_t)(r.x1 - r.x0) * sizeof(float));
}

// Every layer's group: the index of the separator at or below it, 0 below the first separator.
static void assign_groups(layered_image_t *doc)
{
	int g = 0;
	for (int i = 0; i < doc->count; i++)
	{
		if (doc->layers[i].data == NULL) g = i;
		doc->layers[i].group = g;
	}
}

// Row pointers of the rectangle r of an image, so the blending sees it as an image of its own.
typedef struct
{
	std::vector<float *> src, dst;
} region_rows_t;

static float **region_view(std::vector<float *> &rows, float **im, const doc_rect_t &r)
{
	rows.resize((size_t)(r.y1 - r.y0));
	for (int y = r.y0; y < r.y1; y++) rows[(size_t)(y - r.y0)] = im[y] + r.x0;
	return rows.data();
}

static void blend_layer(layered_image_t *doc, const layer_t *l, float **src, float **dst, int mode, int not_first,
                        const doc_rect_t &r)
{
	if (rect_is_whole(doc, r))
	{
		blend_two_layers(src, dst, doc->width, doc->height, l->conv_x, l->conv_y, mode, not_first);
		return;
	}
	// Only per-pixel modes, or propagations along a whole line of the rectangle (see expand_for_modes)
	thread_local region_rows_t rows;
	blend_two_layers(region_view(rows.src, src, r), region_view(rows.dst, dst, r), r.x1 - r.x0, r.y1 - r.y0,
	                 l->conv_x - r.x0, l->conv_y - r.y0, mode, not_first);
}

// Widens r to what the modes in the stack read: vertical propagation whole columns, horizontal propagation whole
// rows, convolution everything.
static doc_rect_t expand_for_modes(const layered_image_t *doc, doc_rect_t r)
{
	for (int i = 0; i < doc->count; i++)
	{
		const int m = doc->layers[i].blend;
		if (m == 9)
		{
			r.y0 = 0;
			r.y1 = doc->height;
		}
		else if (m == 10 || m == 11)
		{
			r.x0 = 0;
			r.x1 = doc->width;
		}
		else if (m >= 12)
			return {0, 0, doc->width, doc->height};
	}
	return r;
}

// The current group's own layers straight into the composite.
static void composite_current_group(layered_image_t *doc, const doc_rect_t &r)
{
	const int g = doc->layers[doc->selected].group;
	int first = 1;
	for (int i = 0; i < doc->count; i++)
	{
		const layer_t *l = &doc->layers[i];
		if (l->data == NULL || l->group != g || l->off) continue;
		blend_layer(doc, l, l->data, doc->image, l->blend, !first, r);
		first = 0;
	}
}

// A group blended first with mode only copies itself into the composite (see blend_two_layers).
static inline bool first_group_copies(int mode) { return mode == 0 || mode == 5 || mode == 6 || mode == 8; }

// 1 when the stack has a separator, whose groups are composited through the group buffer.
static int stack_has_groups(const layered_image_t *doc)
{
	for (int i = 0; i < doc->count; i++)
		if (doc->layers[i].data == NULL) return 1;
	return 0;
}

// 1 when the bottom layer is copied over whatever the composite held (see composite_groups), so that the
// composite need not be zeroed first.
static int bottom_layer_overwrites(const layered_image_t *doc)
{
	const layer_t *l = &doc->layers[0];
	return !key[KEY_VIEW_CUR_GROUP] && doc->count > 0 && l->data && !l->group_off && first_group_copies(l->blend);
}

// The first group that only copies itself goes straight into the composite, which is as zeroed over r as the
// group buffer; the others through the group buffer (present whenever the stack has a separator).
static void composite_groups(layered_image_t *doc, const doc_rect_t &r)
{
	int mode = 0, start = 0, in_group = 0, first_group = 1;
	float **dst = NULL;                   // the current group's target
	for (int i = 0; i <= doc->count; i++) // i == count only ends the last group
	{
		const layer_t *l = i < doc->count ? &doc->layers[i] : NULL;
		if (l && l->data)
		{
			if (!l->group_off)
			{
				if (in_group == 0)
					dst = first_group && first_group_copies(mode) ? doc->image : doc->group_buf;
				blend_layer(doc, l, l->data, dst, l->blend, in_group > 0, r);
				in_group++;
			}
			continue;
		}

		// A separator, or the end of the stack
		if (in_group)
		{
			if (dst != doc->image)
			{
				blend_layer(doc, &doc->layers[start], doc->group_buf, doc->image, mode, !first_group,
				            r);
				zero_image(doc->group_buf, r);
			}
			first_group = 0;
			in_group = 0;
		}
		if (l)
		{
			mode = l->blend;
			start = i;
		}
	}
}

// transposed[x][y] = image[y][x] over r, in tiles. The values are stored one by one as relaxed atomics: the audio
// callback reads them while they are written, without a lock.
static void transpose_region(layered_image_t *doc, float **tr, const doc_rect_t &r)
{
	const int T = 32;
	for (int y0 = r.y0; y0 < r.y1; y0 += T)
		for (int x0 = r.x0; x0 < r.x1; x0 += T)
		{
			const int y1 = y0 + T < r.y1 ? y0 + T : r.y1, x1 = x0 + T < r.x1 ? x0 + T : r.x1;
			for (int x = x0; x < x1; x++)
			{
				float *t = tr[x];
				for (int y = y0; y < y1; y++)
					std::atomic_ref<float>(t[y]).store(doc->image[y][x], std::memory_order_relaxed);
			}
		}
}

// A width x height plane for the transposed composite, not zeroed: it is written whole at once.
static float **alloc_transposed(int width, int height)
{
	const size_t row_bytes = (size_t)height * sizeof(float);
	void *block = room_malloc((size_t)width * row_bytes, "The transposed composite");
	float **t = block ? (float **)array_1d_to_2d_contig(block, (size_t)width, row_bytes) : NULL;
	if (t == NULL) free(block);
	return t;
}

// Regions of this many pixels and more are transposed by several threads, each taking whole tiles of columns.
static const int64_t TRANSPOSE_SPLIT_PIXELS = (int64_t)1 << 21;

typedef struct
{
	layered_image_t *doc;
	float **tr;
	doc_rect_t r;
} transpose_part_t;

static void *transpose_part(void *arg)
{
	transpose_part_t *p = (transpose_part_t *)arg;
	transpose_region(p->doc, p->tr, p->r);
	return NULL;
}

// transpose_region into tr over r, split by columns over the analysis's thread count when r is large.
static void transpose_split(layered_image_t *doc, float **tr, const doc_rect_t &r)
{
	const int64_t cols = r.x1 - r.x0, px = cols * (int64_t)(r.y1 - r.y0);
	const int k = px < TRANSPOSE_SPLIT_PIXELS ? 1 : (int)std::min<int64_t>(anal_thread_count(), cols / 32);
	if (k <= 1)
	{
		transpose_region(doc, tr, r);
		return;
	}
	std::vector<transpose_part_t> parts((size_t)k);
	std::vector<vn_thread_t> threads((size_t)k, 0);
	for (int j = 0; j < k; j++)
	{
		// boundaries on whole tiles of 32 columns
		const int a = r.x0 + (int)(cols * j / k / 32 * 32),
		          b = j + 1 == k ? r.x1 : r.x0 + (int)(cols * (j + 1) / k / 32 * 32);
		parts[(size_t)j] = {doc, tr, {a, r.y0, b, r.y1}};
	}
	for (int j = 1; j < k; j++)
		if (vn_thread_create(&threads[(size_t)j], transpose_part, &parts[(size_t)j]) != 1)
		{
			threads[(size_t)j] = 0;
			transpose_part(&parts[(size_t)j]);
		}
	transpose_part(&parts[0]);
	for (int j = 1; j < k; j++) vn_thread_join_and_null(&threads[(size_t)j]);
}

// Under layers_mutex and transposed_mutex; the playback mutex is not needed, the buffers' shape does not change.
// Without a plane yet one is made, written whole and only then published (under the playback mutex, which the
// audio callback reads it under). 0 when memory ran out.
static int transpose_locked(layered_image_t *doc, const doc_rect_t &r)
{
	if (doc->transposed == NULL)
	{
		float **t = alloc_transposed(doc->width, doc->height);
		if (t == NULL)
		{
			wrfprintf(stderr, "Out of memory for the transposed composite of %d x %d pixels\n", doc->width,
			          doc->height);
			return 0;
		}
		transpose_split(doc, t, {0, 0, doc->width, doc->height});
		vn_mutex_lock(&doc->playback_mutex);
		doc->transposed = t;
		vn_mutex_unlock(&doc->playback_mutex);
	}
	else
		transpose_split(doc, doc->transposed, r);
	doc->transposed_stale = 0;
	doc->transposed_ready.store(1, std::memory_order_release);
	return 1;
}

void transpose_composite(layered_image_t *doc)
{
	vn_mutex_lock(&doc->layers_mutex);
	vn_mutex_lock(&doc->transposed_mutex);
	if (doc->image && doc->width > 0 && doc->height > 0) transpose_locked(doc, {0, 0, doc->width, doc->height});
	vn_mutex_unlock(&doc->transposed_mutex);
	vn_mutex_unlock(&doc->layers_mutex);
}

void process_layers(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	layered_image_t *doc = s->image;
	if (doc->image == NULL) return;

	vn_mutex_lock(&doc->layers_mutex);
	if (doc->count < 1 || doc->selected < 0 || doc->selected >= doc->count)
	{
		vn_mutex_unlock(&doc->layers_mutex);
		return;
	}
	if (doc->group_buf == NULL && stack_has_groups(doc))
	{
		doc->group_buf = (float **)room_calloc_2d_contig((size_t)doc->height, (size_t)doc->width, sizeof(float),
		                                                 "The group buffer");
		if (doc->group_buf == NULL)
		{
			wrfprintf(stderr, "Out of memory for the group buffer of %d x %d pixels\n", doc->width,
			          doc->height);
			vn_mutex_unlock(&doc->layers_mutex);
			return;
		}
	}
	// Cleared before compositing, so that a change made while it runs marks it again
	const int dirty = doc->layers_dirty.exchange(0);
	doc_rect_t r = {0, 0, doc->width, doc->height};
	if (dirty == 2)
	{
		r = {doc->dirty_x0 > 0 ? doc->dirty_x0 : 0, doc->dirty_y0 > 0 ? doc->dirty_y0 : 0,
		     doc->dirty_x1 < doc->width ? doc->dirty_x1 : doc->width,
		     doc->dirty_y1 < doc->height ? doc->dirty_y1 : doc->height};
		if (r.x1 <= r.x0 || r.y1 <= r.y0) r = {0, 0, 0, 0};
	}
	doc->dirty_x0 = doc->dirty_y0 = doc->dirty_x1 = doc->dirty_y1 = 0;
	assign_groups(doc);
	process_layer_disabling(doc);
	if (r.x1 > r.x0) r = expand_for_modes(doc, r);
	if (r.x1 > r.x0)
	{
		if (!bottom_layer_overwrites(doc)) zero_image(doc->image, r);
		if (doc->group_buf) zero_image(doc->group_buf, r);
		if (key[KEY_VIEW_CUR_GROUP])
			composite_current_group(doc, r);
		else
			composite_groups(doc, r);
	}
	conv_cache_purge_unused();

	const int live = key[KEY_LIVE_SYNTH] != 0;
	int vol_x0 = 0, vol_x1 = 0;
	if (live)
	{
		// A composite made while live synthesis was off left the transposed copy behind: all of it then
		vn_mutex_lock(&doc->transposed_mutex);
		if (doc->transposed_stale || doc->transposed == NULL) r = {0, 0, doc->width, doc->height};
		if (!transpose_locked(doc, r)) doc->transposed_stale = 1;
		vn_mutex_unlock(&doc->transposed_mutex);
		vol_x0 = r.x0;
		vol_x1 = r.x1;
	}
	else if (r.x1 > r.x0)
		doc->transposed_stale = 1;
	vn_mutex_unlock(&doc->layers_mutex);

	if (live) note_transposed(s, vol_x0, vol_x1);
}

int composite_take_transposed(sound_t *s, int *x0, int *x1)
{
	std::lock_guard<std::mutex> g(transposed_note_mutex);
	if (s == NULL || transposed_note.s != s || !transposed_note.any) return 0;
	*x0 = transposed_note.x0;
	*x1 = transposed_note.x1;
	transposed_note.any = false;
	transposed_note.x0 = transposed_note.x1 = 0;
	return 1;
}
