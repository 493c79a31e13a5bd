// Index: Pixels of the view, Play bar, Beat bars and semitone lines, Cursor
#include "app/ui/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/document/doc_hooks.h"
#include "app/engine/freq_notes.h"
#include "app/ui/main_controls.h"
#include "app/ui/scales.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/gui/mouse.h"

std::atomic<int> mouse_function{0};
std::atomic<int> slow_mouse{0};

// ---- Pixels of the view ----

uint32_t contrast_colour(uint32_t p)
{
	const int s = (int)(p & 255) + 2 * (int)((p >> 8) & 255) + (int)((p >> 16) & 255);
	return s < 513 ? 0xFFFFFFFFu : 0u;
}

namespace
{
// The display buffer and where it sits on the screen.
struct view_t
{
	uint32_t *sfb;
	const uint32_t *display;
	int x, y, w, h; // display rectangle on the screen
	bool has(int c, int r) const { return display && c >= 0 && r >= 0 && c < w && r < h; }
	uint32_t shown(int c, int r) const { return display[(size_t)r * w + c]; }
	bool on_screen(int c, int r) const { return x + c >= 0 && y + r >= 0 && x + c < SCRN_W && y + r < SCRN_H; }
	uint32_t &screen(int c, int r) const { return sfb[(size_t)(y + r) * SCRN_W + x + c]; }
	// Display coordinates of a pixel: restore it from the display buffer, or mark it in contrast colour.
	void restore(int c, int r) const
	{
		if (has(c, r) && on_screen(c, r)) screen(c, r) = shown(c, r);
	}
	void mark(int c, int r) const
	{
		if (has(c, r) && on_screen(c, r)) screen(c, r) = contrast_colour(shown(c, r));
	}
};

// The display at the size it was made at: a resize changes view_w and view_h before the next display is made.
view_t view_of(uint32_t *sfb, layered_image_t *doc)
{
	return view_t{sfb, (const uint32_t *)doc->display, doc->view_x, doc->view_y, doc->display_w, doc->display_h};
}

// Columns of the crop in display columns: a one-pixel crop counts as one column.
int crop_span(int n) { return n > 1 ? n - 1 : 1; }
} // namespace

// ---- Play bar ----

namespace
{
int bar_prev_x = -1; // the screen statics are shared by the callers, who hold the screen mutex
int bar_on = 0;
} // namespace

void draw_bar(uint32_t *sfb, layered_image_t *doc, std::atomic<int> *redraw, int force, sound_t *s)
{
	if (!s || !doc || !doc->display || !sfb) return;
	const view_t v = view_of(sfb, doc);
	const view_crop_t c = view_crop_snapshot(doc->width, doc->height);
	const int len = s->len, pos = s->play_pos.load();
	int x = -1;
	if (len > 0 && pos != 0 && pos != len)
		x = (int)trunc(v.w * ((((double)doc->width * pos / len) - c.x) / crop_span(c.w)) + 0.5);
	if (len > 0 && pos != 0 && pos != len && x >= 0 && x < v.w)
	{
		const bool moved = !bar_on || x != bar_prev_x;
		if (force || moved)
		{
			if (x != bar_prev_x && bar_prev_x >= 0 && bar_prev_x < v.w)
				for (int r = 0; r < v.h; r++) v.restore(bar_prev_x, r);
			for (int r = 0; r < v.h; r++) v.mark(x, r);
			// marked again in place, over marks erased: those marks ask the redraw
			if (redraw && moved) redraw->store(1);
			bar_on = 1;
			bar_prev_x = x;
		}
	}
	else if (bar_on)
	{
		if (bar_prev_x >= 0 && bar_prev_x < v.w)
			for (int r = 0; r < v.h; r++) v.restore(bar_prev_x, r);
		if (redraw) redraw->store(1);
		bar_on = 0;
	}
}

// ---- Beat bars and semitone lines ----

namespace
{
// A dash of n pixels from display pixel (c, r) in steps of (dc, dr), the part inside the display in the contrast
// colour of the average of its display pixels.
void dash(const view_t &v, int c, int r, int dc, int dr, int n)
{
	int64_t sum = 0, count = 0;
	for (int i = 0; i < n; i++)
		if (v.has(c + i * dc, r + i * dr))
		{
			const uint32_t p = v.shown(c + i * dc, r + i * dr);
			sum += (p & 255) + 2 * ((p >> 8) & 255) + ((p >> 16) & 255);
			count++;
		}
	if (!count) return;
	const uint32_t col = sum / count < 513 ? 0xFFFFFFFFu : 0u;
	for (int i = 0; i < n; i++)
		if (v.has(c + i * dc, r + i * dr) && v.on_screen(c + i * dc, r + i * dr))
			v.screen(c + i * dc, r + i * dr) = col;
}
} // namespace

