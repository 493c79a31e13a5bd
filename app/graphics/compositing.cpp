// Compositing of the layer stack, the transposed copy for live synthesis, and the view redraws.
#include "app/graphics/compositing.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "app/graphics/blend_modes.h"
#include "app/graphics/convolution.h"
#include "app/graphics/doc_hooks.h"
#include "app/graphics/layers.h"
#include "app/main/globals.h"
#include "app/veskf/live_volume.h"
#include "app/veskf/sound.h"
#include "vantorlib/core/memory.h"

// A redraw requested while another runs is dropped, not queued: test_and_set finds the flag taken
// and the caller returns at once. Both flags are shared by all documents, so two documents cannot
// redraw at the same time either.
static std::atomic_flag view_redraw_running = ATOMIC_FLAG_INIT;
static std::atomic_flag stroke_redraw_running = ATOMIC_FLAG_INIT;

static void zero_image(float **im, int w, int h)
{
	for (int y = 0; y < h; y++) memset(im[y], 0, (size_t)w * sizeof(float));
}

// Every layer's group: the index of the separator at or below it, 0 below the first separator.
static void assign_groups(layered_image_t *doc)
{
	int g = 0;
	for (int i = 0; i < doc->count; i++)
	{
		// A separator is a layer without data and belongs to the group it opens: with separators
		// at 0 and 3 in a stack of five, the groups are 0 0 0 3 3.
		if (doc->layers[i].data == NULL) g = i;
		doc->layers[i].group = g;
	}
}

static void blend_layer(layered_image_t *doc, const layer_t *l, float **src, float **dst, int mode, int not_first)
{
	blend_two_layers(src, dst, doc->width, doc->height, l->conv_x, l->conv_y, mode, not_first);
}

// The current group's own layers straight into the composite.
static void composite_current_group(layered_image_t *doc)
{
	const int g = doc->layers[doc->selected].group;
	// Only a layer that is actually blended clears this, so a switched-off bottom layer leaves the
	// role of first to the next visible one.
	int first = 1;
	for (int i = 0; i < doc->count; i++)
	{
		const layer_t *l = &doc->layers[i];
		if (l->data == NULL || l->group != g || l->off) continue;
		blend_layer(doc, l, l->data, doc->image, l->blend, !first);
		first = 0;
	}
}

// Each group is blended into group_buf first and then goes into the composite as a single image,
// with the blend mode and centre of its separator. Layers below the first separator use mode 0 and
// the centre of layer 0.
static void composite_groups(layered_image_t *doc)
{
	int mode = 0, start = 0, in_group = 0, first_group = 1;
	for (int i = 0; i <= doc->count; i++) // i == count only ends the last group
	{
		const layer_t *l = i < doc->count ? &doc->layers[i] : NULL;
		if (l && l->data)
		{
			if (!l->group_off)
			{
				blend_layer(doc, l, l->data, doc->group_buf, l->blend, in_group > 0);
				in_group++;
			}
			continue;
		}

		// A separator, or the end of the stack
		if (in_group)
		{
			blend_layer(doc, &doc->layers[start], doc->group_buf, doc->image, mode, !first_group);
			first_group = 0;
			// The next group must start from an empty buffer. A group with no visible layer never
			// wrote to it, so it needs neither this clearing nor a blend.
			zero_image(doc->group_buf, doc->width, doc->height);
			in_group = 0;
		}
		// The new separator's mode is taken only now, because the blend above still needed that of
		// the group it closes.
		if (l)
		{
			mode = l->blend;
			start = i;
		}
	}
}

// The three mutexes are taken in the same order as in rescale_image; another order could deadlock
// the two.
void transpose_composite(layered_image_t *doc)
{
	vn_mutex_lock(&doc->layers_mutex);
	vn_mutex_lock(&doc->transposed_mutex);
	vn_mutex_lock(&doc->playback_mutex);
	if (doc->image && doc->transposed)
	{
		const int w = doc->width, h = doc->height, T = 32;
		for (int y0 = 0; y0 < h; y0 += T)
			for (int x0 = 0; x0 < w; x0 += T)
			{
				// Tiles of 32 x 32 keep both the rows read and the columns written in cache. The
				// last tile is cut at the edge: with w = 70 they start at 0, 32 and 64, and the
				// last ends at 70.
				const int y1 = y0 + T < h ? y0 + T : h, x1 = x0 + T < w ? x0 + T : w;
				for (int x = x0; x < x1; x++)
				{
					float *t = doc->transposed[x];
					for (int y = y0; y < y1; y++) t[y] = doc->image[y][x];
				}
			}
		doc->transposed_ready = 1;
	}
	vn_mutex_unlock(&doc->playback_mutex);
	vn_mutex_unlock(&doc->transposed_mutex);
	vn_mutex_unlock(&doc->layers_mutex);
}

