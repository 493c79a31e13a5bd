// Layer records, group off states, layer moves, the document's dimensions and the undo buffer.
#include "app/document/layers.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/document/blend_modes.h"
#include "app/document/doc_hooks.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"

// Keeps the layer records, the sizes of the pixel planes and a one-level undo that takes back
// either an edit of one layer's pixels or one change of the stack. undo_kind says which: pixel
// edits exchange a layer with the plane doc->undo, while a removed layer waits whole in
// undo_layer. An edit therefore calls layer_to_undo first, and stack commands note their index and
// the former selection. Shared state changes under layers_mutex, which is taken again by nested
// calls and so must be recursive. pixels_change tells other threads that a pixel pointer they hold
// may be out of date.
layer_t *current_image_layer(layered_image_t *doc)
{
	if (doc == NULL || doc->image == NULL || doc->layers == NULL) return NULL;
	if (doc->selected < 0 || doc->selected >= doc->count) return NULL;
	layer_t *l = &doc->layers[doc->selected];
	return l->data ? l : NULL;
}

// The cast comes before the product, so the byte count is formed in size_t and not in int.
static size_t row_bytes(const layered_image_t *doc) { return (size_t)doc->width * sizeof(float); }

int64_t layer_pixels_change(layered_image_t *doc)
{
	vn_mutex_lock(&doc->layers_mutex);
	const int64_t n = doc->pixels_change;
	vn_mutex_unlock(&doc->layers_mutex);
	return n;
}

void layer_pixels_freed(layered_image_t *doc)
{
	vn_mutex_lock(&doc->layers_mutex);
	doc->pixels_change++;
	vn_mutex_unlock(&doc->layers_mutex);
}

void layer_defaults_fullarg(layered_image_t *doc, layer_t *layer)
{
	if (doc == NULL || layer == NULL) return;
	layer->gamma = 1.f;
	layer->blend = 0;
	layer->conv_x = (int)(doc->width * 0.5);
	layer->conv_y = (int)(doc->height * 0.5);
	layer->conv_set = 0;
	layer->off = 0;
}

void layer_defaults(layered_image_t *doc)
{
	// The bound is the capacity of the array, not count, so a slot can be given its defaults
	// before it is counted in the stack.
	if (doc == NULL || doc->layers == NULL || doc->selected < 0 || doc->selected >= DOC_MAX_LAYERS) return;
	layer_defaults_fullarg(doc, &doc->layers[doc->selected]);
}

// Walks upwards once, carrying the last off separator's group in g. With an off separator and two
// layers in group 1, then a separator that is on in group 2, group_off becomes 1, 1, 1, 0. It
// relies on group numbers that do not fall from one record to the next.
void process_layer_disabling(layered_image_t *doc)
{
	if (doc == NULL || doc->layers == NULL) return;
	int group_is_off = 0, g = 0;
	for (int i = 0; i < doc->count; i++)
	{
		layer_t *l = &doc->layers[i];
		if (l->off)
		{
			l->group_off = 1;
			// Only a record without pixels, a separator, passes its off state on; an off layer
			// with pixels affects itself alone.
			if (l->data == NULL)
			{
				g = l->group;
				group_is_off = 1;
			}
		}
		else
			l->group_off = group_is_off && l->group == g;

		if (l->group > g) group_is_off = 0; // the next separator ends it
	}
}

void move_layer(layered_image_t *doc, int direction)
{
	if (doc == NULL || doc->image == NULL || doc->layers == NULL || doc->count < 1) return;
	const int i = doc->selected, j = i + direction;
	if (i < 0 || i >= doc->count || (direction != 1 && direction != -1)) return;
	if (j < 0 || j >= doc->count) return;

	vn_mutex_lock(&doc->layers_mutex);
	layer_t t = doc->layers[i];
	doc->layers[i] = doc->layers[j];
	doc->layers[j] = t;
	doc->selected = j;
	// Undo needs the lower index of the pair and the old selection: moving layer 2 down notes
	// index 1 and selection 2.
	layer_undo_exchanged(doc, i < j ? i : j, i);
	vn_mutex_unlock(&doc->layers_mutex);

	doc->layers_dirty = 1;
	doc->redraw_state = 1;
	doc_hooks.print_cmd_and_run(0, 0, psnd, NULL, NULL, direction > 0 ? "Move layer up\n" : "Move layer down\n");
}

