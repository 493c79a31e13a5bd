// Sections: ring; consumer; replay.
#include "vantorlib/graphics/drawq_thread.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"

// Moves drawing calls to a consumer thread through a ring of typed records. A producer gets room
// from dqnq_new_entry, fills in the arguments and publishes them with dqnq_finish_entry; the
// consumer reads the type, lets dqnq_read_execute replay the arguments through the _dq functions
// and gives the bytes back. The atomic counts dqnq_ready and dqnq_free carry this exchange, while
// dqnq_write_pos belongs to the producer and dqnq_read_pos to the consumer. This table fixes a
// record's argument bytes, with 4 more taken by its type, and writer and replay must agree with
// it.
const int32_t dqnqt_arg_size[DQNQT_COUNT] = {0, 0,  0,  4,  52, 24, 32, 24, 24, 0, 0, 4,
                                             8, 36, 28, 28, 0,  0,  0,  0,  0,  0, 0, 40};

static inline int32_t ld(int32_t *v) { return __atomic_load_n(v, __ATOMIC_SEQ_CST); }
static inline void st(int32_t *v, int32_t x) { __atomic_store_n(v, x, __ATOMIC_SEQ_CST); }
static inline void add(int32_t *v, int32_t n) { __atomic_add_fetch(v, n, __ATOMIC_SEQ_CST); }
static inline int32_t xchg(int32_t *v, int32_t x) { return __atomic_exchange_n(v, x, __ATOMIC_SEQ_CST); }

static inline void cpu_relax(void) { __builtin_ia32_pause(); }

// ---- Ring ----

int32_t dqnq_read_type_id(const uint8_t *ring, size_t *pos)
{
	int32_t v;
	memcpy(&v, &ring[*pos], 4);
	*pos += 4;
	return v;
}

void dqnq_write_type_id(int32_t *at, int32_t v) { memcpy(at, &v, 4); }
void print_LE32(int32_t *at, int32_t v) { memcpy(at, &v, 4); }

void write_LE32(int32_t **p, int32_t v)
{
	memcpy(*p, &v, 4);
	(*p)++;
}

void write_LE64(void ***p, void *v)
{
	memcpy(*p, &v, 8);
	(*p)++;
}

void dqnq_reset(void)
{
	st(&fb->dqnq_read_pos, 0);
	fb->dqnq_write_pos = fb->dqnq_write_end = 0;
	st(&fb->dqnq_ready, 0);
	fb->dqnq_skipped = 0;
	st(&fb->dqnq_free, fb->dqnq_as);
}

int dqnq_init(void)
{
	framebuffer_t *f = fb;
	if (f->dqnq_data) return 1;
	f->dqnq_data = (uint8_t *)calloc(DQNQ_RING_BYTES, 1);
	if (f->dqnq_data == NULL) return 0;
	f->dqnq_as = DQNQ_RING_BYTES;
	vn_sem_init(&f->dqnq_wake_sem, 0);
	vn_sem_init(&f->dqnq_done_sem, 0);
	vn_mutex_init(&f->dqnq_mutex);
	dqnq_reset();
	st(&f->dqnq_sleeping, 0);
	st(&f->dqnq_drain, 0);
	// The ring state and this flag are set before the thread starts, because its loop ends at once
	// when the flag is 0.
	st(&f->dqnq_running, 1);
	int ret = vn_thread_create(&f->dqnq_thread, dqnq_thread, f);
	if (!ret) f->dqnq_thread = 0;
	return ret;
}

static void wake_consumer(framebuffer_t *f)
{
	if (xchg(&f->dqnq_sleeping, 0)) vn_sem_post(&f->dqnq_wake_sem);
}

void dqnq_quit(void)
{
	framebuffer_t *f = fb;
	if (f->dqnq_data == NULL) return;
	if (f->dqnq_thread)
	{
		// The consumer also stops between records on this flag, so records not yet replayed are
		// dropped; dqnq_drain_wait has to come first if they matter.
		st(&f->dqnq_running, 0);
		wake_consumer(f);
		vn_thread_join_and_null(&f->dqnq_thread);
	}
	vn_sem_destroy(&f->dqnq_wake_sem);
	vn_sem_destroy(&f->dqnq_done_sem);
	vn_mutex_destroy(&f->dqnq_mutex);
	free(f->dqnq_data);
	f->dqnq_data = NULL;
	f->dqnq_as = 0;
}

void dqnq_finish_entry(int id)
{
	fb->dqnq_write_pos = fb->dqnq_write_end;
	// Raised only after the arguments are written, since the consumer may read them as soon as the
	// count rises. id must be the one given to dqnq_new_entry.
	add(&fb->dqnq_ready, dqnqt_arg_size[id] + 4);
}

