// Sections: buffer; table; placing; uploads.
#include "vantorlib/graphics/cl_data_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/opencl_errors.h"
#include "vantorlib/platform/opencl_loader.h"

// Mode 1 uses a device buffer beside the host mirror; in the other modes this code works on the
// mirror alone.
static int cl_mode(void) { return fb->use_drawq == 1; }

// ret starts as a load failure, so a missing entry point reaches callers as an ordinary error
// code. data_cl_realloc also uses that code to stop retrying.
static cl_mem create_data_cl(size_t size, cl_int *ret)
{
	*ret = CLEW_LOAD_FAILED;
	if (vn_ocl.clCreateBuffer == NULL) return NULL;
	return vn_ocl.clCreateBuffer(fb->clctx.context, CL_MEM_READ_WRITE, size, NULL, ret);
}

static void release_data_cl(void)
{
	if (fb->data_cl && vn_ocl.clReleaseMemObject) vn_ocl.clReleaseMemObject(fb->data_cl);
	fb->data_cl = NULL;
}

// Reads data_cl_as for the end of the free gap, so callers must set the new size first. The entry
// array itself stays allocated.
static void table_reset(void)
{
	fb->data_table_count = 0;
	fb->data_write_pos = fb->data_upload_start = 0;
	fb->data_free_end = fb->data_cl_as;
	fb->data_insert_index = 0;
	fb->data_search_needed = 1;
}

// ---- Buffer ----

void data_cl_alloc(int megabytes)
{
	const size_t size = (size_t)(megabytes > 0 ? megabytes : 1) << 20;

	if (cl_mode()) release_data_cl();
	free(fb->data);
	fb->data = (uint8_t *)calloc(size, 1);
	// A failed allocation records size 0, which leaves the table no free gap to place anything in.
	fb->data_cl_as = fb->data ? size : 0;

	free(fb->data_table);
	fb->data_table = (cl_data_table_elem_t *)calloc(128, sizeof(cl_data_table_elem_t));
	fb->data_table_as = fb->data_table ? 128 : 0;
	table_reset();

	if (cl_mode() && fb->data)
	{
		cl_int ret;
		fb->data_cl = create_data_cl(size, &ret);
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("clCreateBuffer (in data_cl_alloc(), for fb->data_cl)", ret);
			fb->data_cl = NULL;
		}
	}
}

// Old 100 MB plus 10 MB needs 110 MB: the power of two below is 64 MB, the step 32 MB, the result
// 132 MB. Old 300 MB plus 10 MB uses a quarter of 256 MB and gives 364 MB. A size of 0 still grows
// by one step.
size_t data_cl_next_size(size_t old, size_t size)
{
	const size_t needed = size + old;
	const int lg = needed > 4 ? (int)floor(log2((double)needed)) : 2;
	const size_t step = (size_t)1 << (needed <= (200ULL << 20) ? lg - 1 : lg - 2);
	const size_t k = (size + step - 1) / step;
	return old + (k ? k : 1) * step;
}