// The source is the undo buffer and not the layer, so dx and dy count from the position at the
// last layer_to_undo. Repeated calls during a drag do not add up, and pixels pushed over an edge
// come back when the shift shrinks.
void move_tool_layer_abs(sound_t *s, int dx, int dy)
{
	if (s == NULL) return;
	layered_image_t *doc = s->image;
	layer_t *l = current_image_layer(doc);
	if (l == NULL || layer_undo_plane(doc) == NULL) return;

	vn_mutex_lock(&doc->layers_mutex);
	const int w = doc->width, h = doc->height;
	for (int y = 0; y < h; y++) memset(l->data[y], 0, row_bytes(doc));
	// Whole rows and the overlapping span of columns
	const int x0 = dx < 0 ? -dx : 0, x1 = dx > 0 ? w - dx : w;
	// x0 to x1 is the span of source columns that stays inside. With w = 100, dx = -30 gives 30 to
	// 100, copied to column 0; dx = 30 gives 0 to 70, copied to column 30. A shift of the whole
	// width or more leaves the layer zero.
	if (x1 > x0)
		for (int y = 0; y < h; y++)
		{
			const int yd = y + dy;
			if (yd < 0 || yd >= h) continue;
			memcpy(&l->data[yd][x0 + dx], &doc->undo[y][x0], (size_t)(x1 - x0) * sizeof(float));
		}
	vn_mutex_unlock(&doc->layers_mutex);
	doc->layers_dirty = 1;
}

// A zeroed w x h image holding the top-left overlap of old (ow x oh), or NULL when out of memory.
static float **resized_copy(float **old, int ow, int oh, int w, int h)
{
	float **im = (float **)room_calloc_2d_contig((size_t)h, (size_t)w, sizeof(float), "A layer of the new size");
	if (im == NULL || old == NULL) return im;
	const int cw = ow < w ? ow : w, ch = oh < h ? oh : h;
	for (int y = 0; y < ch; y++) memcpy(im[y], old[y], (size_t)cw * sizeof(float));
	return im;
}

static void free_image(float **im)
{
	if (im) free_2d(im, 1);
}

int new_dimensions(layered_image_t *doc, int width, int height, int crop)
{
	if (doc == NULL || doc->layers == NULL) return 0;
	if (!crop)
	{
		// Each axis is held separately: asking for 1000 x 400 on an 800 x 600 document without
		// crop gives 1000 x 600.
		if (width < doc->width) width = doc->width;
		if (height < doc->height) height = doc->height;
	}
	if (width < 1 || height < 1)
	{
		wrfprintf(stderr, "In new_dimensions(): invalid dimensions %d x %d\n", width, height);
		return 0;
	}
	if (replace_dimensions(doc, width, height, resized_copy)) return 1;
	wrfprintf(stderr, "In new_dimensions(): out of memory for %d x %d pixels\n", width, height);
	return 0;
}

