// A framebuffer in a draw-queue mode made current for a test, and readers of its entries and registrations.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/graphics/cl_data_table.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_thread.h"

// Sets f up as a w x h queue framebuffer (maxdim the same unless given) and makes it current.
inline void drawq_test_frame_make(framebuffer_t *f, int w, int h, int mode, int use_dqnq, xyi_t maxdim = {0, 0})
{
	memset(f, 0, sizeof *f);
	f->w = w, f->h = h;
	f->maxdim = maxdim.x ? maxdim : xyi(w, h);
	f->use_drawq = mode;
	f->use_dqnq = use_dqnq;
	fb = f;
	drawq_alloc();
}

inline void drawq_test_frame_free(framebuffer_t *f)
{
	framebuffer_t *prev = fb;
	fb = f;
	dqnq_quit();
	drawq_free();
	free(f->data);
	free(f->data_table);
	free(f->data_hash_bucket);
	free(f->data_hash_chain);
	memset(f, 0, sizeof *f);
	fb = prev == f ? &fbs : prev;
}

class DrawqFrame : public ::testing::Test
{
      protected:
	framebuffer_t frame, *prev = NULL;

	void make(int w, int h, int mode = 2, int use_dqnq = 0, xyi_t maxdim = {0, 0})
	{
		if (prev == NULL) prev = fb;
		if (frame.drawq_data) drawq_test_frame_free(&frame);
		drawq_test_frame_make(&frame, w, h, mode, use_dqnq, maxdim);
	}
	void SetUp() override
	{
		memset(&frame, 0, sizeof frame);
		make(64, 48);
	}
	void TearDown() override
	{
		drawq_test_frame_free(&frame);
		fb = prev;
	}

	// drawq_data index of entry e's type word
	int32_t entry_index(int e) const
	{
		int32_t dp = 1;
		for (int i = 0; i < e; i++) dp += drawq_entry_size(frame.drawq_data[dp]) + 1;
		return dp;
	}
	int32_t entry_type(int e) const { return frame.drawq_data[entry_index(e)]; }
	const float *entry_params(int e) const { return (const float *)&frame.drawq_data[entry_index(e) + 1]; }
	int32_t entry_int(int e, int k) const { return frame.drawq_data[entry_index(e) + 1 + k]; }
	// sectors entry e is registered in, withdrawn ones left out, in registration order
	std::vector<int> sectors(int e) const
	{
		std::vector<int> v;
		const int32_t pp = frame.entry_pending_pos[e];
		for (int k = 0; k < frame.pending_list[pp]; k++)
			if (frame.pending_list[pp + 1 + k] >= 0) v.push_back(frame.pending_list[pp + 1 + k]);
		return v;
	}
	std::vector<int> sorted_sectors(int e) const
	{
		std::vector<int> v = sectors(e);
		std::sort(v.begin(), v.end());
		return v;
	}
	int sector(int x, int y) const { return y * frame.sector_w + x; }
};
