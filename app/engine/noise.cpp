// Noise synthesis: band noises built once per restart, then for every block and row the row's column envelope times
// the row's band noise, transformed and added into the block's spectrum at the band's place.
// Index: Band transforms, Band noises, Block scratch, Block core, Placement and writing.
#include "app/engine/noise.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/engine/settings.h"
#include "app/engine/fftf.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/math/fft_sizes.h"

// The frequency below which a non-linear scale has no finite position.
static float scale_floor(const log_scale_t *sc)
{
	if (sc->base == 1.f) return -INFINITY;
	return sc->fmin - sc->fmin * sc->range / sc->gain;
}

static int64_t round_bin(double x)
{
	// Limits come before the conversion, because turning a double outside the range of int64_t
	// into an integer is undefined; NaN becomes bin 0.
	if (x != x) return 0;
	if (x > 1e15) return (int64_t)1e15;
	if (x < -1e15) return -(int64_t)1e15;
	return (int64_t)nearbyint(x);
}

// ---- Band transforms ----

band_edges_t band_edges(int i, float reach, int h, int64_t n, float fmin_n, float fmax_n, float base,
                        const log_scale_t *sc)
{
	// A single row would divide by zero. With 5 rows and reach 1, row 2 spans scale positions 0.25
	// to 0.75.
	const double hd = h > 1 ? h - 1 : 1;
	const float f_lo = log_pos_base((float)((i - (double)reach) / hd), fmin_n, fmax_n, base);
	const float f_hi = log_pos_base((float)((i + (double)reach) / hd), fmin_n, fmax_n, base);
	band_edges_t be;
	be.b0 = round_bin((double)f_lo * n);
	be.b1 = round_bin((double)f_hi * n);
	// An edge rounded onto DC or below the scale's floor would sit at an almost infinitely low position and
	// flatten the window: the band's own edge is used there
	const float fl = scale_floor(sc);
	// The window's ends are read back from the rounded bins, so that its zero falls on a bin
	// rather than between two.
	float edge_lo = (float)((double)be.b0 / n), edge_hi = (float)((double)be.b1 / n);
	if (base != 1.f && (be.b0 < 1 || edge_lo <= fl)) edge_lo = f_lo;
	if (base != 1.f && edge_hi <= fl) edge_hi = f_hi;
	be.lo = log_scale_inv(sc, edge_lo);
	be.hi = log_scale_inv(sc, edge_hi);
	// Bins s to e - 1 stay above DC and below n / 2. A band past the top gets a negative w: b0 600
	// and b1 700 with n 1000 give s 600, e 500, w -100, and loops up to w do nothing.
	be.s = be.b0 < 2 ? 1 : be.b0;
	be.e = n / 2 < be.b1 ? n / 2 : be.b1;
	be.w = be.e - be.s;
	return be;
}

// Bins left free on each side of a band in its short transform, because multiplying by the column
// envelope spreads the band's spectrum. A block of 24 columns gets 56.
int band_margin(int bw) { return (int)nearbyint(bw * 2.3333333); }

// Picks a length that holds the band with its margins and at least one sample per column. The last
// row's length is kept while it suffices, so that neighbouring rows can share kernel weights: w
// 100 and m 56 need 425, and with u 300 and prev_m 432 the answer is 432. Returns 0 when no int
// length fits.
int band_transform_len(int64_t w, int m, int u, int prev_m)
{
	const int64_t k = 2 * (w > 0 ? w : 0) + 4 * (int64_t)m + 1;
	int64_t r;
	if (k < u)
		r = next_fast_fft_size(u);
	else if (k == u)
		r = u;
	else if (k <= prev_m)
		r = prev_m;
	else
		r = k > INT_MAX ? 0 : next_fast_fft_size((int)k);
	return r > 0 && r <= INT_MAX ? (int)r : 0;
}

// The kernel table: lut once sound_init has built it, else a table of our own.
static const float *kernel_table(void)
{
	if (lut) return lut;
	static float *own;
	static std::once_flag once;
	// Workers may get here together; call_once lets one of them build the table while the others
	// wait.
	std::call_once(once, [] { own = bmsq_lut(); });
	return own;
}

