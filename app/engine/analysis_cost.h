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