uint8_t *dqnq_new_entry(int id)
{
	framebuffer_t *f = fb;
	if (f->dqnq_data == NULL || id < 0 || id >= DQNQT_COUNT) return NULL;
	const int32_t need = dqnqt_arg_size[id] + 4, as = f->dqnq_as;
	int32_t w = f->dqnq_write_pos, end;

	if (w + need > as)
	{
		// With capacity 1000, position 980 and a record of 56 bytes, the marker goes to 980 and
		// the record to 0. With fewer than 4 bytes left no marker fits, and the consumer goes back
		// to 0 by itself.
		if (as - w >= 4)
		{
			// the marker's bytes come out of the free count like any record's (the consumer gives them
			// back)
			while (ld(&f->dqnq_free) < 4)
			{
				wake_consumer(f);
				cpu_relax();
			}
			add(&f->dqnq_free, -4);
			dqnq_write_type_id((int32_t *)&f->dqnq_data[w], DQNQT_WRAP);
			f->dqnq_write_end = w + 4;
			dqnq_finish_entry(DQNQT_WRAP);
		}
		// The tail still counts as free although the record cannot use it, so the wait below
		// subtracts it: from position 980 of 1000 these are 20 bytes, and a record of 56 needs 76
		// free.
		f->dqnq_skipped = as - w;
		w = 0;
		end = need;
	}
	else
		end = w + need;
	if (end == as)
	{
		f->dqnq_skipped = 0;
		end = 0;
	}

	while (ld(&f->dqnq_free) - f->dqnq_skipped < need)
	{
		wake_consumer(f);
		cpu_relax();
	}

	dqnq_write_type_id((int32_t *)&f->dqnq_data[w], id);
	f->dqnq_write_end = end;
	add(&f->dqnq_free, -need);
	wake_consumer(f);
	return &f->dqnq_data[w + 4];
}

void dqnq_drain_wait(void)
{
	framebuffer_t *f = fb;
	if (f->dqnq_data == NULL || f->dqnq_thread == 0) return;
	st(&f->dqnq_drain, 1);
	wake_consumer(f);
	vn_sem_wait(&f->dqnq_done_sem);
}

// ---- Consumer ----

int64_t dqnq_consume(framebuffer_t *f)
{
	const int32_t as = f->dqnq_as;
	int64_t count = 0;
	size_t pos = (size_t)ld(&f->dqnq_read_pos);
	// Fewer than 4 bytes cannot hold a type, so both sides take such a position as the start of
	// the ring.
	if (as - (int32_t)pos < 4) pos = 0;
	while (ld(&f->dqnq_ready) > 0 && ld(&f->dqnq_running))
	{
		const int32_t id = dqnq_read_type_id(f->dqnq_data, &pos);
		const int32_t size = id >= 0 && id < DQNQT_COUNT ? dqnqt_arg_size[id] : 0;
		add(&f->dqnq_ready, -(size + 4));
		count++;
		if (id == DQNQT_WRAP)
		{
			st(&f->dqnq_read_pos, 0);
			add(&f->dqnq_free, 4);
			pos = 0;
			continue;
		}
		int32_t expected = (int32_t)pos + size;
		if (as - expected < 4) expected = 0;
		dqnq_read_execute(id, &pos);
		if ((int32_t)pos != expected && expected > 0)
			wrfprintf(stderr, "Discrepancy in dqnq_thread for type %d: %d bytes\n", id,
			          (int32_t)pos - expected);
		// The size table decides where the next record starts, so a case that reads too much or
		// too little cannot shift the records after it.
		pos = (size_t)expected;
		st(&f->dqnq_read_pos, expected);
		// Given back after the replay, because the arguments are read in place and the producer
		// may overwrite freed bytes.
		add(&f->dqnq_free, size + 4);
	}
	return count;
}

void *dqnq_thread(void *arg)
{
	framebuffer_t *f = (framebuffer_t *)arg;
	fb = f; // the replay draws into the framebuffer that owns the ring

	while (ld(&f->dqnq_running))
	{
		if (ld(&f->dqnq_ready) > 0)
		{
			dqnq_consume(f);
			continue;
		}

		const int32_t drain = ld(&f->dqnq_drain);
		// The count may have been read as 0 just before the producer published its last record and
		// asked for the drain. One more look, made after the request was seen, finds such a record
		// before done is posted.
		if (drain == 1)
		{
			st(&f->dqnq_drain, 2); // confirmed on the next empty look
			continue;
		}
		if (drain == 2)
		{
			st(&f->dqnq_drain, 0);
			vn_sem_post(&f->dqnq_done_sem);
		}
		if (ld(&f->dqnq_drain) == 0)
		{
			// announce the sleep, then look again: a record or drain that came in between is not missed
			xchg(&f->dqnq_sleeping, 1);
			if (ld(&f->dqnq_ready) > 0 || ld(&f->dqnq_drain) != 0 || !ld(&f->dqnq_running))
				if (xchg(&f->dqnq_sleeping, 0)) continue; // nobody took the flag: no post is coming
			// If wake_consumer had already taken the flag, its post is used up here and does not
			// linger for a later sleep.
			vn_sem_wait(&f->dqnq_wake_sem);
		}
	}
	return NULL;
}