// Finds, for n points spread evenly over frame samples, the three columns around each and their
// weights. With frame 1000, n 100, start 0 and cps 0.05, point 30 lies at sample 300, column 15;
// it takes columns 14, 15 and 16 at kernel positions 0.5, 1.5 and 2.5.
void envelope_weights_make(envelope_weights_t *w, int n, double frame, double start, double cps, int wrap)
{
	if (w == NULL) return;
	// Cleared first, so that each early return leaves weights that envelope_weights_apply treats
	// as silence.
	w->n = 0;
	w->j_min = w->j_max = 0;
	w->pt.clear();
	const float *t = kernel_table();
	if (n < 1 || t == NULL || !(frame > 0.) || !(cps > 0.)) return;
	const double step = frame / n;
	double t0 = -start;
	if (wrap)
	{
		// fmod keeps the sign of its first argument, so a negative time is moved up by one frame.
		t0 = fmod(t0, frame);
		if (t0 < 0.) t0 += frame;
	}
	// Column positions run from p_first to p_last; the columns they reach, with two of margin, as one array
	const double p_first = wrap ? 0. : t0 * cps, p_last = wrap ? frame * cps : (t0 + (n - 1) * step) * cps;
	// Bounds the column array and lets col fit in 32 bits; a NaN range fails the test too.
	if (!(p_last - p_first < 1e9)) return;
	const int64_t j_min = (int64_t)floor(p_first) - 3, j_max = (int64_t)ceil(p_last) + 3;

	// Point i at position p takes columns jhi - 2, jhi - 1, jhi (jhi = floor(p + 1.5)), whose kernel positions are
	// 1 - f, 2 - f and 3 - f with f = p + 1.5 - jhi
	const float scale = 16000.f / 3.f;
	// Interpolates linearly in the table, whose entries 0 to 16000 cover positions 0 to 3. The
	// last entry is returned directly, since interpolating there would read one past the end.
	auto kern = [t, scale](float q)
	{
		const float idx = q * scale;
		if (!(idx > 0.f)) return 0.f;
		const int ii = (int)idx;
		if (ii >= 16000) return t[16000];
		return t[ii] + (t[ii + 1] - t[ii]) * (idx - (float)ii);
	};
	w->pt.resize((size_t)n);
	for (int i = 0; i < n; i++)
	{
		double tt = t0 + i * step;
		// t0 and i * step are each below one frame, so one subtraction is enough.
		if (wrap && tt >= frame) tt -= frame;
		const double p15 = tt * cps + 1.5;
		const double fl = floor(p15);
		const int64_t jhi = (int64_t)fl;
		const float f = (float)(p15 - fl);
		envelope_point_t &e = w->pt[(size_t)i];
		// Stored relative to j_min, the index envelope_weights_apply uses in its own column array.
		e.col = (int32_t)(jhi - 2 - j_min);
		e.k[0] = kern(1.f - f);
		e.k[1] = kern(2.f - f);
		e.k[2] = kern(3.f - f);
	}
	w->n = n;
	w->j_min = j_min;
	w->j_max = j_max;
}

// Writes the envelope at each of the n points, times mul when given. Columns below 0 take outside,
// those of the row their pixels, those from bw up to fill_end take fill, and later ones outside.
// With bw 8, fill_end 12, fill 1 and outside 0, column 10 counts as 1 and column 13 as 0.
void envelope_weights_apply(const envelope_weights_t *w, int n, const float *row, int bw, float fill, double fill_end,
                            float outside, const float *mul, float *out)
{
	if (out == NULL || n < 1) return;
	if (w == NULL || w->n != n || row == NULL || bw < 1)
	{
		// The same values an all-zero envelope would give below, the sign of zero included.
		for (int i = 0; i < n; i++) out[i] = mul ? 0.f * mul[i] : 0.f;
		return;
	}
	thread_local std::vector<float> cols;
	// The image columns and their surroundings are laid out in one array first, so the point loop
	// needs no range tests.
	cols.resize((size_t)(w->j_max - w->j_min + 1));
	for (int64_t j = w->j_min; j <= w->j_max; j++)
		cols[j - w->j_min] = j < 0 ? outside : (j < bw ? row[j] : ((double)j < fill_end ? fill : outside));
	const float *c = cols.data();
	// A zero column adds a zero product: the sum, never a negative zero, keeps its bits
	for (int i = 0; i < n; i++)
	{
		const envelope_point_t &e = w->pt[(size_t)i];
		const float *q = c + e.col;
		float sum = 0.f;
		sum += e.k[0] * q[0];
		sum += e.k[1] * q[1];
		sum += e.k[2] * q[2];
		out[i] = mul ? sum * mul[i] : sum;
	}
}

