// Live playback through the real frame while the pointer paints, and Play pressed before the live noise loop is
// built: the dummy audio driver's thread plays every buffer, and a buffer whose samples are all zero is a dropout.
// While the loop is built live playback is silent and the window says why: the noise loop dialog counts the bands
// prepared and the waveform strip's background takes the waiting colour; then the rows sound at their pitch. The
// audio dialog's driver menu says when the environment decides the driver.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/doc_files.h"
#include "app/engine/audio_out.h"
#include "app/engine/settings.h"
#include "app/engine/freq_map.h"
#include "app/engine/live_noise.h"
#include "app/ui/dialog_audio.h"
#include "app/engine/synthesis.h"
#include "app/main/frame_restart.h"
#include "app/document/waveform.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/menus.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "vantorlib/gui/controls.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/platform/audio.h"
#include "support/headless_frame.h"
#include "support/live_noise_hold.h"
#include "support/pitch.h"
#include "support/test_env.h"
#include "vantorlib/core/memory.h"

namespace
{
constexpr int CTRL_WHITE_SPRAY = 18;

std::atomic<int64_t> played{0}, silent{0}, loud_run{0};
std::atomic<int64_t> first_loud{-1}; // the count of buffers played before the first loud one since it was -1
vn_audio_callback_t real_callback = nullptr;
// The left channel of the frames played while rec_have < rec_want (the buffer is never reallocated)
std::vector<float> rec(1 << 20);
std::atomic<size_t> rec_have{0}, rec_want{0};

void counting_callback(void *userdata, uint8_t *stream, int len)
{
	real_callback(userdata, stream, len);
	const float *x = (const float *)stream;
	bool loud = false;
	for (int i = 0; i < len / (int)sizeof(float) && !loud; i++) loud = x[i] != 0.f;
	size_t have = rec_have.load();
	const size_t want = rec_want.load();
	if (have < want)
	{
		for (int i = 0; i + 1 < len / (int)sizeof(float) && have < want; i += 2) rec[have++] = x[i];
		rec_have.store(have);
	}
	int64_t none = -1;
	if (loud) first_loud.compare_exchange_strong(none, played.load());
	played++;
	if (loud)
		loud_run++;
	else
	{
		silent++;
		loud_run = 0;
	}
}

uint32_t counting_opener(const char *name, int rate, int samples, vn_audio_callback_t callback, void *userdata,
                         int allow_any_change, vn_audio_spec_t *want, vn_audio_spec_t *have)
{
	real_callback = callback;
	return vn_audio_open_float_stereo(name, rate, samples, counting_callback, userdata, allow_any_change, want,
	                                  have);
}

// Waits until n more buffers were played (false, failed, when the audio thread stalled).
bool buffers_played(int64_t n)
{
	const int64_t until = played.load() + n;
	return vn_wait_sleeping(
	    std::to_string(n) + " more buffers played", [&]() { return played.load() >= until; },
	    [&]() { return std::to_string(played.load() - until + n) + " played"; });
}

// A restart slowed down as on a loaded machine: another thread holds the composite lock that the restart stores
// the knobs under until three more buffers were played.
int slow_restarts = 0;
void slow_restart(sound_t *s, const synth_knobs_t *k, int flags)
{
	std::atomic<int> held{0};
	std::thread holder(
	    [&]
	    {
		    vn_mutex_lock(&s->image->layers_mutex);
		    held = 1;
		    buffers_played(3);
		    vn_mutex_unlock(&s->image->layers_mutex);
	    });
	vn_wait_until(
	    "the composite lock held", [&]() { return held.load() != 0; }, []() { std::this_thread::yield(); });
	synthesis_restart(s, k, flags);
	holder.join();
	slow_restarts++;
}

struct LiveDropouts : HeadlessFrameTest
{
	void SetUp() override
	{
		HeadlessFrameTest::SetUp();
		audio_opener = counting_opener;
	}
	void TearDown() override
	{
		restart_hooks = restart_hooks_default;
		HeadlessFrameTest::TearDown();
		audio_opener = vn_audio_open_float_stereo;
	}
	// A picture of w x h opened, grey 0.3 or value(column, row from the top), and live synthesis asked for;
	// before: arguments before the picture (a batch then opens it).
	void open_grey(int w, int h, std::vector<std::string> before = {},
	               const std::function<float(int, int)> &value = nullptr)
	{
		float **im = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++) im[y][x] = value ? value(x, y) : 0.3f;
		const std::string pic = dir + "/grey.png";
		ASSERT_EQ(save_image_gq(im, w, h, pic.c_str()), 1);
		free_2d(im, 1);
		if (!before.empty()) vn_test_write_file(dir + "/run.gqa", "Open \"" + pic + "\"\n");
		before.push_back(before.empty() ? pic : dir + "/run.gqa");
		start(before);
		key[KEY_LIVE_SYNTH_REQ] = 1; // as the preferences ask at start-up
		ASSERT_TRUE(wait_for_load());
		ASSERT_NE(real_callback, nullptr) << "the frame opened no audio device";
		ASSERT_TRUE(frames_until("live synthesis on", []() { return key[KEY_LIVE_SYNTH] != 0; }));
	}
	// Presses Play (the space bar) in a settled frame; from then on first_loud counts the buffers until one sounds.
	int64_t press_play()
	{
		frames(5); // what the last change asked to draw is drawn
		const int64_t at_press = played.load();
		first_loud = -1;
		press_key(' ', 44);
		EXPECT_EQ(f->snd.stopped.load(), 0);
		return at_press;
	}
	// Frames until a buffer after the press sounded (false, failed, once the wait's bound passed).
	bool sounded()
	{
		return frames_until(
		    "a buffer after the press to sound", []() { return first_loud.load() >= 0; },
		    []() { return std::to_string(played.load()) + " buffers played, none loud"; });
	}
	// The next n frames played, left channel (once a test).
	std::vector<float> record(size_t n)
	{
		EXPECT_LE(n, rec.size());
		rec_want = 0; // nothing is written while the count is reset
		rec_have = 0;
		rec_want = n < rec.size() ? n : rec.size();
		frames_until(
		    "the frames recorded", []() { return rec_have.load() >= rec_want.load(); },
		    []() { return std::to_string(rec_have.load()) + " recorded"; });
		EXPECT_EQ(rec_have.load(), n);
		return std::vector<float>(rec.begin(), rec.begin() + (long)rec_have.load());
	}
	// The waveform strip's outer row on the screen, at the strip's column x, without its alpha.
	uint32_t strip_edge(int x)
	{
		waveform_worker_wait();
		f->screen_dirty = 1;
		frames(2);
		return sfb0[(size_t)45 * SCRN_W + 120 + x] & 0xFFFFFF;
	}
};
} // namespace

