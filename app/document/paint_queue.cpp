// The paint point ring and its drain.
#include "app/document/paint_queue.h"

#include <cstdlib>
#include <mutex>

#include "app/document/redraw.h"
#include "app/document/spray.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/coalescing_worker.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"

typedef struct
{
	sound_t *s; // each point carries its own state: a late drain thread may hold another's record
	float f[5];
	int i[4]; // harm_count, erase, kind, new_click
	int layer;
} queued_point_t;

// The ring; every field is used under mutex only
static struct
{
	std::mutex mutex;
	queued_point_t slot[PAINT_RING_SIZE];
	bool valid[PAINT_RING_SIZE];
	int rd, wr, pending;
	bool running;     // a drain is painting, or ending a stroke
	bool stroke_open; // points were queued since the last stroke end
	sound_t *last_s;  // the state of the last point queued
} ring;

static void ring_reset(void)
{
	for (bool &v : ring.valid) v = false;
	ring.rd = ring.wr = ring.pending = 0;
}

// Enqueue under the mutex; true when taken
static bool ring_push(const paint_point_record_t *r)
{
	std::lock_guard<std::mutex> lock(ring.mutex);
	if (ring.pending >= PAINT_RING_MAX_PENDING) return false;
	queued_point_t &q = ring.slot[ring.wr];
	q.s = r->s;
	for (int k = 0; k < 5; k++) q.f[k] = r->f[k];
	for (int k = 0; k < 4; k++) q.i[k] = r->i[k];
	q.layer = r->layer;
	ring.valid[ring.wr] = true;
	ring.pending++;
	ring.wr = (ring.wr + 1) % PAINT_RING_SIZE;
	ring.valid[ring.wr] = false;
	ring.stroke_open = true;
	ring.last_s = r->s;
	return true;
}

// Under the mutex: whether the drain ends the stroke now (it was released and its points are all taken)
static bool claim_stroke_end(void)
{
	const bool end = ring.stroke_open && key[KEY_STROKE] == 0;
	if (end) ring.stroke_open = false;
	return end;
}

// Under the mutex: the drain stops; the stop request is answered on every exit
static void drain_stop_locked(void)
{
	ring.running = false;
	key[KEY_DRAIN_RUNNING] = 0;
	key[KEY_STOP_PAINTING] = 0;
}

// The end of a released stroke: a smooth redraw and a restart that keeps the blocks, unless one is pending
static void end_stroke(sound_t *s, bool stopped)
{
	layered_image_t *doc = s ? s->image : NULL;
	if (!stopped && doc && doc->redraw_state == 0)
	{
		image_redraw(s, 0); // composites what the stroke marked dirty
		key[KEY_REDRAW] = 1;
		key[KEY_REDRAW_STATE_VAL] = 2;
		key[KEY_REDRAW_STATE_REQ] = 1;
	}
	key[KEY_STROKE_END_DUE] = 1;
}

static void drain(void)
{
	{
		std::lock_guard<std::mutex> lock(ring.mutex);
		if (ring.running) return; // the running drain paints this point
		ring.running = true;
		key[KEY_DRAIN_RUNNING] = 1;
	}

	for (;;)
	{
		queued_point_t p;
		{
			std::unique_lock<std::mutex> lock(ring.mutex);
			if (!ring.valid[ring.rd])
			{
				if (!claim_stroke_end())
				{
					drain_stop_locked();
					return;
				}
				// Still running while the stroke ends, so a point queued meanwhile is painted after it
				sound_t *s = ring.last_s;
				lock.unlock();
				end_stroke(s, false);
				continue;
			}
			p = ring.slot[ring.rd];
			ring.valid[ring.rd] = false;
			ring.pending--;
			ring.rd = (ring.rd + 1) % PAINT_RING_SIZE;
			if (key[KEY_STOP_PAINTING])
			{
				ring_reset();
				const bool end = claim_stroke_end();
				drain_stop_locked();
				lock.unlock();
				if (end) end_stroke(p.s, true);
				return;
			}
		}
		paint_point_abs_layer(p.s, p.layer, p.i[0], p.i[1], p.i[2], p.i[3], p.f[0], p.f[1], p.f[2], p.f[3],
		                      p.f[4]);
	}
}

static void drain_job(void *) { drain(); }

// The drain's worker, made on first use and kept for the process's life.
static vn_coalescing_worker_t *drain_worker(void)
{
	static vn_coalescing_worker_t *const w = vn_worker_new(drain_job, NULL, 0);
	return w;
}

void *paint_point_queue(void *record)
{
	paint_point_record_t *r = (paint_point_record_t *)record;
	if (r == NULL) return NULL;
	if (r->i[4] == 0) return ring_push(r) ? record : NULL;
	free(r);
	drain();
	return NULL;
}

int paint_point_enqueue(uint32_t *screen, sound_t *s, int layer, float x, float y, float rad_x, float rad_y,
                        float strength, int harm_count, int erase, int kind, int new_click)
{
	paint_point_record_t r = {
	    screen, s, {x, y, rad_x, rad_y, strength}, {harm_count, erase, kind, new_click, 0}, layer};
	if (!ring_push(&r)) return 0;
	vn_worker_request(drain_worker());
	return 1;
}

int paint_stroke_release(void)
{
	std::lock_guard<std::mutex> lock(ring.mutex);
	key[KEY_STROKE] = 0;
	if (ring.running || ring.pending > 0) return 0; // the drain sees the release when it empties the ring
	ring.stroke_open = false;
	return 1;
}

void paint_queue_stop(void)
{
	{
		std::lock_guard<std::mutex> lock(ring.mutex);
		if (!ring.running && ring.pending == 0) return;
		key[KEY_STOP_PAINTING] = 1;
	}
	while (key[KEY_STOP_PAINTING]) sleep_ms(1);
}

void paint_queue_halt(void)
{
	paint_queue_stop();
	vn_worker_halt(drain_worker()); // the stroke's end, which redraws the view, has run when this returns
}

int paint_queue_busy(void)
{
	std::lock_guard<std::mutex> lock(ring.mutex);
	return ring.running || ring.pending > 0;
}
