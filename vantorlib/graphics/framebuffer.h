// The drawing target: the screen raster with its size, presentation handles and draw-queue state,
// the global framebuffer fbs and the thread's current framebuffer fb.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/threads.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/cl_types.h"
#include "vantorlib/graphics/raster.h"

#include "vantorlib/geometry/rect.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
typedef void *SDL_GLContext;

// One frame's time stamps in seconds.
typedef struct
{
	double t[11];
} frame_timing_t;

// An entry of the OpenCL data table: a host buffer's copy at [start, end) of the data buffer.
typedef struct
{
	size_t start, end;
	int frames_unused;
	void *host_ptr;
} cl_data_table_elem_t;

// A pair of the data table's host-pointer hash index.
typedef struct
{
	int32_t index, next;
} cl_data_hash_pair_t;

typedef struct
{
	raster_t r;
	int32_t w, h;
	rect_t clip_rect;
	xyi_t maxdim;
	int32_t use_drawq; // 0 direct, 1 OpenCL draw queue, 2 software draw queue
	int32_t use_dqnq;
	int32_t pixel_order;
	int64_t frame_count;
	xyi_t real_dim;
	int32_t pixel_ratio, new_pixel_ratio, prev_pixel_ratio;
	SDL_Window *window;
	SDL_Renderer *renderer;
	SDL_Texture *texture;
	int32_t fullscreen_on, texture_locked;
	xyi_t saved_window_pos, saved_window_dim;

	// frame timing ring
	frame_timing_t *timing;
	int32_t timing_as, timing_count, timing_index;
	double target_period;

	// host mirror of the OpenCL data buffer
	uint8_t *data;

	// draw queue
	int32_t *drawq_data;
	size_t drawq_as;
	int32_t sector_size, sector_w, sector_count, max_sector_count;
	int32_t *sector_entry_count;
	size_t sector_entry_count_as;
	int32_t *sector_bracket_level;
	size_t sector_bracket_level_as;
	int32_t *pending_list;
	size_t pending_list_as;
	int32_t *entry_pending_pos;
	size_t entry_pending_pos_as;
	int32_t entry_count;
	int32_t *sector_pos;
	size_t sector_pos_as;
	int32_t *entry_list;
	size_t entry_list_as;
	int32_t entry_list_size;
	// the background image under a frame: 1 + the number of its entry (drawn first in every sector; 0 none), the
	// drawq_data index of a placeholder reserved at the frame's start (0 none), and whether frames reserve one
	int32_t drawq_background, drawq_background_pos, drawq_background_wanted;
	void *drawq_soft_data; // software renderer state

	// threaded recording queue
	uint8_t *dqnq_data;
	int32_t dqnq_as;
	int32_t dqnq_read_pos, dqnq_write_pos, dqnq_write_end;
	int32_t dqnq_free, dqnq_ready; // changed with atomic additions by both threads
	int32_t dqnq_skipped;
	int32_t dqnq_sleeping, dqnq_drain;
	vn_sem_t dqnq_wake_sem, dqnq_done_sem;
	vn_mutex_t dqnq_mutex;
	vn_thread_t dqnq_thread;
	int32_t dqnq_running;

	// CL/GL interop
	uint32_t gl_tex;
	struct _cl_mem *cl_srgb;
	int32_t interop_user_sync;
	int32_t opt_clfinish, opt_glfinish, opt_interop_sync;
	SDL_GLContext gl_ctx;

	clctx_t clctx;

	struct _cl_mem *data_cl;
	size_t data_cl_as;

	int32_t first_frame_done;
	int32_t minimised;

	// OpenCL data table
	cl_data_table_elem_t *data_table;
	int32_t data_table_count, data_table_as;
	size_t data_write_pos, data_free_end, data_upload_start;
	int32_t data_insert_index, data_search_needed;
	cl_data_hash_pair_t *data_hash_bucket; // 65536 buckets
	cl_data_hash_pair_t *data_hash_chain;
	int32_t data_hash_chain_count, data_hash_chain_as;
} framebuffer_t;

extern framebuffer_t fbs;              // the program's framebuffer
extern thread_local framebuffer_t *fb; // the thread's current framebuffer, &fbs at start
extern double drawing_thickness;       // default line thickness of a new view, 0.8

// A zero-filled framebuffer whose screen raster is make_raster(NULL, dim, maxdim, mode); maxdim (0, 0) means dim.
framebuffer_t init_framebuffer(xyi_t dim, xyi_t maxdim, int mode);

// A thread's private framebuffer is made by init_tls_fb (vantorlib/gui/zoom.h, which also resets the view);
// free_tls_fb frees it and points fb back at fbs.
void free_tls_fb(void);

// Outside the draw-queue modes grows every screen plane the raster owns to hold dim.x * dim.y elements (by 1.2,
// zero-filled; the drawing plane, lrgb or frgb by use_frgb, is made when missing) and stores the new count in as;
// then sets the size fields to dim. Planes the raster does not own are left alone: those in r.borrowed and, in
// direct mode with a texture, the srgb plane (the presentation points it at the texture memory). A negative size
// or one above RASTER_MAX_PIXELS is refused with a message and changes nothing.
framebuffer_t *enlarge_framebuffer(xyi_t dim);

// Outside the draw-queue modes zeroes w x h pixels of the screen plane (frgb when use_frgb is set, else lrgb).
void screen_blank(void);

// min(1, 0.5 (y + 1 + (sqrt(1.25) - 1) - sqrt((y - 1)^2 + 0.25))), y = x / k
double intensity_scaling(double x, double k);

// When min_thickness exceeds *thickness: *brightness *= *thickness / min_thickness, *thickness = min_thickness.
void thickness_limit(double *thickness, double *brightness, double min_thickness);
