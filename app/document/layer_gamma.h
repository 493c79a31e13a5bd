// Layer gamma and intensity, applied to a layer from a copy of it, and the knob thread that applies them while
// the layer gamma or intensity knob is dragged.
#pragma once

#include <cstdint>

#include "app/engine/layered_image.h"

// Under layers_mutex: dst = src^power (single precision) over the document size; nothing when either is NULL.
// src may be dst (the "Gamma" command applies it in place).
void gamma_layer(layered_image_t *doc, float **src, float **dst, float power);
// Under layers_mutex: dst = src * factor over the document size; nothing when either is NULL.
void intensitify_layer(layered_image_t *doc, float **src, float **dst, float factor);

// A job of the layer gamma and intensity knobs, malloc'ed by the caller (layer_job_new) and freed by the thread.
typedef struct
{
	void (*func)(layered_image_t *doc, float **src, float **dst, float param); // gamma_layer or intensitify_layer
	layered_image_t *doc;
	float param;         // gamma: knob value / the layer's stored gamma; intensity: 10^(dB * 0.05)
	float **src;         // the copy of the layer taken when the drag began
	float **dst;         // the layer's pixels
	int64_t pixels_seen; // layer_pixels_change(doc) when src was copied and dst taken
} layer_job_t;

// A new job (NULL when out of memory); pixels_seen is the count the caller read when it took src and dst.
layer_job_t *layer_job_new(void (*func)(layered_image_t *, float **, float **, float), layered_image_t *doc,
                           float param, float **src, float **dst, int64_t pixels_seen);

// Thread body (argument: a layer_job_t): when another job runs it frees its job and returns; otherwise, at low
// priority, it runs the job under layers_mutex unless the document freed layer pixels since the job's count was
// read (a deleted, resized or reloaded layer: the run is dropped), then frees the job.
void *process_layer_thread(void *record);
