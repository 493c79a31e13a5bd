// The software renderer's worker and its strict handshake with the drawing thread.
#include "vantorlib/graphics/drawq_soft.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/graphics/drawq.h"

// Renders compiled frames on a second thread while the drawing thread goes on. drawq_soft_run
// waits for the previous frame, picks the output pixels, copies the queue into dqs and posts go;
// the worker then walks the sectors, accumulates their entries in a float block, converts it into
// the output and posts done. drawq_soft_finish takes that post. No lock guards dqs: the drawing
// thread may change the copies, the blocks and the output pointer only between a finish and the
// next go, so the order of these calls must be kept.
drawq_soft_output_func_t drawq_soft_output_hook = NULL;

typedef struct
{
	int32_t running;
	vn_thread_t thread;
	vn_sem_t go, done; // the caller releases a frame on go; the worker signals done
	// Set by drawq_soft_run before go is posted and cleared by drawq_soft_finish; it keeps done
	// from being waited for twice, which would block for ever.
	int32_t pending;

	// the worker's own copies
	std::vector<uint8_t> data;
	std::vector<int32_t> drawq_data, sector_pos, entry_list;

	int32_t sector_size, sector_w;
	uint32_t *out;
	int32_t pitch, byte_order, w, h;
	frame_timing_t *timing;

	int32_t worker_index, worker_count;
	float *block[4]; // one per possible worker: four planes of side x side floats
	int32_t block_side;
} dqs_data_t;

static dqs_data_t *dqs;

template <class T> static void copy_into(std::vector<T> &dst, const T *src, size_t n)
{
	if (dst.size() < n) dst.resize(n);
	if (n) memcpy(dst.data(), src, n * sizeof(T));
}

static void render_frame(dqs_data_t *d)
{
	const int side = 1 << d->sector_size, plane = side * side;
	// Rounded up so that partial sectors at the edges are drawn: a width of 100 with a side of 32
	// gives 4 columns, the last with 100 - 96 = 4 visible pixels.
	const int rows = (d->h + side - 1) / side, cols = (d->w + side - 1) / side;
	float *block = d->block[d->worker_index];
	const size_t dq_words = d->drawq_data.size();
	for (int row = d->worker_index; row < rows; row += d->worker_count)
		for (int c = 0; c < cols; c++)
		{
			const int x0 = c * side, y0 = row * side;
			const xyi_t vis = xyi(d->w - x0 < side ? d->w - x0 : side, d->h - y0 < side ? d->h - y0 : side);
			uint32_t *out = &d->out[(size_t)y0 * d->pitch + x0];
			const int32_t start = d->sector_pos[c + row * d->sector_w];
			// A negative position marks a sector without entries: its visible pixels are zeroed
			// directly, without block or conversion.
			if (start < 0)
			{
				for (int j = 0; j < vis.y; j++)
					memset(&out[(size_t)j * d->pitch], 0, (size_t)vis.x * 4);
				continue;
			}

			memset(block, 0, (size_t)plane * 4 * sizeof(float));
			// The list holds a count and then that many word offsets into drawq_data. Their order
			// matters, since a black rectangle scales what earlier entries have put in the block.
			const int32_t n = d->entry_list[start];
			for (int32_t k = 0; k < n; k++)
			{
				const int32_t q = d->entry_list[start + 1 + k];
				// Word 0 holds the queue's length, so no entry can start there.
				if (q < 1 || (size_t)q >= dq_words) continue;
				const float *p = (const float *)&d->drawq_data[q + 1];
				switch (d->drawq_data[q])
				{
				case DQT_LINE_THIN_ADD:
					dqsb_draw_line_thin_add(p, block, side, plane, x0, y0);
					break;
				case DQT_POINT_ADD:
					dqsb_draw_point_add(p, block, side, plane, x0, y0);
					break;
				case DQT_RECT_FULL:
					dqsb_draw_rect_full_add(p, block, side, plane, x0, y0);
					break;
				case DQT_RECT_BLACK:
					dqsb_draw_black_rect(p, block, side, plane, x0, y0);
					break;
				case DQT_PLAIN_FILL:
					dqsb_draw_plain_fill_add(p, block, side, plane, x0, y0);
					break;
				case DQT_BLIT_FLATTOP:
					dqsb_blit_sprite_flattop(p, block, side, plane, x0, y0, d->data.data(),
					                         d->data.size());
					break;
				default:
					break; // brackets, effects and the other types are not rendered here
				}
			}
			dqs_block_to_srgb(out, block, d->pitch, d->byte_order, vis, d->sector_size, plane);
		}
}

