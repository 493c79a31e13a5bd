// The document view's redraw after a composite, and the live volume that follows each live composite.
#include "app/document/redraw.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "app/document/compositing.h"
#include "app/document/doc_hooks.h"
#include "app/document/front_end.h"
#include "app/engine/layered_image.h"
#include "app/engine/live_volume.h"
#include "app/engine/sound.h"
#include "vantorlib/core/timing.h"

// Each flag admits one thread at a time. A second caller returns instead of waiting.
static std::atomic_flag view_redraw_running = ATOMIC_FLAG_INIT;
static std::atomic_flag stroke_redraw_running = ATOMIC_FLAG_INIT;

// Taking the range also consumes it, so a second call with no composite in between requests
// nothing.
void live_volume_after_composite(sound_t *s)
{
	int x0, x1;
	if (composite_take_transposed(s, &x0, &x1)) calc_max_vol_live_columns(s, x0, x1);
}

// Copies the view_w x view_h display into the screen buffer at (view_x, view_y), clipped.
static void blit_display(layered_image_t *doc, const uint8_t *display, int sw, int sh)
{
	// With view_x at -10 the copy starts at screen column 0 and display column 10.
	const int x0 = doc->view_x < 0 ? 0 : doc->view_x, y0 = doc->view_y < 0 ? 0 : doc->view_y;
	const int x1 = doc->view_x + doc->view_w < sw ? doc->view_x + doc->view_w : sw;
	const int y1 = doc->view_y + doc->view_h < sh ? doc->view_y + doc->view_h : sh;
	// A negative width would turn into a huge size_t in the memcpy below.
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
	// From here every path must reach the clear at the end. An early return would leave the flag
	// set and block all later redraws.
	if (view_redraw_running.test_and_set()) return;

	if (doc->layers_dirty)
	{
		process_layers(s);
		live_volume_after_composite(s);
	}

	vn_mutex_lock(&doc->layers_mutex);
	float **source = doc->image;
	// A selected layer without pixels falls back to the composite.
	if (key[KEY_VIEW_CUR_LAYER] && doc->selected >= 0 && doc->selected < doc->count &&
	    doc->layers[doc->selected].data)
		source = doc->layers[doc->selected].data;
	// The size is read once, so the stored display_w and display_h match the buffer even if the
	// view changes meanwhile.
	const int vw = doc->view_w, vh = doc->view_h;
	uint8_t *display = doc_hooks.make_display(doc, source, vw, vh, fast);
	vn_mutex_unlock(&doc->layers_mutex);

	// The old buffer is swapped out and freed under display_mutex, so a reader holding that mutex
	// keeps a valid pointer.
	vn_mutex_lock(&doc->display_mutex);
	uint8_t *old = doc->display;
	doc->display = display;
	doc->display_w = vw;
	doc->display_h = vh;
	free(old);
	vn_mutex_unlock(&doc->display_mutex);

	if (!doc->stop_redraw)
	{
		int sw = 0, sh = 0, margin_y = 0;
		vn_mutex_lock(&doc->screen_mutex); // the frame changes the screen's size and buffers under it
		doc_hooks.screen_geometry(&sw, &sh, &margin_y);
		// If the view was resized since the display was made, its row length no longer fits
		// view_w, so the copy is skipped.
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
	// The flag is separate from the view's, because this loop calls image_redraw, which takes the
	// other one.
	if (stroke_redraw_running.test_and_set()) return NULL;
	// Whoever changes the layers marks the composite dirty, where it changed; nothing changed, nothing to redraw
	while (!s->image->stop_redraw)
		if (s->image->layers_dirty)
			image_redraw(s, 1);
		else
			sleep_ms(1);
	stroke_redraw_running.clear();
	return NULL;
}
