// Index: Label texts, Occupancy tables, Side scales, Bottom scale, Frame and progress, Readout
#include "app/ui/scales.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/engine/freq_notes.h"
#include "app/ui/main_controls.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"

// Draws the scales, the frame, the empty view's hint and the waveform strip into the screen
// buffer, and formats the pointer's readout. Each scale turns the visible crop into a range of
// frequencies or times and labels round values in it. The side scales work from coarse to fine
// steps and fill an occupancy table as they go, while the bottom scale picks one step for all its
// ticks. Scale labels pass through draw_label, which also tells the observer. The three tables are
// shared without a lock and reset at each drawing, so the scales must stay on one thread.
void (*scale_label_observer)(const char *text, int x, int y);

// ---- Label texts ----

void sprintf_left_scale(char *buf, int precision, float f)
{
	// From 1000 Hz up a precision outside 0 to 3 prints nothing, so the buffer has to be a valid
	// empty string already. Below 1000 Hz the precision plays no part; above, 1500 with precision
	// 1 reads 1.5 kHz.
	buf[0] = 0;
	if (f < 100.f)
		sprintf(buf, "%.1f Hz \x97", f);
	else if (f < 1000.f)
		sprintf(buf, "%.0f Hz \x97", f);
	else if (precision >= 0 && precision <= 3)
		sprintf(buf, "%.*f kHz \x97", precision, (double)(f * 0.001f));
}

void sprintf_right_scale(char *buf, float n)
{
	const int m = (int)n, octave = note_octave((int)nearbyintf(n));
	sprintf(buf, "\x97 %s%d", note_name(m), octave);
}

void sprintf_bottom_scale(char *buf, int precision, float t)
{
	buf[0] = 0;
	// An infinite or NaN time leaves the empty string, as the floor and fmod results below would
	// have no digits to show.
	if (precision < 0 || precision > 3 || !std::isfinite(t)) return;
	const double td = t;
	// Each part is floored because %.0f alone would round 59.7 seconds up to 60 while the
	// milliseconds still follow. 3725.25 at precision 3 gives 1 hour, 02 minutes, 05 seconds and
	// then 250.
	if (td >= 3600.)
		sprintf(buf, "%.0f:%02.0f'%02.0f\"", floor(td / 3600.), floor(fmod(td, 3600.) / 60.),
		        floor(fmod(td, 60.)));
	else if (td >= 60.)
		sprintf(buf, "%.0f'%02.0f\"", floor(td / 60.), floor(fmod(td, 60.)));
	else
		sprintf(buf, "%.0f\"", floor(td));
	// Precision only switches the milliseconds on: 1, 2 and 3 all append three digits.
	if (precision > 0)
	{
		double ms = nearbyint(fmod(td * 1000., 1000.));
		// 1.9996 seconds rounds to 1000 ms, which would print four digits after a second that was
		// floored to 1; the cap makes it 999.
		if (ms >= 999.) ms = 999.;
		sprintf(buf + strlen(buf), "%03.0f", ms);
	}
}

void visible_freq_range(int image_h, float fmin, float fmax, float base, float *f_lo, float *f_hi)
{
	if (image_h <= 0)
	{
		*f_lo = fmin;
		*f_hi = fmax;
		return;
	}
	// Only the vertical part of the crop is used, so a width of 1 will do.
	const view_crop_t c = view_crop_snapshot(1, image_h);
	// Rows count down from the top while positions count up from the bottom, so the crop's lower
	// edge gives the low end. For 1000 rows with the crop at row 200 and 300 high, p_lo is 0.5 and
	// p_hi is 0.8.
	const float p_lo = 1.f - (float)(c.y + c.h) / image_h, p_hi = 1.f - (float)c.y / image_h;
	*f_lo = log_pos_b(p_lo, fmin, fmax, base);
	*f_hi = log_pos_b(p_hi, fmin, fmax, base);
}

// ---- Occupancy tables ----