void draw_beat_bars(uint32_t *sfb, sound_t *s)
{
	if (!key[52].load() || !s || !s->image || !sfb) return;
	layered_image_t *doc = s->image;
	vn_mutex_lock(&doc->display_mutex);
	const view_t v = view_of(sfb, doc);
	if (v.display)
	{
		const view_crop_t c = view_crop_snapshot(doc->width, doc->height);
		for (int i = 0; i < 16; i++)
		{
			const int col = (int)truncf(v.w * ((i / 16.f) * doc->width - c.x) / crop_span(c.w) + 0.5f);
			if (col < 0 || col >= v.w) continue;
			const int every = i % 4 == 0 ? 48 : 16, len = i % 4 == 0 ? 32 : 4, above = i % 4 == 0 ? 12 : 2;
			for (int anchor = 0; anchor - above < v.h; anchor += every)
				dash(v, col, anchor - above, 0, 1, len);
		}
	}
	vn_mutex_unlock(&doc->display_mutex);
}

void draw_semitone_overlay(uint32_t *sfb, sound_t *s)
{
	if (!key[54].load() || !s || !s->image || !sfb || s->image->height <= 0) return;
	layered_image_t *doc = s->image;
	const view_t v = view_of(sfb, doc);
	if (!v.display || v.h < 1) return;
	float f_lo, f_hi;
	visible_freq_range(doc->height, s->freq_min, s->freq_max, s->logbase, &f_lo, &f_hi);
	if (!(f_hi > f_lo)) return;
	const float n_lo = freq_to_note(f_lo), n_hi = freq_to_note(f_hi);
	const float t = v.h * (log_pos_inv_b(17.32391357421875f, f_lo, f_hi, s->logbase) -
	                       log_pos_inv_b(16.351598739624023f, f_lo, f_hi, s->logbase));
	if (!(t >= 8.f) || !(n_hi - n_lo < 1e4f)) return;
	for (int n = (int)n_lo; n < n_hi; n++)
	{
		const float y = log_pos_inv_b(note_to_freq((float)n), f_lo, f_hi, s->logbase);
		if (!(y > 0.f && y < 1.f)) continue;
		const int k = ((n % 12) + 12) % 12;
		const bool main_note = k == 0 || k == 2 || k == 4 || k == 7 || k == 9;
		if (!(t >= 16.f || main_note)) continue;
		const int row = v.h - 1 - (int)(y * v.h);
		const bool white = main_note || k == 5 || k == 11;
		if (white)
			for (int a = 0; a - 6 < v.w; a += 32) dash(v, a - 6, row, 1, 0, 16);
		else
			for (int a = 0; a < v.w; a += 16) dash(v, a, row, 1, 0, 4);
	}
}

// ---- Cursor ----

namespace
{
struct cross_t
{
	int x = -1, y = -1;
	int c0 = 0, c1 = 0, r0 = 0, r1 = 0; // the cross's column and row ranges on the screen (empty: none)
	int harmonics = 0, ym[6] = {}, hm[6] = {};
	bool operator==(const cross_t &) const = default;
};
cross_t prev_cross;
int magnet_ax_prev = -100000, magnet_ay_prev = -100000;
int prev_x = -1, prev_y = -1;

void magnet_mark(const view_t &v, int ax, int ay, bool draw)
{
	static const int d[8][2] = {{-2, -2}, {2, -2}, {-2, 2}, {2, 2}, {-3, -3}, {3, -3}, {-3, 3}, {3, 3}};
	for (const auto &o : d)
	{
		const int c = ax + o[0] - v.x, r = ay + o[1] - v.y;
		if (draw)
			v.mark(c, r);
		else
			v.restore(c, r);
	}
}
} // namespace

