// Noise synthesis of image blocks: the band noises, the per-block core, copying a block of the image, writing a
// block's result into the storage and the peak normalisation. The band-transform scheme here (band edges, band
// transform lengths, column envelopes, adding a band into the block spectrum) is shared with lossless filtering.
//
// Time placement: column c of the image is centred on sound sample c / cps, cps being the columns per sample of the
// sound (width / len). A noise block's L samples are one period of a signal laid on that global time axis: element
// i holds the block's sound at every global sample t with t mod L = i, so every block reads the same band noises at
// the same phase and the blocks meet without a seam, however L was rounded.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/engine/freq_map.h"
#include "app/engine/sound.h"

// ---- Band transforms ----
// Band edges in bins of an n-point transform for row i (counted from the bottom) of h rows, the band reaching
// `reach` rows below and above the row: b0 = round(f(i - reach) * n), b1 = round(f(i + reach) * n), with
// f(x) = log_pos_base(x / (h - 1), ...) (a single row counts as if the next one were at 1). lo and hi are the
// scale positions of the edges (the band's own lower edge where b0 falls onto DC or below the scale's floor).
typedef struct
{
	int64_t b0, b1; // edges in bins
	int64_t s, e;   // first bin max(b0, 1) (b0 below 2 counts as 1), end bin min(n / 2, b1)
	int64_t w;      // e - s, bins in the band (may be <= 0)
	float lo, hi;   // scale positions of the edges
} band_edges_t;
band_edges_t band_edges(int i, float reach, int h, int64_t n, float fmin_n, float fmax_n, float base,
                        const log_scale_t *sc);
// Band transform length for a band of w bins with margin m, at least u points: K = 2w + 4m + 1; next fast size of
// u when K < u, u when K = u, else prev_m when K <= prev_m, else the next fast size of K. 0 when too long.
int band_transform_len(int64_t w, int m, int u, int prev_m);
int band_margin(int bw); // round(bw * 2.3333333), the margin in bins around a band

// Samples a row's column envelope at n points over a frame of `frame` samples. Point i sits at frame time
// t = i * frame / n; its column position is (t - start) * cps, taken modulo the frame first when wrap is set.
// Column j holds row[j] for 0 <= j < bw, `fill` for bw <= j < fill_end, 0 elsewhere; each column is spread over
// three column spacings by the interpolation kernel (three neighbours sum to about 1.5). out gets n values.
void column_envelope(const float *row, int bw, float fill, double fill_end, int n, double frame, double start,
                     double cps, int wrap, float *out);
// column_envelope in two steps, for rows that share a length: the points' columns and kernel weights, which depend
// only on the geometry (n, frame, start, cps, wrap), then any number of rows through them.
typedef struct
{
	int32_t col; // index of the point's first column (jhi - 2) from j_min
	float k[3];  // kernel weights of its three columns
} envelope_point_t;
typedef struct
{
	int n;                // points; 0 when the geometry gives no envelope (rows then give zeros)
	int64_t j_min, j_max; // the columns the points reach, margin included
	std::vector<envelope_point_t> pt;
} envelope_weights_t;
void envelope_weights_make(envelope_weights_t *w, int n, double frame, double start, double cps, int wrap);
// out[i] = column_envelope's value at point i of the n points w was made for (zeros when w is for another n), the
// columns below 0 and from fill_end on holding `outside` instead of 0, times mul[i] when mul is not NULL.
void envelope_weights_apply(const envelope_weights_t *w, int n, const float *row, int bw, float fill, double fill_end,
                            float outside, const float *mul, float *out);
// Adds the forward spectrum p (halfcomplex, m_len points) of a band placed with local bin k at block bin
// k + s - margin into the block spectrum y (n points): block bins j from max(s - margin, 1) below
// min(n / 2, e + margin) take the real part of local bin j - s + margin and, on bin j + 1, the imaginary part of
// local bin j - s + margin + 1. Indices outside either spectrum are skipped.
void add_band_spectrum(float *y, int64_t n, const float *p, int m_len, int64_t s, int64_t e, int margin);

// ---- Band noises ----
// The band noises of block synthesis for h rows: one array per row, top row first, row i holding its band of a
// white-to-pink noise (L samples, period L / 2) shifted down to baseband, with its own length band_len[row].
// *L = init_block_len(bw, pps) (at SOUND_SAMPLERATE). Stores logbase in LOGBASE. *band_len is a new array of h lengths
// (NULL on failure). NULL after a message for invalid parameters (rate < 1, pps <= 0, fmin >= fmax, fmin <= 0 on a
// non-linear scale, ...) or failed allocation.
float **init_noise_array(int bw, int h, int *L, int rate, float fmin, float pps, float fmax, float logbase,
                         int **band_len);