// ---- Replay ----

static float rd_f(const uint8_t *ring, size_t *pos)
{
	float v;
	memcpy(&v, &ring[*pos], 4);
	*pos += 4;
	return v;
}

static double rd_d(const uint8_t *ring, size_t *pos)
{
	double v;
	memcpy(&v, &ring[*pos], 8);
	*pos += 8;
	return v;
}

static rect_t rd_rect(const uint8_t *ring, size_t *pos)
{
	rect_t r;
	r.p0.x = rd_f(ring, pos);
	r.p0.y = rd_f(ring, pos);
	r.p1.x = rd_f(ring, pos);
	r.p1.y = rd_f(ring, pos);
	return r;
}

static frgb_t rd_rgb(const uint8_t *ring, size_t *pos, int with_alpha)
{
	frgb_t c;
	c.r = rd_f(ring, pos);
	c.g = rd_f(ring, pos);
	c.b = rd_f(ring, pos);
	c.a = with_alpha ? rd_f(ring, pos) : 1.f;
	return c;
}

void dqnq_read_execute(int id, size_t *pos)
{
	const uint8_t *ring = fb->dqnq_data;
	switch (id)
	{
	case DQNQT_BRACKET_OPEN:
		drawq_bracket_open_dq();
		break;
	case DQNQT_BRACKET_CLOSE:
		drawq_bracket_close_dq(dqnq_read_type_id(ring, pos));
		break;
	case DQNQT_LINE_THIN_ADD:
	{
		xy_t p1, p2;
		p1.x = rd_d(ring, pos);
		p1.y = rd_d(ring, pos);
		p2.x = rd_d(ring, pos);
		p2.y = rd_d(ring, pos);
		// Read in a statement of its own: function arguments have no fixed order of evaluation,
		// and two reads in one call could swap radius and colour. The record takes 32 + 4 + 16 =
		// 52 bytes.
		double radius = rd_f(ring, pos);
		draw_line_thin_dq(p1, p2, radius, rd_rgb(ring, pos, 1), 1.);
		break;
	}
	case DQNQT_POINT_ADD:
	{
		double x = rd_f(ring, pos), y = rd_f(ring, pos), radius = rd_f(ring, pos);
		draw_point_dq(x, y, radius, rd_rgb(ring, pos, 0), 1.);
		break;
	}
	case DQNQT_RECT_FULL:
	{
		rect_t box = rd_rect(ring, pos);
		double radius = rd_f(ring, pos);
		draw_rect_full_dq(box, radius, rd_rgb(ring, pos, 0), 1.);
		break;
	}
	case DQNQT_RECT_BLACK:
	case DQNQT_RECT_BLACK_INV:
	{
		rect_t box = rd_rect(ring, pos);
		double radius = rd_f(ring, pos), intensity = rd_f(ring, pos);
		if (id == DQNQT_RECT_BLACK)
			draw_black_rect_dq(box, radius, intensity);
		else
			draw_black_rect_inverted_dq(box, radius, intensity);
		break;
	}
	case DQNQT_EFFECT_NOARG:
		draw_effect_noarg_dq(dqnq_read_type_id(ring, pos));
		break;
	case DQNQT_EFFECT_ARG_DOUBLE:
	{
		int type = dqnq_read_type_id(ring, pos);
		draw_effect_arg_double_dq(type, rd_f(ring, pos));
		break;
	}
	case DQNQT_COL_MATRIX:
	{
		double m[9];
		for (int i = 0; i < 9; i++) m[i] = rd_f(ring, pos);
		draw_colour_matrix_dq(m);
		break;
	}
	case DQNQT_CIRCLE_FULL:
	case DQNQT_CIRCLE_HOLLOW:
	{
		double x = rd_f(ring, pos), y = rd_f(ring, pos), circrad = rd_f(ring, pos), radius = rd_f(ring, pos);
		draw_circle_dq(id == DQNQT_CIRCLE_FULL ? 0 : 2, x, y, circrad, radius, rd_rgb(ring, pos, 0), 1.);
		break;
	}
	case DQNQT_VOBJ:
	{
		const vobj_t *o;
		// The record holds the object's address, not a copy, so the object must still exist when
		// the consumer gets here.
		memcpy(&o, &ring[*pos], sizeof o);
		*pos += 8;
		double x = rd_f(ring, pos), y = rd_f(ring, pos), scale = rd_f(ring, pos), radius = rd_f(ring, pos);
		draw_vobj_fullarg_dq(o, x, y, scale, 0., radius, rd_rgb(ring, pos, 1));
		break;
	}
	default:
		wrfprintf(stderr, "Unhandled DQNQ type %d in dqnq_read_execute().\n", id);
		// Skips the arguments so that pos ends where the size table expects it.
		if (id >= 0 && id < DQNQT_COUNT) *pos += dqnqt_arg_size[id];
	}
}
