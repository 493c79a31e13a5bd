// Lossless filtering: the block's original samples are split into bands in the frequency domain (Blackman-windowed
// sinc weights six rows wide, zero at the other rows' centres), each band is multiplied by its row's interpolated
// ratio of edited to original image, and the bands are added back together.
#include "app/engine/lossless.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "app/engine/fftf.h"
#include "app/engine/freq_map.h"
#include "app/engine/noise.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/core/timing.h"

static float ratio_of(float e, float o)
{
	if (!std::isfinite(e)) e = 0.f;
	if (!std::isfinite(o) || o == 0.f) return 1.f; // no original energy: nothing to scale
	double r = (double)e / o;
	if (r > LOSSLESS_RATIO_MAX) r = LOSSLESS_RATIO_MAX;
	if (r < -LOSSLESS_RATIO_MAX) r = -LOSSLESS_RATIO_MAX;
	return (float)r;
}

void mask_block(float *const *edited, float *const *original, float *out, int h, int width, int bw, int b)
{
	if (out == NULL || h < 1 || bw < 1) return;
	const int64_t c = b > 0 ? (int64_t)b * bw / 2 : 0;
	for (int r = 0; r < h; r++)
	{
		float *dst = out + (size_t)r * bw;
		const float *e = edited ? edited[r] : NULL;
		const float *o = original ? original[r] : NULL;
		for (int k = 0; k < bw; k++)
		{
			// past the image's end the last column's ratio holds, so that an unedited sound keeps its end
			const int64_t col = c + k < width ? c + k : (int64_t)width - 1;
			if (col < 0)
				dst[k] = 0.f; // no image
			else if (e == NULL || o == NULL)
				dst[k] = 1.f;
			else
				dst[k] = ratio_of(e[col], o[col]);
		}
	}
}

static float blackman_sinc_weight(float v)
{
	const float j = 6.f * (v - 0.5f);
	if (j == 0.f) return 1.f;
	const float x = j / 6.f + 0.5f, pj = (float)M_PI * j;
	return sinf(pj) / pj * (0.42f - 0.5f * cosf(2.f * (float)M_PI * x) + 0.08f * cosf(4.f * (float)M_PI * x));
}

// ---- Band weights ----

// The band weights of every row depend on the block geometry only, not on the block: they are made once per
// geometry, each row on its first use, and shared by the workers.
struct band_row
{
	std::once_flag once;
	std::vector<float> wt; // the weights of bins s .. e - 1
};

struct band_table
{
	int64_t N;
	int h;
	float fmin_n, fmax_n, logbase;
	log_scale_t sc;
	int cached; // 0 when the weights would take too much memory: each block computes its own
	std::vector<band_edges_t> be;
	std::unique_ptr<band_row[]> rows;
};

// Weights kept for one geometry at most (4 bytes each).
constexpr int64_t BAND_TABLE_MAX_WEIGHTS = int64_t(1) << 24;

static std::shared_ptr<band_table> band_table_for(int64_t N, int h, float fmin_n, float fmax_n, float logbase)
{
	static std::mutex mutex;
	static std::shared_ptr<band_table> kept;
	std::lock_guard<std::mutex> lock(mutex);
	if (kept && kept->N == N && kept->h == h && kept->fmin_n == fmin_n && kept->fmax_n == fmax_n &&
	    kept->logbase == logbase)
		return kept;
	std::shared_ptr<band_table> t = std::make_shared<band_table>();
	t->N = N;
	t->h = h;
	t->fmin_n = fmin_n;
	t->fmax_n = fmax_n;
	t->logbase = logbase;
	t->sc = log_scale_base(fmin_n, fmax_n, logbase);
	t->be.resize((size_t)h);
	int64_t total = 0;
	for (int j = 0; j < h; j++)
	{
		t->be[j] = band_edges(j, 3.f, h, N, fmin_n, fmax_n, logbase, &t->sc);
		total += t->be[j].w > 0 ? t->be[j].w : 0;
	}
	t->cached = total <= BAND_TABLE_MAX_WEIGHTS;
	t->rows.reset(new band_row[(size_t)h]);
	kept = t;
	return t;
}

// Weight k of a band with edges be: a Blackman-windowed sinc over the band's position on the scale.
static float band_weight(const log_scale_t *sc, const band_edges_t *be, int64_t N, int64_t k)
{
	float v = (log_scale_inv(sc, (float)((double)(be->s + k) / N)) - be->lo) / (be->hi - be->lo);
	v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
	return blackman_sinc_weight(v);
}

