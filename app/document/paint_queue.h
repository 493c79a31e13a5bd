// The paint point queue: a ring of 128 points between the main loop, which enqueues one point per frame of a
// spray stroke, and a drain that paints them on one coalescing worker thread, so the main loop never waits for
// painting and no thread is started per point. Whoever finds no drain running becomes the drain; others return.
//
// Every decision about the ring, the drain's running state, the stroke's end and the stop request is taken under
// the ring's mutex, so a point enqueued as the drain finishes is painted by a new drain, never left for the next
// stroke, and a stroke released while points remain is ended by the drain (KEY_STROKE_END_DUE) exactly once.
#pragma once

#include <cstdint>

struct sound_t;

constexpr int PAINT_RING_SIZE = 128;
constexpr int PAINT_RING_MAX_PENDING = 125; // a point arriving with this many pending is dropped

// The call record of paint_point_queue, on the heap; the drain frees it.
typedef struct
{
	uint32_t *screen;
	sound_t *s;
	float f[5]; // x, y, rad_x, rad_y, strength (image pixels)
	int i[5];   // harm_count, erase, kind, new_click, role (0 enqueue, 1 drain)
	int layer;  // the layer index the point is painted into
} paint_point_record_t;

// Role 0: enqueues the record's point (the record stays the caller's); returns non-NULL when the ring took it.
// Role 1: the drain's thread function: frees the record, then, unless a drain runs, paints every queued point.
// When the ring empties after the stroke was released it redraws the view (compositing what the stroke marked
// dirty) and requests a synthesis restart keeping the blocks (redraw state 2) unless one is pending, then raises
// KEY_STROKE_END_DUE.
// A stop request (KEY_STOP_PAINTING) makes it drop what is queued; every exit of the drain clears the request.
void *paint_point_queue(void *record);

// Enqueues the point and requests a drain on the paint worker (which drains on the calling thread when no thread
// can be started). 1 when the ring took the point, 0 when it was dropped.
int paint_point_enqueue(uint32_t *screen, sound_t *s, int layer, float x, float y, float rad_x, float rad_y,
                        float strength, int harm_count, int erase, int kind, int new_click);

// The main loop's release of a spray stroke: clears KEY_STROKE; 1 when the stroke can end now (nothing queued,
// no drain running), 0 when the drain will raise KEY_STROKE_END_DUE once it has painted what remains.
int paint_stroke_release(void);
// Stops painting before the document is replaced: when a drain runs or points wait, raises KEY_STOP_PAINTING and
// waits (1 ms steps) until the drain clears it; the ring is emptied either way.
void paint_queue_stop(void);
// At the session's end: stops painting as paint_queue_stop does, then waits for the drain's worker to finish what
// it runs (a stroke's end and its redraw) and joins it. A later point starts it again.
void paint_queue_halt(void);
// 1 while points wait or a drain runs.
int paint_queue_busy(void);