// Makes and applies the weights in one call, for a caller with no other row to share them with.
// Columns outside the row and its fill count as 0.
void column_envelope(const float *row, int bw, float fill, double fill_end, int n, double frame, double start,
                     double cps, int wrap, float *out)
{
	if (out == NULL || n < 1) return;
	thread_local envelope_weights_t w;
	envelope_weights_make(&w, n, frame, start, cps, wrap);
	envelope_weights_apply(&w, n, row, bw, fill, fill_end, 0.f, NULL, out);
}

// Adds a band's short spectrum back at its place in the block's. Both are halfcomplex: the real
// part of bin j is at j, the imaginary part at n - j. Short bin margin lands on bin s, which
// undoes the shift made when the band was cut out.
void add_band_spectrum(float *y, int64_t n, const float *p, int m_len, int64_t s, int64_t e, int margin)
{
	if (y == NULL || p == NULL || n < 2 || m_len < 2) return;
	int64_t j0 = s - margin, j1 = e + margin;
	// Margins that reach past either end of the spectrum are dropped. With s 10 and margin 56 the
	// loop starts at bin 1 and reads p from element 47.
	if (j0 < 1) j0 = 1;
	if (j1 > n / 2) j1 = n / 2;
	const int64_t half_n = (n + 1) / 2, half_m = (m_len + 1) / 2; // bins below these have an imaginary element
	for (int64_t j = j0; j < j1; j++)
	{
		const int64_t lj = j - s + margin;
		if (lj < 0) continue;
		if (lj > m_len / 2) break;
		y[j] += p[lj];
		if (j + 1 < half_n && lj + 1 < half_m) y[n - (j + 1)] += p[m_len - (lj + 1)];
	}
}

// ---- Band noises ----

static int valid_scale(float fmin, float fmax, float logbase)
{
	if (!std::isfinite(fmin) || !std::isfinite(fmax) || !std::isfinite(logbase) || !(logbase >= 1.f)) return 0;
	if (!(fmax > fmin)) return 0;
	// A linear scale may start at 0 Hz. For other bases fmin 0 would put the floor from
	// scale_floor on fmin itself.
	return logbase == 1.f ? fmin >= 0.f : fmin > 0.f;
}

// Rows may be NULL, so an array that was only partly built can be released here as well.
void free_noise_array(float **noise, int h)
{
	if (noise == NULL) return;
	for (int i = 0; i < h; i++) free(noise[i]);
	free(noise);
}