void *drawq_soft_thread(void *arg)
{
	dqs_data_t *d = (dqs_data_t *)arg;
	thread_set_high_priority(); // refused without the right: the worker then runs at normal priority
	for (;;)
	{
		vn_sem_wait(&d->go);
		// Tested after the wait because drawq_soft_quit also posts go to end the thread; no done
		// is posted then.
		if (!__atomic_load_n(&d->running, __ATOMIC_SEQ_CST)) break;
		if (d->timing && d->worker_index == 0) d->timing->t[FRAME_T_GPU_START] = get_time_hr();
		render_frame(d);
		if (d->timing) d->timing->t[FRAME_T_GPU_END] = get_time_hr();
		vn_sem_post(&d->done);
	}
	return NULL;
}

void drawq_soft_run(void)
{
	framebuffer_t *f = fb;
	if (dqs == NULL)
	{
		// The parentheses zero the plain members, so the blocks start as null pointers, which free
		// accepts, and nothing is pending.
		dqs = new dqs_data_t();
		dqs->running = 1;
		dqs->worker_count = 1;
		vn_sem_init(&dqs->go, 0);
		vn_sem_init(&dqs->done, 0);
		if (!vn_thread_create(&dqs->thread, drawq_soft_thread, dqs))
		{
			vn_sem_destroy(&dqs->go);
			vn_sem_destroy(&dqs->done);
			for (int i = 0; i < 4; i++) free(dqs->block[i]);
			delete dqs;
			dqs = NULL;
			return;
		}
	}
	drawq_soft_finish(); // strict alternation: the previous frame is done before this one is copied

	uint32_t *pixels = (uint32_t *)f->r.srgb;
	int pitch = f->w;
	if (drawq_soft_output_hook && !drawq_soft_output_hook(f, &pixels, &pitch)) return;
	if (pixels == NULL || f->sector_size > 12) return;
	const int side = 1 << f->sector_size;
	if (dqs->block_side < side)
	{
		for (int i = 0; i < dqs->worker_count; i++)
		{
			free(dqs->block[i]);
			dqs->block[i] = (float *)calloc((size_t)4 * side * side, sizeof(float));
			if (dqs->block[i] == NULL)
			{
				// Makes the next frame allocate again; this frame is dropped with nothing pending.
				dqs->block_side = 0;
				return;
			}
		}
		dqs->block_side = side;
	}
	if (pixels != (uint32_t *)f->r.srgb) f->texture_locked = 1; // the hook gave its texture

	copy_into(dqs->data, f->data, f->data ? f->data_cl_as : 0);
	copy_into(dqs->drawq_data, f->drawq_data, (size_t)f->drawq_data[0]);
	copy_into(dqs->sector_pos, f->sector_pos, (size_t)f->sector_count);
	copy_into(dqs->entry_list, f->entry_list, (size_t)f->entry_list_size);
	// copy_into grows a vector but never shrinks it. The worker uses these two sizes as bounds for
	// offsets, so they are cut to the exact lengths.
	dqs->data.resize(f->data ? f->data_cl_as : 0);
	dqs->drawq_data.resize((size_t)f->drawq_data[0]);

	dqs->sector_size = f->sector_size;
	dqs->sector_w = f->sector_w;
	dqs->out = pixels;
	dqs->pitch = pitch;
	dqs->byte_order = f->pixel_order;
	dqs->w = f->w;
	dqs->h = f->h;
	dqs->timing = f->timing && f->timing_as > 0 ? &f->timing[f->timing_index] : NULL;
	dqs->pending = 1;

	if (dqs->timing) dqs->timing->t[FRAME_T_DQ_UPLOADED] = dqs->timing->t[FRAME_T_DQ_FLUSHED] = get_time_hr();
	vn_sem_post(&dqs->go);
}

void drawq_soft_finish(void)
{
	if (dqs == NULL || !dqs->pending) return;
	vn_sem_wait(&dqs->done);
	dqs->pending = 0;
}

void drawq_soft_quit(void)
{
	if (dqs == NULL) return;
	drawq_soft_finish();
	// Cleared before go is posted, so that the woken worker sees it and leaves its loop.
	__atomic_store_n(&dqs->running, 0, __ATOMIC_SEQ_CST);
	vn_sem_post(&dqs->go);
	vn_thread_join_and_null(&dqs->thread);
	vn_sem_destroy(&dqs->go);
	vn_sem_destroy(&dqs->done);
	for (int i = 0; i < 4; i++) free(dqs->block[i]);
	delete dqs;
	dqs = NULL;
}