// replace_dimensions with the new composite made already (image, width x height, zeroed), or made here when NULL.
// The document owns image whatever the outcome.
static int replace_dimensions_with(layered_image_t *doc, int width, int height,
                                   float **(*remake)(float **old, int ow, int oh, int w, int h), float **image)
{
	// The three mutexes are taken in the order layers, transposed, playback and released in
	// reverse. Code that takes more than one of them must keep this order, or two threads can
	// block each other.
	vn_mutex_lock(&doc->layers_mutex);
	vn_mutex_lock(&doc->transposed_mutex);
	vn_mutex_lock(&doc->playback_mutex);

	// Everything new is made first, so that running out of memory leaves the document as it was.
	const int n = doc->count;
	// Zeroed, so that after a failure part way the entries not yet made are NULL and free_image
	// passes over them. At least one entry is asked for because calloc of none may return NULL,
	// which would look like lack of memory.
	float ***fresh = (float ***)calloc(n > 0 ? (size_t)n : 1, sizeof(float **));
	// The group, transposed and undo planes are made when first needed, at the new size
	if (image == NULL)
		image = (float **)room_calloc_2d_contig((size_t)height, (size_t)width, sizeof(float), "The composite");
	int ok = fresh && image;
	for (int i = 0; ok && i < n; i++)
		if (doc->layers[i].data)
		{
			fresh[i] = remake(doc->layers[i].data, doc->width, doc->height, width, height);
			ok = fresh[i] != NULL;
		}
	if (!ok)
	{
		for (int i = 0; fresh && i < n; i++) free_image(fresh[i]);
		free(fresh);
		free_image(image);
	}
	else
	{
		for (int i = 0; i < n; i++)
			if (doc->layers[i].data)
			{
				free_image(doc->layers[i].data);
				doc->layers[i].data = fresh[i];
			}
		// Raised before the mutex is released, so a thread that compares the count under the lock
		// cannot go on writing through a freed pointer.
		layer_pixels_freed(doc);
		free(fresh);
		free(doc->colour);
		doc->colour = NULL;
		free_image(doc->image);
		free_image(doc->group_buf);
		free_image(doc->transposed);
		free_image(doc->undo);
		layer_undo_forget(doc); // what it keeps has the old size
		doc->image = image;
		doc->group_buf = doc->transposed = doc->undo = NULL;
		doc->transposed_stale = 1;
		doc->width = doc->colour_w = width;
		doc->height = doc->colour_h = height;

		int sw = 0, sh = 0, margin_y = 0;
		doc_hooks.screen_geometry(&sw, &sh, &margin_y);
		doc->view_w = sw - doc->view_x - 60;
		doc->view_h = sh - doc->view_y - margin_y;
		if (doc->view_w < 0) doc->view_w = 0;
		if (doc->view_h < 0) doc->view_h = 0;
	}

	vn_mutex_unlock(&doc->playback_mutex);
	vn_mutex_unlock(&doc->transposed_mutex);
	vn_mutex_unlock(&doc->layers_mutex);

	// Runs after this function has released its mutexes and only on success, with the centre of
	// the new size.
	if (ok) doc_hooks.change_zoom_gq(doc, 1.f, 1.f, width * 0.5f, height * 0.5f);
	return ok;
}

int replace_dimensions(layered_image_t *doc, int width, int height,
                       float **(*remake)(float **old, int ow, int oh, int w, int h))
{
	return replace_dimensions_with(doc, width, height, remake, NULL);
}

// A document without layer pixels has nothing to remake.
static float **no_remake(float **old, int ow, int oh, int w, int h) { return NULL; }

// Takes over image at the call: each refusal here frees it, and later failures free it in
// replace_dimensions_with. The caller must not use or free it afterwards.
int dimensions_with_composite(layered_image_t *doc, int width, int height, float **image)
{
	if (doc == NULL || doc->layers == NULL || image == NULL || width < 1 || height < 1)
	{
		if (image) free_2d(image, 1);
		return 0;
	}
	for (int i = 0; i < doc->count; i++)
		if (doc->layers[i].data)
		{
			free_2d(image, 1);
			return 0;
		}
	return replace_dimensions_with(doc, width, height, no_remake, image);
}

void layer_to_buffer(layered_image_t *doc, float **buffer)
{
	layer_t *l = current_image_layer(doc);
	if (l == NULL || buffer == NULL) return;
	vn_mutex_lock(&doc->layers_mutex);
	for (int y = 0; y < doc->height; y++) memcpy(buffer[y], l->data[y], row_bytes(doc));
	vn_mutex_unlock(&doc->layers_mutex);
}

// The undo plane, made zeroed (under layers_mutex) when the document has none yet; NULL when it cannot be had, the
// thread's last error saying why (nothing said here).
static float **undo_plane(layered_image_t *doc)
{
	if (doc == NULL || doc->image == NULL || doc->width < 1 || doc->height < 1)
	{
		vn_set_last_error(VN_ERR_NOT_FOUND, "The document has no image.");
		return NULL;
	}
	vn_mutex_lock(&doc->layers_mutex);
	if (doc->undo == NULL)
		doc->undo = (float **)room_calloc_2d_contig((size_t)doc->height, (size_t)doc->width, sizeof(float),
		                                            "The undo buffer");
	float **u = doc->undo;
	vn_mutex_unlock(&doc->layers_mutex);
	return u;
}

float **layer_undo_plane(layered_image_t *doc)
{
	// Tested here as well as in undo_plane so that a document without an image returns quietly and
	// the message below is printed for lack of memory alone.
	if (doc == NULL || doc->image == NULL || doc->width < 1 || doc->height < 1) return NULL;
	float **u = undo_plane(doc);
	if (u == NULL)
		wrfprintf(stderr, "Out of memory for the undo buffer of %d x %d pixels\n", doc->width, doc->height);
	return u;
}