// Cuts each row's band out of one long noise spectrum, shifts it down to just above the margin and
// transforms it back, which gives a short noise per row. The caller owns both the rows and
// *band_len; on failure the result and *band_len are NULL.
float **init_noise_array(int bw, int h, int *L, int rate, float fmin, float pps, float fmax, float logbase,
                         int **band_len)
{
	if (band_len) *band_len = NULL;
	if (L == NULL || band_len == NULL || bw < 1 || h < 1 || rate < 1 || !(pps > 0.f) || !std::isfinite(pps) ||
	    !valid_scale(fmin, fmax, logbase))
	{
		wrfprintf(stderr, "In init_noise_array(): invalid synthesis parameters\n");
		return NULL;
	}
	init_block_len(bw, L, pps);
	const int n = *L;
	if (n < 4)
	{
		wrfprintf(stderr, "In init_noise_array(): no usable block length\n");
		return NULL;
	}
	LOGBASE.store(logbase, std::memory_order_relaxed);

	// Noise of period n / 2, white on a linear scale, pink on a base-2 scale
	std::vector<float> x((size_t)n, 0.f);
	// The factor is 2^-31, which maps a 32-bit value to between -1 and 1. With two equal halves
	// and an even n, only the even bins carry noise.
	for (int k = 0; k < n / 2; k++) x[k] = x[k + n / 2] = (float)rand_u32() * 4.65661287e-10f - 1.f;
	if (fftf(x.data(), x.data(), n, 0) != 0) return NULL; // said
	// Amplitude falls as k to this power: 0 for base 1, and -0.5 for base 2, where bin 100 is
	// scaled by 0.1.
	const float expo = 0.5f - 0.5f * logbase;
	for (int k = 1; k < (n + 1) / 2; k++)
	{
		const float g = powf((float)k, expo);
		// Both parts of a bin get the same gain, which leaves its phase as it was.
		x[k] *= g;
		x[n - k] *= g;
	}

	// As fractions of the sample rate, frequencies times n give bins.
	const float fmin_n = fmin / rate, fmax_n = fmax / rate;
	const int m = band_margin(bw);
	// Columns that n samples span: at 100 columns a second, 44100 samples at 44100 Hz span 100.
	const double ud = nearbyint((double)pps / rate * n);
	const int u = ud < INT_MAX ? (int)ud : INT_MAX;
	const log_scale_t sc = log_scale_base(fmin_n, fmax_n, logbase);

	// Zeroed, so that free_noise_array can be called before all rows are filled.
	float **noise = (float **)calloc((size_t)h, sizeof(float *));
	int *lens = (int *)calloc((size_t)h, sizeof(int));
	if (noise == NULL || lens == NULL)
	{
		wrfprintf(stderr, "In init_noise_array(): calloc() failed for %d bands\n", h);
		free(noise);
		free(lens);
		return NULL;
	}
	int prev = 0;
	for (int i = 0; i < h; i++)
	{
		const band_edges_t be = band_edges(i, 1.f, h, n, fmin_n, fmax_n, logbase, &sc);
		const int M = band_transform_len(be.w, m, u, prev);
		float *a = M > 0
		               ? (float *)room_calloc((size_t)M, sizeof(float), "In init_noise_array(): a band's noise")
		               : NULL;
		if (a == NULL)
		{
			if (M > 0)
				room_said();
			else
				wrfprintf(stderr, "In init_noise_array(): no band noise of %d samples for row %d\n", M,
				          i);
			free_noise_array(noise, h);
			free(lens);
			return NULL;
		}
		prev = M;
		// A window without width would divide by zero below.
		if (be.hi > be.lo)
		{
			const float span = be.hi - be.lo;
			for (int64_t k = 0; k < be.w; k++)
			{
				float v = (log_scale_inv(&sc, (float)((double)(be.s + k) / n)) - be.lo) / span;
				v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
				// A Hann window, 1 at the row's own position and 0 at its neighbours'. Overlapping
				// rows add up to about 1: a quarter of the way from row 3 to row 4 the weights are
				// 0.854 and 0.146.
				const float w = 0.5f - 0.5f * cosf(2.f * (float)M_PI * v);
				// the weight of bin s + k applies to bin s + k + 1
				const int64_t j = be.s + k + 1, l = m + 1 + k;
				// Beyond this the real elements would run into the imaginary ones stored from the
				// other end.
				if (l >= (M + 1) / 2) break;
				a[l] = x[j] * w;
				// Bin n / 2 has no imaginary part; x[n - j] would be its real element again.
				a[M - l] = 2 * j == n ? 0.f : x[n - j] * w;
			}
		}
		if (fftf(a, a, M, 1) != 0)
		{
			free(a);
			free_noise_array(noise, h);
			free(lens);
			return NULL;
		}
		// i counts from the lowest band, while the arrays are stored top row first: with 5 rows,
		// band 0 goes to slot 4.
		noise[h - 1 - i] = a;
		lens[h - 1 - i] = M;
	}
	*band_len = lens;
	return noise;
}

// Needs band_count as it was when the array was built. Clearing the info makes
// sound_band_noises_fit fail until the next build.
void sound_free_band_noises(sound_t *s)
{
	if (s == NULL) return;
	free_noise_array(s->band_noise, s->band_count);
	s->band_noise = NULL;
	free(s->band_noise_info.len);
	memset(&s->band_noise_info, 0, sizeof s->band_noise_info);
}