TEST_F(LiveDropouts, PaintingWhileLivePlaybackPlaysDropsNoBuffer)
{
	open_grey(400, 60);
	ASSERT_TRUE(frames_until("the live noise loop ready", [&]() { return loop_ready(); }));
	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	key[KEY_PLAY_PAUSE] = 1;
	ASSERT_TRUE(frames_until("playback to start", [&]() { return f->snd.stopped.load() == 0; }));
	ASSERT_TRUE(frames_until(
	    "live playback to sound for 8 buffers", []() { return loud_run.load() >= 8; },
	    []() {
		    return std::to_string(played.load()) + " buffers played, " + std::to_string(silent.load()) +
		           " silent";
	    }));

	restart_hooks.restart = slow_restart;
	silent = 0;
	const int64_t played0 = played.load();
	click_control(CTRL_WHITE_SPRAY);
	const int x = f->doc.view_x + 20, y = f->doc.view_y + f->menu_bar_h + 20;
	for (int stroke = 0; stroke < 4; stroke++)
	{
		move_to(x + 30 * stroke, y);
		button(1);
		for (int i = 1; i <= 5; i++) move_to(x + 30 * stroke + 4 * i, y + 3 * i);
		button(0);
		ASSERT_TRUE(frames_until(
		    "the stroke to end and its redraw",
		    [&]() { return f->stroke.tool == 0 && f->doc.redraw_state == 0; },
		    [&]() {
			    return "tool " + std::to_string(f->stroke.tool) + ", redraw " +
			           std::to_string(f->doc.redraw_state);
		    }));
	}
	ASSERT_TRUE(buffers_played(2));
	EXPECT_GE(slow_restarts, 4) << "every stroke ends with a synthesis restart";
	EXPECT_GE(played.load() - played0, 12);
	EXPECT_EQ(silent.load(), 0) << "of " << played.load() - played0 << " buffers played while painting";
	EXPECT_EQ(f->snd.stopped.load(), 0);
}

