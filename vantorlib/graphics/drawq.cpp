// Sections: set-up; entries; sectors; brackets and effects.
#include "vantorlib/graphics/drawq.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/memory.h"
#include "vantorlib/graphics/cl_data_table.h"
#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/drawq_thread.h"
#include "vantorlib/graphics/opencl_wrap.h"

// ---- Set-up ----

int drawq_choose_sector_size(xyi_t maxdim, int32_t *count, int32_t *per_row)
{
	// Looks for the smallest sectors whose number fits the limit. A 1920x1080 area takes 120 * 68
	// = 8160 sectors at s = 4 and 60 * 34 = 2040 at s = 5. The result is the shift, not the side,
	// and the stop at 30 ends the search for any size.
	const int64_t mx = maxdim.x > 1 ? maxdim.x : 1, my = maxdim.y > 1 ? maxdim.y : 1;
	int s = 4;
	for (;; s++)
	{
		const int64_t side = (int64_t)1 << s, cx = (mx + side - 1) >> s, cy = (my + side - 1) >> s;
		if (cx * cy <= DRAWQ_MAX_SECTOR_COUNT - 1 || s >= 30)
		{
			*count = (int32_t)(cx * cy);
			*per_row = (int32_t)cx;
			return s;
		}
	}
}

// Grows a 32-bit word array to hold n words (factor 2, zero-filled).
static void grow_words(int32_t **a, size_t *as, size_t n)
{
	// Growth may move the array, so pointers into it must be taken again afterwards.
	if (n > *as) *as = alloc_enough_pattern(a, n, *as, sizeof(int32_t), 0, 2.);
}

framebuffer_t *drawq_alloc(void)
{
	// Queued work may still be reading the buffers, so it has to finish before they are freed.
	if (fb->use_drawq == 1 && fb->clctx.command_queue)
		clFinish_wrap(fb->clctx.command_queue);
	else if (fb->use_drawq == 2)
		drawq_soft_finish();
	drawq_free();
	data_cl_alloc(1);

	fb->max_sector_count = DRAWQ_MAX_SECTOR_COUNT;
	// The grid covers the larger of the window and maxdim, so it also fits a window beyond maxdim.
	xyi_t maxdim = fb->maxdim;
	if (maxdim.x < fb->w) maxdim.x = fb->w;
	if (maxdim.y < fb->h) maxdim.y = fb->h;
	fb->sector_size = drawq_choose_sector_size(maxdim, &fb->sector_count, &fb->sector_w);

	grow_words(&fb->drawq_data, &fb->drawq_as, 262144);
	grow_words(&fb->sector_pos, &fb->sector_pos_as, DRAWQ_MAX_SECTOR_COUNT);
	grow_words(&fb->sector_entry_count, &fb->sector_entry_count_as, DRAWQ_MAX_SECTOR_COUNT);
	grow_words(&fb->sector_bracket_level, &fb->sector_bracket_level_as, DRAWQ_MAX_SECTOR_COUNT);
	grow_words(&fb->entry_list, &fb->entry_list_as, 4096);
	grow_words(&fb->pending_list, &fb->pending_list_as, 4096);
	grow_words(&fb->entry_pending_pos, &fb->entry_pending_pos_as, 1024);
	// Word 0 of drawq_data and of pending_list is the next free index. Word 1 of pending_list is
	// the index of the newest entry's sector count. drawq_reinit reads the first two as lengths to
	// clear.
	fb->drawq_data[0] = 1;
	fb->pending_list[0] = fb->pending_list[1] = 2;
	fb->entry_list_size = 0;

	// Comes before drawq_reinit, which resets the dqnq state only if it exists.
	if (fb->use_dqnq && fb->dqnq_data == NULL) dqnq_init();
	drawq_reinit();
	return fb;
}