void data_cl_realloc(int64_t size)
{
	if (cl_mode())
	{
		// Queued writes are non-blocking and read from the mirror, so they must complete before
		// the mirror can move or the device buffer is released.
		if (fb->clctx.command_queue && vn_ocl.clFinish)
		{
			cl_int ret = vn_ocl.clFinish(fb->clctx.command_queue);
			if (ret != CL_SUCCESS)
			{
				print_cl_failure("clFinish in data_cl_realloc()", ret);
				return;
			}
		}
		if (fb->data_cl)
		{
			cl_int ret =
			    vn_ocl.clReleaseMemObject ? vn_ocl.clReleaseMemObject(fb->data_cl) : CLEW_LOAD_FAILED;
			if (ret != CL_SUCCESS)
			{
				print_cl_failure("clReleaseMemObject (in data_cl_realloc(), for fb->data_cl)", ret);
				return;
			}
			fb->data_cl = NULL;
		}
	}
	else if (fb->use_drawq == 2)
		drawq_soft_finish();

	// Teardown keeps the table array but empties it. With fb->data null, the next placement
	// allocates the buffer again.
	if (size < 0)
	{
		fb->data_cl = NULL;
		fb->data_cl_as = 0;
		free(fb->data);
		fb->data = NULL;
		table_reset();
		return;
	}

	const size_t old = fb->data_cl_as;
	size_t new_size = data_cl_next_size(old, (size_t)size);

	if (cl_mode())
	{
		// Each failed creation asks for 8 MB less. The loop gives up at 8 MB or below, so the
		// unsigned subtraction cannot wrap.
		const size_t retry = 8388608;
		cl_int ret;
		while ((fb->data_cl = create_data_cl(new_size, &ret)) == NULL || ret != CL_SUCCESS)
		{
			fb->data_cl = NULL;
			if (ret == CLEW_LOAD_FAILED || new_size <= retry)
			{
				// even the smallest buffer failed: no device buffer, nothing stays placed
				print_cl_failure("clCreateBuffer (in data_cl_realloc(), for fb->data_cl)", ret);
				free(fb->data);
				fb->data = NULL;
				fb->data_cl_as = 0;
				table_reset();
				return;
			}
			new_size -= retry;
		}
		if (new_size < old)
			wrfprintf(stderr, "data_cl_realloc() made fb->data_cl smaller, %g MB to %g MB\n",
			          old / 1048576., new_size / 1048576.);
	}

	// The mirror is resized after the device buffer because the retries decide the final size.
	// Surviving entries keep their offsets.
	uint8_t *d = (uint8_t *)realloc(fb->data, new_size);
	if (d == NULL)
	{
		wrfprintf(stderr, "data_cl_realloc() couldn't allocate %g MB\n", new_size / 1048576.);
		return;
	}
	if (new_size > old) memset(&d[old], 0, new_size - old);
	fb->data = d;
	fb->data_cl_as = new_size;

	// entries beyond a smaller buffer are gone
	for (int32_t i = fb->data_table_count - 1; i >= 0; i--)
		if (fb->data_table[i].end > new_size) cl_data_table_remove_entry(i);
	if (fb->data_write_pos > new_size) fb->data_write_pos = new_size;
	if (fb->data_upload_start > new_size) fb->data_upload_start = new_size;

	// The new device buffer starts without the old contents, so the part both sizes share is
	// uploaded from the mirror in one write.
	if (cl_mode()) cl_copy_buffer_to_device(fb->data, 0, old < new_size ? old : new_size);
	fb->data_search_needed = 1;
}

// ---- Table ----

size_t cl_add_data_table_entry(int32_t *insert_index, size_t start, void *host, size_t size, int32_t *index_out)
{
	// The table must stay sorted by start offset, since the free-space search reads gaps between
	// neighbours. The caller therefore passes the position that belongs to the gap being filled.
	int32_t at = *insert_index;
	if (at < 0) at = 0;
	if (at > fb->data_table_count) at = fb->data_table_count;
	if (fb->data_table_count >= fb->data_table_as)
		fb->data_table_as = (int32_t)alloc_enough_pattern(
		    &fb->data_table, fb->data_table_count + 1, fb->data_table_as, sizeof(cl_data_table_elem_t), 0, 1.5);

	memmove(&fb->data_table[at + 1], &fb->data_table[at],
	        (size_t)(fb->data_table_count - at) * sizeof(cl_data_table_elem_t));
	fb->data_table[at] = {start, start + size, 0, host};
	fb->data_table_count++;
	*insert_index = at;
	if (index_out) *index_out = at;

	// Only the mirror is written here. The caller must have checked the room; the upload follows
	// with the pending range.
	memcpy(&fb->data[start], host, size);
	return start;
}

// The bytes are not moved, their range just becomes free. Later entries shift down one position,
// so stored index hints may point at another entry afterwards.
void cl_data_table_remove_entry(int32_t i)
{
	if (i < 0 || i >= fb->data_table_count) return;
	memmove(&fb->data_table[i], &fb->data_table[i + 1],
	        (size_t)(fb->data_table_count - i - 1) * sizeof(cl_data_table_elem_t));
	fb->data_table_count--;
	memset(&fb->data_table[fb->data_table_count], 0, sizeof(cl_data_table_elem_t));
	// The insert index may no longer fit the shortened table, so it has to be found again before
	// the next placement.
	fb->data_search_needed = 1;
}