// Compares sizes and sample rate but not the frequency range, pps or base, which
// sound_build_band_noises checks itself.
int sound_band_noises_fit(const sound_t *s, int bw, int h, int L)
{
	return s && s->band_noise && s->band_noise_info.len && s->band_count == h && s->band_noise_info.bw == bw &&
	       s->band_noise_info.L == L && s->band_noise_info.rate == SOUND_SAMPLERATE;
}

// Returns 1 when noises for these parameters are in place, reusing the present ones if nothing
// changed, and 0 on failure.
int sound_build_band_noises(sound_t *s, int bw, float fmin, float pps, float fmax, float logbase)
{
	if (s == NULL || s->image == NULL || s->image->height < 1) return 0;
	const int h = s->image->height;
	const band_noise_info_t *in = &s->band_noise_info;
	int L = 0;
	init_block_len(bw, &L, pps);
	if (sound_band_noises_fit(s, bw, h, L) && in->fmin == fmin && in->pps == pps && in->fmax == fmax &&
	    in->logbase == logbase)
	{
		s->block_len = L;
		return 1;
	}
	// The old noises go before the new ones are made, so after a failure the sound has none.
	sound_free_band_noises(s);
	int *lens = NULL;
	float **noise = init_noise_array(bw, h, &L, SOUND_SAMPLERATE, fmin, pps, fmax, logbase, &lens);
	if (noise == NULL) return 0;
	s->band_noise = noise;
	vn_mutex_lock(&s->stream_mutex); // read by live playback inside the audio callback
	s->band_count = h;
	vn_mutex_unlock(&s->stream_mutex);
	// The info takes over lens; sound_free_band_noises frees it.
	s->band_noise_info = {lens, bw, L, SOUND_SAMPLERATE, fmin, pps, fmax, logbase};
	s->block_len = L;
	return 1;
}

// ---- Block scratch ----

namespace
{

struct kept_buffer
{
	float *p = NULL;
	size_t cap = 0; // floats
	int out = 0;    // taken and not given back yet
};

struct block_kept
{
	int depth = 0;
	kept_buffer kind[BLOCK_SCRATCH_KINDS];

	// Runs when the thread ends.
	~block_kept() { release(); }
	void release()
	{
		for (kept_buffer &b : kind)
		{
			free(b.p);
			b = kept_buffer{};
		}
	}
};

// One set per thread, so no locking is needed. A buffer has to be given back on the thread that
// took it and before its outermost scope closes, as release() frees those still out too.
thread_local block_kept kept;

} // namespace

block_scratch_scope::block_scratch_scope() { kept.depth++; }

block_scratch_scope::~block_scratch_scope()
{
	// Nested scopes share the buffers; the outermost one frees them.
	if (--kept.depth == 0) kept.release();
}

// Returns n zeroed floats, or NULL when memory runs out. Outside a scope, or when the buffer of
// that kind is already out, the caller gets a separate allocation, which block_scratch_give frees.
float *block_scratch_take(int kind, size_t n, const char *what)
{
	if (n == 0) n = 1;
	if (kept.depth < 1 || kind < 0 || kind >= BLOCK_SCRATCH_KINDS || kept.kind[kind].out)
		return (float *)room_calloc(n, sizeof(float), what);
	kept_buffer &b = kept.kind[kind];
	if (b.cap < n)
	{
		// The old contents are not needed, so nothing is copied as realloc would.
		free(b.p);
		b.p = (float *)room_malloc(n * sizeof(float), what);
		// A failed allocation leaves capacity 0, so the next call tries again.
		b.cap = b.p ? n : 0;
		if (b.p == NULL) return NULL;
	}
	// A reused buffer still holds the last block, and spectra are added into it.
	memset(b.p, 0, n * sizeof(float));
	b.out = 1;
	return b.p;
}

void block_scratch_give(int kind, float *p)
{
	if (p == NULL) return;
	if (kind >= 0 && kind < BLOCK_SCRATCH_KINDS && kept.kind[kind].out && p == kept.kind[kind].p)
		kept.kind[kind].out = 0;
	else
		free(p);
}

// ---- Block core ----

static int row_is_zero(const float *row, int n)
{
	// Negative zero counts as zero; NaN does not.
	for (int k = 0; k < n; k++)
		if (row[k] != 0.f) return 0;
	return 1;
}

