/*
 * Creates, copies, blanks and frees rasters, whose pixels may exist in up to five planes, and
 * finds a plane by mode or by presence. Planes made here come from calloc() and are released by
 * free_raster(), except those marked in the borrowed bits. Host pointers can also be registered in
 * the framebuffer's data table, so freeing a plane removes its entry there first. Searches for a
 * present plane go through srgb, lrgb, frgb, sqrgb and buf in that order.
 */
#include "vantorlib/graphics/raster.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/cl_data_table.h"
#include "vantorlib/graphics/framebuffer.h"

std::atomic<uint64_t> image_decode_pixel_limit_override{0};

// Takes exactly one mode; a combination of bits gives 0, like an unknown mode. The raw buffer is
// counted in bytes.
size_t get_raster_mode_elem_size(int mode)
{
	switch (mode)
	{
	case RASTER_MODE_SRGB:
		return sizeof(srgb_t);
	case RASTER_MODE_LRGB:
		return sizeof(lrgb_t);
	case RASTER_MODE_FRGB:
		return sizeof(frgb_t);
	case RASTER_MODE_SQRGB:
		return sizeof(sqrgb_t);
	case RASTER_MODE_BUF:
		return 1;
	default:
		return 0;
	}
}

uint64_t raster_pixel_count(xyi_t dim)
{
	if (dim.x < 0 || dim.y < 0) return 0;
	// Widened before multiplying: 65536 x 65536 is 2^32, too large for an int.
	return (uint64_t)dim.x * (uint64_t)dim.y;
}

raster_t make_raster_empty(void)
{
	raster_t r;
	memset(&r, 0, sizeof(r));
	r.table_index = -1;
	return r;
}

raster_t noop_raster(const char *name)
{
	wrfprintf(stderr, "Warning: noop_raster() being used instead of %s\n", name);
	return make_raster_empty();
}

static int raster_size_ok(xyi_t dim, const char *caller)
{
	// Negative sides need their own test, since raster_pixel_count() reports them as 0 pixels,
	// which would pass the limit.
	if (dim.x < 0 || dim.y < 0 || raster_pixel_count(dim) > RASTER_MAX_PIXELS)
	{
		wrfprintf(stderr, "%s(): refused a raster of %d x %d pixels (the limit is %llu pixels)\n", caller,
		          dim.x, dim.y, (unsigned long long)RASTER_MAX_PIXELS);
		return 0;
	}
	return 1;
}

// With data given, the raster takes that pointer as its plane and free_raster() will free() it
// unless its borrowed bit is set. A refused size returns an empty raster and leaves data with the
// caller. An as of (0, 0) means the allocation matches dim.
raster_t make_raster(void *data, xyi_t dim, xyi_t as, int mode)
{
	raster_t r = make_raster_empty();
	if (!raster_size_ok(dim, "make_raster") || !raster_size_ok(as, "make_raster")) return r;

	r.dim = dim;
	uint64_t count = (as.x || as.y) ? raster_pixel_count(as) : raster_pixel_count(dim);
	r.as = count;

	void **plane = get_raster_buffer_for_mode_ptr(&r, mode);
	if (plane == NULL) return r;
	if (data)
	{
		*plane = data;
		return r;
	}
	if (count == 0) return r;

	// never allocate fewer elements than the raster's own size
	if (count < raster_pixel_count(dim)) count = r.as = raster_pixel_count(dim);
	*plane = calloc(count, get_raster_mode_elem_size(mode));
	if (*plane == NULL)
	{
		wrfprintf(stderr, "make_raster(): couldn't allocate %llu pixels of %zu bytes\n",
		          (unsigned long long)count, get_raster_mode_elem_size(mode));
		return make_raster_empty();
	}
	return r;
}