void drawq_free(void)
{
	// The two arrays run in parallel: a new list needs its pointer here, its size at the same
	// place below, and a larger loop bound.
	int32_t **lists[] = {&fb->drawq_data,       &fb->sector_pos,         &fb->entry_list,
	                     &fb->pending_list,     &fb->sector_entry_count, &fb->sector_bracket_level,
	                     &fb->entry_pending_pos};
	size_t *as[] = {&fb->drawq_as,
	                &fb->sector_pos_as,
	                &fb->entry_list_as,
	                &fb->pending_list_as,
	                &fb->sector_entry_count_as,
	                &fb->sector_bracket_level_as,
	                &fb->entry_pending_pos_as};
	for (int i = 0; i < 7; i++)
	{
		free(*lists[i]);
		*lists[i] = NULL;
		*as[i] = 0;
	}
	fb->entry_count = fb->entry_list_size = 0;
}

void drawq_reinit(void)
{
	if (fb->drawq_data == NULL) return;

	// Sends only what was written since the last upload, then moves the mark so nothing is sent
	// twice: with the mark at 1000 and the write position at 1500, 500 elements go.
	if (fb->data && fb->data_upload_start < fb->data_write_pos)
	{
		cl_copy_buffer_to_device(&fb->data[fb->data_upload_start], fb->data_upload_start,
		                         fb->data_write_pos - fb->data_upload_start);
		fb->data_upload_start = fb->data_write_pos;
	}

	// Only the used part of each list is cleared. The lengths come from the cursors, so this must
	// precede their reset below.
	memset(fb->drawq_data, 0, (size_t)fb->drawq_data[0] * sizeof(int32_t));
	memset(fb->sector_entry_count, 0, (size_t)fb->sector_count * sizeof(int32_t));
	memset(fb->sector_bracket_level, 0, (size_t)fb->sector_count * sizeof(int32_t));
	memset(fb->entry_list, 0, (size_t)fb->entry_list_size * sizeof(int32_t));
	memset(fb->pending_list, 0, (size_t)fb->pending_list[0] * sizeof(int32_t));

	fb->pending_list[0] = fb->pending_list[1] = 2;
	fb->drawq_data[0] = 1;
	fb->entry_count = 0;
	fb->entry_list_size = 0;
	fb->drawq_background = fb->drawq_background_pos = 0;

	if (fb->use_drawq)
	{
		cl_data_table_prune_unused();
		fb->data_search_needed = 1;
	}
	if (fb->dqnq_data) dqnq_reset();
	// Follows the resets, which would wipe the reservation.
	if (fb->drawq_background_wanted) drawq_reserve_background();
}

// ---- Entries ----

int drawq_entry_size(int type)
{
	// Indexed by type, so the order must match the DQT_ values. Each number counts argument words
	// without the type word; types with no arguments and unknown types give 0.
	static const int8_t words[DQT_TYPE_COUNT] = {0,
	                                             0,
	                                             DQW_BRACKET_CLOSE,
	                                             DQW_LINE_THIN_ADD,
	                                             DQW_POINT_ADD,
	                                             DQW_RECT_FULL,
	                                             DQW_RECT_BLACK,
	                                             DQW_RECT_BLACK_INV,
	                                             DQW_PLAIN_FILL,
	                                             DQW_TRIANGLE,
	                                             DQW_TETRAGON,
	                                             DQW_GAIN,
	                                             DQW_GAIN_PARAB,
	                                             DQW_LUMA_COMPRESS,
	                                             DQW_COL_MATRIX,
	                                             DQW_CLIP,
	                                             DQW_CLAMP,
	                                             DQW_GAMMA_BANDAID,
	                                             DQW_CIRCLE_FULL,
	                                             DQW_CIRCLE_BLACK,
	                                             DQW_CIRCLE_HOLLOW,
	                                             0,
	                                             DQW_BLIT_FLATTOP,
	                                             DQW_BLIT_FLATTOP_ROT,
	                                             DQW_BLIT_AANEAREST,
	                                             DQW_BLIT_AANEAREST_ROT,
	                                             0,
	                                             0};
	return type >= 0 && type < DQT_TYPE_COUNT ? words[type] : 0;
}

