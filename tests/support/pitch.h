// The pitch of a recorded sound near a frequency, from its spectrum.
#pragma once

#include <cmath>
#include <vector>

#include "app/engine/fftf.h"

// The pitch (Hz) of x's energy within `semitones` of f at rate: its power-weighted mean on the octave scale; NaN
// when nothing sounds there (or no transform could be made).
inline double pitch_near(std::vector<float> x, int rate, double f, double semitones = 2.)
{
	const int n = (int)x.size();
	if (fftf(x.data(), x.data(), n, 0) != 0) return NAN;
	double sum = 0., wsum = 0.;
	for (int k = 1; k < (n + 1) / 2; k++)
	{
		const double fk = (double)k * rate / n, oct = log2(fk / f);
		if (fabs(oct) > semitones / 12.) continue;
		const double e = (double)x[k] * x[k] + (double)x[n - k] * x[n - k];
		sum += e * oct;
		wsum += e;
	}
	return wsum > 0. ? f * exp2(sum / wsum) : NAN;
}