void process_layers(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	layered_image_t *doc = s->image;
	if (doc->image == NULL) return;

	vn_mutex_lock(&doc->layers_mutex);
	// Leaving here keeps layers_dirty as it was, so a later redraw tries again.
	if (doc->count < 1 || doc->selected < 0 || doc->selected >= doc->count || doc->group_buf == NULL)
	{
		vn_mutex_unlock(&doc->layers_mutex);
		return;
	}
	// Cleared before compositing, so that a change made while it runs marks it again
	doc->layers_dirty = 0;
	zero_image(doc->image, doc->width, doc->height);
	zero_image(doc->group_buf, doc->width, doc->height);
	assign_groups(doc);
	process_layer_disabling(doc);
	if (key[KEY_VIEW_CUR_GROUP])
		composite_current_group(doc);
	else
		composite_groups(doc);
	conv_cache_purge_unused();
	vn_mutex_unlock(&doc->layers_mutex);

	// Done after the unlock, since transpose_composite takes layers_mutex itself.
	if (key[KEY_LIVE_SYNTH])
	{
		transpose_composite(doc);
		calc_max_vol_live_start(s);
	}
}

// Copies the view_w x view_h display into the screen buffer at (view_x, view_y), clipped.
static void blit_display(layered_image_t *doc, const uint8_t *display, int sw, int sh)
{
	const int x0 = doc->view_x < 0 ? 0 : doc->view_x, y0 = doc->view_y < 0 ? 0 : doc->view_y;
	const int x1 = doc->view_x + doc->view_w < sw ? doc->view_x + doc->view_w : sw;
	const int y1 = doc->view_y + doc->view_h < sh ? doc->view_y + doc->view_h : sh;
	// A negative width would turn into a huge size_t in memcpy, whereas an empty height merely
	// skips the loop. With view_x = -10, view_w = 100 and sw = 80, columns 0 to 79 are filled from
	// display column 10 onwards.
	if (x1 <= x0) return;
	for (int y = y0; y < y1; y++)
		memcpy(&doc->screen[(size_t)y * sw + x0],
		       &display[4 * ((size_t)(y - doc->view_y) * doc->view_w + (x0 - doc->view_x))],
		       (size_t)(x1 - x0) * 4);
}

void image_redraw(sound_t *s, int fast)
{
	if (s == NULL || s->image == NULL) return;
	layered_image_t *doc = s->image;
	if (doc->image == NULL || doc->width == 0 || doc->height == 0) return;
	if (view_redraw_running.test_and_set()) return;

	if (doc->layers_dirty) process_layers(s);

	vn_mutex_lock(&doc->layers_mutex);
	float **source = doc->image;
	// A selected separator has no data of its own, so the composite is shown instead.
	if (key[KEY_VIEW_CUR_LAYER] && doc->selected >= 0 && doc->selected < doc->count &&
	    doc->layers[doc->selected].data)
		source = doc->layers[doc->selected].data;
	const int vw = doc->view_w, vh = doc->view_h;
	uint8_t *display = doc_hooks.make_display(doc, source, vw, vh, fast);
	vn_mutex_unlock(&doc->layers_mutex);

	vn_mutex_lock(&doc->display_mutex);
	// The document owns the display buffer, which is released with free(), so make_display must
	// return malloc memory or NULL.
	uint8_t *old = doc->display;
	doc->display = display;
	free(old);
	vn_mutex_unlock(&doc->display_mutex);

	if (!doc->stop_redraw)
	{
		int sw = 0, sh = 0, margin_y = 0;
		doc_hooks.screen_geometry(&sw, &sh, &margin_y);
		vn_mutex_lock(&doc->screen_mutex);
		// The view may have been resized since vw and vh were read; the display then has the old
		// row length and is not copied.
		if (doc->screen && display && vw == doc->view_w && vh == doc->view_h)
			blit_display(doc, display, sw, sh);
		int mx, my, spray_width, tool;
		doc_hooks.overlay_state(&mx, &my, &spray_width, &tool);
		doc_hooks.draw_overlays(doc->screen, s, doc, mx, my, spray_width, tool, doc->dirty);
		vn_mutex_unlock(&doc->screen_mutex);
		if (doc->dirty) *doc->dirty = 1;
	}

	view_redraw_running.clear();
}

void *constant_image_redraw(void *sound_state)
{
	sound_t *s = (sound_t *)sound_state;
	if (s == NULL || s->image == NULL) return NULL;
	if (stroke_redraw_running.test_and_set()) return NULL;
	while (!s->image->stop_redraw)
	{
		// Marked on every pass, so the layers are composited again even if nothing else flagged a
		// change.
		s->image->layers_dirty = 1;
		image_redraw(s, 1);
	}
	stroke_redraw_running.clear();
	return NULL;
}