namespace
{
// Which offsets labels already take: a candidate at k needs k and k + L free and then takes k to k + L - 1.
struct occupancy_t
{
	std::vector<uint8_t> lut;
	int L = 0;
	void reset(int size, int label_len)
	{
		lut.assign(size > 0 ? size : 0, 0);
		L = label_len;
	}
	// Testing the two ends is enough: a taken band is at least L long unless the table's end cuts
	// it, so it cannot hide in the L - 1 entries between k and k + L. This holds only while all
	// bands of a table use the same L.
	bool free_at(int k) const { return k >= 0 && k + L < (int)lut.size() && !lut[k] && !lut[k + L]; }
	void take(int k)
	{
		for (int i = k; i < k + L; i++)
			if (i >= 0 && i < (int)lut.size()) lut[i] = 1;
	}
	// Widens every band whose edge lies in [from, to] by n entries beyond that edge.
	void widen(int from, int to, int n)
	{
		// Edges are read from lut and written to the copy, so freshly added entries do not count
		// as new edges during the scan. A band at 10 to 12 widened by 2 becomes 8 to 14.
		std::vector<uint8_t> add = lut;
		const int size = (int)lut.size();
		for (int i = from < 0 ? 0 : from; i <= to && i + 1 < size; i++)
		{
			if (lut[i] && !lut[i + 1])
				for (int j = i + 1; j <= i + n && j < size; j++) add[j] = 1;
			if (!lut[i] && lut[i + 1])
				for (int j = i; j > i - n && j >= 0; j--) add[j] = 1;
		}
		lut.swap(add);
	}
	// The highest k <= top from which three consecutive entries are free; -1 when none.
	int upper_limit(int top) const
	{
		// The start is held to size - 3 so that k + 2 stays inside the table; a table shorter than
		// three entries goes straight to -1.
		for (int k = top < (int)lut.size() - 3 ? top : (int)lut.size() - 3; k >= 0; k--)
			if (!lut[k] && !lut[k + 1] && !lut[k + 2]) return k;
		return -1;
	}
};

// A label drawn in palette colour 2.
void draw_label(uint32_t *sfb, const bitmap_font_t *font, const char *s, int x, int y, int flags)
{
	// The label gets its own writable copy, cut to 63 characters, and an empty previous text. Both
	// live on the stack, so they are valid only during this call.
	char t[64], prev[64] = "";
	snprintf(t, sizeof(t), "%s", s);
	text_label_t l{const_cast<bitmap_font_t *>(font), x, y, t, prev, flags, 0, 0};
	blit_text(&l, sfb, 2, 0, 0);
	if (scale_label_observer) scale_label_observer(t, x, y);
}

// The rows and columns strictly inside the frame that image_rect draws: rows WAVEFORM_H + 47 to
// SCRN_H - MARGIN_Y - 1, columns 120 to SCRN_W - 61. Small windows can make either result zero or
// negative, so callers test it before use.
int view_rows(void) { return SCRN_H - MARGIN_Y - WAVEFORM_H - 47; }
int view_cols(void) { return SCRN_W - 180; }

const float LOWEST_SCALE_FREQ = 0.02685546875f;

// The visible range as the scales show it.
void scale_range(layered_image_t *doc, float fmin, float fmax, float base, float *f_lo, float *f_hi)
{
	visible_freq_range(doc ? doc->height : 0, fmin, fmax, base, f_lo, f_hi);
	// A scale that is not linear cannot reach 0 Hz, which has no logarithm. If both ends are
	// raised to the floor they become equal, and side_scale_start then reports nothing to draw.
	if (base != 1.f)
	{
		if (*f_lo < LOWEST_SCALE_FREQ) *f_lo = LOWEST_SCALE_FREQ;
		if (*f_hi < LOWEST_SCALE_FREQ) *f_hi = LOWEST_SCALE_FREQ;
	}
}

occupancy_t left_occ, right_occ, bottom_occ; // main thread

// What both side scales start from: the view's rows, the label band L, the bottom label's top and the visible
// range. 0 when there is nothing to draw.
int side_scale_start(layered_image_t *doc, const bitmap_font_t *font, float fmin, float fmax, float base, int *Hv,
                     int *L, int *bottom, float *f_lo, float *f_hi)
{
	*Hv = view_rows();
	// The outputs after Hv are not set on this path, so callers must return on 0 before reading
	// them.
	if (*Hv < 1 || !font || !font->strip) return 0;
	scale_range(doc, fmin, fmax, base, f_lo, f_hi);
	*L = 2 * font->cell_h;
	*bottom = SCRN_H - MARGIN_Y - 7;
	// The comparison is also false for NaN, so a broken range draws nothing.
	return *f_hi > *f_lo;
}
} // namespace