// Appends an entry and opens an empty sector record for it. The caller fills in the arguments and
// then adds sectors, which go to the newest entry. The returned pointer is good only until the
// next entry, whose growth may move the queue. NULL means nothing was recorded.
float *drawq_add_to_main_queue(int type)
{
	if (fb->use_drawq == 0 || fb->drawq_data == NULL || fb->minimised) return NULL;

	const int32_t n = drawq_entry_size(type), pos = fb->drawq_data[0];
	grow_words(&fb->drawq_data, &fb->drawq_as, (size_t)pos + 1 + n);
	fb->drawq_data[pos] = type;
	// With pos = 1 and n = 8 the type sits at 1, the arguments at 2 to 9, and the next entry
	// starts at 10.
	fb->drawq_data[0] = pos + 1 + n;

	const int32_t pp = fb->pending_list[0];
	grow_words(&fb->pending_list, &fb->pending_list_as, (size_t)pp + 1);
	// A record is a count followed by that many sector numbers. The first one starts at 2; after
	// adding sectors 5 and 6, words 2 to 4 hold 2, 5, 6 and the free index is 5.
	fb->pending_list[pp] = 0;
	fb->pending_list[1] = pp;
	fb->pending_list[0] = pp + 1;

	grow_words(&fb->entry_pending_pos, &fb->entry_pending_pos_as, (size_t)fb->entry_count + 1);
	// Lets a reader find an entry's sector record from its number.
	fb->entry_pending_pos[fb->entry_count++] = pp;

	return (float *)&fb->drawq_data[pos + 1];
}

// ---- Sectors ----

xyi_t drawq_visible_sectors(void)
{
	if (fb->w <= 0 || fb->h <= 0) return xyi(0, 0);
	// Rounds up: a width of 100 with sector_size 4 gives (99 >> 4) + 1 = 7. This can be less than
	// sector_w, which remains the row stride.
	return xyi(((fb->w - 1) >> fb->sector_size) + 1, ((fb->h - 1) >> fb->sector_size) + 1);
}

int drawq_get_bounding_box(recti_t *box, rect_t r, xy_t rad)
{
	// fmin and fmax drop a NaN operand, so it would go unnoticed below.
	if (std::isnan(r.p0.x) || std::isnan(r.p0.y) || std::isnan(r.p1.x) || std::isnan(r.p1.y)) return 0;
	const double x0 = ceil(fmin(r.p0.x, r.p1.x) - rad.x), x1 = floor(fmax(r.p0.x, r.p1.x) + rad.x);
	const double y0 = ceil(fmin(r.p0.y, r.p1.y) - rad.y), y1 = floor(fmax(r.p0.y, r.p1.y) + rad.y);
	const double W = fb->w - 1., H = fb->h - 1.;
	if (!(x1 >= 0. && y1 >= 0. && x0 <= W && y0 <= H)) return 0; // NaN included
	const int s = fb->sector_size;
	// Both corners are inclusive: x from 30 to 50 with reach 4 covers pixels 26 to 54, sectors 1
	// to 3 at sector_size 4.
	box->p0 = xyi((int32_t)fmax(x0, 0.) >> s, (int32_t)fmax(y0, 0.) >> s);
	box->p1 = xyi((int32_t)fmin(x1, W) >> s, (int32_t)fmin(y1, H) >> s);
	return 1;
}

void drawq_add_sector_id_nopending(int sector)
{
	// Without an entry there is no count to raise.
	if (fb->minimised || fb->drawq_data == NULL || fb->entry_count <= 0) return;
	if (sector < 0 || sector >= fb->sector_count) return;
	const int32_t at = fb->pending_list[0];
	grow_words(&fb->pending_list, &fb->pending_list_as, (size_t)at + 1);
	fb->pending_list[at] = sector;
	fb->pending_list[0] = at + 1;
	// The count belongs to the newest entry. A sector added twice is recorded twice.
	fb->pending_list[fb->pending_list[1]]++;
	fb->sector_entry_count[sector]++;
}

void drawq_add_sector_id(int sector)
{
	if (fb->minimised || fb->drawq_data == NULL || fb->entry_count <= 0) return;
	if (sector < 0 || sector >= fb->sector_count) return;
	drawq_add_sector_id_nopending(sector);
	// Level 0 marks the sector as drawn in since the last bracket opened; the nopending variant
	// leaves the level alone.
	fb->sector_bracket_level[sector] = 0;
}

void drawq_add_sectors_for_area(recti_t box)
{
	if (fb->minimised) return;
	// Corners are inclusive, so an inverted box adds nothing. An x beyond the row would land in
	// the next row, hence boxes must already be clamped.
	for (int32_t y = box.p0.y; y <= box.p1.y; y++)
		for (int32_t x = box.p0.x; x <= box.p1.x; x++) drawq_add_sector_id(y * fb->sector_w + x);
}