std::atomic<int64_t> layer_undo_bytes_copied{0};

int layer_to_undo(layered_image_t *doc)
{
	if (current_image_layer(doc) == NULL)
	{
		layer_undo_forget(doc); // a separator: nothing to undo
		return 0;
	}
	// the plane first: what is held is forgotten only once the copy can be made
	float **u = undo_plane(doc);
	if (u == NULL) return -1;
	// Must come before undo_gamma and undo_kind are set, since it resets the kind to UNDO_NONE. It
	// leaves the plane u in place.
	layer_undo_forget(doc);
	layer_to_buffer(doc, u);
	// An 800 x 600 layer adds 600 * 3200 = 1920000 bytes.
	layer_undo_bytes_copied += (int64_t)doc->height * (int64_t)row_bytes(doc);
	doc->undo_gamma = doc->layers[doc->selected].gamma;
	doc->undo_kind = UNDO_PIXELS;
	return 0;
}

void layer_undo_selected(layered_image_t *doc) { layer_undo_forget(doc); }

// Copies rather than exchanges, so the undo buffer stays as it was and the layer can be restored
// from it repeatedly.
void undo_to_layer(layered_image_t *doc)
{
	layer_t *l = current_image_layer(doc);
	if (l == NULL || layer_undo_plane(doc) == NULL) return;
	vn_mutex_lock(&doc->layers_mutex);
	for (int y = 0; y < doc->height; y++) memcpy(l->data[y], doc->undo[y], row_bytes(doc));
	vn_mutex_unlock(&doc->layers_mutex);
	doc->layers_dirty = 1;
}

// Exchanges row by row in place, so no third plane is needed. It neither looks at undo_kind nor
// touches the gamma; layer_undo does both.
int layer_undo_swap(layered_image_t *doc)
{
	layer_t *l = current_image_layer(doc);
	if (l == NULL) return 1;
	if (undo_plane(doc) == NULL) return 0;
	vn_mutex_lock(&doc->layers_mutex);
	for (int y = 0; y < doc->height; y++) swap_mem(l->data[y], doc->undo[y], row_bytes(doc));
	vn_mutex_unlock(&doc->layers_mutex);
	doc->layers_dirty = 1;
	doc->redraw_state = 1;
	return 1;
}

// ---- undo of the stack commands ----

void layer_undo_forget(layered_image_t *doc)
{
	if (doc == NULL) return;
	vn_mutex_lock(&doc->layers_mutex);
	// The count is raised only when pixels are really held, so forgetting an empty undo does not
	// disturb threads that keep a pointer.
	if (doc->undo_layer.data || doc->undo_layer.orig) layer_pixels_freed(doc);
	layer_record_free(doc, &doc->undo_layer);
	doc->undo_kind = UNDO_NONE;
	doc->undo_index = doc->undo_selected = doc->undo_merge = 0;
	vn_mutex_unlock(&doc->layers_mutex);
}

// Forgets first because that clears the kind and the indices set below, and because it releases an
// older removed layer before take_out overwrites undo_layer.
static void undo_note(layered_image_t *doc, int kind, int index, int prev_selected)
{
	layer_undo_forget(doc);
	doc->undo_kind = kind;
	doc->undo_index = index;
	doc->undo_selected = prev_selected;
}

void layer_undo_inserted(layered_image_t *doc, int index, int prev_selected)
{
	if (doc) undo_note(doc, UNDO_INSERTED, index, prev_selected);
}

void layer_undo_exchanged(layered_image_t *doc, int index, int prev_selected)
{
	if (doc) undo_note(doc, UNDO_EXCHANGED, index, prev_selected);
}

// Layer i goes into undo_layer, the layers above move down (layers_mutex held)
static void take_out(layered_image_t *doc, int i)
{
	doc->undo_layer = doc->layers[i];
	memmove(&doc->layers[i], &doc->layers[i + 1], (size_t)(doc->count - i - 1) * sizeof(layer_t));
	doc->count--;
	memset(&doc->layers[doc->count], 0, sizeof(layer_t));
	layer_pixels_freed(doc);
}