// A copy of count elements of a plane allocated for as (0: unknown, taken as count); the rest is zeroed.
static void *dup_plane(const void *src, uint64_t count, uint64_t as, size_t elem)
{
	if (src == NULL) return NULL;
	if (count == 0) count = 1; // a present plane stays present
	void *dst = calloc(count, elem);
	if (dst == NULL)
	{
		wrfprintf(stderr, "copy_raster(): couldn't allocate %llu pixels of %zu bytes\n",
		          (unsigned long long)count, elem);
		return NULL;
	}
	// Reads no further than the source allocation: for 100 elements wanted and 80 allocated, 80
	// are copied and 20 stay zero.
	uint64_t n = (as && as < count) ? as : count;
	memcpy(dst, src, n * elem);
	return dst;
}

raster_t copy_raster(raster_t r)
{
	raster_t c = r;
	c.table_index = -1;
	// Every plane of the copy is newly allocated, so it owns them all even if the source borrowed
	// its own.
	c.borrowed = 0;
	c.srgb = NULL;
	c.lrgb = NULL;
	c.frgb = NULL;
	c.sqrgb = NULL;
	c.buf = NULL;

	uint64_t count = raster_pixel_count(r.dim);
	if (count > RASTER_MAX_PIXELS)
	{
		raster_size_ok(r.dim, "copy_raster");
		count = 0;
		c.dim = xyi(0, 0);
	}
	// Spare elements allocated beyond dim in the source are not carried over. If one plane cannot
	// be allocated it stays null while the others are still copied, so callers should test the
	// plane they need.
	c.as = count;
	c.srgb = (srgb_t *)dup_plane(r.srgb, count, r.as, sizeof(srgb_t));
	c.lrgb = (lrgb_t *)dup_plane(r.lrgb, count, r.as, sizeof(lrgb_t));
	c.frgb = (frgb_t *)dup_plane(r.frgb, count, r.as, sizeof(frgb_t));
	c.sqrgb = (sqrgb_t *)dup_plane(r.sqrgb, count, r.as, sizeof(sqrgb_t));
	if (r.buf && r.buf_size)
		c.buf = dup_plane(r.buf, r.buf_size, 0, 1);
	else
		c.buf_size = 0;
	return c;
}

void blank_raster(raster_t r, int alpha)
{
	uint64_t count = raster_pixel_count(r.dim);
	// Keeps the clearing within a plane allocated smaller than dim; an as of 0 means the size is
	// unknown and dim is used.
	if (r.as && r.as < count) count = r.as;

	if (r.srgb) memset(r.srgb, 0, count * sizeof(srgb_t));
	if (r.lrgb) memset(r.lrgb, 0, count * sizeof(lrgb_t));
	if (r.frgb) memset(r.frgb, 0, count * sizeof(frgb_t));
	if (r.sqrgb) memset(r.sqrgb, 0, count * sizeof(sqrgb_t));
	if (r.buf) memset(r.buf, 0, r.buf_size);

	// Writes full opacity in each format's own scale; square-root pixels have no alpha.
	if (alpha)
		for (uint64_t i = 0; i < count; i++)
		{
			if (r.lrgb) r.lrgb[i].a = 32768;
			if (r.frgb) r.frgb[i].a = 1.f;
			if (r.srgb) r.srgb[i].a = 255;
		}
}

// The modes array must follow the order of the planes array, as the same index picks a plane and
// its borrowed bit. All pointers end up null, so a second call frees nothing.
void free_raster(raster_t *r)
{
	void **planes[] = {(void **)&r->srgb, (void **)&r->lrgb, (void **)&r->frgb, (void **)&r->sqrgb, &r->buf};
	const int modes[] = {RASTER_MODE_SRGB, RASTER_MODE_LRGB, RASTER_MODE_FRGB, RASTER_MODE_SQRGB, RASTER_MODE_BUF};
	for (int i = 0; i < 5; i++)
		if (*planes[i])
		{
			// Done before the free so that the table is not left pointing at released memory;
			// borrowed planes lose their entry too.
			cl_data_table_remove_entry_by_host_ptr(*planes[i]);
			if ((r->borrowed & modes[i]) == 0) free(*planes[i]);
			*planes[i] = NULL;
		}
	memset(r, 0, sizeof(*r));
}