int drawq_sector_already_set(int sector)
{
	// A sector holding only bracket openings has entries but a level above 0, so it does not count
	// as set. The index is not checked here.
	return fb->sector_entry_count[sector] > 0 && fb->sector_bracket_level[sector] == 0;
}

void drawq_add_sectors_for_already_set_sectors(void)
{
	const xyi_t v = drawq_visible_sectors();
	for (int32_t y = 0; y < v.y; y++)
		for (int32_t x = 0; x < v.x; x++)
		{
			const int s = y * fb->sector_w + x;
			// Keeps an effect out of sectors with no content to change.
			if (drawq_sector_already_set(s)) drawq_add_sector_id_nopending(s);
		}
}

// ---- Brackets and effects ----

void drawq_bracket_open(void)
{
	if (fb->use_drawq && fb->use_dqnq)
		drawq_bracket_open_dqnq();
	else
		drawq_bracket_open_dq();
}

void drawq_bracket_open_dq(void)
{
	if (drawq_add_to_main_queue(DQT_BRACKET_OPEN) == NULL) return;
	const xyi_t v = drawq_visible_sectors();
	for (int32_t y = 0; y < v.y; y++)
		for (int32_t x = 0; x < v.x; x++)
		{
			const int s = y * fb->sector_w + x;
			// Raised for each visible sector and kept by the nopending call; the first shape drawn
			// there brings it back to 0.
			fb->sector_bracket_level[s]++;
			drawq_add_sector_id_nopending(s);
		}
}

void drawq_bracket_close_dq(int blend)
{
	float *p = drawq_add_to_main_queue(DQT_BRACKET_CLOSE);
	if (p == NULL) return;
	dq_set_int(&p[DQP_BLEND], blend);
	const xyi_t v = drawq_visible_sectors();
	for (int32_t y = 0; y < v.y; y++)
		for (int32_t x = 0; x < v.x; x++)
		{
			const int s = y * fb->sector_w + x;
			drawq_add_sector_id_nopending(s);
			// Drawing inside the bracket may already have set the level to 0, so it is not taken
			// below that.
			if (fb->sector_bracket_level[s] > 0) fb->sector_bracket_level[s]--;
		}
}

void drawq_test1(void)
{
	if (drawq_add_to_main_queue(DQT_TEST1) == NULL) return;
	const xyi_t v = drawq_visible_sectors();
	for (int32_t y = 0; y < v.y; y++)
		for (int32_t x = 0; x < v.x; x++) drawq_add_sector_id(y * fb->sector_w + x);
}

void draw_effect_noarg_dq(int type)
{
	// If the entry was refused, adding sectors would attach them to the previous entry.
	if (drawq_add_to_main_queue(type)) drawq_add_sectors_for_already_set_sectors();
}

void draw_effect_arg_double_dq(int type, double v)
{
	float *p = drawq_add_to_main_queue(type);
	if (p == NULL) return;
	p[DQP_EFFECT_VALUE] = (float)v;
	drawq_add_sectors_for_already_set_sectors();
}

void draw_colour_matrix_dq(double m[9])
{
	float *p = drawq_add_to_main_queue(DQT_COL_MATRIX);
	if (p == NULL) return;
	// A NaN coefficient would spread to every pixel it touches, so it becomes 0.
	for (int i = 0; i < 9; i++) p[i] = std::isnan(m[i]) ? 0.f : (float)m[i];
	drawq_add_sectors_for_already_set_sectors();
}

void draw_effect_arg_double(int type, double v)
{
	// With no queue in use this takes the dq branch, which does nothing because
	// drawq_add_to_main_queue returns NULL.
	if (fb->use_drawq && fb->use_dqnq)
		draw_effect_arg_double_dqnq(type, v);
	else
		draw_effect_arg_double_dq(type, v);
}

void draw_colour_matrix(double m[9])
{
	if (fb->use_drawq && fb->use_dqnq)
		draw_colour_matrix_dqnq(m);
	else
		draw_colour_matrix_dq(m);
}
