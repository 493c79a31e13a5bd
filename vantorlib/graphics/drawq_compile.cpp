// Compiling the frame's registrations into per-sector entry lists, and withdrawing a registration.
#include <cstdio>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/graphics/drawq.h"

// Gives each sector with registrations a block of one count word and its entry offsets. Counts of
// 2, 0 and 1 give positions 0, -1 and 3 and a list of 5 words.
void drawq_compile_lists(void)
{
	if (fb->drawq_data == NULL) return;

	int32_t total = 0;
	for (int32_t s = 0; s < fb->sector_count; s++)
		if (fb->sector_entry_count[s] == 0)
			fb->sector_pos[s] = -1;
		else
		{
			fb->sector_pos[s] = total;
			total += fb->sector_entry_count[s] + 1;
		}
	fb->entry_list_size = total;
	if ((size_t)total > fb->entry_list_as)
		fb->entry_list_as =
		    alloc_enough_pattern(&fb->entry_list, total, fb->entry_list_as, sizeof(int32_t), 0, 2.);
	// The count words must start at zero because place uses them as the running fill position of
	// each list.
	memset(fb->entry_list, 0, (size_t)total * sizeof(int32_t));

	auto place = [](int32_t ip, int32_t dp)
	{
		// Returns the number of slots, withdrawn ones included, because the caller needs the full
		// stride to reach the next entry.
		const int32_t n = fb->pending_list[ip];
		for (int32_t k = 0; k < n; k++)
		{
			const int32_t sec = fb->pending_list[ip + 1 + k];
			if (sec < 0 || fb->sector_pos[sec] < 0) continue;
			int32_t *list = &fb->entry_list[fb->sector_pos[sec]];
			list[1 + list[0]] = dp;
			list[0]++;
		}
		return n;
	};

	// the background entry goes first in its sectors, the others follow in queue order
	const int32_t under = fb->drawq_background - 1;
	for (int pass = under >= 0 && under < fb->entry_count ? 0 : 1; pass < 2; pass++)
	{
		// ip follows the count words in pending_list and dp the type words in drawq_data. They
		// must advance together, since nothing else ties an entry's registrations to its data.
		int32_t ip = 2, dp = 1;
		for (int32_t e = 0; e < fb->entry_count; e++)
		{
			int32_t n = fb->pending_list[ip];
			if (pass == 0 && e == under)
			{
				place(ip, dp);
				break;
			}
			if (pass == 1 && e != under) n = place(ip, dp);
			ip += n + 1;
			dp += drawq_entry_size(fb->drawq_data[dp]) + 1;
		}
	}
}

// Marks slot k of entry e withdrawn.
static void withdraw(int32_t slot, int sector)
{
	// The slot is overwritten, not removed, so later positions stay valid. Lowering the count
	// keeps the space reserved by drawq_compile_lists equal to what place writes.
	fb->pending_list[slot] = -1;
	fb->sector_entry_count[sector]--;
}

void drawq_remove_prev_entry_for_sector(int sector, int is_bracket, xyi_t sector_pos_xy)
{
	if (fb->drawq_data == NULL || sector < 0 || sector >= fb->sector_count) return;

	if (is_bracket)
	{
		// An entry registered in every visible sector has its slots row by row, so the slot is
		// computed, not searched for: column 4, row 2 with 30 columns gives slot 64.
		const xyi_t v = drawq_visible_sectors();
		const int32_t visible = v.x * v.y, slot = sector_pos_xy.y * v.x + sector_pos_xy.x;
		for (int32_t e = fb->entry_count - 1; e >= 0; e--)
		{
			const int32_t pp = fb->entry_pending_pos[e];
			if (fb->pending_list[pp] == visible && slot >= 0 && slot < visible &&
			    fb->pending_list[pp + 1 + slot] == sector)
			{
				withdraw(pp + 1 + slot, sector);
				return;
			}
		}
		// After this message the general search below still runs and may withdraw another
		// registration of the sector.
		wrfprintf(stderr, "Bracket entry for sector_id %d not found in drawq_remove_prev_entry_for_sector()\n",
		          sector);
	}

	for (int32_t e = fb->entry_count - 1; e >= 0; e--)
	{
		const int32_t pp = fb->entry_pending_pos[e], n = fb->pending_list[pp];
		for (int32_t k = n - 1; k >= 0; k--)
			if (fb->pending_list[pp + 1 + k] == sector)
			{
				withdraw(pp + 1 + k, sector);
				return;
			}
	}
	wrfprintf(stderr, "Entry to remove for sector_id %d not found in drawq_remove_prev_entry_for_sector()\n",
	          sector);
}