void draw_cursor(uint32_t *sfb, sound_t *s, layered_image_t *doc, int mx, int my, int spray_width, int tool,
                 std::atomic<int> *redraw)
{
	if (!sfb || !doc || !s) return;
	const int X0 = 120, X1 = SCRN_W - 60, Y0 = WAVEFORM_H + 47, Y1 = SCRN_H - MARGIN_Y;
	const int Hv = SCRN_H - MARGIN_Y - WAVEFORM_H - 47;
	const bool in_view = mx >= X0 && mx < X1 && my >= Y0 && my < Y1;
	const bool own = tool >= 1 && tool <= 5 && doc->image && (in_view || slow_mouse.load());
	if (!own) mouse.cursor_mode = 1;
	const view_t v = view_of(sfb, doc);
	const view_crop_t c = view_crop_snapshot(doc->width, doc->height);

	cross_t cur;
	const int r = spray_width / 2, g = (r + 2) / 5;
	if (own)
	{
		cur.x = mx;
		cur.y = my;
		cur.c0 = std::max(X0, mx - r - 2), cur.c1 = std::min(X1, mx + r + 3);
		cur.r0 = std::max(Y0, my - r - 2), cur.r1 = std::min(Y1, my + r + 3);
		float f_lo, f_hi;
		visible_freq_range(doc->height, s->freq_min, s->freq_max, s->logbase, &f_lo, &f_hi);
		const double base = s->logbase;
		// no harmonic marks for an empty range or a linear scale
		if (tool != 5 && harmonics.load() && base > 1. && f_hi > f_lo && f_lo > 0.f && Hv > 1)
		{
			const double sigma = (Hv - 1) / (log(f_hi) / log(base) - log(f_lo) / log(base));
			if (std::isfinite(sigma))
			{
				cur.harmonics = 1;
				for (int m = 2; m <= 5; m++)
				{
					cur.ym[m] = (int)trunc(my - log((double)m) / log(base) * sigma);
					cur.hm[m] = (int)trunc((r + 2) / sqrt((double)m));
					if (cur.hm[m] < 3) cur.hm[m] = 2;
				}
			}
		}
	}
	const int ax = (int)trunc(v.w * (double)(magnet_x.load() - c.x) / crop_span(c.w) + 120 + 0.5);
	const int ay = (int)trunc(Y0 + v.h * (double)(magnet_y.load() - c.y) / crop_span(c.h) + 0.5);

	auto in_box = [&](int x, int y) { return x >= X0 && x < X1 && y >= Y0 && y < Y1; };
	auto put = [&](int x, int y, bool draw)
	{
		if (!in_box(x, y)) return;
		if (draw)
			v.mark(x - v.x, y - v.y);
		else
			v.restore(x - v.x, y - v.y);
	};
	// the cross of a record drawn (draw) or erased
	auto cross = [&](const cross_t &k, bool draw)
	{
		if (k.c1 <= k.c0) return;
		for (int y = k.r0; y < k.r1; y++)
			if (!draw || abs(y - k.y) > g) put(k.x, y, draw);
		for (int x = k.c0; x < k.c1; x++)
			if (!draw || abs(x - k.x) > g) put(x, k.y, draw);
		if (k.harmonics)
			for (int m = 2; m <= 5; m++)
			{
				for (int y = k.ym[m] - k.hm[m]; y < k.ym[m] + k.hm[m] + 1; y++)
					if (!draw || abs(y - k.ym[m]) > k.hm[m] / 5) put(k.x, y, draw);
				for (int x = k.c0; x < k.c1; x++)
					if (!draw || abs(x - k.x) > g) put(x, k.ym[m], draw);
			}
	};

	// (i) the previous marks erased from the display buffer
	if (doc->display)
	{
		if (magnet.load()) magnet_mark(v, magnet_ax_prev, magnet_ay_prev, false);
		cross(prev_cross, false);
	}
	// (ii) the play bar, marked again where it stands: erased marks and a view redrawn entirely leave it out
	draw_bar(sfb, doc, redraw, 1, s);
	// (iii) the new marks
	if (own && doc->display)
	{
		if (magnet.load()) magnet_mark(v, ax, ay, true);
		cross(cur, true);
	}
	// (iv)
	const cross_t shown = own ? cur : cross_t{};
	if (mx != prev_x || my != prev_y || ax != magnet_ax_prev || ay != magnet_ay_prev || !(shown == prev_cross))
		if (redraw) redraw->store(1);
	prev_x = mx;
	prev_y = my;
	magnet_ax_prev = ax;
	magnet_ay_prev = ay;
	prev_cross = shown;
}

void draw_overlays(uint32_t *sfb, sound_t *s, layered_image_t *doc, int mx, int my, int spray_width, int tool,
                   std::atomic<int> *redraw)
{
	if (!doc) return;
	vn_mutex_lock(&doc->display_mutex); // the display buffer stays while the marks read it
	draw_cursor(sfb, s, doc, mx, my, spray_width, tool, redraw);
	draw_beat_bars(sfb, s);
	draw_semitone_overlay(sfb, s);
	vn_mutex_unlock(&doc->display_mutex);
}

void overlays_reset(void)
{
	prev_cross = cross_t{};
	bar_prev_x = -1;
	bar_on = 0;
	prev_x = prev_y = -1;
	magnet_ax_prev = magnet_ay_prev = -100000;
}

void overlays_install_hooks(void) { doc_hooks.draw_overlays = draw_overlays; }
