// Functions on the document's layer records: defaults, the derived off states of groups, moving layers, changing
// the document's size, and the one-level undo buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/layered_image.h"

struct sound_t;

// The current layer when it has pixels and the document a composite, else NULL.
layer_t *current_image_layer(layered_image_t *doc);

// The count of layer pixel releases, read under layers_mutex. A thread that keeps a layer's pixel pointer beyond
// the lock compares it again under the lock before it writes through the pointer.
int64_t layer_pixels_change(layered_image_t *doc);
// Bumps that count (under layers_mutex, which the caller may hold). Whatever frees or replaces a layer's pixels
// (deleting or merging a layer, a dimension change, a reload) calls it.
void layer_pixels_freed(layered_image_t *doc);

// Resets the current layer's gamma (1), blending mode (0), convolution centre (width / 2, height / 2 truncated),
// conv_set and off; group_off, the name and the pixels stay. Nothing when selected is outside the layer array.
void layer_defaults(layered_image_t *doc);
// The same for a given layer record, its centre from doc's size.
void layer_defaults_fullarg(layered_image_t *doc, layer_t *layer);

// Recomputes every layer's group_off: 1 for a layer that is off and for every layer of a group whose separator is
// off (the separator included), 0 otherwise. Reads group, which compositing assigns.
void process_layer_disabling(layered_image_t *doc);

// Exchanges the current layer's record with its neighbour above (direction +1) or below (-1); selected follows it,
// redraw_state becomes 1 and "Move layer up" or "Move layer down" is recorded. Nothing at either end of the stack,
// without a composite or without a valid current layer.
void move_layer(layered_image_t *doc, int direction);

// Under layers_mutex: the current layer becomes the undo buffer shifted by (dx, dy) whole pixels, uncovered pixels
// 0. Nothing for a separator.
void move_tool_layer_abs(sound_t *s, int dx, int dy);

// Changes the document size to width x height; without crop a smaller size along an axis keeps the current one.
// Layers keep their top-left overlap, zero-filled elsewhere; originals and centres are untouched. The colours go,
// the composite is made anew (zeroed), the group, transposed and undo buffers are released (made again at the new
// size when first needed) and the view is reset. Also makes the first composite of a document that has none.
// Sizes below 1 are refused with a message; when memory runs out the document is left as it was. The caller marks
// the layers dirty. 1 when done, 0 when refused.
int new_dimensions(layered_image_t *doc, int width, int height, int crop);
// The dimension change itself, for width x height (both at least 1): every layer's pixels become
// remake(pixels, old width, old height, width, height) (a new image, or NULL when out of memory), then as
// new_dimensions. 1 when done; 0 when memory ran out, the document left as it was.
int replace_dimensions(layered_image_t *doc, int width, int height,
                       float **(*remake)(float **old, int ow, int oh, int w, int h));

// new_dimensions for a document whose layers hold no pixels (an emptied one), with its new composite made already:
// image, width x height and zeroed, which the document owns (freed when refused). 1 when done, else 0.
int dimensions_with_composite(layered_image_t *doc, int width, int height, float **image);

// Copies the current layer's pixels into buffer (height x width rows). Nothing for NULL or a separator.
void layer_to_buffer(layered_image_t *doc, float **buffer);
// The undo buffer, made zeroed (under layers_mutex) when the document has none yet; NULL without a composite or
// after a message when memory runs out. An undo buffer never filled reads as zeros.
float **layer_undo_plane(layered_image_t *doc);
// layer_to_buffer(doc, layer_undo_plane(doc)), after which Undo exchanges them; a separator leaves nothing to undo.
// The undo buffer is had before what Undo held is forgotten: 0 when done (a separator too); -1 when the buffer cannot
// be made, nothing said (the thread's last error has the memory rule's words), the layer and what Undo holds left as
// they were. The caller then refuses its edit.
int layer_to_undo(layered_image_t *doc);
// The selection changed: Undo has nothing to take back until the next edit of the new layer copies it
// (layer_to_undo), so a selection costs no copy. What the stack undo keeps is released.
void layer_undo_selected(layered_image_t *doc);
// Bytes copied into the undo buffer by layer_to_undo since the start (read by tests).
extern std::atomic<int64_t> layer_undo_bytes_copied;
// Copies the undo buffer back into the current layer. Nothing for a separator.
void undo_to_layer(layered_image_t *doc);
// Undo: exchanges the current layer's pixels with the undo buffer's, so that a second call redoes; sets
// redraw_state to 1. Nothing for a separator or without a composite. 1 when done or nothing was to be done; 0 when
// the undo buffer cannot be made (the thread's last error says why), nothing changed.
int layer_undo_swap(layered_image_t *doc);

// The undo of the stack commands. After one of them Undo (layer_undo) brings back the stack and the selection as
// they were before it, and a second Undo makes the change again; layer_to_undo, which every edit of a layer's
// pixels and every change of selection calls first, goes back to the undo of the current layer's pixels.
// Layer index was just inserted; prev_selected was the selection before.
void layer_undo_inserted(layered_image_t *doc, int index, int prev_selected);
// Layers index and index + 1 just exchanged places; prev_selected was the selection before.
void layer_undo_exchanged(layered_image_t *doc, int index, int prev_selected);
// Under layers_mutex: takes layer index out of the stack (the layers above move down) and keeps it for Undo; the
// caller then moves the selection. Without a valid index nothing happens.
void layer_remove_for_undo(layered_image_t *doc, int index);
// Under layers_mutex: merges the selected layer into the one below (merge_two_layers), takes it out as above and
// selects the one below; Undo brings both back as they were. The caller checks that both hold pixels. 1 when done;
// 0 when the undo buffer, which keeps the layer below, cannot be made (the thread's last error says why): nothing
// changed, what Undo holds kept.
int layer_merge_down_for_undo(layered_image_t *doc);
// Releases what the stack undo keeps (a removed layer); Undo then does nothing until the next layer_to_undo. The
// document's size changes, its release and an opened file call it.
void layer_undo_forget(layered_image_t *doc);
// Undo: the last stack change is exchanged with the stack as it was, else the current layer's pixels with the
// undo buffer (layer_undo_swap). Marks the composite dirty; 1 when anything was exchanged, 0 when there was
// nothing to undo, -1 when the undo buffer cannot be made (the thread's last error says why; nothing changed).
int layer_undo(layered_image_t *doc);
