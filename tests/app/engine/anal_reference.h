// The analysis as it was first written, for comparison: the same arguments and result as anal().
#pragma once

float **anal_reference(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n, float pps_n,
                       float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase);
