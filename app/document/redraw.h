// What follows a composite: the live volume of the columns it changed, the document view's redraw with its
// overlays, and the stroke redraw thread.
#pragma once

struct sound_t;

// With live synthesis on, after process_layers: requests a live volume run for the columns that the composites
// since the last call changed (composite_take_transposed); nothing when none was made. Any thread.
void live_volume_after_composite(sound_t *s);

// Composites when layers_dirty is set (and requests the live volume after it) and remakes the display buffer from
// the composite (or the current layer with "View Current Layer Only"), nearest neighbour when fast is set; unless
// stop_redraw is set copies it into the screen buffer at (view_x, view_y), draws the overlays and sets *dirty.
// Returns at once without a composite or while another view redraw runs on any thread.
void image_redraw(sound_t *s, int fast);

// Thread body (argument: the sound state) of the stroke redraw: redraws the view, compositing what the painting
// marked dirty, whenever the layers are marked dirty (looking every millisecond), until the document's stop_redraw
// is set. Returns at once while another one runs.
void *constant_image_redraw(void *sound_state);
