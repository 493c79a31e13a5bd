// Layer gamma and intensity, and the thread of their knobs.
#include "app/document/layer_gamma.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "vantorlib/core/threads.h"

// A negative pixel with a fractional power becomes NaN; zero with a negative power becomes
// infinity.
void gamma_layer(layered_image_t *doc, float **src, float **dst, float power)
{
	if (doc == NULL || src == NULL || dst == NULL) return;
	vn_mutex_lock(&doc->layers_mutex);
	for (int j = 0; j < doc->height; j++)
		for (int i = 0; i < doc->width; i++) dst[j][i] = powf(src[j][i], power);
	doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
}

void intensitify_layer(layered_image_t *doc, float **src, float **dst, float factor)
{
	if (doc == NULL || src == NULL || dst == NULL) return;
	vn_mutex_lock(&doc->layers_mutex);
	for (int j = 0; j < doc->height; j++)
		for (int i = 0; i < doc->width; i++) dst[j][i] = src[j][i] * factor;
	doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
}

layer_job_t *layer_job_new(void (*func)(layered_image_t *, float **, float **, float), layered_image_t *doc,
                           float param, float **src, float **dst, int64_t pixels_seen)
{
	layer_job_t *job = (layer_job_t *)malloc(sizeof(layer_job_t));
	if (job == NULL) return NULL;
	*job = {func, doc, param, src, dst, pixels_seen};
	return job;
}

static std::atomic<int> layer_job_running{0};

void *process_layer_thread(void *record)
{
	layer_job_t *job = (layer_job_t *)record;
	if (job == NULL) return NULL;
	// exchange sets the flag and returns its old value in one step, so two threads cannot both
	// start a job.
	if (layer_job_running.exchange(1))
	{
		free(job); // the next knob change sends a new one
		return NULL;
	}
	vn_thread_set_priority_background();
	if (job->func && job->doc)
	{
		// One hold covers the count check and the run, leaving no gap between them; func locks
		// again, so the mutex must be recursive.
		vn_mutex_lock(&job->doc->layers_mutex);
		// A layer freed since the job's pointers were taken: the run would write into freed memory
		if (job->doc->pixels_change == job->pixels_seen) job->func(job->doc, job->src, job->dst, job->param);
		vn_mutex_unlock(&job->doc->layers_mutex);
	}
	free(job);
	// Each path past the exchange has to clear the flag, or later jobs would all be dropped.
	layer_job_running = 0;
	return NULL;
}
