// The editor's marks over and around a 1920 x 1080 window: the overlays (cursor with harmonics, play bar, beat bars,
// semitone lines) and a full redraw of the three scales, in microseconds per call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/bitmap_font.h"
#include "app/ui/main_controls.h"
#include "app/ui/overlays.h"
#include "app/ui/scales.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"

namespace
{
// Times drawing into one in-memory 1920 x 1080 frame. A single scene, built on first use and kept
// until exit, holds the pixels, document, sound and font that both benchmarks draw with, while the
// screen size, margins and key states are globals its constructor sets. Each benchmark fetches the
// scene before its timed loop, so the setup is not measured.
struct scene_t
{
	std::vector<uint32_t> sfb;
	layered_image_t doc{};
	sound_t s{};
	bitmap_font_t font{};
	scene_t()
	{
		SCRN_W = 1920;
		SCRN_H = 1080;
		MARGIN_Y = 169;
		WAVEFORM_H = 55;
		// Sized from the globals set just above, so those assignments must come first.
		sfb.assign((size_t)SCRN_W * SCRN_H, 0);
		layered_image_init(&doc);
		sound_init(&s, &doc);
		doc.width = 18000;
		doc.height = 571;
		doc.view_x = 120;
		doc.view_y = WAVEFORM_H + 47;
		doc.view_w = SCRN_W - 180;
		// 1080 - 169 - 55 - 47 leaves 809 rows, so display gets 1740 x 809 pixels of 4 bytes.
		doc.view_h = SCRN_H - MARGIN_Y - WAVEFORM_H - 47;
		doc.display = (uint8_t *)calloc((size_t)doc.view_w * doc.view_h, 4);
		doc.display_w = doc.view_w;
		doc.display_h = doc.view_h;
		// One zeroed row pointer: image itself is non-null while image[0] stays null.
		doc.image = (float **)calloc(1, sizeof(float *));
		change_zoom_gq(&doc, 10.f, 1.f, 9000.f, 285.f);
		s.freq_min = 27.5f;
		s.freq_max = 20000.f;
		s.logbase = 2.f;
		s.len = 44100 * 180;
		s.play_pos = s.len / 2;
		key[52] = key[54] = 1;
		harmonics = 1;
		const std::string dir = std::string(VN_SOURCE_DIR) + "/app/resources/generated/gfx/font/";
		font_load(&font, (dir + "font12.png").c_str(), (dir + "font12_limits.png").c_str(), -5);
	}
};
scene_t &scene()
{
	static scene_t s;
	return s;
}
} // namespace

static void overlays(benchmark::State &state)
{
	scene_t &sc = scene();
	std::atomic<int> redraw{0};
	int i = 0;
	for (auto _ : state)
	{
		// The mask keeps the pointer's x between 400 and 655, starting over after 256 calls.
		const int mx = 400 + (i++ & 255), my = 500;
		draw_overlays(sc.sfb.data(), &sc.s, &sc.doc, mx, my, 40, 1, &redraw);
		sc.s.play_pos = sc.s.play_pos + 441;
	}
}
BENCHMARK(overlays)->Unit(benchmark::kMicrosecond);

static void scales_full_redraw(benchmark::State &state)
{
	scene_t &sc = scene();
	for (auto _ : state)
	{
		image_rect(sc.sfb.data());
		draw_left_scale(sc.sfb.data(), &sc.doc, &sc.font, 27.5f, 20000.f, 2.f);
		draw_right_scale(sc.sfb.data(), &sc.doc, &sc.font, 27.5f, 20000.f, 2.f);
		draw_bottom_scale(sc.sfb.data(), 1800, 8100, &sc.font, 100.f);
	}
}
BENCHMARK(scales_full_redraw)->Unit(benchmark::kMicrosecond);
