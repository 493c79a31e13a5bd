// The waveform strip: band envelopes of the visible composite at a fixed 4,096 columns, painted as a symmetric
// picture in the rainbow's colours and resampled to the strip's size.
#include "app/document/waveform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/engine/layered_image.h"
#include "app/document/palettes.h"
#include "app/document/resample.h"
#include "app/document/tool_settings.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/coalescing_worker.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"

uint8_t *strip = NULL;
void (*waveform_run_hook)(void) = NULL;

namespace
{
constexpr int ENV_W = 4096; // envelope and picture columns

// The generator's buffers, made on first use and kept; used under gen_mutex.
struct waveform_buffers
{
	std::vector<float> bands;     // (N - 1) x ENV_W band envelopes
	std::vector<uint8_t> picture; // WAVEFORM_H x ENV_W RGBA
	std::vector<float> raw;       // one envelope line, up to ENV_W visible columns
	int strip_w = 0, strip_h = 0; // size of strip
};
waveform_buffers wb;
std::mutex gen_mutex;

// Adds colour * frac / 256 to the first three channels, saturating.
inline void add_colour(uint8_t *px, const uint8_t *colour, int frac)
{
	for (int c = 0; c < 3; c++)
	{
		const int v = px[c] + colour[c] * frac / 256;
		px[c] = (uint8_t)(v > 255 ? 255 : v < 0 ? 0 : v);
	}
}

// Paints the span lo .. hi (1/256 pixel from the middle row) of column x in colour, rows half + y.
void paint_span(uint8_t *pic, int x, int half, int rows, int lo, int hi, const uint8_t *colour)
{
	if (hi <= lo) return;
	const int ylo = lo / 256, yhi = hi / 256;
	for (int y = ylo < 0 ? 0 : ylo; y < rows && y <= yhi; y++)
	{
		uint8_t *px = &pic[((size_t)(half + y) * ENV_W + (size_t)x) * 4];
		if (y == ylo && y == yhi)
			add_colour(px, colour, hi % 256 - lo % 256);
		else if (y == ylo)
			add_colour(px, colour, 255 - lo % 256);
		else if (y == yhi)
			add_colour(px, colour, hi % 256);
		else
			memcpy(px, colour, 4);
	}
}
} // namespace

