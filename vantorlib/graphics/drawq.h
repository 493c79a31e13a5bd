// The draw queue: drawing calls append entries (a type word and parameter words, drawq_types.h) to the current
// framebuffer's queue and register them in the square screen sectors they can touch; once a frame the queue is
// compiled into one entry list per sector and rendered. use_drawq selects it (1 OpenCL, 2 software).
#pragma once

#include <cstdint>
#include <cstring>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/drawq_types.h"
#include "vantorlib/graphics/framebuffer.h"

// Time stamps of a queue run in the framebuffer's timing ring (after the presentation's own).
enum
{
	FRAME_T_DQ_START = 5,
	FRAME_T_DQ_COMPILED,
	FRAME_T_DQ_UPLOADED,
	FRAME_T_DQ_FLUSHED,
	FRAME_T_GPU_START,
	FRAME_T_GPU_END,
};

#define DRAWQ_MAX_SECTOR_COUNT 17000

// Sets the queue up for the current framebuffer (sectors from maxdim, lists, a 1 MB data buffer, the recording
// queue when use_dqnq asks for it); returns the framebuffer.
framebuffer_t *drawq_alloc(void);
// Frees the lists; the data buffer and table stay.
void drawq_free(void);
// Empties the queue for the next frame; once backgrounds are used (drawq_add_background) the new frame starts with
// an empty placeholder for its background, registered in every visible sector, so that whatever registers only in
// sectors already drawn (darkening, effects) finds the background there.
void drawq_reinit(void);
// Appends that placeholder (an image of no pixels); called by drawq_reinit.
void drawq_reserve_background(void);
// Parameter words of an entry type (0 outside 2 to 25).
int drawq_entry_size(int type);
// The smallest sector side (as a power of two, from 4) for which a maxdim screen has at most 16999 sectors;
// *count and *per_row get the sector count and sectors per row.
int drawq_choose_sector_size(xyi_t maxdim, int32_t *count, int32_t *per_row);

// Appends an entry of type and returns its parameter words to fill; null without a queue or while minimised.
// The entry is registered nowhere until the caller registers sectors.
float *drawq_add_to_main_queue(int type);
// Stores an integer parameter word.
static inline void dq_set_int(float *p, int32_t v) { memcpy(p, &v, sizeof v); }

// 1 when r grown by rad on each side touches the window; *box is then the inclusive sector range.
int drawq_get_bounding_box(recti_t *box, rect_t r, xy_t rad);
// Registers the current entry in every sector of the inclusive range; their bracket level becomes 0.
void drawq_add_sectors_for_area(recti_t box);
// Registers the current entry in one sector, keeping its bracket level.
void drawq_add_sector_id_nopending(int sector);
// Registers the current entry in one sector; its bracket level becomes 0.
void drawq_add_sector_id(int sector);
// Registers the current entry in every visible sector that holds entries and no open bracket.
void drawq_add_sectors_for_already_set_sectors(void);
// 1 when the sector holds entries and no bracket opened since its last drawing entry.
int drawq_sector_already_set(int sector);
// Visible sectors: columns and rows covering the window.
xyi_t drawq_visible_sectors(void);

// Builds sector_pos and entry_list from the registrations.
void drawq_compile_lists(void);
// Withdraws the latest registration of sector (for is_bracket, that of the latest entry registered in every
// visible sector, sector_pos_xy being the sector's column and row).
void drawq_remove_prev_entry_for_sector(int sector, int is_bracket, xyi_t sector_pos_xy);

// Brackets: open through the recording queue or directly; the direct forms do nothing without a queue.
void drawq_bracket_open(void);
void drawq_bracket_open_dq(void);
void drawq_bracket_close_dq(int blend);
// A DQT_TEST1 entry in every visible sector.
void drawq_test1(void);

// Effect entries, registered in the sectors already set.
void draw_effect_noarg_dq(int type);
void draw_effect_arg_double_dq(int type, double v);
void draw_colour_matrix_dq(double m[9]); // NaN values stored as 0
void draw_effect_arg_double(int type, double v);
void draw_colour_matrix(double m[9]);

// Renders the frame's queue (OpenCL up to the kernel launch, or the software renderer) and empties it.
void drawq_run(void);

// The draw-queue program's OpenCL source with the kernel "draw_queue_srgb_buf_kernel" (drawq_kernel_source by
// default); when null, a run in OpenCL mode has no kernel and only empties the queue.
extern const char *drawq_cl_source;
// Pixels the OpenCL output buffer cl_srgb holds: maxdim rounded up to whole sectors, 4 bytes each.
size_t drawq_cl_output_pixels(void);
