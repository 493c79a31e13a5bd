// The document: a stack of float layers of one size, their composite, the copies the display and live synthesis
// read, a one-level undo buffer, and the mutexes that let the editor's threads share them.
//
// Every image is an array of row pointers into one contiguous block (calloc_2d_contig, freed with free_2d(a, 1)),
// row 0 at the top (highest frequency), column 0 at the left (earliest time).
#pragma once

#include <atomic>
#include <cstdint>

#include "vantorlib/core/threads.h"

constexpr int DOC_MAX_LAYERS = 8192;

typedef struct
{
	float **data;       // height x width pixels, NULL for a separator
	float **orig;       // the layer's original image, or NULL
	int orig_w, orig_h; // size of orig (a dimension change leaves it alone)
	float gamma;        // default 1
	int blend;          // blending mode 0-13; on a separator, the mode its group is blended with
	int conv_x, conv_y; // convolution centre, default (width / 2, height / 2) truncated
	int conv_set;       // 1 once the centre was set
	char *name;         // owned; "Layer %d" by default
	int group;          // index of the separator starting the layer's group, 0 below the first separator
	int off;            // turned off; on a separator, turns its whole group off
	int group_off;      // derived: off itself or its group's separator is off
} layer_t;

// What the document's Undo exchanges
enum
{
	UNDO_NONE = 0,  // nothing: the document has not been edited since it was made, opened or resized
	UNDO_PIXELS,    // the current layer's pixels with the undo buffer
	UNDO_INSERTED,  // layer undo_index was inserted: Undo takes it out again
	UNDO_REMOVED,   // undo_layer was removed from undo_index: Undo puts it back
	UNDO_EXCHANGED, // layers undo_index and undo_index + 1 exchanged places: Undo exchanges them back
};

// Zeroed by main before use (layered_image_init); all sizes in pixels.
typedef struct
{
	int colour_w, colour_h;             // size of colour; equal to the document size after a dimension change
	uint8_t *colour;                    // 8-bit RGBA colours of a loaded picture (colour_w x colour_h), or NULL
	int view_x, view_y, view_w, view_h; // the document view's rectangle on the screen
	uint8_t *display;         // 8-bit RGBA display_w x display_h, the last display buffer made from the image
	int display_w, display_h; // the view size display was made at (under display_mutex)
	int strip_w;              // width of the waveform strip last made
	int width, height;        // the document size
	float **image;            // the composite, height x width; NULL means there is no document
	// The next three are made when first needed (NULL until then and after a dimension change)
	float **group_buf;  // scratch for compositing one group, height x width, for stacks with separators
	float **transposed; // the composite transposed (row x holds column x), width x height, for live synthesis
	float **undo;       // one-level undo copy of the current layer, height x width; none reads as zeros
	// Under layers_mutex: the last change of the stack, which Undo exchanges with the stack as it was before it
	// (layers.h), or the current layer's pixels with undo (UNDO_PIXELS), or nothing (UNDO_NONE).
	int undo_kind;
	int undo_index;     // the layer inserted or removed, or the lower of the two exchanged
	int undo_selected;  // the selection the exchange restores
	int undo_merge;     // the removal merged the layer into the one below, whose pixels before it are in undo
	float undo_gamma;   // UNDO_PIXELS: the gamma of the layer when it was copied to undo
	layer_t undo_layer; // the removed layer while Undo can bring it back (UNDO_REMOVED), else zero
	int orig_w, orig_h;
	float **orig_image;            // the analysed or loaded image as it was
	float last_peak;               // the composite's largest magnitude at the previous check of a pending restart
	std::atomic<int> redraw_state; // synthesis restart request: 0 none, 1 restart, 2 keep the blocks, 3 full
	int gradient_display;          // 1 when shown through the gradient palette
	std::atomic<int> *dirty; // the main loop's display flag; whoever draws the view into the screen sets it to 1
	uint32_t *screen;        // the 8-bit RGBA screen buffer the view is drawn into
	std::atomic<int> stop_redraw; // set by the main loop to end the stroke redraw thread

	// Recursive mutexes, created by main before any thread runs.
	vn_mutex_t layers_mutex;     // layers' pixels and records, the composite, the group and undo buffers
	vn_mutex_t transposed_mutex; // the transposed composite and transposed_ready
	vn_mutex_t playback_mutex;   // held by the audio callback while it reads the document for live playback
	vn_mutex_t screen_mutex;     // drawing into screen
	vn_mutex_t display_mutex;    // display and the overlays drawn from it
	vn_mutex_t progress_mutex;   // the waveform strip and the progress bar over it
	vn_mutex_t noise_rms_mutex;  // the live noise loop's band levels and the live volume estimate
	vn_mutex_t noise_loop_mutex; // the live noise loop itself, against the audio callback

	vn_thread_t vol_thread; // the last live volume thread started

	layer_t *layers;       // DOC_MAX_LAYERS entries, index 0 at the bottom; allocated zeroed by main
	int selected;          // current layer, -1 when none
	int count;             // layers in use
	int last_auto_number;  // number of the last automatic layer name
	int64_t pixels_change; // under layers_mutex: bumped whenever layer pixels are freed (layer_pixels_freed)
	std::atomic<int> layers_dirty; // the composite must be remade: 1 all of it, 2 the dirty rectangle only
	// Under layers_mutex: the rectangle changed since the last composite, unioned by every writer
	// (layered_image_mark_dirty), x0 <= x < x1, y0 <= y < y1; empty when x1 <= x0.
	int dirty_x0, dirty_y0, dirty_x1, dirty_y1;
	int transposed_stale; // under layers_mutex: the composite changed while the transposed copy was not updated
	std::atomic<int>
	    transposed_ready; // set each time the transposed composite is rebuilt; live synthesis clears it
} layered_image_t;

// Clears doc to zero, allocates its layer array (DOC_MAX_LAYERS zeroed records) and creates its eight recursive
// mutexes. 0, or -1 after a message when the layer array cannot be allocated (doc is then zero, without mutexes).
int layered_image_init(layered_image_t *doc);
// Under layers_mutex: unions the rectangle x0 <= x < x1, y0 <= y < y1 (clipped to the document) into the dirty
// rectangle and marks the composite dirty for that region, unless all of it is dirty already. Writers call it after
// changing the pixels, so a composite running meanwhile never clears their change unseen.
void layered_image_mark_dirty(layered_image_t *doc, int x0, int y0, int x1, int y1);
// A layer's original may be the very block of the document's original image: an open keeps one copy of what it
// analysed for both. Whatever frees or replaces either goes through these, and whatever writes into either in
// place first makes it a block of its own.
// Frees a layer's original (orig points at the layer's field) unless it is the document's original image; NULL.
void layer_orig_free(layered_image_t *doc, float ***orig);
// Frees the document's original image unless a layer's original is it (that layer keeps it); NULL.
void orig_image_free(layered_image_t *doc);
// Gives *orig (the document's original image or a layer's original, w x h) a copy of its own when the other shares
// it. 1 when done or nothing was shared, 0 when memory ran out (nothing changed).
int orig_make_own(layered_image_t *doc, float ***orig, int w, int h);

// Frees a layer record's pixels, original (layer_orig_free) and name and zeroes it.
void layer_record_free(layered_image_t *doc, layer_t *l);

// Frees all doc owns (the composite, group, transposed, undo and original images, the colours, the display buffer,
// every layer's pixels, original and name, the layer array), destroys the mutexes and clears doc to zero. Only for
// a document that no other thread uses any more; a zeroed record (never set up, or freed) is left alone.
void layered_image_free(layered_image_t *doc);
