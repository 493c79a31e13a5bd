// The loudness estimate of live synthesis, and the thread that recomputes it after each recomposite.
#include "app/veskf/live_volume.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/graphics/document.h"
#include "vantorlib/core/log.h"

static std::atomic<int> vol_callers{0}; // calls running or waiting
static std::mutex vol_run;              // one computation at a time

static void compute_vol(sound_t *s)
{
	layered_image_t *im = s->image;
	std::vector<float> col;

	vn_mutex_lock(&im->transposed_mutex);
	const int w = im->width, h = im->height;
	float **tr = im->transposed;
	if (tr && w > 0 && h > 0)
	{
		double best = -1.;
		int best_x = -1;
		for (int x = 0; x < w; x++)
		{
			const float *c = tr[x];
			if (c == NULL) continue;
			double sum = 0.;
			for (int r = 0; r < h; r++) sum += (double)c[r] * c[r];
			if (sum > best) // NaN sums are never the loudest
			{
				best = sum;
				best_x = x;
			}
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
	if (s->live_noise && s->live_loop_len > 0 && s->band_rms && s->band_count > 0)
	{
		// column rows count from the top, the band levels from the lowest band
		const int bands = s->band_count, rows = (int)col.size() < bands ? (int)col.size() : bands;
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
		compute_vol(s);
	}
	vol_callers.fetch_sub(1);
}

// Requests for the volume thread: 0 idle, 1 one running, 2 one more asked for meanwhile.
static std::atomic<int> vol_requests{0};
// Guards the document's vol_thread handle: the thread that starts a volume thread and end_sound_threads may run
// on different threads. The volume thread never takes it.
static std::mutex vol_thread_mutex;

void *calc_max_vol_live_thread(void *arg)
{
	sound_t *s = (sound_t *)arg;
	do calc_max_vol_live(s);
	while (vol_requests.fetch_sub(1) > 1);
	return NULL;
}

void calc_max_vol_live_start(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	int r = vol_requests.load();
	do
		if (r >= 2) return; // merged into the one waiting
	while (!vol_requests.compare_exchange_weak(r, r + 1));
	if (r > 0) return; // the running thread serves it

	// The previous thread has served its last request and is ending. The lock keeps another starter from joining
	// the handle before this one has stored it.
	std::lock_guard<std::mutex> g(vol_thread_mutex);
	vn_thread_join_and_null(&s->image->vol_thread);
	if (!vn_thread_create(&s->image->vol_thread, calc_max_vol_live_thread, s))
	{
		vol_requests = 0;
		calc_max_vol_live(s);
	}
}

void calc_max_vol_live_join(sound_t *s)
{
	if (s == NULL || s->image == NULL) return;
	std::lock_guard<std::mutex> g(vol_thread_mutex);
	vn_thread_join_and_null(&s->image->vol_thread);
}