// Sums the bands of all non-silent rows into one spectrum and transforms it into L samples. The
// result is handed back with block_scratch_give. A raised stop flag gives silence, while NULL
// means bad arguments or a failure.
float *filter_mask(float *const *band_noise, const int *band_len, float *const *rows, int bw, int L, int h,
                   float fmax_n, float pps_n, float fmin_n, float logbase, double t0, double cps,
                   const std::atomic<int> *stop, int sleep_every)
{
	if (band_noise == NULL || band_len == NULL || rows == NULL || bw < 1 || L < 2 || h < 1 || !(cps > 0.) ||
	    !valid_scale(fmin_n, fmax_n, logbase))
		return NULL;
	float *y = block_scratch_take(BLOCK_SCRATCH_SAMPLES, (size_t)L, "In filter_mask(): the block's samples");
	if (y == NULL)
	{
		room_said();
		return NULL;
	}
	const int m = band_margin(bw);
	const log_scale_t sc = log_scale_base(fmin_n, fmax_n, logbase);
	// The block is circular with period L, so whole periods in t0 make no difference.
	const double phase = fmod(t0, (double)L);
	(void)pps_n; // the band noises carry their lengths
	// rows of one band length share their envelope's kernel weights
	thread_local std::vector<float> env;
	thread_local envelope_weights_t ew;
	// Weights left from the previous block may belong to another phase, and the test below
	// compares lengths only.
	ew.n = 0;
	for (int i = 0; i < h; i++)
	{
		if (stop && stop->load(std::memory_order_relaxed)) break;
		const float *row = rows[h - 1 - i];
		const float *nz = band_noise[h - 1 - i];
		const int M = band_len[h - 1 - i];
		if (row && nz && M > 1 && !row_is_zero(row, bw))
		{
			// Reach, L and scale must match those the noises were built with, or the bands would
			// land on other bins.
			const band_edges_t be = band_edges(i, 1.f, h, L, fmin_n, fmax_n, logbase, &sc);
			if (ew.n != M) envelope_weights_make(&ew, M, L, phase, cps, 1);
			env.resize((size_t)M);
			envelope_weights_apply(&ew, M, row, bw, 0.f, 0., 0.f, nz, env.data());
			if (fftf_thread_run(env.data(), env.data(), M, 0) != 0)
			{
				block_scratch_give(BLOCK_SCRATCH_SAMPLES, y);
				return NULL;
			}
			add_band_spectrum(y, L, env.data(), M, be.s, be.e, m);
		}
		if (sleep_every > 0 && i % sleep_every == 0) sleep_ms(1);
	}
	// An interrupted y still holds a partial spectrum, which is not sound, so it is cleared.
	if (stop && stop->load(std::memory_order_relaxed))
		memset(y, 0, (size_t)L * sizeof(float));
	else if (fftf_thread_run(y, y, L, 1) != 0)
	{
		block_scratch_give(BLOCK_SCRATCH_SAMPLES, y);
		return NULL;
	}
	return y;
}

float *synt_noise(const float *block, int bw, int h, int L, int rate, float *const *band_noise, const int *band_len,
                  float fmin, float pps, float fmax, float logbase, double t0, double cps, const std::atomic<int> *stop,
                  int sleep_every)
{
	if (block == NULL || bw < 1 || h < 1 || rate < 1) return NULL;
	LOGBASE.store(logbase, std::memory_order_relaxed);
	std::vector<float *> rows((size_t)h);
	// The cast only fits the pointer type; filter_mask reads the rows without writing.
	for (int r = 0; r < h; r++) rows[r] = (float *)block + (size_t)r * bw;
	return filter_mask(band_noise, band_len, rows.data(), bw, L, h, fmax / rate, pps / rate, fmin / rate, logbase,
	                   t0, cps, stop, sleep_every);
}

