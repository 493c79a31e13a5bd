// What an analysis costs, counted from its plan before it runs: the memory at its peak and its work, and the
// seconds that work takes at least on a fast machine. The same parameters always get the same answer.
#pragma once

#include <cstdint>
#include <vector>

#include "app/engine/analysis_plan.h"

// What an analysis takes: bytes of memory at its peak beside the sound, operations, and the seconds they take on
// its row workers (as many as run at once) at a thread's speed on a fast machine, or at the speed that
// VN_ANALYSIS_OPS_PER_SECOND names (a positive number of operations a second, for tests).
typedef struct
{
	double bytes, work, seconds;
	double kept;          // bytes of its transforms' plans that the plan cache keeps after it
	double left_resident; // bytes of its workers' scratch that their threads' heaps keep resident after it
	double stacks;        // bytes of the stacks of the threads it starts (counted by address-space and data limits)
	double points;        // points of the plans it makes (the sound's transform and each row length)
} anal_cost_t;

// The cost of anal with these parameters on n samples (as anal's, fft_size 0) into *cost: 0, or -1 for parameters
// anal refuses (nothing said).
int anal_estimate(int n, int rate, int height, float fmax_n, float pps_n, float fmin_n, float bpo, float min_bpo,
                  float transition_pps, float logbase, anal_cost_t *cost);

// 1 when anal may run with these parameters on n samples (as anal's, fft_size 0): its memory is within what the
// process has left (memory_room_fits, as a document's) and its seconds within two minutes. Else 0 after a message that
// begins with what and names the limit, the estimate and the setting to change, and a last error of
// VN_ERR_TOO_LARGE saying the same. Invalid parameters are left to anal to say (1). anal checks the same before it
// allocates; anal_accepted does not check again.
int anal_affordable(int n, int rate, int height, float fmax_n, float pps_n, float fmin_n, float bpo, float min_bpo,
                    float transition_pps, float logbase, const char *what);

// anal_affordable for a plan anal has made of a request with fft_size 0 (the same parameters).
int anal_plan_affordable(const anal_shared_t *as, const std::vector<row_plan_t> &plans, int64_t max_m, int64_t max_w,
                         int n, int rate, float fmax_n, float pps_n, float fmin_n, float bpo, float min_bpo,
                         float transition_pps, float logbase, const char *what);

// Bytes of a document's plane of w x h: h rows of w floats and a pointer to every row.
double doc_plane_bytes(int64_t w, int64_t h);

// Bytes that an open's reception holds at once for a document of w x h beside the process's idle size: the loaded
// image that becomes the layer, the layer's original, the composite and the transposed composite, the sound's block
// peaks and a megabyte of small blocks; and when colours (an image), its colours (4 bytes a pixel; the save of its
// picture makes its rows one at a time).
double open_document_bytes(int64_t w, int64_t h, int colours);

// Bytes the decoding of a w x h image of channels channels of bytes_per_channel bytes holds at its peak: the
// decoder's inflated data and its pixels, the 8-bit colours they become, and the float plane made of those.
double image_load_bytes(int64_t w, int64_t h, int channels, int bytes_per_channel);

// Bytes the resampling of a sound through transforms of n samples in and m out holds at its peak beside the input it
// is given: its copy of the input, the transforms' scratch and plans, and the output.
double resample_bytes_beside(int64_t n, int64_t m);

// The document an import goes into.
typedef struct
{
	int64_t doc_w, doc_h;       // its size now (0 when it is empty)
	int64_t target_w, target_h; // the size the imported image is brought to, the document's after the import
	int layers;                 // its layers with pixels
} open_import_t;

// Bytes an import of an image of src_w x src_h into the document im holds at its peak beyond what the document held
// before, its load apart: the image and its fitted copy, the new layer and its original, the composite made again
// beside the layers it reads, and where the document grows every layer at the new size.
double import_reception_bytes(const open_import_t *im, int64_t src_w, int64_t src_h);

// The peak of an open of an image of w x h (channels, bytes_per_channel as image_load_bytes') beside the process's
// idle size, its load and its reception into a new document, or into im's when im is not NULL (an import).
double image_open_bytes(int64_t w, int64_t h, int channels, int bytes_per_channel, const open_import_t *im);

// An open of a sound: the sound as decoded and what the analysis of its samples at the document's rate takes.
typedef struct
{
	double decoded;                    // bytes of the decoded sound, held when the open is checked
	int64_t resample_in, resample_out; // the resampler's transform lengths (0 when the rate is the document's)
	int n, rate, height;
	float fmax_n, pps_n, fmin_n, bpo, min_bpo, transition_pps, logbase; // as anal's, fft_size 0
	const open_import_t *import; // the document an import goes into, NULL for an open
} open_sound_t;

// The peak of what an open of a sound holds beside the process's idle size, the decoded sound included: the most of
// its phases (the decoded sound while it is resampled, the samples beside the analysis and the plans kept, the
// samples beside the document's planes and the plans kept, or what an import adds to its document), into *bytes with
// the analysis' seconds into *seconds (either may be NULL). 0, or -1 for parameters anal refuses.
int open_sound_estimate(const open_sound_t *o, double *bytes, double *seconds);

// 1 when the open o may go on: its peak beyond the decoded sound it holds fits in what the process has left (one
// memory_room_fits) and its analysis' seconds are within the limit. Else 0 after a message beginning with what
// that names the estimate, the room and, where one would make it fit, the setting to change, and a last error of
// VN_ERR_TOO_LARGE. Invalid parameters are left to anal to say (1).
int open_sound_affordable(const open_sound_t *o, const char *what);

// When VN_SAY_MEMORY_ESTIMATES is 1 (for the tests that set the estimates beside the peaks measured), says on
// stderr "Memory estimate of <what>: <bytes> B beyond <resident> B resident" with the bytes that an open checked
// takes beyond what it holds and the process's resident size then.
void open_estimate_said(const char *what, double bytes);