namespace
{

uint32_t colour_pixel(const layered_image_t &p, int i)
{
	uint32_t v = 0;
	memcpy(&v, &p.colour[(size_t)i * 4], 4);
	return v & 0xFFFFFF;
}

std::string noise_loop_progress_label()
{
	gui_layout_t *L = dialog_live_noise_layout();
	return L->elem[30] && L->elem[30]->label ? L->elem[30]->label : "";
}
} // namespace

// A machine so busy that the loop's preparation has not run when Play is pressed: the window says why nothing
// sounds (the noise loop dialog's count of bands, the strip's waiting background), live playback is silent, and
// once the loop is in, every bright row sounds at its own pitch, that of its band of the loop.
TEST_F(LiveDropouts, PlayBeforeTheLoopIsBuiltIsSilentThenEachRowSoundsAtItsPitch)
{
	held_live_noise_build hold;
	const int h = 191; // 20 rows an octave from 27.5 Hz to 20 kHz
	const double wanted[] = {55., 110., 440., 1000., 2500., 4000., 8000.}; // Hz
	const double octaves = log2(20000. / 27.5);
	std::vector<int> bands, rows;
	for (double hz : wanted)
	{
		bands.push_back((int)lrint(log2(hz / 27.5) / octaves * (h - 1)));
		rows.push_back(h - 1 - bands.back()); // rows from the top
	}
	// 10 s, the last second three times as loud: the strip's envelope of the rest leaves its edge to the background
	open_grey(1000, h, {},
	          [&](int x, int y)
	          { return std::count(rows.begin(), rows.end(), y) ? (x < 900 ? 0.3f : 0.9f) : 0.f; });
	ASSERT_TRUE(
	    frames_until("the live noise build held", []() { return held_live_noise_build::held.load() != 0; }));
	EXPECT_EQ(key[KEY_LIVE_NOISE_PREP].load(), 1);

	// the window: the noise loop dialog, from its menu entry, and the strip
	choose_entry("Options", "Set Live Synthesis Noise Loop Duration...");
	EXPECT_TRUE(frames_until(
	    "the dialog's count of bands", []() { return noise_loop_progress_label() == "0/191 bands prepared"; },
	    []() { return "\"" + noise_loop_progress_label() + "\""; }));
	ASSERT_NE(palette.colour, nullptr);
	ASSERT_NE(rainbow.colour, nullptr);
	const int quiet_x = f->doc.view_w / 10;
	uint32_t edge = 0;
	EXPECT_TRUE(vn_wait_until(
	    "the strip to show that the loop is being prepared",
	    [&]() { return (edge = strip_edge(quiet_x)) == colour_pixel(palette, 4); }, nullptr,
	    [&]() { return std::to_string(edge) + " instead of " + std::to_string(colour_pixel(palette, 4)); }));

	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	const int64_t at_press = press_play();
	ASSERT_TRUE(buffers_played(20));
	EXPECT_LT(first_loud.load(), 0) << "a sound before the loop is built, " << first_loud.load() - at_press
	                                << " buffers after Play";
	EXPECT_EQ(f->snd.live_loop_len, 0);

	hold.release();
	ASSERT_TRUE(sounded());
	ASSERT_TRUE(loop_ready());
	// the loop is in before the preparation says it ended, and the strip is drawn again after that
	EXPECT_TRUE(frames_until(
	    "the dialog's count of bands to go", []() { return noise_loop_progress_label().empty(); },
	    []() { return "\"" + noise_loop_progress_label() + "\""; }));
	const uint32_t rainbow_bg = colour_pixel(rainbow, rainbow.colour_w * rainbow.colour_h - 1);
	EXPECT_TRUE(vn_wait_until(
	    "the strip's background of a loop ready", [&]() { return (edge = strip_edge(quiet_x)) == rainbow_bg; },
	    nullptr, [&]() { return std::to_string(edge) + " instead of " + std::to_string(rainbow_bg); }));

	// one loop's length of output (all within the first 9 s) has the spectrum of the loop's bands, whatever its
	// phase
	const int n = f->snd.live_loop_len, rate = SOUND_SAMPLERATE;
	EXPECT_EQ(n, live_loop_length(400, rate, 100.f));
	const std::vector<float> out = record((size_t)n);
	const float fmin = f->snd.live_freq_min / rate, fmax = f->snd.live_freq_max / rate;
	for (size_t k = 0; k < rows.size(); k++)
	{
		const double nominal = log_pos_base((float)bands[k] / (h - 1), fmin, fmax, f->snd.live_logbase) * rate;
		std::vector<float> band((size_t)n);
		for (int t = 0; t < n; t++) band[(size_t)t] = f->snd.live_noise[(size_t)t * h + rows[k]];
		const double of_loop = pitch_near(band, rate, nominal), played_hz = pitch_near(out, rate, nominal);
		SCOPED_TRACE(testing::Message() << nominal << " Hz");
		EXPECT_NEAR(1200. * log2(played_hz / of_loop), 0., 3.) << "cents from the loop's band";
		EXPECT_NEAR(1200. * log2(of_loop / nominal), 0., 30.) << "cents from the row's frequency";
	}
}

