// Blending modes: per-pixel arithmetic, line-wise propagation and the two convolutions.
#include "app/document/blend_modes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/document/convolution.h"

// Blends one image of float rows into another in place, the mode number being the index into these
// tables and the case in the switches, so all of them must keep the same order. blend_two_layers
// is the entry: modes 0-8 work pixel by pixel, 9-11 spread one image along the columns or rows of
// the other, and 12-13 go to the 2-D convolution. The propagations collect a line in a buffer
// first, because the destination is also their input. merge_two_layers applies the same path to
// two neighbouring layers of a document.
const char *const blend_tag[BLEND_MODE_COUNT] = {"Add", "Mul", "Div",   "RDiv",  "Sub",    "RSub", "Diff",
                                                 "Min", "Max", "VProp", "HProp", "HPropL", "Conv", "ConvL"};
const char *const blending_name[BLEND_MODE_COUNT] = {"addition",
                                                     "multiplication",
                                                     "division",
                                                     "reverse division",
                                                     "subtraction",
                                                     "reverse subtraction",
                                                     "difference",
                                                     "minimum",
                                                     "maximum",
                                                     "vertical propagation",
                                                     "horizontal propagation",
                                                     "horizontal propagation looped",
                                                     "convolution",
                                                     "convolution looped"};

static inline float blend_pixel(float s, float d, int mode)
{
	switch (mode)
	{
	case 0:
		return s + d;
	case 1:
		return s * d;
	case 2:
		return s != 0.f ? d / s : 0.f; // a NaN s counts as non-zero
	case 3:
		return d > 0.f ? s / d : 0.f;
	case 4:
		return d - s >= 0.f ? d - s : 0.f; // a NaN difference gives 0
	case 5:
		return s - d >= 0.f ? s - d : 0.f;
	case 6:
		return fabsf(s - d);
	case 7:
		// A comparison with NaN is false, so here and in mode 8 a NaN s leaves d as it is.
		return s < d ? s : d;
	case 8:
		return s > d ? s : d;
	}
	return d;
}

// The mode is a template parameter so that the switch in blend_pixel can be settled at compile
// time and not for every pixel.
template <int mode> static void blend_rows(float **src, float **dst, int width, int height)
{
	for (int y = 0; y < height; y++)
	{
		const float *s = src[y];
		float *d = dst[y];
		if (s == NULL || d == NULL) continue;
		for (int x = 0; x < width; x++) d[x] = blend_pixel(s[x], d[x], mode);
	}
}

// Drops a copy of the dst column, scaled by s, at every non-zero src row. With cy = 1, 0.5 at src
// row 2 and 0.8 at dst row 1 add 0.4 to out[2]. It only adds, so the caller zeroes out first, and
// out must not be part of dst.
void blend_layers_vconv_line(float **src, float **dst, float *out, int x, int height, int cy)
{
	for (int j = 0; j < height; j++)
	{
		if (src[j] == NULL) continue;
		const float s = src[j][x];
		if (s == 0.f) continue;
		// out[y] takes dst[k] with k = y - j + cy
		for (int k = 0; k < height; k++)
		{
			if (dst[k] == NULL) continue;
			const float d = dst[k][x];
			if (d == 0.f) continue;
			const int y = k + j - cy;
			if (y >= 0 && y < height) out[y] += s * d;
		}
	}
}

// One row of horizontal propagation into out (zeroed, n floats); looped wraps the index around.
static void hprop_line(const float *s, const float *d, float *out, int n, int c, int looped)
{
	for (int j = 0; j < n; j++)
	{
		if (s[j] == 0.f) continue;
		for (int k = 0; k < n; k++)
		{
			if (d[k] == 0.f) continue;
			int x = k + j - c;
			if (looped)
			{
				// The remainder keeps the sign of x: with n = 8, -3 stays -3 and the next line
				// makes it 5.
				x %= n;
				if (x < 0) x += n;
			}
			else if (x < 0 || x >= n)
				continue;
			out[x] += s[j] * d[k];
		}
	}
}

static void blend_vprop(float **src, float **dst, int width, int height, int cy)
{
	std::vector<float> line((size_t)height);
	for (int x = 0; x < width; x++)
	{
		std::fill(line.begin(), line.end(), 0.f);
		blend_layers_vconv_line(src, dst, line.data(), x, height, cy);
		// Written back only once the whole column is done, since the convolution still reads dst
		// until then.
		for (int y = 0; y < height; y++)
			if (dst[y]) dst[y][x] = line[y];
	}
}

static void blend_hprop(float **src, float **dst, int width, int height, int cx, int looped)
{
	std::vector<float> line((size_t)width);
	for (int y = 0; y < height; y++)
	{
		// A missing src row leaves the dst row untouched here, whereas in blend_vprop it merely
		// adds nothing to the column.
		if (src[y] == NULL || dst[y] == NULL) continue;
		std::fill(line.begin(), line.end(), 0.f);
		hprop_line(src[y], dst[y], line.data(), width, cx, looped);
		memcpy(dst[y], line.data(), (size_t)width * sizeof(float));
	}
}

void blend_two_layers(float **src, float **dst, int width, int height, int cx, int cy, int mode, int not_first)
{
	if (src == NULL || dst == NULL || width < 1 || height < 1) return;

	// Against an empty dst of zeros, these four modes give back a non-negative src, so a copy will
	// do; the others would give 0, which a zeroed dst already holds.
	if (!not_first)
	{
		if (mode == 0 || mode == 5 || mode == 6 || mode == 8)
			for (int y = 0; y < height; y++)
				if (src[y] && dst[y]) memcpy(dst[y], src[y], (size_t)width * sizeof(float));
		return;
	}

	switch (mode)
	{
	case 0:
		blend_rows<0>(src, dst, width, height);
		break;
	case 1:
		blend_rows<1>(src, dst, width, height);
		break;
	case 2:
		blend_rows<2>(src, dst, width, height);
		break;
	case 3:
		blend_rows<3>(src, dst, width, height);
		break;
	case 4:
		blend_rows<4>(src, dst, width, height);
		break;
	case 5:
		blend_rows<5>(src, dst, width, height);
		break;
	case 6:
		blend_rows<6>(src, dst, width, height);
		break;
	case 7:
		blend_rows<7>(src, dst, width, height);
		break;
	case 8:
		blend_rows<8>(src, dst, width, height);
		break;
	case 9:
		blend_vprop(src, dst, width, height, cy);
		break;
	case 10:
		blend_hprop(src, dst, width, height, cx, 0);
		break;
	case 11:
		blend_hprop(src, dst, width, height, cx, 1);
		break;
	case 12:
	case 13:
		blend_layers_conv(src, dst, xyi(width, height), xyi(cx, cy), mode == 13);
		break;
	}
}

void merge_two_layers(layered_image_t *doc)
{
	if (doc == NULL || doc->image == NULL || doc->layers == NULL) return;
	const int i = doc->selected;
	// The bottom layer has nothing below it to merge into.
	if (i < 1 || i >= doc->count) return;
	layer_t *cur = &doc->layers[i], *below = &doc->layers[i - 1];
	if (cur->data == NULL || below->data == NULL) return;
	vn_mutex_lock(&doc->layers_mutex);
	blend_two_layers(cur->data, below->data, doc->width, doc->height, cur->conv_x, cur->conv_y, cur->blend, 1);
	vn_mutex_unlock(&doc->layers_mutex);
	// The value 1 makes process_layers composite the whole document; 2 would limit it to the dirty
	// rectangle, which is not set here.
	doc->layers_dirty = 1;
}
