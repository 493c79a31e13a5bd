/*
 * Repairs a set of analysis parameters in place, one field at a time.
 */
#include "app/engine/loader.h"

void sanitize_analysis_params(analysis_params_t *p)
{
	if (p == nullptr) return;
	// Comparisons are written so that NaN fails them.
	if (!(p->min_freq > 0.f)) p->min_freq = 27.5f;
	// Reads the min_freq settled above: 0 and 20 Hz become 27.5 and 55.
	if (!(p->max_freq > p->min_freq)) p->max_freq = 2.f * p->min_freq;
	if (!(p->pps > 0.f)) p->pps = 100.f;
	if (!(p->bpo > 0.f)) p->bpo = 60.f;
	if (!(p->min_bpo >= 0.f)) p->min_bpo = 0.f;
	if (!(p->transition_pps >= 0.f)) p->transition_pps = 0.f;
	if (!(p->logbase >= 1.f && p->logbase <= 1000.f)) p->logbase = 2.f;
}
