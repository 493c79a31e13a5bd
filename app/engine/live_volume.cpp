// The loudness estimate of live synthesis, and the thread that recomputes it after each recomposite.
#include "app/engine/live_volume.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/engine/layered_image.h"
#include "vantorlib/core/coalescing_worker.h"
#include "vantorlib/core/log.h"

static std::atomic<int> vol_callers{0}; // calls running or waiting
static std::mutex vol_run;              // one computation at a time

// The sums of squares of the transposed composite's columns, kept between computations so that one after a
// stroke sums again only the columns it changed; NaN for a missing column. Under vol_run.
static struct
{
	const layered_image_t *doc;
	float **tr;
	int w, h;
	std::vector<double> sums;
} col_sums;

// Sums columns x0 .. x1 - 1 again (all of them when all is set or the transposed composite is another), then
// estimates the volume from the loudest column.
static void compute_vol(sound_t *s, int x0, int x1, bool all)
{
	layered_image_t *im = s->image;
	std::vector<float> col;

	vn_mutex_lock(&im->transposed_mutex);
	const int w = im->width, h = im->height;
	float **tr = im->transposed;
	if (tr && w > 0 && h > 0)
	{
		if (all || col_sums.doc != im || col_sums.tr != tr || col_sums.w != w || col_sums.h != h ||
		    col_sums.sums.size() != (size_t)w)
		{
			x0 = 0;
			x1 = w;
		}
		x0 = x0 < 0 ? 0 : x0;
		x1 = x1 > w ? w : x1;
		try
		{
			col_sums.sums.resize((size_t)w);
			col_sums.doc = im;
			col_sums.tr = tr;
			col_sums.w = w;
			col_sums.h = h;
		}
		catch (...)
		{
			col_sums.doc = NULL;
			vn_mutex_unlock(&im->transposed_mutex);
			wrfprintf(stderr, "In calc_max_vol_live(): out of memory for %d column sums\n", w);
			return;
		}
		for (int x = x0; x < x1; x++)
		{
			const float *c = tr[x];
			double sum = NAN;
			if (c)
			{
				sum = 0.;
				for (int r = 0; r < h; r++) sum += (double)c[r] * c[r];
			}
			col_sums.sums[(size_t)x] = sum;
		}
		double best = -1.;
		int best_x = -1;
		const double *sums = col_sums.sums.data();
		for (int x = 0; x < w; x++)
			if (sums[x] > best) // NaN sums are never the loudest
			{
				best = sums[x];
				best_x = x;
			}
		if (best_x >= 0)
		{
			try
			{
				col.assign(tr[best_x], tr[best_x] + h);
			}
			catch (...)
			{
				wrfprintf(stderr, "In calc_max_vol_live(): out of memory for a column of %d rows\n", h);
			}
		}
	}
	vn_mutex_unlock(&im->transposed_mutex);
	if (col.empty()) return;

	vn_mutex_lock(&im->noise_rms_mutex);
	const int bands = s->band_count.load(std::memory_order_relaxed);
	if (s->live_noise && s->live_loop_len > 0 && s->band_rms && bands > 0)
	{
		// column rows count from the top, the band levels from the lowest band
		const int rows = (int)col.size() < bands ? (int)col.size() : bands;
		double sum = 0.;
		for (int r = 0; r < rows; r++)
		{
			const double v = (double)s->band_rms[bands - 1 - r] * col[r];
			sum += v * v;
		}
		const double vol = 3. * sqrt(3.) * sqrt(sum);
		if (std::isfinite(vol)) s->vol = (float)vol;
	}
	vn_mutex_unlock(&im->noise_rms_mutex);
}

void calc_max_vol_live(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	if (vol_callers.fetch_add(1) >= 2)
	{
		vol_callers.fetch_sub(1);
		return;
	}
	{
		std::lock_guard<std::mutex> g(vol_run);
		compute_vol(s, 0, 0, true);
	}
	vol_callers.fetch_sub(1);
}

// What the volume worker is to do next: the sound state and the columns changed since its last run. Under
// vol_req_mutex.
static std::mutex vol_req_mutex;
static struct
{
	sound_t *s;
	int x0, x1; // empty when x1 <= x0
	bool all;
} vol_req;

static void vol_job(void *)
{
	sound_t *s;
	int x0, x1;
	bool all;
	{
		std::lock_guard<std::mutex> g(vol_req_mutex);
		s = vol_req.s;
		x0 = vol_req.x0;
		x1 = vol_req.x1;
		all = vol_req.all;
		vol_req.x0 = vol_req.x1 = 0;
		vol_req.all = false;
	}
	if (s == NULL || s->image == NULL) return;
	std::lock_guard<std::mutex> g(vol_run);
	compute_vol(s, x0, x1, all);
}

// The volume worker, made on first use and kept for the process's life.
static vn_coalescing_worker_t *vol_worker(void)
{
	static vn_coalescing_worker_t *const w = vn_worker_new(vol_job, NULL, 0);
	return w;
}

void *calc_max_vol_live_thread(void *arg)
{
	sound_t *s = (sound_t *)arg;
	calc_max_vol_live(s);
	return NULL;
}

void calc_max_vol_live_columns(sound_t *s, int x0, int x1)
{
	if (s == NULL || s->image == NULL) return;
	{
		std::lock_guard<std::mutex> g(vol_req_mutex);
		if (vol_req.s != s) vol_req.all = true;
		vol_req.s = s;
		if (x1 > x0)
		{
			if (vol_req.x1 <= vol_req.x0)
			{
				vol_req.x0 = x0;
				vol_req.x1 = x1;
			}
			else
			{
				vol_req.x0 = x0 < vol_req.x0 ? x0 : vol_req.x0;
				vol_req.x1 = x1 > vol_req.x1 ? x1 : vol_req.x1;
			}
		}
	}
	vn_worker_request(vol_worker());
}

void calc_max_vol_live_start(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	{
		std::lock_guard<std::mutex> g(vol_req_mutex);
		vol_req.all = true;
	}
	calc_max_vol_live_columns(s, 0, 0);
}

void calc_max_vol_live_join(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	vn_worker_wait_idle(vol_worker());
}