// Drops the table entry of the first present plane only; the host pixels stay as they are.
void cl_unref_raster(raster_t *r)
{
	void **plane = get_raster_buffer_ptr(r);
	if (plane) cl_data_table_remove_entry_by_host_ptr(*plane);
}

void cl_data_table_remove_entry_by_host_ptr(void *ptr)
{
	// Without a framebuffer or a table there is nothing to remove, so rasters can be freed with no
	// display open.
	if (ptr == NULL || fb == NULL || fb->data_table == NULL || fb->data_table_count <= 0) return;
	for (int32_t i = 0; i < fb->data_table_count; i++)
		if (fb->data_table[i].host_ptr == ptr)
		{
			// The search ends at the first match, so the loop does not go on over a table that the
			// removal may have changed.
			cl_data_table_remove_entry(i);
			return;
		}
}

void **get_raster_buffer_for_mode_ptr(raster_t *r, int mode)
{
	switch (mode)
	{
	case RASTER_MODE_SRGB:
		return (void **)&r->srgb;
	case RASTER_MODE_LRGB:
		return (void **)&r->lrgb;
	case RASTER_MODE_FRGB:
		return (void **)&r->frgb;
	case RASTER_MODE_SQRGB:
		return (void **)&r->sqrgb;
	case RASTER_MODE_BUF:
		return &r->buf;
	default:
		return NULL;
	}
}

// For combined modes the lowest set bit decides, even if that plane is null. Every bit up to
// RASTER_MODE_BUF needs a case in get_raster_buffer_for_mode_ptr(), whose result is dereferenced
// unchecked.
void *get_raster_buffer_for_mode(int mode, raster_t r)
{
	for (int bit = 1; bit <= RASTER_MODE_BUF; bit <<= 1)
		if (mode & bit) return *get_raster_buffer_for_mode_ptr(&r, bit);
	return NULL;
}

void **get_raster_buffer_ptr(raster_t *r)
{
	const int order[] = {RASTER_MODE_SRGB, RASTER_MODE_LRGB, RASTER_MODE_FRGB, RASTER_MODE_SQRGB, RASTER_MODE_BUF};
	for (int m : order)
	{
		void **p = get_raster_buffer_for_mode_ptr(r, m);
		if (*p) return p;
	}
	return NULL;
}

void *get_raster_buffer(raster_t r)
{
	void **p = get_raster_buffer_ptr(&r);
	return p ? *p : NULL;
}

// Tests the planes in the same order as get_raster_buffer_ptr(); keep the two alike, or mode and
// pointer would describe different planes.
int get_raster_mode(raster_t r)
{
	if (r.srgb) return RASTER_MODE_SRGB;
	if (r.lrgb) return RASTER_MODE_LRGB;
	if (r.frgb) return RASTER_MODE_FRGB;
	if (r.sqrgb) return RASTER_MODE_SQRGB;
	if (r.buf) return RASTER_MODE_BUF;
	return -1;
}

size_t get_raster_buffer_size(raster_t r)
{
	int mode = get_raster_mode(r);
	if (mode == RASTER_MODE_BUF) return r.buf_size;
	if (mode < 0) return 0;
	// Counts the pixels of dim, not the possibly larger allocation in as.
	return raster_pixel_count(r.dim) * get_raster_mode_elem_size(mode);
}

raster_t raster_from_frgb_pixels(float *pix, xyi_t dim)
{
	raster_t r = make_raster_empty();
	if (pix == NULL) return r;
	r = make_raster(pix, dim, {0, 0}, RASTER_MODE_FRGB);
	// pix belongs to this function from the call on, so it is freed when make_raster() refuses the
	// size and the caller must not free it again.
	if (r.frgb == NULL) free(pix);
	return r;
}
