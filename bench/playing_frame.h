// The editor's frame started headless at 1920 x 1080 for the benchmarks (a private HOME, SDL's dummy audio
// driver), and the same frame playing a 3-minute sound in live synthesis with a synthetic pointer fed to it.
#pragma once

#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "app/engine/live_noise.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/files/sound_write.h"

// The headless frame, started once per process (NULL when it could not start).
inline frame_t *bench_frame()
{
	static frame_t *f = nullptr;
	if (f) return f;
	char exe[PATH_MAX] = "";
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
	if (n > 0) exe[n] = 0;
	std::string dir(exe);
	dir = dir.substr(0, dir.rfind('/'));
	setenv("GLIMMERQUILL_RESOURCES", (dir + "/../resources").c_str(), 0);
	char home[] = "/tmp/gq-bench-XXXXXX";
	if (!mkdtemp(home)) return nullptr;
	setenv("HOME", home, 1);
	setenv("XDG_DATA_HOME", home, 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	SCRN_W = 1920;
	SCRN_H = 1080;
	f = new frame_t;
	static char name[] = "glimmerquill";
	static char *argv[] = {name, nullptr};
	if (frame_startup_headless(f, 1, argv) != 0) return nullptr;
	frame_run(f); // the first frame lays out and draws
	return f;
}

inline std::deque<vn_event_t> queued; // the synthetic events of the next frames
inline int pointer_x, pointer_y;      // the synthetic pointer in the window, which sits at the desktop's origin

inline uint32_t synthetic_mouse_state(int *x, int *y)
{
	*x = pointer_x;
	*y = pointer_y;
	return 0;
}

inline recti_t synthetic_window_rect(void)
{
	return recti_t{{0, 0}, {SCRN_W - 1, SCRN_H + frame_main->menu_bar_h - 1}};
}

inline int queued_poll(frame_t *f, vn_event_t *ev)
{
	if (queued.empty()) return 0;
	*ev = queued.front();
	queued.pop_front();
	return 1;
}

inline void queue_pointer(int type, int x, int y)
{
	pointer_x = x;
	pointer_y = y;
	vn_event_t ev{};
	ev.type = type;
	ev.x = x;
	ev.y = y;
	ev.button = 1;
	ev.clicks = 1;
	queued.push_back(ev);
}

// The bench frame with a 3-minute sound opened (its noise and the test tones of the analysis benchmark), playing in
// live synthesis; NULL when it could not be set up.
inline frame_t *playing_frame()
{
	static frame_t *ready = nullptr;
	if (ready) return ready;
	frame_t *f = bench_frame();
	if (!f) return nullptr;
	const int rate = 44100, n = 180 * rate;
	std::vector<float> x(n);
	uint32_t r = 7;
	for (int i = 0; i < n; i++)
	{
		r = r * 1664525u + 1013904223u;
		const double t = (double)i / rate;
		x[i] = (float)(0.3 * sin(2. * M_PI * 440. * t) + 0.1 * ((double)r / 4294967296. - 0.5));
	}
	const std::string path = std::string(getenv("HOME")) + "/three_minutes.wav";
	if (save_sound_fl32_file(path.c_str(), x.data(), n, 1, rate) != 1) return nullptr;
	f->open_file(f, path.c_str());
	const double t0 = get_time_hr();
	while ((f->doc.image == NULL || f->doc.width < 10000 || live_noise_preparing.load() ||
	        f->snd.live_noise == NULL) &&
	       get_time_hr() - t0 < 120.)
		frame_run(f);
	if (f->doc.image == NULL || f->doc.width < 10000) return nullptr;
	if (!key[KEY_LIVE_SYNTH]) key[KEY_LIVE_SYNTH_REQ] = 1;
	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	key[KEY_PLAY_PAUSE] = 1;
	for (int i = 0; i < 20; i++) frame_run(f);
	if (f->snd.stopped || !key[KEY_LIVE_SYNTH]) return nullptr;
	f->poll_event = queued_poll;
	input_sys.global_mouse_state = synthetic_mouse_state;
	input_sys.window_rect = synthetic_window_rect;
	fb->w = SCRN_W; // the window a headless frame has not got, for the pointer's conversions
	fb->h = SCRN_H + f->menu_bar_h;
	calc_screen_limits(&zc);
	ready = f;
	atexit([]() { frame_shutdown(ready); }); // the audio, the loader and the waveform worker end before exit
	return f;
}