// A batch builds no loop it will not play (its Quit has none to wait for); Play in it builds the loop, silent
// until it is in.
TEST_F(LiveDropouts, ABatchBuildsTheLoopOnlyWhenPlayed)
{
	const int64_t builds = live_noise_builds.load();
	open_grey(200, 40, {"--script"});
	frames(20);
	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	EXPECT_EQ(live_noise_builds.load(), builds);
	EXPECT_EQ(f->snd.live_noise, nullptr);
	EXPECT_EQ(live_noise_preparing.load(), 0);

	held_live_noise_build hold;
	press_play();
	ASSERT_TRUE(
	    frames_until("the live noise build held", []() { return held_live_noise_build::held.load() != 0; }));
	EXPECT_EQ(live_noise_builds.load(), builds + 1);
	ASSERT_TRUE(buffers_played(5));
	EXPECT_LT(first_loud.load(), 0);
	hold.release();
	EXPECT_TRUE(sounded());
}

// With SDL_AUDIODRIVER set the variable decides the driver: another one chosen in the Audio Output Device dialog's
// driver menu is not started, and the dialog's notes say why.
TEST_F(LiveDropouts, TheDriverMenuSaysThatTheEnvironmentDecides)
{
	vn_test_scoped_env driver("SDL_AUDIODRIVER", "dummy");
	start();
	frames(2);
	choose_entry("Options", "Audio Output Device...");
	frames(2);
	int disk = 0;
	while (disk < vn_audio_driver_count() && strcmp(vn_audio_driver_name(disk), "disk") != 0) disk++;
	ASSERT_LT(disk, vn_audio_driver_count()) << "SDL without its disk driver";

	gui_layout_t *L = dialog_audio_output_layout();
	click(L, 10); // the driver menu opens
	const rect_t menu_box = sort_rect(gui_layout_elem_comp_area_os(L, 10, xy(0, 0)));
	const xy_t e = to_screen_coord_xy(get_rect_centre(selectmenu_rect(disk, menu_box)));
	testing::internal::CaptureStderr();
	click_at((int)lrint(e.x), (int)lrint(e.y));
	frames(2);
	const std::string said = testing::internal::GetCapturedStderr();
	const std::string note = "The environment variable SDL_AUDIODRIVER=dummy decides the audio driver: disk is not "
	                         "used. Unset it to choose the driver here.\n";
	EXPECT_EQ(dialog_audio_output_notes().rfind(note, 0), 0u) << dialog_audio_output_notes();
	EXPECT_NE(said.find(note), std::string::npos) << said;
	EXPECT_STREQ(vn_audio_current_driver(), "dummy");
	EXPECT_NE(f->snd.audio_device, 0u) << "the device is open again";
}