// Row j's weights, made on first use; NULL when the table keeps none.
static const float *band_row_weights(band_table *t, int j)
{
	if (!t->cached) return NULL;
	band_row &r = t->rows[(size_t)j];
	std::call_once(r.once,
	               [t, j, &r]
	               {
		               const band_edges_t &be = t->be[(size_t)j];
		               if (be.w < 1 || !(be.hi > be.lo)) return;
		               r.wt.resize((size_t)be.w);
		               for (int64_t k = 0; k < be.w; k++) r.wt[(size_t)k] = band_weight(&t->sc, &be, t->N, k);
	               });
	return r.wt.data();
}

float *filter_mask_filter(const float *orig, int available, const float *ratio, int bw, int L, int rate, float fmax,
                          float cols_per_sample, float fmin, float logbase, int *mask_len, int h, int N_given, int mode,
                          const std::atomic<int> *stop, double col_offset, int sleep_every, int *out_len,
                          int image_start)
{
	if (out_len) *out_len = 0;
	if (mask_len) *mask_len = bw;
	const float fmin_n = fmin / (rate > 0 ? rate : 1), fmax_n = fmax / (rate > 0 ? rate : 1);
	if (ratio == NULL || out_len == NULL || bw < 1 || L < 2 || h < 1 || rate < 1 || !(cols_per_sample > 0.f) ||
	    !std::isfinite(cols_per_sample) || !std::isfinite(logbase) || !(logbase >= 1.f) || !(fmax_n > fmin_n) ||
	    !(logbase == 1.f ? fmin_n >= 0.f : fmin_n > 0.f) || (orig == NULL && (N_given > 0 || mode == 3)))
	{
		wrfprintf(stderr, "In filter_mask_filter(): invalid filter parameters\n");
		return NULL;
	}
	LOGBASE.store(logbase, std::memory_order_relaxed);
	const log_scale_t sc = log_scale_base(fmin_n, fmax_n, logbase);
	const int m = band_margin(bw);

	// The block's spectrum
	int64_t N;
	struct spectrum_t
	{
		float *p = NULL;
		~spectrum_t() { block_scratch_give(BLOCK_SCRATCH_SPECTRUM, p); }
	} xs;
	if (N_given > 0 || mode == 3)
	{
		N = N_given > 0 ? N_given : L;
		xs.p = block_scratch_take(BLOCK_SCRATCH_SPECTRUM, (size_t)N,
		                          "In filter_mask_filter(): the block's spectrum");
		if (xs.p == NULL)
		{
			room_said();
			return NULL;
		}
		for (int64_t k = 0; k < N; k++) xs.p[k] = std::isfinite(orig[k]) ? orig[k] : 0.f;
	}
	else
	{
		// padded by five periods of the narrowest row step
		const double hd = h > 1 ? h - 1 : 1;
		const double t = (double)log_pos_base(0.f, fmin_n, fmax_n, logbase) -
		                 log_pos_base((float)(-1. / hd), fmin_n, fmax_n, logbase);
		double u5 = t > 0. ? nearbyint(5. / t) : 0.;
		if (!(u5 < 1e9)) u5 = 1e9;
		const int64_t even = ((int64_t)L + (int64_t)u5) & ~(int64_t)1;
		N = even > INT_MAX ? 0 : nextlprime((int)even);
		if (N < L)
		{
			wrfprintf(stderr, "In filter_mask_filter(): the block is too long to filter (%d samples)\n", L);
			return NULL;
		}
		xs.p = block_scratch_take(BLOCK_SCRATCH_SPECTRUM, (size_t)N,
		                          "In filter_mask_filter(): the block's spectrum");
		if (xs.p == NULL)
		{
			room_said();
			return NULL;
		}
		const int n_in = available < L ? available : L;
		for (int k = 0; k < n_in && orig; k++) xs.p[k] = std::isfinite(orig[k]) ? orig[k] : 0.f;
		if (fftf_thread_run(xs.p, xs.p, (int)N, 0) != 0) return NULL; // said
	}
	const float *x = xs.p;

	const double U = (double)cols_per_sample * N; // columns the N samples span
	const double ud = nearbyint(U);
	const int u = ud < INT_MAX ? (int)ud : INT_MAX;
	float *y = block_scratch_take(BLOCK_SCRATCH_SAMPLES, (size_t)N, "In filter_mask_filter(): the block's samples");
	if (y == NULL)
	{
		room_said();
		return NULL;
	}

	const double start = -col_offset / cols_per_sample; // frame time of the block's column 0
	const std::shared_ptr<band_table> table = band_table_for(N, h, fmin_n, fmax_n, logbase);
	thread_local std::vector<float> band, quad, env, ext;
	// rows of one band length share their envelope's kernel weights
	thread_local envelope_weights_t ew;
	ew.n = 0;
	// the scratch takes the longest band's length at once: grown band by band it would be mapped afresh each time
	int longest = 0;
	for (int j = 0, p = 0; j < h; j++)
	{
		p = band_transform_len(table->be[(size_t)j].w, m, u, p);
		if (p < 2) break;
		longest = std::max(longest, p);
	}
	band.reserve((size_t)longest);
	env.reserve((size_t)longest);
	ew.pt.reserve((size_t)longest);
	if (mode == 5) quad.reserve((size_t)longest);
	int prev = 0;
	for (int j = 0; j < h; j++)
	{
		if (stop && stop->load(std::memory_order_relaxed)) break;
		const float *row = ratio + (size_t)(h - 1 - j) * bw;
		const band_edges_t be = table->be[(size_t)j];
		const int M = band_transform_len(be.w, m, u, prev);
		if (M < 2)
		{
			wrfprintf(stderr, "In filter_mask_filter(): band transform too long for row %d\n", j);
			block_scratch_give(BLOCK_SCRATCH_SAMPLES, y);
			return NULL;
		}
		prev = M;
		int zero = 1;
		for (int k = 0; k < bw && zero; k++) zero = row[k] == 0.f;
		if (!zero && be.w >= 1 && be.hi > be.lo)
		{
			band.assign((size_t)M, 0.f);
			const float *wts = band_row_weights(table.get(), j);
			for (int64_t k = 0; k < be.w; k++)
			{
				const float wt = wts ? wts[k] : band_weight(&sc, &be, N, k);
				const int64_t jj = be.s + k + 1, l = m + 1 + k;
				if (l >= (M + 1) / 2) break;
				band[l] = x[jj] * wt;
				band[M - l] = 2 * jj == N ? 0.f : x[N - jj] * wt;
			}
			if (mode == 5) // quadrature partner, for the band's own envelope
			{
				quad.assign((size_t)M, 0.f);
				for (int k = 1; k < (M + 1) / 2; k++)
				{
					quad[k] = -band[M - k];
					quad[M - k] = band[k];
				}
				if (fftf_thread_run(quad.data(), quad.data(), M, 1) != 0)
				{
					block_scratch_give(BLOCK_SCRATCH_SAMPLES, y);
					return NULL;
				}
			}
			if (fftf_thread_run(band.data(), band.data(), M, 1) != 0)
			{
				block_scratch_give(BLOCK_SCRATCH_SAMPLES, y);
				return NULL;
			}

			env.resize((size_t)M);
			if (ew.n != M) envelope_weights_make(&ew, M, (double)N, start, cols_per_sample, 0);
			if (mode == 5 && u > 0)
			{
				// the ratio row over all u columns, divided by the band's own amplitude envelope
				for (int k = 0; k < M; k++) quad[k] = sqrtf(band[k] * band[k] + quad[k] * quad[k]);
				float *a = blackman_downsampling(quad.data(), M, u);
				ext.assign((size_t)u, 0.f);
				for (int k = 0; k < u; k++)
				{
					float r = k < bw ? row[k] : (k < u - bw ? 1.f : 0.f);
					const float d = a ? a[k] : 0.f;
					r = d > 1e-20f ? r / d : 0.f;
					ext[k] = r > LOSSLESS_RATIO_MAX
					             ? LOSSLESS_RATIO_MAX
					             : (r < -LOSSLESS_RATIO_MAX ? -LOSSLESS_RATIO_MAX : r);
				}
				free(a);
				envelope_weights_apply(&ew, M, ext.data(), u, 0.f, 0., 0.f, band.data(), env.data());
			}
			else // before the image (below column 0 and the frame's circular tail) its first column's ratio
				envelope_weights_apply(&ew, M, row, bw, 1.f, U - bw, image_start ? row[0] : 0.f,
				                       band.data(), env.data());
			if (fftf_thread_run(env.data(), env.data(), M, 0) != 0)
			{
				block_scratch_give(BLOCK_SCRATCH_SAMPLES, y);
				return NULL;
			}
			add_band_spectrum(y, N, env.data(), M, be.s, be.e, m);
		}
		if (sleep_every > 0 && j % sleep_every == 0) sleep_ms(1);
	}
	if (stop && stop->load(std::memory_order_relaxed))
		memset(y, 0, (size_t)N * sizeof(float));
	else if (fftf_thread_run(y, y, (int)N, 1) != 0)
	{
		block_scratch_give(BLOCK_SCRATCH_SAMPLES, y);
		return NULL;
	}
	*out_len = (int)N;
	return y;
}
