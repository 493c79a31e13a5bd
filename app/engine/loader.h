// Analysis parameters and the file-load slot that the Open and Import commands fill.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vantorlib/core/threads.h"
#include "vantorlib/core/vector_types.h"

typedef struct
{
	float min_freq;       // Hz
	float max_freq;       // Hz
	float pps;            // time resolution, columns per second
	float transition_pps; // transition time resolution, columns per second
	float bpo;            // pitch resolution, pixels per octave
	float min_bpo;        // minimum pitch resolution, pixels per octave
	float logbase;        // frequency-scale base: 1 linear, 2 equal octaves
} analysis_params_t;

// Replaces invalid fields (NaN counts as invalid) in the order min_freq, max_freq, pps, bpo, min_bpo,
// transition_pps, logbase: min_freq not above 0 -> 27.5; max_freq not above min_freq -> 2 * min_freq; pps not
// above 0 -> 100; bpo not above 0 -> 60; negative min_bpo or transition_pps -> 0; logbase outside [1, 1000] -> 2.
// Does nothing for NULL.
void sanitize_analysis_params(analysis_params_t *p);

// The load slot held by the sound state; zeroed after each reception.
typedef struct
{
	std::atomic<int> done; // set by the loader (on its own thread) when the results are ready
	int is_import;         // 1 Import (a new layer), 0 Open (a new document)
	int h_mode, v_mode;    // import modes per axis: 0 crop, 1 fit, 2 extend
	int doc_layers;        // layers with pixels in the document an import goes into
	analysis_params_t params;
	float **image;               // the loaded or analysed image, target_size after loading
	int keep_original;           // the analysed image also becomes the original image (sounds opened)
	float *samples;              // the decoded, resampled samples (sounds opened)
	uint8_t *rgba;               // decoded 8-bit RGBA colours of an opened image, 4 bytes a pixel
	xyi_t target_size;           // for imports the size the image is brought to, else the loaded size
	xyi_t source_size;           // width and height of the loaded image
	int rescale, rescale_height; // rescale an opened image to this height afterwards
	size_t sample_count;
	char path[4096]; // the resolved path
	vn_thread_t thread;
	std::atomic<int> running; // the slot's thread is between its start and its end
} file_loader_t;