uint8_t *waveform_gen(sound_t *s, int out_w, int out_h)
{
	layered_image_t *doc = s ? s->image : NULL;
	const int N = rainbow.colour ? rainbow.colour_w * rainbow.colour_h : 0;
	const int WH = WAVEFORM_H;
	if (doc == NULL) return strip;
	vn_mutex_lock(&doc->layers_mutex); // a dimension change replaces the image under it
	if (doc->image == NULL || N < 2 || out_w < 1 || out_h < 1 || WH < 1)
	{
		vn_mutex_unlock(&doc->layers_mutex);
		vn_mutex_lock(&doc->progress_mutex); // another generator may be replacing it
		uint8_t *last = strip;
		vn_mutex_unlock(&doc->progress_mutex);
		return last;
	}

	std::lock_guard<std::mutex> lock(gen_mutex);
	const int nb = N - 1, W = doc->width, H = doc->height;
	wb.bands.assign((size_t)nb * ENV_W, 0.f);
	wb.raw.assign(ENV_W, 0.f);

	// The visible columns, kept inside the image
	int cx = crop_x.load(std::memory_order_relaxed), cw = crop_w.load(std::memory_order_relaxed);
	if (cx < 0) cx = 0;
	if (cx > W - 1) cx = W - 1;
	if (cw < 1 || cw > W - cx) cw = W - cx;

	// Spectral weights of the rows
	const float B = s->logbase;
	std::vector<float> wt((size_t)H, 1.f);
	if (B != 1.f)
	{
		const float S = (float)(H - 1) / (logf(s->freq_max) / logf(B) - logf(s->freq_min) / logf(B));
		for (int i = 0; i < H; i++)
		{
			const float d = S != 0.f && !std::isnan(S) ? (float)(H - 1 - i) / S : 0.f;
			wt[(size_t)i] = powf(d + 1.f, B * 0.5f - 0.5f);
		}
	}

	const bool filtered = cw <= ENV_W && cw <= doc->view_w;
	std::vector<int> col;
	if (!filtered)
	{
		col.resize(ENV_W);
		for (int k = 0; k < ENV_W; k++)
			col[(size_t)k] = cx + (int)((float)k * (float)(cw - 1) / (float)ENV_W + 0.5f);
	}
	for (int b = 0; b < nb; b++)
	{
		float *band = &wb.bands[(size_t)b * ENV_W];
		const int r0 = (int)((int64_t)b * H / nb), r1 = (int)((int64_t)(b + 1) * H / nb);
		if (filtered)
		{
			for (int i = r0; i < r1; i++)
			{
				const float *row = &doc->image[i][cx];
				const float w = wt[(size_t)i];
				for (int k = 0; k < cw; k++) wb.raw[(size_t)k] += w * row[k];
			}
			resize_float(wb.raw.data(), band, cw, 1, ENV_W, 1);
			std::fill(wb.raw.begin(), wb.raw.begin() + cw, 0.f);
		}
		else
			for (int i = r0; i < r1; i++)
			{
				const float *row = doc->image[i];
				const float w = wt[(size_t)i];
				for (int k = 0; k < ENV_W; k++) band[k] += w * row[col[(size_t)k]];
			}
	}

	// Band b then holds the rows from its top down to the bottom
	for (int b = nb - 2; b >= 0; b--)
	{
		float *band = &wb.bands[(size_t)b * ENV_W];
		const float *below = &wb.bands[(size_t)(b + 1) * ENV_W];
		for (int k = 0; k < ENV_W; k++) band[k] += below[k];
	}

	float peak = 0.f;
	for (int k = 0; k < ENV_W; k++) peak = fmaxf(peak, wb.bands[(size_t)k]);
	const float kn = peak > 0.f ? 1.f / peak : 0.f;
	wb.picture.assign((size_t)WH * ENV_W * 4, 0);

	const uint8_t *colours = rainbow.colour;
	const uint8_t *bg = &colours[(size_t)(N - 1) * 4];
	const bool waiting =
	    key[KEY_LIVE_SYNTH] ? (key[KEY_SUSPEND] == 0 && key[KEY_LIVE_NOISE_PREP] != 0) : key[KEY_SUSPEND] != 0;
	if (waiting && palette.colour && palette.colour_w * palette.colour_h > 4) bg = &palette.colour[4 * 4];

	const int half = WH / 2, rows = (WH + 1) / 2;
	auto level = [&](float x)
	{
		const float t = ((float)half + 0.5f) * x * kn * 256.f + 0.5f;
		return (int)fminf(fmaxf(t, -1e8f), 1e8f); // NaN counts as nothing
	};
	for (int x = 0; x < ENV_W; x++)
	{
		for (int b = 0; b < nb; b++)
		{
			const int lo = b == nb - 1 ? 0 : level(wb.bands[(size_t)(b + 1) * ENV_W + x]);
			const int hi = level(wb.bands[(size_t)b * ENV_W + x]);
			paint_span(wb.picture.data(), x, half, rows, lo, hi, &colours[(size_t)(N - 2 - b) * 4]);
		}
		paint_span(wb.picture.data(), x, half, rows, level(wb.bands[(size_t)x]), half * 256 + 256, bg);
	}
	// Symmetric about the middle row
	const size_t rb = (size_t)ENV_W * 4;
	for (int y = 1; y < rows && half - y >= 0; y++)
		memcpy(&wb.picture[(size_t)(half - y) * rb], &wb.picture[(size_t)(half + y) * rb], rb);

	vn_mutex_lock(&doc->progress_mutex);
	if (strip == NULL || out_w != wb.strip_w || out_h != wb.strip_h)
	{
		free(strip);
		strip = (uint8_t *)calloc((size_t)out_w * (size_t)out_h, 4);
		wb.strip_w = strip ? out_w : 0;
		wb.strip_h = strip ? out_h : 0;
	}
	doc->strip_w = wb.strip_w;
	if (strip) resize_raster(wb.picture.data(), strip, ENV_W, WH, out_w, out_h);
	uint8_t *result = strip;
	vn_mutex_unlock(&doc->progress_mutex);

	vn_mutex_unlock(&doc->layers_mutex);
	return result;
}

void *waveform_gen_thread(void *sound_state)
{
	sound_t *s = (sound_t *)sound_state;
	// not the lowest: the run holds layers_mutex, which the window's thread waits for, and a person waits for the
	// strip (the live loop's preparation shows in it) right after the picture
	vn_thread_set_priority_background();
	if (waveform_run_hook) waveform_run_hook();

	int view_w = 0;
	if (s && s->image)
	{
		vn_mutex_lock(&s->image->layers_mutex); // a dimension change sets it
		view_w = s->image->view_w;
		vn_mutex_unlock(&s->image->layers_mutex);
	}
	// waveform_gen publishes the strip itself; storing its result again here could bring back a strip that
	// another generator freed meanwhile
	waveform_gen(s, view_w, WAVEFORM_H);
	key[KEY_REDRAW_WINDOW] = 1;
	int z = key[KEY_WAVEFORM_ZOOMS].load();
	while (z > 0 && !key[KEY_WAVEFORM_ZOOMS].compare_exchange_weak(z, z - 1))
	{
	}
	return NULL;
}

// ---- The worker ----

namespace
{
std::atomic<sound_t *> waveform_sound{nullptr}; // the sound of the latest request

void waveform_job(void *) { waveform_gen_thread(waveform_sound.load()); }

// Made on first use and kept for the process's life, so a request at exit finds it whole.
vn_coalescing_worker_t *waveform_worker(void)
{
	static vn_coalescing_worker_t *const w = vn_worker_new(waveform_job, NULL, 0); // each run sets its priority
	return w;
}
} // namespace

void waveform_worker_request(sound_t *s)
{
	waveform_sound.store(s);
	vn_worker_request(waveform_worker());
}

void waveform_worker_wait(void) { vn_worker_wait_idle(waveform_worker()); }

void waveform_worker_stop(void) { vn_worker_halt(waveform_worker()); }
