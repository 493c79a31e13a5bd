// Lossless filtering: the document's original sound, filtered band by band and block by block by the ratio of the
// edited image to the original image, so that what was not edited keeps the original's detail.
#pragma once

#include <atomic>

// Largest ratio magnitude passed into the filter (120 dB); larger ones are held there.
constexpr float LOSSLESS_RATIO_MAX = 1e6f;

// Fills out (h rows of bw floats, top row first) with edited / original for block b's columns (from b * bw / 2) of
// an image `width` columns wide; the block's columns past the image's end take the ratio of its last column, so
// that an unedited image gives back the whole sound.
// Where the original pixel is 0 or not finite the ratio is 1 (there is nothing to scale); a non-finite edited pixel
// counts as 0; ratios are held within +-LOSSLESS_RATIO_MAX. original may be NULL (ratio 1 inside the image).
void mask_block(float *const *edited, float *const *original, float *out, int h, int width, int bw, int b);

// Filters one block of the original sound by a ratio block (h x bw, top row first). orig points to the block's
// first sample, `available` samples from there exist (negative or missing ones count as silence; non-finite
// samples as 0). L: block length; rate: sample rate; fmax, fmin: frequency range in Hz; cols_per_sample: image
// width / sound length; logbase: the scale's base; col_offset: the column position (relative to the block's first
// column) of orig[0]. N_given > 0: orig already holds the block's halfcomplex spectrum of that length (not
// modified); mode 3 with N_given 0: orig holds a spectrum of length L; mode 5 divides each ratio row by its band's
// own amplitude envelope; mode 6 is the plain filter. Sleeps 1 ms after every row whose index is a multiple of
// sleep_every (none when < 1). *mask_len = bw. image_start (mode 6): the block's column 0 is the image's first, and
// the columns before it take its ratio (else 0). Returns *out_len = N samples of which the first L are the block's
// (element k = the block's sound at orig[k], taken modulo N for negative k), silence when the stop flag is raised
// during the block (from block_scratch_take(BLOCK_SCRATCH_SAMPLES, ...), given back with block_scratch_give), NULL
// on failure.
float *filter_mask_filter(const float *orig, int available, const float *ratio, int bw, int L, int rate, float fmax,
                          float cols_per_sample, float fmin, float logbase, int *mask_len, int h, int N_given, int mode,
                          const std::atomic<int> *stop, double col_offset, int sleep_every, int *out_len,
                          int image_start);
