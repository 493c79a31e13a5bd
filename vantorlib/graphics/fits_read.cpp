// FITS reader.

#include "vantorlib/graphics/fits_read.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/graphics/pixel_convert.h"

enum
{
	FITS_BLOCK = 2880,
	FITS_CARD = 80,
};

int is_file_fts_mem(const uint8_t *data, size_t size) { return data && size >= 9 && memcmp(data, "SIMPLE  =", 9) == 0; }

// Just after the first pat in the size bytes at s, NULL when none
static const char *find_after(const char *s, size_t size, const char *pat)
{
	const size_t n = strlen(pat);
	const void *p = memmem(s, size, pat, n);
	return p ? (const char *)p + n : NULL;
}

// The rest of the card after keyword, as a terminated string of at most one card
static int card_tail(const char *header, size_t size, const char *keyword, char *tail)
{
	const char *p = header ? find_after(header, size, keyword) : NULL;
	if (p == NULL) return 0;
	size_t n = (size_t)(header + size - p);
	n = n < (size_t)FITS_CARD ? n : (size_t)FITS_CARD;
	memcpy(tail, p, n);
	tail[n] = '\0';
	return 1;
}

int fts_read_int(const char *header, size_t size, const char *keyword)
{
	char tail[FITS_CARD + 1];
	int v;
	if (card_tail(header, size, keyword, tail) == 0 || sscanf(tail, " = %d", &v) != 1) return -1;
	return v;
}

double fts_read_double(const char *header, size_t size, const char *keyword)
{
	char tail[FITS_CARD + 1];
	double v;
	if (card_tail(header, size, keyword, tail) == 0 || sscanf(tail, " = %lg", &v) != 1) return NAN;
	return v;
}

static float *fits_fail(vn_error_class_t cls, const char *msg)
{
	wrfprintf(stderr, "In load_fts_mem(): %s\n", msg);
	vn_set_last_error(cls, "FITS file: %s", msg);
	return NULL;
}

float *load_fts_mem(const uint8_t *data, size_t size, xyi_t *dim, int *channels)
{
	*dim = {0, 0};
	if (*channels < 1) *channels = 1;
	if (*channels > 4) *channels = 4;
	if (data == NULL || is_file_fts_mem(data, size) == 0) return fits_fail(VN_ERR_FORMAT, "not a FITS file");

	// The header runs up to its END card; the cards are looked for in it only
	const char *text = (const char *)data;
	const char *end = find_after(text, size, " END ");
	if (end == NULL) return fits_fail(VN_ERR_DAMAGED, "the header has no END card");
	const size_t header_size = (size_t)(end - text);

	// Data start at the first block after the END card; in a file not laid out in blocks, at the first byte
	// after the card that is not a blank
	const size_t end_card = header_size - 4;
	size_t start = (end_card + FITS_CARD + FITS_BLOCK - 1) / FITS_BLOCK * FITS_BLOCK;
	if (end_card % FITS_CARD || start > size)
	{
		start = header_size;
		while (start < size && data[start] == ' ') start++;
	}

	const int w = fts_read_int(text, header_size, "NAXIS1");
	const int h = fts_read_int(text, header_size, "NAXIS2");
	const int bitpix = fts_read_int(text, header_size, "BITPIX");
	const double datamin = fts_read_double(text, header_size, "DATAMIN");
	const double datamax = fts_read_double(text, header_size, "DATAMAX");
	double bzero = fts_read_double(text, header_size, "BZERO");
	double bscale = fts_read_double(text, header_size, "BSCALE");
	if (std::isnan(bzero)) bzero = 0.;
	if (std::isnan(bscale)) bscale = 1.;

	if (w < 0 || h < 0) return fits_fail(VN_ERR_DAMAGED, "NAXIS1 or NAXIS2 is missing");
	if (w == 0 || h == 0) return fits_fail(VN_ERR_DAMAGED, "the image has no pixels");
	const uint64_t count = (uint64_t)w * h;
	const int bps = bitpix == 16 ? 2 : bitpix == 32 ? 4 : 0;
	if (bps == 0)
	{
		char msg[64];
		snprintf(msg, sizeof msg, "BITPIX %d is not a sample format this reader knows", bitpix);
		return fits_fail(VN_ERR_UNSUPPORTED, msg);
	}
	if (count > RASTER_MAX_PIXELS) return fits_fail(VN_ERR_TOO_LARGE, "the image is too large");
	// The samples are stored as they are: all of them must be in the file before anything is allocated
	const uint64_t present = start < size ? (size - start) / bps : 0;
	if (count > present)
	{
		char msg[128];
		snprintf(msg, sizeof msg, "the header announces %llu samples but the file holds %llu",
		         (unsigned long long)count, (unsigned long long)present);
		return fits_fail(VN_ERR_DAMAGED, msg);
	}

	float *out = (float *)room_malloc((count * *channels + 1) * sizeof(float), "The FITS image");
	if (out == NULL)
	{
		room_said();
		return NULL;
	}
	*dim = {w, h};

	const uint64_t n = count;
	const uint8_t *p = data + start;
	auto physical = [&](uint64_t i) -> double
	{
		const int32_t s = bps == 2 ? (int16_t)(p[2 * i] << 8 | p[2 * i + 1])
		                           : (int32_t)((uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 |
		                                       (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3]);
		return bzero + bscale * s;
	};

	// The range: DATAMIN to DATAMAX, else the samples' own
	float lo = (float)datamin, hi = (float)datamax;
	if (!(hi > lo) || std::isinf(hi - lo))
	{
		double mn = INFINITY, mx = -INFINITY;
		for (uint64_t i = 0; i < n; i++)
		{
			const double v = physical(i);
			mn = v < mn ? v : mn;
			mx = v > mx ? v : mx;
		}
		lo = n ? (float)mn : 0.f;
		hi = n ? (float)mx : 1.f;
	}
	const float scale = hi > lo ? 1.f / (hi - lo) : 0.f;

	for (uint64_t i = 0; i < n; i++)
	{
		const float v = ((float)physical(i) - lo) * scale;
		image_float_channel_conversion(&v, 1, &out[i * *channels], *channels);
	}
	return out;
}

raster_t load_fts_mem_raster(raster_t *r, const uint8_t *data, size_t size)
{
	xyi_t dim;
	int channels = 4;
	float *pix = load_fts_mem(data, size, &dim, &channels);
	*r = raster_from_frgb_pixels(pix, dim);
	return *r;
}
