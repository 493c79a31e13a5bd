// The software renderer of the draw queue: a worker thread renders the compiled queue sector by sector into a
// float block, converts each block to 8-bit sRGB and stores it in the output (32-bit pixels with a pitch).
// Renders DQT_LINE_THIN_ADD, DQT_POINT_ADD, DQT_RECT_FULL, DQT_RECT_BLACK, DQT_PLAIN_FILL and DQT_BLIT_FLATTOP;
// every other entry is skipped.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/framebuffer.h"

// Where a frame is written: by default the framebuffer raster's srgb plane with a pitch of w pixels. The
// presentation may install a hook that locks its texture instead (1 when it gave pixels and a pitch in pixels).
typedef int (*drawq_soft_output_func_t)(framebuffer_t *f, uint32_t **pixels, int *pitch);
extern drawq_soft_output_func_t drawq_soft_output_hook;

// Hands the compiled queue of the current framebuffer to the worker (started on the first call); waits first for
// a frame still pending.
void drawq_soft_run(void);
// Waits for the pending frame, when there is one.
void drawq_soft_finish(void);
// Stops and joins the worker; nothing when it was never started.
void drawq_soft_quit(void);
// The worker; arg is the renderer's state.
void *drawq_soft_thread(void *arg);

// Block renderers: add one entry (its parameter words p) into a block of side x side pixels per plane (planes r, g,
// b, a, plane_size floats apart) whose top-left pixel is at (x0, y0).
void dqsb_draw_line_thin_add(const float *p, float *block, int side, int plane_size, int x0, int y0);
void dqsb_draw_point_add(const float *p, float *block, int side, int plane_size, int x0, int y0);
void dqsb_draw_rect_full_add(const float *p, float *block, int side, int plane_size, int x0, int y0);
void dqsb_draw_black_rect(const float *p, float *block, int side, int plane_size, int x0, int y0);
void dqsb_draw_plain_fill_add(const float *p, float *block, int side, int plane_size, int x0, int y0);
// data is the worker's copy of the data buffer (data_size bytes); reads stay inside it and inside the image.
void dqsb_blit_sprite_flattop(const float *p, float *block, int side, int plane_size, int x0, int y0,
                              const uint8_t *data, size_t data_size);

// The top-left dim pixels of a block as sRGB bytes in byte_order (0 r g b a, 1 a g b r, 2 b g r a, 3 a r g b in
// memory) into out, pitch pixels a row.
void dqs_block_to_srgb(uint32_t *out, float *block, int pitch, int byte_order, xyi_t dim, int sector_size,
                       int plane_size);

// The scalar twins, chosen when the processor lacks SSSE3 or SSE4.1 (and compared with the SIMD code by tests).
void dqs_set_scalar(int scalar); // forces the scalar code when non-zero, for tests