// ---- Side scales ----

void draw_left_scale(uint32_t *sfb, layered_image_t *doc, const bitmap_font_t *font, float fmin, float fmax, float base)
{
	int Hv, L, bottom;
	float f_lo, f_hi;
	if (!side_scale_start(doc, font, fmin, fmax, base, &Hv, &L, &bottom, &f_lo, &f_hi)) return;
	occupancy_t &occ = left_occ;
	// Offsets count rows upwards from the bottom label. The table reaches past Hv by a band, to
	// hold the top label's own.
	occ.reset(Hv + L + 1, L);
	char buf[64];
	sprintf_left_scale(buf, 3, f_lo);
	draw_label(sfb, font, buf, 121, bottom, 16);
	sprintf_left_scale(buf, 3, f_hi);
	draw_label(sfb, font, buf, 121, bottom - Hv, 16);
	// The two end labels are drawn whatever the range and claim their bands first, so round values
	// have to fit between them.
	occ.take(0);
	occ.take(Hv);

	static const float steps[13] = {10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
	// Digits of the kHz text that each step needs: a step of 500 needs one, as in 1.5 kHz, and a
	// step of 50 needs two, as in 1.05 kHz.
	static const int precisions[13] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
	int limit = occ.upper_limit(Hv - 1 + L), added_any = 0, idle_steps = 0;
	for (int si = 0; si < 13; si++)
	{
		const double step = steps[si];
		int added = 0;
		if (f_hi / step < 1e6) // a bounded count of candidates
			for (double v = trunc(f_lo / step) * step; v < f_hi; v += step)
			{
				const float y = log_pos_inv_b((float)v, f_lo, f_hi, base);
				// The first candidate can lie below the view: with f_lo 27.5 and step 10 it is 20.
				// The negated test also skips NaN.
				if (!(y > 0.f && y < 1.f)) continue;
				// Values rise with v, so once one is above the limit the rest of this step is too.
				// A full table has limit -1 and stops at the first candidate inside the view.
				if (y * Hv > limit) break;
				const int k = (int)(y * Hv);
				if (!occ.free_at(k)) continue;
				sprintf_left_scale(buf, precisions[si], (float)v);
				draw_label(sfb, font, buf, 121, bottom - k, 16);
				occ.take(k);
				added++;
			}
		// Finer steps must keep 4 rows clear of the labels placed so far. The range from L to Hv -
		// 2 leaves out the inner edges of the two end labels' bands, which keep their size.
		occ.widen(L, Hv - 2, 4);
		limit = occ.upper_limit(Hv - 1 + L);
		if (added) added_any = 1;
		// Steps too coarse for the range do not count before the first label: between 300 and 400
		// Hz nothing fits until step 50 gives 350. After that, three empty steps in total, not
		// necessarily in a row, end the search.
		if (added_any && !added && ++idle_steps >= 3) break;
	}
}

void draw_right_scale(uint32_t *sfb, layered_image_t *doc, const bitmap_font_t *font, float fmin, float fmax,
                      float base)
{
	int Hv, L, bottom;
	float f_lo, f_hi;
	if (!side_scale_start(doc, font, fmin, fmax, base, &Hv, &L, &bottom, &f_lo, &f_hi)) return;
	occupancy_t &occ = right_occ;
	occ.reset(Hv + 2 * L + 2, L); // sized from the view, however tall
	const float n_lo = freq_to_note(f_lo), n_hi = freq_to_note(f_hi);
	char buf[64];
	// Notes a multiple of 12 apart get their places first, then single notes fill the gaps that
	// remain.
	for (int step : {12, 1})
	{
		// Limits the number of candidates and ends the scale when the range is infinite or NaN,
		// where the loop might never finish.
		if (!(n_hi - n_lo < 1e5f)) break;
		for (float n = truncf(n_lo / step) * step; n < n_hi; n += step)
		{
			const float y = log_pos_inv_b(note_to_freq(n), f_lo, f_hi, base);
			if (!(y > 0.f && y < 1.f)) continue;
			const int k = (int)(y * Hv);
			if (!occ.free_at(k)) continue;
			sprintf_right_scale(buf, n);
			draw_label(sfb, font, buf, SCRN_W - 61, bottom - k, 2);
			occ.take(k);
		}
		// Single notes keep 8 rows clear of the labels already placed. With L 20, a label at 100
		// takes 100 to 119 and grows to 92 to 127.
		occ.widen(L, (int)occ.lut.size() - 2 - L, 8);
	}
}

// ---- Bottom scale ----

void draw_bottom_scale(uint32_t *sfb, int crop_w, int crop_x, const bitmap_font_t *font, float pps)
{
	const int Wv = view_cols();
	if (Wv < 1 || view_rows() < 1 || !font || !font->strip) return;
	// Guards the divisions below; a NaN also becomes 0.01 because the comparison fails.
	pps = pps > 0.01f ? pps : 0.01f;
	const int columns = crop_w > 1 ? crop_w - 1 : 1; // a one-pixel crop counts as one column
	// Columns are placed by their starts (the last one at the right edge), and the right edge is labelled with
	// the end of the last column: a whole sound's end reads its length.
	const double t0 = crop_x / (double)pps, t1 = t0 + columns / (double)pps;
	const double t_end = t0 + (crop_w > 1 ? crop_w : 1) / (double)pps;
	const int L = 48, tick_y = SCRN_H - MARGIN_Y - 1, label_y = tick_y + font->cell_h;
	occupancy_t &occ = bottom_occ;
	occ.reset(Wv + L + 1, L);
	char buf[64];
	auto label = [&](int k, int precision, double t)
	{
		draw_label(sfb, font, "|", 121 + k, tick_y, 0);
		sprintf_bottom_scale(buf, precision, (float)t);
		draw_label(sfb, font, buf, 121 + k, label_y, 0);
	};
	// At the very start the label is a plain 0 seconds, elsewhere the left edge shows
	// milliseconds.
	label(0, crop_x == 0 ? 0 : 3, t0);
	label(Wv, 3, t_end);
	occ.take(0);
	occ.take(Wv);
	// Below 276 pixels the view has fewer than 96 columns, and the two end labels of 48 leave no
	// room for ticks.
	if (SCRN_W < 276) return;

	// One step for all the ticks, so that they run evenly: the coarsest step that gives enough of them, else
	// the finest whose labels still keep apart. Hours and minutes come before the seconds, so that a long view
	// whose minute ticks would collide still gets ticks between its ends.
	static const double steps[] = {86400, 43200, 21600, 10800, 7200, 3600, 1800, 900,  600,  300,   120,
	                               60,    30,    10,    5,     1,    0.5,  0.1,  0.05, 0.01, 0.005, 0.001};
	static const int precisions[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3};
	static_assert(sizeof steps / sizeof steps[0] == sizeof precisions / sizeof precisions[0]);
	// One tick per 96 columns, twice a label's width, counts as enough. For 960 columns and a span
	// of 60 seconds from 0, step 10 gives 6 ticks, too few, and step 5 gives 12, so 5 is chosen.
	const int enough = Wv / 96, step_count = (int)(sizeof steps / sizeof steps[0]);
	const double span = t1 - t0;
	int chosen = -1;
	for (int si = 0; si < step_count && span > 0.; si++)
	{
		const double step = steps[si];
		// The 2 extra columns cover the truncation of k, which can bring neighbours up to one
		// column closer than the exact spacing.
		if (step / span * Wv < L + 2) break; // neighbours would collide
		chosen = si;
		const double first = ceil(t0 / step), last = ceil(t1 / step) - 1.;
		if (last - first + 1. >= enough) break;
	}
	// Even the coarsest step collides, or the span is empty: the end labels stand alone.
	if (chosen < 0) return;
	const double step = steps[chosen];
	// Multiplying a whole-number i avoids the rounding error that adding the step repeatedly would
	// build up.
	for (double i = ceil(t0 / step); i * step < t1; i++)
	{
		const double v = i * step, fraction = (v - t0) / span;
		if (!(fraction > 0. && fraction < 1.)) continue;
		const int k = (int)(fraction * Wv);
		if (!occ.free_at(k)) continue;
		label(k, precisions[chosen], v);
		occ.take(k);
	}
}

// ---- Frame and progress ----

void image_rect(uint32_t *sfb)
{
	const uint8_t grey = (uint8_t)(palette_pixel(2) & 255);
	// Two more than the rows of the view, so the vertical lines meet both horizontal ones.
	const int top = WAVEFORM_H + 46, h = SCRN_H - WAVEFORM_H - MARGIN_Y - 45;
	blit_grey_rect(sfb, grey, SCRN_W - 178, 1, 119, top);
	blit_grey_rect(sfb, grey, 1, h, 119, top);
	blit_grey_rect(sfb, grey, SCRN_W - 178, 1, 119, SCRN_H - MARGIN_Y);
	blit_grey_rect(sfb, grey, 1, h, SCRN_W - 60, top);
}

const char *const empty_view_hint[2] = {"Open a sound or an image with Open (O), or drop a file here,",
                                        "or choose File > Resume Last Session to go on with the last one."};

void draw_empty_view_hint(uint32_t *sfb, const bitmap_font_t *font)
{
	const int rows = view_rows(), cols = view_cols();
	if (!font || !font->strip || rows < 3 * font->cell_h || cols < 1) return;
	for (const char *line : empty_view_hint)
		if (text_width(line, font) > cols - 8) return; // a narrow view keeps its scales' room
	const int x = 120 + cols / 2, y = WAVEFORM_H + 47 + rows / 2 - font->cell_h;
	for (int i = 0; i < 2; i++)
	{
		// The second line has 64 characters, one more than the buffer in draw_label would keep,
		// hence the larger buffers here.
		char t[96], prev[96] = "";
		snprintf(t, sizeof t, "%s", empty_view_hint[i]);
		text_label_t l{const_cast<bitmap_font_t *>(font), x, y + i * (font->cell_h + 4), t, prev, 0, 0, 0};
		blit_text(&l, sfb, 2, 0, 0);
	}
}

void draw_progress(uint32_t *sfb, sound_t *s, uint8_t *strip_px, std::atomic<int> *redraw, int force,
                   int progress_crop_x)
{
	if (!s || !s->image || !strip_px || !sfb) return;
	layered_image_t *doc = s->image;
	const int wd = doc->view_w;
	// The strip is indexed with wd as its row length, so a strip still sized for another view
	// width must not be read.
	if (doc->strip_w != wd || wd < 1) return;
	if (!force && !s->blocks_changed.load()) return;
	// Cleared before the statuses are read: a block that changes during the drawing sets the flag
	// again and is picked up next time.
	s->blocks_changed.store(0);

	vn_mutex_lock(&doc->progress_mutex);
	const int rows = WAVEFORM_H;
	auto copy_columns = [&](int from, int to) { // strip columns [from, to) onto the screen
		for (int y = 0; y < rows; y++)
		{
			const int sy = 45 + y;
			if (sy < 0 || sy >= SCRN_H) continue;
			for (int x = from; x < to; x++)
				if (120 + x < SCRN_W)
					memcpy(&sfb[(size_t)sy * SCRN_W + 120 + x], &strip_px[((size_t)y * wd + x) * 4],
					       4);
		}
	};
	if (key[135].load())
		copy_columns(0, wd);
	else if (s->len > 0 && s->block_status && doc->width > 0)
	{
		const view_crop_t c = view_crop_snapshot(doc->width, doc->height > 0 ? doc->height : 1);
		const int columns = c.w > 1 ? c.w - 1 : 1;
		const int64_t B = s->block_len;
		// Maps a sample to an image column, then to a strip column, rounded. With 100000 samples,
		// 1000 image columns, a crop at 200 of 401 columns and wd 800, sample 40000 is image
		// column 400 and strip column 400.
		auto to_column = [&](int64_t sample) {
			return (int)truncf(wd * (((float)sample * doc->width / s->len - progress_crop_x) / columns) +
			                   0.5f);
		};
		for (int i = 0; i < s->block_count; i++)
		{
			// Each block owns the half of its length around its middle, and the first also owns
			// the start. With B 1000 the ranges are 0 to 750, 750 to 1250 and 1250 to 1750, so
			// neighbours meet without a gap.
			const int64_t first = i == 0 ? 0 : i * B / 2 + B / 4, last = i * B / 2 + B / 4 + B / 2;
			int a = to_column(first), b = to_column(last);
			a = a < 0 ? 0 : a > wd - 1 ? wd - 1 : a;
			b = b < 0 ? 0 : b > wd ? wd : b;
			// Read once, so that the test and the colour agree even if the status changes
			// meanwhile.
			const int status = s->block_status[i].load();
			if (status != 2 && !key[48].load())
			{
				const uint32_t colour = palette_pixel(status + 4);
				for (int y = 0; y < rows; y++)
				{
					const int sy = 45 + y;
					if (sy < 0 || sy >= SCRN_H) continue;
					for (int x = a; x < b && 120 + x < SCRN_W; x++)
						sfb[(size_t)sy * SCRN_W + 120 + x] = colour;
				}
			}
			else
				copy_columns(a, b);
		}
	}
	vn_mutex_unlock(&doc->progress_mutex);
	if (redraw) redraw->store(1);
}

// ---- Readout ----

void mouse_freq_time_pos(char *buf, int image_height, float mx, float my, float fmin, float fmax, float base, float pps)
{
	buf[0] = 0;
	const int top = WAVEFORM_H + 47, Hv = view_rows();
	if (!(my >= top && mx >= 120 && my < SCRN_H - MARGIN_Y && mx < SCRN_W - 60) || key[126].load() || Hv < 1)
		return;
	// The image's width is not known here, so a huge one is passed; getting it back means that no
	// crop limits the width, and cw then becomes 1.
	const view_crop_t c = view_crop_snapshot(1 << 30, image_height > 0 ? image_height : 1);
	// With 1000 rows, a crop at 200 of 300 rows and Hv 600, a pointer 300 rows down is on image
	// row 350, so p is 0.65.
	const float p = image_height > 0 ? 1.f - (c.y + (my - top) * c.h / Hv) / image_height : 1.f - (my - top) / Hv;
	const float freq = log_pos_b(p, fmin, fmax, base);
	pps = pps > 0.f ? pps : 0.01f;
	const int cw = c.w >= (1 << 30) ? 1 : c.w; // no crop set yet
	// With the crop at column 100, 401 wide, pps 100 and 800 view columns, mx 520 gives 1 + 2 = 3
	// seconds. A cw of 1 leaves only the crop's start, and a time of exactly 0 is left out of the
	// text.
	const float t = c.x / pps + (mx - 120) * ((cw - 1) / pps) / (SCRN_W - 180);
	if (t == 0.f)
		sprintf(buf, "%.2f Hz", freq);
	else
	{
		sprintf_bottom_scale(buf, 3, t);
		sprintf(buf + strlen(buf), " - %.2f Hz", freq);
	}
	print_note(buf, 1, freq_to_note(freq));
}
