// The document record's set-up and release.
#include "app/engine/layered_image.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

// The eight mutexes, in the order they are created.
static void document_mutexes(layered_image_t *doc, vn_mutex_t *m[8])
{
	// Shared by set-up and release so that both handle the same set; a further mutex also needs
	// the arrays of 8 enlarged in both callers.
	m[0] = &doc->layers_mutex;
	m[1] = &doc->transposed_mutex;
	m[2] = &doc->playback_mutex;
	m[3] = &doc->noise_rms_mutex;
	m[4] = &doc->noise_loop_mutex;
	m[5] = &doc->screen_mutex;
	m[6] = &doc->display_mutex;
	m[7] = &doc->progress_mutex;
}

// Every field zero, the atomics included.
static void clear_document(layered_image_t *doc) { ::new ((void *)doc) layered_image_t{}; }

static void free_image(float ***image)
{
	if (*image) free_2d(*image, 1);
	*image = NULL;
}

// A block shared with the document stays allocated, since doc->orig_image still points to it.
void layer_orig_free(layered_image_t *doc, float ***orig)
{
	if (*orig && *orig != doc->orig_image) free_2d(*orig, 1);
	*orig = NULL;
}

// Tells whether a layer in use, or the one kept for Undo, shares the document's block.
static bool orig_image_in_layers(const layered_image_t *doc)
{
	if (doc->orig_image == NULL || doc->layers == NULL) return false;
	for (int i = 0; i < doc->count && i < DOC_MAX_LAYERS; i++)
		if (doc->layers[i].orig == doc->orig_image) return true;
	return doc->undo_layer.orig == doc->orig_image; // a removed layer that Undo can bring back
}

void orig_image_free(layered_image_t *doc)
{
	if (!orig_image_in_layers(doc)) free_image(&doc->orig_image);
	// When a layer shares the block, dropping this pointer makes the layer its owner, and
	// layer_orig_free will then free it.
	doc->orig_image = NULL;
}

int orig_make_own(layered_image_t *doc, float ***orig, int w, int h)
{
	if (*orig == NULL || *orig != doc->orig_image || !orig_image_in_layers(doc)) return 1;
	// Copies h rows of w floats. The other holder keeps the old block, so replacing one pointer
	// ends the sharing.
	float **copy = (float **)copy_2d_contig(*orig, (size_t)h, (size_t)w, sizeof(float));
	if (copy == NULL) return 0;
	*orig = copy;
	return 1;
}

void layer_record_free(layered_image_t *doc, layer_t *l)
{
	free_image(&l->data);
	layer_orig_free(doc, &l->orig);
	free(l->name);
	// Zeroing leaves no stale pointers, so freeing the record again finds nothing to release.
	memset(l, 0, sizeof *l);
}

// Overwrites whatever doc held without releasing it, so a document in use must go through
// layered_image_free first.
int layered_image_init(layered_image_t *doc)
{
	clear_document(doc);
	doc->layers = (layer_t *)calloc(DOC_MAX_LAYERS, sizeof(layer_t));
	if (doc->layers == NULL)
	{
		wrfprintf(stderr, "In layered_image_init(): calloc() failed for %d layers\n", DOC_MAX_LAYERS);
		// layers is still NULL here, which makes layered_image_free return before it touches
		// mutexes that were never created.
		return -1;
	}
	vn_mutex_t *m[8];
	document_mutexes(doc, m);
	for (vn_mutex_t *mx : m) vn_mutex_init(mx);
	return 0;
}

void layered_image_mark_dirty(layered_image_t *doc, int x0, int y0, int x1, int y1)
{
	if (doc == NULL) return;
	// The mutex is recursive, so a caller may already hold it.
	vn_mutex_lock(&doc->layers_mutex);
	x0 = x0 < 0 ? 0 : x0;
	y0 = y0 < 0 ? 0 : y0;
	x1 = x1 > doc->width ? doc->width : x1;
	y1 = y1 > doc->height ? doc->height : y1;
	if (x1 > x0 && y1 > y0)
	{
		// An empty rectangle is replaced, not unioned, or its zero corner would stretch the region
		// to the origin. Otherwise 10,10 to 20,20 joined with 15,5 to 30,12 gives 10,5 to 30,20.
		if (doc->dirty_x1 <= doc->dirty_x0 || doc->dirty_y1 <= doc->dirty_y0)
		{
			doc->dirty_x0 = x0;
			doc->dirty_y0 = y0;
			doc->dirty_x1 = x1;
			doc->dirty_y1 = y1;
		}
		else
		{
			if (x0 < doc->dirty_x0) doc->dirty_x0 = x0;
			if (y0 < doc->dirty_y0) doc->dirty_y0 = y0;
			if (x1 > doc->dirty_x1) doc->dirty_x1 = x1;
			if (y1 > doc->dirty_y1) doc->dirty_y1 = y1;
		}
		// Changes 0 to 2 but leaves 1 alone, so a pending full remake is not narrowed to the
		// rectangle.
		int clean = 0;
		doc->layers_dirty.compare_exchange_strong(clean, 2);
	}
	vn_mutex_unlock(&doc->layers_mutex);
}

void layered_image_free(layered_image_t *doc)
{
	if (doc->layers == NULL) return; // never set up, or already freed
	// Layers go before doc->orig_image: while that pointer is set, layer_orig_free recognises a
	// shared block and skips it, and the block is freed once below.
	for (int i = 0; i < DOC_MAX_LAYERS; i++) layer_record_free(doc, &doc->layers[i]);
	layer_record_free(doc, &doc->undo_layer);
	free(doc->layers);
	free_image(&doc->image);
	free_image(&doc->group_buf);
	free_image(&doc->transposed);
	free_image(&doc->undo);
	free_image(&doc->orig_image);
	free(doc->colour);
	free(doc->display);
	vn_mutex_t *m[8];
	document_mutexes(doc, m);
	for (vn_mutex_t *mx : m) vn_mutex_destroy(mx);
	// Resets layers to NULL, which the check at the top relies on when called again.
	clear_document(doc);
}