void cl_data_table_prune_unused(void)
{
	// The count is tested before it is raised: an entry used this frame goes from 0 to 1 and
	// stays, and one still at 1 at the next call is removed. Walking backwards keeps removals from
	// shifting unvisited entries.
	for (int32_t i = fb->data_table_count - 1; i >= 0; i--)
		if (fb->data_table[i].frames_unused++ > 0) cl_data_table_remove_entry(i);
}

void cl_data_find_max_free_space(void)
{
	// Must come first, as the markers of the pending range are overwritten below. Successive
	// placements in one gap thus go out as a single write.
	if (fb->data_upload_start < fb->data_write_pos)
		cl_copy_buffer_to_device(&fb->data[fb->data_upload_start], fb->data_upload_start,
		                         fb->data_write_pos - fb->data_upload_start);

	fb->data_search_needed = 0;
	fb->data_write_pos = fb->data_free_end = 0;
	fb->data_insert_index = 0;

	// Looks at the gap before each entry and the one after the last. Entries at 0 to 100 and 300
	// to 400 in 1000 bytes leave gaps of 200 and 600, so writing continues at 400 with insert
	// index 2.
	size_t best = 0, gap_start = 0;
	for (int32_t i = 0; i <= fb->data_table_count; i++)
	{
		size_t gap_end = i < fb->data_table_count ? fb->data_table[i].start : fb->data_cl_as;
		if (gap_end > gap_start && gap_end - gap_start > best)
		{
			best = gap_end - gap_start;
			fb->data_write_pos = gap_start;
			fb->data_free_end = gap_end;
			fb->data_insert_index = i;
		}
		// Rounding up can pass the next entry's start, which is why the gap test compares before
		// it subtracts.
		if (i < fb->data_table_count) gap_start = next_aligned_offset(fb->data_table[i].end, 4);
	}
	fb->data_upload_start = fb->data_write_pos;
}

int cl_data_check_enough_room(size_t align, size_t size)
{
	size_t start = next_aligned_offset(fb->data_write_pos, align);
	// The first comparison guards the unsigned subtraction when alignment pushes start past the
	// gap's end.
	return start <= fb->data_free_end && fb->data_free_end - start >= size;
}

// ---- Placing ----

size_t cl_add_buffer_to_data_table(void *host, size_t size, size_t align, int32_t *index_hint)
{
	if (size == 0 || host == NULL) return 0;
	if (align == 0) align = 1;

	// The hint is only a guess, so pointer and size are checked again. Contents are not compared:
	// a buffer changed in place at the same address and size keeps its earlier copy.
	if (index_hint && *index_hint >= 0 && *index_hint < fb->data_table_count)
	{
		cl_data_table_elem_t *e = &fb->data_table[*index_hint];
		if (e->host_ptr == host && e->end - e->start == size)
		{
			e->frames_unused = 0;
			return e->start;
		}
	}

	if (fb->data_hash_bucket == NULL)
		fb->data_hash_bucket =
		    (cl_data_hash_pair_t *)calloc(DATA_TABLE_HASH_BUCKETS, sizeof(cl_data_hash_pair_t));

	// Without a valid hint the table is searched by address. Placement happens only when this
	// finds no match, so a host pointer has at most one entry.
	for (int32_t i = 0; i < fb->data_table_count; i++)
	{
		cl_data_table_elem_t *e = &fb->data_table[i];
		if (e->host_ptr != host) continue;
		if (e->end - e->start == size)
		{
			if (index_hint) *index_hint = i;
			e->frames_unused = 0;
			return e->start;
		}
		// the address came back for a buffer of another size: copy it afresh
		cl_data_table_remove_entry(i);
		break;
	}

	// Asking for align extra bytes covers the padding that rounding the start up may cost.
	if (fb->data == NULL) data_cl_realloc((int64_t)(size + align));
	if (fb->data_search_needed) cl_data_find_max_free_space();

	if (!cl_data_check_enough_room(align, size))
	{
		// The current gap is too small, but another may have become the largest. Only if that one
		// fails too does the buffer grow, followed by a new search because growing moves the end
		// of the free space.
		cl_data_find_max_free_space();
		if (!cl_data_check_enough_room(align, size))
		{
			data_cl_realloc((int64_t)(size + align));
			cl_data_find_max_free_space();
			if (fb->data == NULL || !cl_data_check_enough_room(align, size))
			{
				wrfprintf(stderr,
				          "cl_add_buffer_to_data_table() couldn't make enough room in data_cl for %g "
				          "MB buffer\n",
				          size / 1048576.);
				// Offset 0 is also valid for an entry at the start of the buffer, so the hint of
				// -1 is what tells failure apart.
				if (index_hint) *index_hint = -1;
				return 0;
			}
		}
	}

	size_t start = next_aligned_offset(fb->data_write_pos, align);
	cl_add_data_table_entry(&fb->data_insert_index, start, host, size, index_hint);
	fb->data_write_pos = start + size;
	// The next placement in this gap lies behind this entry, so its table position must follow
	// too.
	fb->data_insert_index++;
	return start;
}