// undo_layer goes back in at i, the layers from there up move up (layers_mutex held)
static void put_back(layered_image_t *doc, int i)
{
	memmove(&doc->layers[i + 1], &doc->layers[i], (size_t)(doc->count - i) * sizeof(layer_t));
	doc->layers[i] = doc->undo_layer;
	doc->count++;
	memset(&doc->undo_layer, 0, sizeof(layer_t));
	layer_pixels_freed(doc);
}

void layer_remove_for_undo(layered_image_t *doc, int index)
{
	if (doc == NULL || doc->layers == NULL || index < 0 || index >= doc->count) return;
	vn_mutex_lock(&doc->layers_mutex);
	// Noting index as the former selection makes Undo select the layer it brings back.
	undo_note(doc, UNDO_REMOVED, index, index);
	take_out(doc, index);
	doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
}

// The pixels of the layer below the removed one and the undo buffer exchange places (a merge's undo)
static void swap_below(layered_image_t *doc)
{
	const int b = doc->undo_index - 1;
	if (!doc->undo_merge || b < 0 || b >= doc->count || doc->layers[b].data == NULL || doc->undo == NULL) return;
	for (int y = 0; y < doc->height; y++) swap_mem(doc->layers[b].data[y], doc->undo[y], row_bytes(doc));
}

// selected must be at least 1, as layer i - 1 is read without a check.
int layer_merge_down_for_undo(layered_image_t *doc)
{
	const int i = doc->selected;
	vn_mutex_lock(&doc->layers_mutex);
	float **below = undo_plane(doc);
	if (below == NULL)
	{
		vn_mutex_unlock(&doc->layers_mutex);
		return 0; // no copy of the layer below: no merge, the undo held kept
	}
	// Copied before the merge, which changes these pixels.
	for (int y = 0; y < doc->height; y++) memcpy(below[y], doc->layers[i - 1].data[y], row_bytes(doc));
	merge_two_layers(doc);
	layer_remove_for_undo(doc, i);
	// Set after layer_remove_for_undo, whose undo_note clears the flag.
	doc->undo_merge = 1;
	doc->selected = i - 1;
	vn_mutex_unlock(&doc->layers_mutex);
	return 1;
}

// Exchanges the last stack change with the stack before it; 0 when it no longer fits the stack (layers_mutex held)
static int exchange_stack(layered_image_t *doc)
{
	const int i = doc->undo_index;
	switch (doc->undo_kind)
	{
	case UNDO_INSERTED:
		if (i < 0 || i >= doc->count) return 0;
		take_out(doc, i);
		swap_below(doc);
		doc->undo_kind = UNDO_REMOVED;
		break;
	case UNDO_REMOVED:
		if (i < 0 || i > doc->count || doc->count >= DOC_MAX_LAYERS) return 0;
		put_back(doc, i);
		swap_below(doc);
		doc->undo_kind = UNDO_INSERTED;
		break;
	case UNDO_EXCHANGED:
	{
		if (i < 0 || i + 1 >= doc->count) return 0;
		const layer_t t = doc->layers[i];
		doc->layers[i] = doc->layers[i + 1];
		doc->layers[i + 1] = t;
		break;
	}
	default:
		return 0;
	}
	const int sel = doc->selected;
	doc->selected = doc->undo_selected;
	doc->undo_selected = sel;
	// The remembered selection may lie past a stack that has shrunk. When the stack is empty, a
	// selection of 0 or more becomes -1, which current_image_layer answers with NULL.
	if (doc->selected >= doc->count) doc->selected = doc->count - 1;
	if (doc->selected < 0 && doc->count > 0) doc->selected = 0;
	return 1;
}

int layer_undo(layered_image_t *doc)
{
	if (doc == NULL || doc->image == NULL || doc->layers == NULL) return 0;
	if (doc->undo_kind == UNDO_NONE) return 0;
	if (doc->undo_kind == UNDO_PIXELS)
	{
		layer_t *l = current_image_layer(doc);
		if (l == NULL) return 0;
		if (!layer_undo_swap(doc)) return -1;
		// l is still valid here, because the swap exchanged pixel contents and not layer records.
		std::swap(l->gamma, doc->undo_gamma); // the gamma goes with the pixels it made
		return 1;
	}
	vn_mutex_lock(&doc->layers_mutex);
	const int done = exchange_stack(doc);
	if (done) doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
	// A note that no longer fits the stack is dropped, with any layer it kept, so that later calls
	// return 0 at once.
	if (!done) layer_undo_forget(doc);
	return done;
}
