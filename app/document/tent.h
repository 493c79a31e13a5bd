// The tent filter's two passes, shared by every resampler of the document and the view's display: the weights of
// each axis worked out once per call, the rows filtered along x, then down the columns (or, for an output of fewer
// rows and more columns than the source, down the columns first).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The source positions and weights of each output position along one axis.
struct tent_taps
{
	float r;                // radius
	std::vector<int> lo, n; // first source index and tap count of each output
	std::vector<size_t> at; // where its weights start in w
	std::vector<float> w;
};

inline void make_taps(tent_taps &t, int n_in, int n_out, float step)
{
	t.r = step > 1.f ? step : 1.f;
	t.lo.resize((size_t)n_out);
	t.n.resize((size_t)n_out);
	t.at.resize((size_t)n_out);
	t.w.clear();
	t.w.reserve((size_t)n_out * (size_t)(2.f * t.r + 2.f));
	for (int i = 0; i < n_out; i++)
	{
		const float u = (float)i * step;
		int lo = (int)ceilf(u - t.r), hi = (int)ceilf(u + t.r);
		if (lo < 0) lo = 0;
		if (hi > n_in) hi = n_in;
		t.lo[(size_t)i] = lo;
		t.n[(size_t)i] = hi > lo ? hi - lo : 0;
		t.at[(size_t)i] = t.w.size();
		for (int k = lo; k < hi; k++) t.w.push_back(1.f - fabsf((float)k - u) / t.r);
	}
}

// Each output's weights divided by their sum, which makes the product of both axes' sums 1.
inline void normalise_taps(tent_taps &t)
{
	for (size_t i = 0; i < t.lo.size(); i++)
	{
		float sum = 0.f;
		for (int k = 0; k < t.n[i]; k++) sum += t.w[t.at[i] + (size_t)k];
		if (sum != 0.f)
			for (int k = 0; k < t.n[i]; k++) t.w[t.at[i] + (size_t)k] /= sum;
	}
}

// C interleaved channels. src_row(y) gives row y (w * C values of any arithmetic type); store(i, row) receives
// output row i as new_w * C floats.
template <int C, class SrcRow, class Store>
void tent_core(SrcRow src_row, int w, int h, int new_w, int new_h, float step_x, float step_y, Store store)
{
	tent_taps tx, ty;
	make_taps(tx, w, new_w, step_x);
	make_taps(ty, h, new_h, step_y);
	if (tx.r != 1.f || ty.r != 1.f)
	{
		normalise_taps(tx);
		normalise_taps(ty);
	}

	const size_t tw = (size_t)new_w * C;
	std::vector<float> row(tw);
	// A row of w * C values filtered along x into r
	auto filter_row = [&](const auto *src, float *r)
	{
		for (int j = 0; j < new_w; j++)
		{
			const float *wt = &tx.w[tx.at[(size_t)j]];
			const auto *s = &src[(size_t)tx.lo[(size_t)j] * C];
			float acc[C] = {};
			for (int k = 0; k < tx.n[(size_t)j]; k++)
				for (int c = 0; c < C; c++) acc[c] += wt[k] * (float)s[(size_t)k * C + c];
			for (int c = 0; c < C; c++) r[(size_t)j * C + c] = acc[c];
		}
	};

	if (h > new_h)
	{
		// Fewer outputs than rows: each row is added at once into the outputs whose taps reach it, so what is
		// held grows with the output, not with the rows (a tall image's view). A source narrower than the
		// output is summed down the columns first, then filtered along x once per output, which makes a tall
		// narrow image cost its own pixels rather than its rows times the output's width.
		const bool columns_first = w < new_w;
		const size_t aw = columns_first ? (size_t)w * C : tw;
		std::vector<float> acc((size_t)new_h * aw, 0.f);
		auto finish = [&](int i)
		{
			float *a = &acc[(size_t)i * aw];
			if (columns_first)
			{
				filter_row(a, row.data());
				a = row.data();
			}
			store(i, a);
		};
		int first = 0; // the first output not yet stored
		for (int y = 0; y < h && first < new_h; y++)
		{
			if (ty.lo[(size_t)first] > y) continue; // no output takes this row
			const auto *src = src_row(y);
			if (!columns_first) filter_row(src, row.data());
			for (int i = first; i < new_h && ty.lo[(size_t)i] <= y; i++)
			{
				const int k = y - ty.lo[(size_t)i];
				if (k >= ty.n[(size_t)i]) continue;
				const float wk = ty.w[ty.at[(size_t)i] + (size_t)k];
				float *o = &acc[(size_t)i * aw];
				if (columns_first)
					for (size_t j = 0; j < aw; j++) o[j] += wk * (float)src[j];
				else
					for (size_t j = 0; j < aw; j++) o[j] += wk * row[j];
			}
			for (; first < new_h && ty.lo[(size_t)first] + ty.n[(size_t)first] <= y + 1; first++)
				finish(first);
		}
		for (; first < new_h; first++) finish(first);
		return;
	}

	// Along the rows: h rows of new_w outputs, at most as many as the outputs.
	std::vector<float> tmp((size_t)h * tw);
	for (int y = 0; y < h; y++) filter_row(src_row(y), &tmp[(size_t)y * tw]);

	// Down the columns.
	std::vector<float> &out = row;
	for (int i = 0; i < new_h; i++)
	{
		std::fill(out.begin(), out.end(), 0.f);
		const float *wt = &ty.w[ty.at[(size_t)i]];
		for (int k = 0; k < ty.n[(size_t)i]; k++)
		{
			const float *t = &tmp[(size_t)(ty.lo[(size_t)i] + k) * tw];
			const float wk = wt[k];
			for (size_t j = 0; j < tw; j++) out[j] += wk * t[j];
		}
		store(i, out.data());
	}
}