int cl_raster_data_plane(const raster_t *r, void **ptr, size_t *size, size_t *align)
{
	const uint64_t n = raster_pixel_count(r->dim);
	// Tested before the pixel count, so a raster with a raw buffer is accepted even when its
	// dimensions give no pixels.
	if (r->buf && r->buf_size)
	{
		*ptr = r->buf, *size = r->buf_size, *align = 4;
		return r->buf_fmt;
	}
	if (n == 0) return -1;
	if (r->sqrgb)
	{
		*ptr = r->sqrgb, *size = n * 4, *align = 4;
		return 1;
	}
	if (r->srgb)
	{
		*ptr = r->srgb, *size = n * 4, *align = 4;
		return 2;
	}
	if (r->frgb)
	{
		*ptr = r->frgb, *size = n * 16, *align = 16;
		return 0;
	}
	if (r->lrgb)
	{
		*ptr = r->lrgb, *size = n * 8, *align = 8;
		return 3;
	}
	return -1;
}

size_t cl_add_raster_to_data_table(raster_t *r)
{
	void *ptr;
	size_t size, align;
	if (r == NULL || cl_raster_data_plane(r, &ptr, &size, &align) < 0) return 0;
	// The index is kept in the raster itself, so drawing it again normally takes the short path
	// through the hint.
	return cl_add_buffer_to_data_table(ptr, size, align, &r->table_index);
}

// ---- Uploads ----

void cl_copy_buffer_to_device(void *host, size_t offset, size_t size)
{
	if (!cl_mode() || fb->minimised || size == 0 || fb->data_cl == NULL) return;
	// CL_FALSE returns before the copy is done, so host memory must stay valid and unchanged until
	// the queue has finished with it.
	cl_int ret = vn_ocl.clEnqueueWriteBuffer
	                 ? vn_ocl.clEnqueueWriteBuffer(fb->clctx.command_queue, fb->data_cl, CL_FALSE, offset, size,
	                                               host, 0, NULL, NULL)
	                 : CLEW_LOAD_FAILED;
	if (ret != CL_SUCCESS)
		print_cl_failure("clEnqueueWriteBuffer (in cl_copy_buffer_to_device(), for fb->data_cl)", ret);
}

void cl_copy_raster_to_device(size_t offset, raster_t r)
{
	void *ptr;
	size_t size, align;
	// Writes straight from the raster's plane, leaving the mirror and the table untouched.
	if (cl_raster_data_plane(&r, &ptr, &size, &align) >= 0) cl_copy_buffer_to_device(ptr, offset, size);
}

cl_data_hash_pair_t *hash_table_get_elem(void *host, int bucket)
{
	if (fb->data_hash_bucket == NULL || bucket < 0 || bucket >= DATA_TABLE_HASH_BUCKETS) return NULL;
	cl_data_hash_pair_t *p = &fb->data_hash_bucket[bucket];
	// The bound on steps ends the walk even if the links form a loop.
	for (int guard = 0; guard <= fb->data_hash_chain_count; guard++)
	{
		if (p->index >= 0 && p->index < fb->data_table_count && fb->data_table[p->index].host_ptr == host)
			return p;
		// A next of 0 ends the chain, so slot 0 of the chain array is never reached through a
		// link.
		if (p->next <= 0 || p->next >= fb->data_hash_chain_count || fb->data_hash_chain == NULL) return NULL;
		p = &fb->data_hash_chain[p->next];
	}
	return NULL;
}

int32_t hash_table_get_index(void *host, int bucket)
{
	cl_data_hash_pair_t *p = hash_table_get_elem(host, bucket);
	return p ? p->index : -1;
}