// Copies block b's columns into buf, with 0 past the image's end and for non-finite pixels. Blocks
// overlap by half: with bw 8, block 3 starts at column 12, and an image 15 wide fills its first 3
// columns.
void image_block(float *const *image, float *buf, int h, int width, int bw, int b)
{
	if (buf == NULL || h < 1 || bw < 1) return;
	memset(buf, 0, (size_t)h * bw * sizeof(float));
	if (image == NULL || width < 1 || b < 0) return;
	const int64_t c = (int64_t)b * bw / 2;
	if (c >= width) return;
	const int64_t end = c + bw < width ? c + bw : width;
	for (int r = 0; r < h; r++)
	{
		const float *src = image[r];
		float *dst = buf + (size_t)r * bw;
		if (src == NULL) continue;
		for (int64_t k = c; k < end; k++) dst[k - c] = std::isfinite(src[k]) ? src[k] : 0.f;
	}
}

// ---- Placement and writing ----

double block_col0_pos(int b, int bw, double cps)
{
	if (!(cps > 0.)) return 0.;
	return (double)((int64_t)b * bw / 2) / cps;
}

// First sample that block b writes, a quarter block after its column 0, so each later block
// supplies its middle half. With bw 8 and cps 0.5, block 1 starts at sample 12 and block 2 at 20.
static int64_t window_pos(int b, int bw, double cps)
{
	if (b <= 0) return 0;
	return (int64_t)nearbyint(((double)((int64_t)b * bw / 2) + bw / 4.) / cps);
}

void block_window(int b, int bw, double cps, int64_t *from, int64_t *to)
{
	if (from) *from = 0;
	if (to) *to = 0;
	if (!(cps > 0.) || bw < 1 || b < 0) return;
	if (from) *from = window_pos(b, bw, cps);
	// The end is computed as the next block's start, so windows meet without gap or overlap even
	// after rounding.
	if (to) *to = window_pos(b + 1, bw, cps);
}

// Copies samples from .. to - 1 into the sound's storage, reading y as a circle of n samples whose
// element 0 belongs at origin.
void blit_sound(float **blocks, const float *y, int n, int64_t len, int64_t from, int64_t to, int64_t origin)
{
	if (blocks == NULL || y == NULL || n < 1) return;
	if (from < 0) from = 0;
	if (to > len) to = len;
	if (to > (int64_t)SND_BLOCK_SLOTS * SND_BLOCK_SAMPLES) to = (int64_t)SND_BLOCK_SLOTS * SND_BLOCK_SAMPLES;
	// The remainder keeps the sign: n 100, origin 30 and from 10 give -20, moved up to 80.
	int64_t idx = (from - origin) % n;
	if (idx < 0) idx += n;
	for (int64_t k = from; k < to;)
	{
		float *dst = blocks[k / SND_BLOCK_SAMPLES];
		int64_t run_end = (k / SND_BLOCK_SAMPLES + 1) * SND_BLOCK_SAMPLES;
		if (run_end > to) run_end = to;
		if (dst == NULL) // no storage there: nothing to write into
		{
			// The read position moves on by the skipped run, so later samples stay aligned.
			idx = (idx + (run_end - k)) % n;
			k = run_end;
			continue;
		}
		for (; k < run_end; k++)
		{
			const float v = y[idx];
			dst[k % SND_BLOCK_SAMPLES] = std::isfinite(v) ? v : 0.f;
			if (++idx == n) idx = 0;
		}
	}
}

// Returns the gain that brings the loudest sample to 1, so a peak of 0.25 gives 4. Silence gives
// 0, and NaN samples fail the comparison and are passed over.
float norm_vol(float **const *chan_blocks, int64_t len, int channels)
{
	if (chan_blocks == NULL || len < 1) return 0.f;
	float peak = 0.f;
	for (int c = 0; c < channels; c++)
	{
		float **blocks = chan_blocks[c];
		if (blocks == NULL) continue;
		for (int64_t k = 0; k < len; k += SND_BLOCK_SAMPLES)
		{
			const float *blk = blocks[k / SND_BLOCK_SAMPLES];
			if (blk == NULL) continue;
			const int64_t n = len - k < SND_BLOCK_SAMPLES ? len - k : SND_BLOCK_SAMPLES;
			for (int64_t i = 0; i < n; i++)
			{
				const float a = fabsf(blk[i]);
				if (a > peak) peak = a;
			}
		}
	}
	return peak > 0.f ? 1.f / peak : 0.f;
}