void free_noise_array(float **noise, int h); // frees h arrays and the list; NULL is ignored

// Builds the band noises into the state (bw, s->image's height, SOUND_SAMPLERATE) unless the present ones were
// built for the same parameters; sets band_count, band_noise_info and block_len. Returns 1 when band noises for
// these parameters are in place, 0 after a failure (the state then has none).
int sound_build_band_noises(sound_t *s, int bw, float fmin, float pps, float fmax, float logbase);
void sound_free_band_noises(sound_t *s);
// 1 when the state's band noises exist and were built for bw, h rows, block length L and the current rate.
int sound_band_noises_fit(const sound_t *s, int bw, int h, int L);

// ---- Block scratch ----
// A block's samples (and a lossless block's spectrum), several MB each, are taken and given back once per block.
// While a block_scratch_scope lives on a thread (a synthesis worker's loop), the thread keeps one buffer of each
// and reuses it from block to block, so that the pages are neither mapped nor faulted in again; the scope's end
// frees them. Outside a scope, and for a second buffer of a kind taken at once, the buffer is allocated and freed.
enum
{
	BLOCK_SCRATCH_SAMPLES,
	BLOCK_SCRATCH_SPECTRUM,
	BLOCK_SCRATCH_KINDS
};
struct block_scratch_scope
{
	block_scratch_scope();
	~block_scratch_scope();
	block_scratch_scope(const block_scratch_scope &) = delete;
	block_scratch_scope &operator=(const block_scratch_scope &) = delete;
};
// n zeroed floats of the kind, NULL after room_calloc's refusal (the caller says it with room_said()). Give them
// back with block_scratch_give, never free().
float *block_scratch_take(int kind, size_t n, const char *what);
// Gives back what block_scratch_take returned (NULL does nothing).
void block_scratch_give(int kind, float *p);

// ---- Block core ----
// One block of noise synthesis: the h x bw block (row-major, top row first) modulating the band noises built for
// (bw, h, L, rate, fmin, pps, fmax, logbase). t0 is the global sample on which the block's column 0 is centred,
// cps the columns per sample. Returns L new samples (element i = the block's sound at global samples t = i mod L;
// from block_scratch_take(BLOCK_SCRATCH_SAMPLES, ...), given back with block_scratch_give),
// silence when the stop flag is raised during the block, NULL on failure. Sleeps 1 ms after every row whose index
// is a multiple of sleep_every (none when sleep_every < 1).
float *synt_noise(const float *block, int bw, int h, int L, int rate, float *const *band_noise, const int *band_len,
                  float fmin, float pps, float fmax, float logbase, double t0, double cps, const std::atomic<int> *stop,
                  int sleep_every);
// The core of synt_noise on row copies (rows[r], bw values each, top row first); frequencies normalised.
float *filter_mask(float *const *band_noise, const int *band_len, float *const *rows, int bw, int L, int h,
                   float fmax_n, float pps_n, float fmin_n, float logbase, double t0, double cps,
                   const std::atomic<int> *stop, int sleep_every);

// Copies block b of the image (h rows of `width` columns) into buf (h x bw, zero-filled first): columns from
// b * bw / 2 up to min(b * bw / 2 + bw, width) to the start of each row; non-finite pixels become 0.
void image_block(float *const *image, float *buf, int h, int width, int bw, int b);

// ---- Placement and writing ----
// Global sample (fractional) on which the first column of block b is centred.
double block_col0_pos(int b, int bw, double cps);
// The part of the sound that block b writes: [*from, *to), from the position of its column b * bw / 2 + bw / 4
// (0 for block 0) up to where block b + 1 starts; the windows of consecutive blocks tile the sound without gaps or
// overlaps. Not clipped to the sound's length.
void block_window(int b, int bw, double cps, int64_t *from, int64_t *to);
// Writes sound samples [from, to) below len from y, a signal of period n whose element 0 sits at sound sample
// origin: sample k receives y[(k - origin) mod n]. Non-finite values are written as 0.
void blit_sound(float **blocks, const float *y, int n, int64_t len, int64_t from, int64_t to, int64_t origin);

// 1 / the largest magnitude among the first len samples of every channel's storage (chan_blocks[c] is a block
// list), 0 when silent.
float norm_vol(float **const *chan_blocks, int64_t len, int channels);
