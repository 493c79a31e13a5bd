// The engine's real FFT: halfcomplex order, scaled by 1/sqrt(n) both ways, any length, callable from any thread.
#pragma once

// direction 0: n samples to their halfcomplex spectrum (element 0 DC, element k the real and element n - k the
// imaginary part of bin k for 1 <= k < (n + 1) / 2, element n / 2 the real Nyquist term for even n), with the sign
// X_k = sum x_j e^(-2 pi i j k / n). direction 1: the inverse. Both multiply by 1/sqrt(n), so a forward and an
// inverse transform restore the input. src and dst may be the same array (or overlap). n = 1 copies; n < 1 does
// nothing. When no transform can be made for n, dst receives src unchanged and a message is printed.
void fftf(const float *src, float *dst, int n, int direction);

// Releases the cached transform plans (they are otherwise kept for reuse, a bounded number of them).
void fftf_free_plans(void);
