#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine/layered_image.h"
#include "app/document/convolution.h"
#include "app/ui/dialog_about.h"
#include "app/ui/dialog_audio.h"
#include "app/ui/dialog_common.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/audio_out.h"
#include "app/engine/freq_map.h"
#include "app/engine/live_noise.h"
#include "app/engine/playback.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"
#include "support/editor_controls.h"
#include "support/live_noise_hold.h"
#include "support/test_env.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/graphics/opencl_program.h"
#include "vantorlib/gui/input_fixture.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/text/string_print.h"

namespace
{
// An opener that grants what the test says and logs every call.
struct fake_call
{
	int rate, samples, any;
};
std::vector<fake_call> calls;
int native_rate = 48000, granted_samples = 512, fail_rate = -1; // granted_samples 0: as asked
uint32_t next_id = 1000;

uint32_t fake_opener(const char *, int rate, int samples, vn_audio_callback_t cb, void *ud, int any,
                     vn_audio_spec_t *want, vn_audio_spec_t *have)
{
	calls.push_back({rate, samples, any});
	*want = {rate, VN_AUDIO_F32, 2, samples, cb, ud};
	if (rate == fail_rate) return 0;
	*have = *want;
	if (granted_samples > 0) have->samples = granted_samples;
	if (any) have->freq = native_rate;
	return next_id++; // not SDL's: closing and pausing it do nothing
}

// A private preferences file, the fake opener, a sound state on an empty document; the rate and buffer length
// put back afterwards.
struct sound_dialog_env
{
	std::string dir;
	layered_image_t doc{};
	sound_t *s = nullptr;
	int old_rate = 0, old_len = 0;
	pref_file_t saved_prefs{};
	void set_up(const char *tag)
	{
		dir = vn_test_tmpdir(tag);
		saved_prefs = pref_def;
		pref_def = pref_set_file_by_path((dir + "/config.txt").c_str());
		audio_opener = fake_opener;
		calls.clear();
		native_rate = 48000, granted_samples = 512, fail_rate = -1;
		old_rate = SOUND_SAMPLERATE, old_len = SOUND_BUFFERLEN;
		layered_image_init(&doc);
		s = new sound_t;
		sound_state_init(s, &doc);
	}
	void tear_down()
	{
		s->audio_device = 0;
		sound_state_free(s);
		delete s;
		layered_image_free(&doc);
		audio_opener = vn_audio_open_float_stereo;
		pref_file_save_wait();
		free_pref_file(&pref_def);
		pref_def = saved_prefs;
		SOUND_SAMPLERATE = old_rate, SOUND_BUFFERLEN = old_len;
	}
};

struct AudioDialog : testing::Test, sound_dialog_env
{
	void SetUp() override { set_up("audio_dialog"); }
	void TearDown() override { tear_down(); }
};

} // namespace

TEST(SoundDialogLayouts, Parse)
{
	expect_layout_parses(audio_output_layout_src, audio_output_layout_line_count,
	                     {0, 10, 11, 20, 21, 30, 40, 41, 42, 43, 50});
	expect_layout_parses(limiter_layout_src, limiter_layout_line_count, {0, 10, 20, 30, 40, 50});
	expect_layout_parses(noise_loop_layout_src, noise_loop_layout_line_count, {0, 10, 20, 21, 30, 40});
	expect_layout_parses(about_layout_src, about_layout_line_count, {0, 10, 20, 30, 40});
}

TEST_F(AudioDialog, ClampPendingReopenAndNotes)
{
	int rate = 400000, len = 100;
	audio_params_clamp(&rate, &len);
	EXPECT_EQ(rate, 384000);
	EXPECT_EQ(len, 200);
	rate = 10, len = 1 << 20;
	audio_params_clamp(&rate, &len);
	EXPECT_EQ(rate, 8000);
	EXPECT_EQ(len, 32768);

	SOUND_SAMPLERATE = 44100, SOUND_BUFFERLEN = 1024;
	EXPECT_TRUE(audio_params_pending(48000, 1024, SOUND_SAMPLERATE, SOUND_BUFFERLEN));
	EXPECT_FALSE(audio_params_pending(44100, 1024, SOUND_SAMPLERATE, SOUND_BUFFERLEN));

	std::string notes;
	rate = 44100, len = 1024;
	ASSERT_EQ(audio_params_apply(s, &rate, &len, "dummy", "Out", &notes), 0);
	ASSERT_EQ(calls.size(), 2u); // the trial opening, then the real one
	EXPECT_EQ(calls[0].any, 1);
	EXPECT_EQ(calls[1].any, 0);
	EXPECT_EQ(calls[1].rate, 44100);
	EXPECT_EQ(notes,
	          "The internal sample rate of 44100 Hz is converted to 48000 Hz. If you don't want such resampling "
	          "try changing the requested sample rate to 48000 Hz.\n\nThe audio buffer size is 512 samples "
	          "instead of the requested 1024 samples.\n");
	EXPECT_EQ(SOUND_BUFFERLEN, 512);
	EXPECT_EQ(len, 512);
	EXPECT_DOUBLE_EQ(pref_get_double(&pref_def, "Audio output:Buffer length", " samples", 0.), 512.);
	EXPECT_DOUBLE_EQ(pref_get_double(&pref_def, "Audio output:Sample rate", " Hz", 0.), 44100.);
	EXPECT_STREQ(pref_get_string(&pref_def, "Audio output:Preferred device", ""), "Out");

	// all as asked, but another rate than at start-up
	native_rate = 32000, granted_samples = 256;
	rate = 32000, len = 256;
	ASSERT_EQ(audio_params_apply(s, &rate, &len, "dummy", "Out", &notes), 0);
	EXPECT_EQ(notes, ""); // what the rate changes follows it: nothing to relaunch for
	EXPECT_EQ(SOUND_SAMPLERATE, 32000);
}

TEST_F(AudioDialog, FailedOpenKeepsRateDeviceAndPreferences)
{
	SOUND_SAMPLERATE = 44100, SOUND_BUFFERLEN = 1024;
	s->audio_device = 999;
	fail_rate = 96000;
	int rate = 96000, len = 2048;
	std::string notes;
	EXPECT_EQ(audio_params_apply(s, &rate, &len, "dummy", "Out", &notes), -1);
	EXPECT_EQ(SOUND_SAMPLERATE, 44100);
	EXPECT_EQ(SOUND_BUFFERLEN, 1024);
	EXPECT_EQ(rate, 44100);
	EXPECT_EQ(pref_get_string(&pref_def, "Audio output:Sample rate", NULL), nullptr);
	EXPECT_EQ(notes.rfind("The audio device couldn't be opened: ", 0), 0u) << notes;
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[1].rate, 44100); // the previous settings opened again
	EXPECT_EQ(calls[1].samples, 1024);
	EXPECT_NE(s->audio_device, 0u);
}

TEST_F(AudioDialog, LimiterSettingsAndCurve)
{
	limiter_apply(s, 1, -12., 10., 0.1);
	EXPECT_EQ(s->limiter.on, 1);
	EXPECT_NEAR(s->limiter.threshold, pow(10., -12. / 20.), 1e-12);
	EXPECT_EQ(s->limiter.sustain, 10.);
	limiter_store_prefs(1, -12., 10., 0.1);
	limiter_state_t l{};
	limiter_load_prefs(&l);
	EXPECT_EQ(l.threshold_db, -12.);
	EXPECT_EQ(l.release, 0.1);

	const rect_t r{{0., 0.}, {100., 10.}};
	const double x = 10. / (0.1 + 10.);
	std::vector<xy_t> p = limiter_curve_points(x, r);
	ASSERT_GE(p.size(), 3u);
	EXPECT_EQ(p[1].y, 0.); // flat up to the release
	EXPECT_GT(p[1].x, 99.);
	EXPECT_NEAR(p.back().x, 100., 1e-6);
	EXPECT_NEAR(p.back().y, 10., 1e-6);
	for (size_t i = 1; i < p.size(); i++) EXPECT_GE(p[i].y, p[i - 1].y);
	EXPECT_EQ(limiter_curve_points(1., r).size(), 1u); // no release, nothing to rise
}

TEST_F(AudioDialog, NoiseLoopSizeAndApply)
{
	noise_loop_size_t n = noise_loop_size(2., 44100, 0);
	EXPECT_EQ(n.units, 400);
	EXPECT_EQ(n.samples, nextsprime(88200));
	EXPECT_EQ(n.bands, 571);
	EXPECT_EQ(n.memory_label, "196.0 MB in memory"); // 90,000 samples of 571 rows
	EXPECT_EQ(n.duration_label, "Actual (rounded) loop duration: 2.04 sec");
	EXPECT_EQ(noise_loop_size(NAN, 44100, 10).samples, 0);

	key[KEY_LIVE_SYNTH] = 0;
	doc.height = 100;
	SOUND_SAMPLERATE = 44100;
	EXPECT_EQ(noise_loop_apply(s, NULL, 3., 30.f, 16000.f, 2.f), 0); // stored, not rebuilt
	EXPECT_EQ(s->live_loop_units, 600);
	EXPECT_EQ(s->live_freq_max, 16000.f);
	EXPECT_EQ(key[KEY_LIVE_NOISE_PREP].load(), 0);
	EXPECT_DOUBLE_EQ(pref_get_double(&pref_def, "Audio output:Live synthesis noise loop duration", " sec", 0.), 3.);

	EXPECT_EQ(noise_loop_progress(1, 3, 10), "3/10 bands prepared");
	EXPECT_EQ(noise_loop_progress(1, 0, 0), "");
	EXPECT_EQ(noise_loop_progress(0, 3, 10), "");
}

// The labels tell the loop that "Apply" builds for a duration asked for: whole where it fits in half the memory left
// (thousands of rows at the default duration, the knob's 60 s, with 16 GB left); where less is left it is shortened
// to what fits with the loop it replaces given back, and the labels say so.
TEST_F(AudioDialog, NoiseLoopLabelsShowTheLoopThatFitsInMemory)
{
	scoped_loop_workers four(4);
	const struct
	{
		long long room; // what is left beside the loop in force, 0 for 16 GB
		double seconds;
		int rows;
		int64_t loop_bytes;          // of the loop replaced
		const char *duration, *size; // the labels' values; NULL for a shortened loop
	} cases[] = {
	    {0, 2., 0, 0, "2.04 sec", "196.0 MB"},
	    {0, 2., 1500, 0, "2.04 sec", "515.0 MB"},
	    {0, 2., 5000, 0, "2.04 sec", "1717 MB"},
	    {0, 2., 8192, 0, "2.04 sec", "2812 MB"},
	    {0, 60., 571, 0, "63.78 sec", "6126 MB"}, // the next fast length
	    {0, 0.5, 5000, 0, "0.52 sec", "439.5 MB"},
	    {2ll << 30, 2., 5000, 0, NULL, NULL},
	    {2ll << 30, 60., 571, 0, NULL, NULL},
	    {1 << 20, 60., 571, (int64_t)2 << 30, NULL, NULL}, // the 2 GB of the loop replaced given back
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.seconds << " sec, " << c.rows << " rows, room " << c.room << " B");
		const scoped_loop_room given(c.room ? c.room + c.loop_bytes : 16ll << 30);
		const noise_loop_size_t n = noise_loop_size(c.seconds, 44100, c.rows, c.loop_bytes);
		EXPECT_EQ(n.bands, c.rows ? c.rows : 571);
		if (c.duration)
		{
			EXPECT_EQ(n.duration_label, std::string("Actual (rounded) loop duration: ") + c.duration);
			EXPECT_EQ(n.memory_label, std::string(c.size) + " in memory");
			continue;
		}
		// shortened: at least half a second, and less than the loop of the duration asked for, in both labels
		double sec = 0.;
		ASSERT_EQ(sscanf(n.duration_label.c_str(), "Actual (rounded) loop duration: %lf sec", &sec), 1)
		    << n.duration_label;
		EXPECT_GE(sec, 0.5);
		EXPECT_LT(sec, c.seconds);
		double size = 0.;
		char unit[8] = "";
		ASSERT_EQ(sscanf(n.memory_label.c_str(), "%lf %7s in memory", &size, unit), 2) << n.memory_label;
		const double bytes = size * (strcmp(unit, "GB") == 0 ? 1 << 30 : strcmp(unit, "MB") == 0 ? 1 << 20 : 1);
		EXPECT_LT(bytes, (double)c.room + (double)c.loop_bytes) << n.memory_label;
		EXPECT_GT(bytes, 0.5 * 44100 * 4 * n.bands) << n.memory_label;
	}
}

TEST(AboutDialog, Texts)
{
	EXPECT_EQ(about_build_line("Jan  2 2024", "10:11:12"), "Compiled on January 2nd, 2024 at 10:11:12");
	EXPECT_EQ(about_notice("Mar 14 2031").substr(about_notice("Mar 14 2031").size() - 4), "2031");
	// the device named by its kind
	const struct
	{
		int result;
		uint64_t type;
		const char *line;
	} opencl[] = {
	    {0, CL_DEVICE_TYPE_GPU, "\xE2\x9C\x94 OpenCL is detected and used for GPU-accelerated layer convolution"},
	    {0, CL_DEVICE_TYPE_CPU, "\xE2\x9C\x94 OpenCL is detected and its CPU device is used for layer convolution"},
	    {0, CL_DEVICE_TYPE_ACCELERATOR,
	     "\xE2\x9C\x94 OpenCL is detected and its device is used for layer convolution"},
	    {-1, 0, "\xE2\x9D\x8C OpenCL isn't detected, therefore layer convolution is done on the CPU"},
	    {-1, CL_DEVICE_TYPE_GPU,
	     "\xE2\x9D\x8C OpenCL isn't detected, therefore layer convolution is done on the CPU"},
	};
	for (auto &c : opencl) EXPECT_STREQ(about_opencl_line(c.result, c.type), c.line) << c.type;
	EXPECT_STREQ(about_opencl_line(0), opencl[0].line); // a GPU unless told
	// with PoCL's CPU device (the tests' VN_OPENCL_DEVICE=cpu) the context is made, and said to be a CPU's
	const about_texts_t t = about_texts();
	EXPECT_EQ(t.name, "Glimmerquill 1.12.0");
	ASSERT_EQ(init_opencl(), 0);
	EXPECT_EQ(cl_get_device_type(&clctx) & CL_DEVICE_TYPE_GPU, 0u);
	EXPECT_EQ(t.opencl, opencl[1].line);
}

// ---- The windows, frame by frame ----

namespace
{
// The dialogs under the window manager in a 640 x 480 offscreen framebuffer, with a fake opener, a private
// preferences file and synthetic clicks on their layout elements.
class SoundDialogFrame : public InputTest, public sound_dialog_env
{
      public:
	int state = 0, screen_dirty = 0, gui_drawn = 0;
	window_func_t func = nullptr;
	std::vector<vn_event_t> pending;
	control_t *knobs = nullptr;
	vector_font_t *saved_font = nullptr;

	void SetUp() override
	{
		InputTest::SetUp();
		saved_font = font;
		vector_font_load_from_header(); // the inserted rectangles come from drawn text
		free_raster(&f.r);
		f = init_framebuffer(xyi(640, 480), xyi(0, 0), RASTER_MODE_LRGB);
		fake.win = recti(xyi(0, 0), xyi(639, 479));
		calc_screen_limits(&zc);
		window_manager_free();
		set_up("sound_dialogs");
		native_rate = 44100, granted_samples = 0;
		SOUND_SAMPLERATE = 44100, SOUND_BUFFERLEN = 1024;
		knobs = new control_t[CTRL_COUNT]();
	}
	void TearDown() override
	{
		window_manager_free();
		cur_textedit = NULL;
		delete[] knobs;
		tear_down();
		free_font(font);
		font = saved_font;
		InputTest::TearDown();
	}
	void open(window_func_t fn)
	{
		func = fn;
		state = 1;
		run();
	}
	void run()
	{
		frame(pending);
		pending.clear();
		if (state)
			window_register(1, func, (void *)func, &state, DIALOG_ARG_COUNT,
			                rect(xy(NAN, NAN), xy(NAN, NAN)), s, knobs, &screen_dirty, &gui_drawn);
		window_manager();
	}
	void click(gui_layout_t *L, int id)
	{
		const rect_t a = sort_rect(gui_layout_elem_comp_area_os(L, id, xy(0, 0)));
		const xy_t p = to_screen_coord_xy(xy(a.p0.x * 0.8 + a.p1.x * 0.2, (a.p0.y + a.p1.y) * 0.5));
		fake.gx = (int)lrint(p.x), fake.gy = (int)lrint(p.y);
		run();
		fake.mask = 1, pending.push_back(button(1, 1));
		run();
		fake.mask = 0, pending.push_back(button(0, 1));
		run();
	}
	// Replaces a field's text as if typed.
	void type(gui_layout_t *L, int id, const char *text)
	{
		print_to_layout_textedit(L, id, 1, "%s", "");
		set_cur_textedit_fromlayout(L, id);
		vn_event_t t{};
		t.type = VN_EV_TEXT;
		snprintf(t.text, sizeof t.text, "%s", text);
		pending.push_back(t);
		run();
		run();
		cur_textedit = NULL;
	}
	std::string label(gui_layout_t *L, int id) { return L->elem[id]->label ? L->elem[id]->label : ""; }
	// The brightest pixel's row in column x between rows y0 and y1.
	int brightest_row(int x, int y0, int y1)
	{
		int best = y0, bv = -1;
		for (int y = y0; y <= y1; y++)
		{
			const lrgb_t c = f.r.lrgb[(size_t)y * f.r.dim.x + x];
			if (c.r + c.g + c.b > bv) bv = c.r + c.g + c.b, best = y;
		}
		return best;
	}
};
} // namespace

TEST_F(SoundDialogFrame, AudioFieldsClampAndApplyShowsOnlyWhileATypedValueDiffers)
{
	open(dialog_audio_output_wf);
	gui_layout_t *L = dialog_audio_output_layout();
	EXPECT_EQ(gui_drawn, 1);
	EXPECT_STREQ(get_textedit_string_fromlayout(L, 42), "44100");
	EXPECT_STREQ(get_textedit_string_fromlayout(L, 43), "1024");
	click(L, 50); // hidden: nothing reopens
	EXPECT_TRUE(calls.empty());

	type(L, 42, "48000");
	type(L, 42, "44100"); // back to the rate in force: hidden again
	click(L, 50);
	EXPECT_TRUE(calls.empty());

	type(L, 42, "400000");
	type(L, 43, "50*2");
	click(L, 50);
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[1].rate, 384000);
	EXPECT_EQ(calls[1].samples, 200);
	EXPECT_EQ(SOUND_SAMPLERATE, 384000);
	EXPECT_EQ(SOUND_BUFFERLEN, 200);
	EXPECT_STREQ(get_textedit_string_fromlayout(L, 42), "384000");
	EXPECT_STREQ(get_textedit_string_fromlayout(L, 43), "200");
	EXPECT_DOUBLE_EQ(pref_get_double(&pref_def, "Audio output:Buffer length", " samples", 0.), 200.);
	EXPECT_EQ(dialog_audio_output_notes(),
	          "The internal sample rate of 384000 Hz is converted to 44100 Hz. If you don't want such resampling "
	          "try changing the requested sample rate to 44100 Hz.\n");
	click(L, 50); // what is in force is what the fields show
	EXPECT_EQ(calls.size(), 2u);
}

TEST_F(SoundDialogFrame, AFailedOpenKeepsTheRateAndPreferencesAndShowsTheError)
{
	open(dialog_audio_output_wf);
	gui_layout_t *L = dialog_audio_output_layout();
	fail_rate = 96000;
	type(L, 42, "96000");
	testing::internal::CaptureStderr();
	click(L, 50);
	testing::internal::GetCapturedStderr();
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[1].rate, 44100); // the previous settings opened again
	EXPECT_EQ(SOUND_SAMPLERATE, 44100);
	EXPECT_NE(s->audio_device, 0u);
	EXPECT_EQ(pref_get_string(&pref_def, "Audio output:Sample rate", NULL), nullptr);
	EXPECT_EQ(dialog_audio_output_notes().rfind("The audio device couldn't be opened: ", 0), 0u);
	EXPECT_STREQ(get_textedit_string_fromlayout(L, 42), "44100");
}

TEST_F(SoundDialogFrame, AnUnknownDriverKeepsThePreviousOneAndSaysWhy)
{
	const char *env = getenv("SDL_AUDIODRIVER");
	const std::string saved = env ? env : "";
	unsetenv("SDL_AUDIODRIVER"); // it would win over any driver asked for
	ASSERT_EQ(vn_audio_restart("dummy"), 0);
	std::string notes;
	testing::internal::CaptureStderr();
	EXPECT_EQ(audio_output_restart_driver(s, "no-such-driver", "dummy", &notes), -1);
	testing::internal::GetCapturedStderr();
	EXPECT_STREQ(vn_audio_current_driver(), "dummy");
	EXPECT_EQ(notes.rfind("The audio driver no-such-driver couldn't be started: ", 0), 0u) << notes;
	EXPECT_GT(notes.size(), std::string("The audio driver no-such-driver couldn't be started: \n").size());
	if (env) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

TEST_F(SoundDialogFrame, LimiterCheckboxReachesTheAudioStateAndTheCurveStaysFlatForTheSustain)
{
	limiter_apply(s, 1, -6., 10., 0.1);
	open(dialog_limiter_wf);
	gui_layout_t *L = dialog_limiter_layout();
	click(L, 10);
	EXPECT_EQ(s->limiter.on, 0);
	EXPECT_EQ(pref_get_onoff(&pref_def, "Audio output:Volume limiter", 1), 0);
	EXPECT_EQ(s->limiter.sustain, 10.);

	const rect_t a = sort_rect(gui_layout_elem_comp_area_os(L, 50, xy(0, 0)));
	const xy_t p0 = to_screen_coord_xy(a.p0), p1 = to_screen_coord_xy(a.p1); // y down on screen
	const int x0 = (int)ceil(p0.x), x1 = (int)floor(p1.x), top = (int)ceil(p1.y), bottom = (int)floor(p0.y);
	ASSERT_GT(x1 - x0, 50);
	for (double t : {0.05, 0.5, 0.95}) // flat along the bottom for 99 % of the width
		EXPECT_GE(brightest_row(x0 + (int)(t * (x1 - x0)), top, bottom), bottom - 2) << t;
	// then up to the top at the right edge
	auto lum = [&](int x, int y)
	{
		const lrgb_t c = f.r.lrgb[(size_t)y * f.r.dim.x + x];
		return c.r + c.g + c.b;
	};
	const int y = top + 3, bg = lum((x0 + x1) / 2, y);
	EXPECT_GT(std::max({lum(x1 - 1, y), lum(x1, y), lum(x1 + 1, y)}), 8 * bg);
}

TEST_F(SoundDialogFrame, NoiseLoopWithoutADocumentCounts571BandsAndApplyWithoutLiveSynthesisOnlyStores)
{
	open(dialog_live_noise_block_size_wf);
	gui_layout_t *L = dialog_live_noise_layout();
	EXPECT_EQ(label(L, 21), "196.0 MB in memory"); // 90,000 samples of 571 rows
	EXPECT_EQ(label(L, 20), "Actual (rounded) loop duration: 2.04 sec");

	::key[KEY_LIVE_SYNTH] = 0;
	::key[KEY_LIVE_NOISE_PREP] = 0;
	doc.height = 50;
	knobs[CTRL_MIN_FREQ].value = 40.f, knobs[CTRL_MAX_FREQ].value = 12000.f, knobs[CTRL_LOGBASE].value = 1.5f;
	click(L, 40);
	EXPECT_EQ(s->live_loop_units, 400);
	EXPECT_EQ(s->live_freq_min, 40.f);
	EXPECT_EQ(s->live_freq_max, 12000.f);
	EXPECT_EQ(s->live_logbase, 1.5f);
	EXPECT_EQ(::key[KEY_LIVE_NOISE_PREP].load(), 0); // nothing rebuilt
	EXPECT_EQ(s->live_noise_thread, (vn_thread_t)0);
	EXPECT_DOUBLE_EQ(pref_get_double(&pref_def, "Audio output:Live synthesis noise loop duration", " sec", 0.), 2.);
	EXPECT_EQ(label(L, 30), "");
}

TEST_F(SoundDialogFrame, AboutShowsTheBuildAndOpenCLAndComesBackAtItsPlace)
{
	open(dialog_about_wf);
	gui_layout_t *L = dialog_about_layout();
	EXPECT_EQ(label(L, 10), "Glimmerquill 1.12.0");
	EXPECT_EQ(label(L, 20), about_build_line(about_compile_date, about_compile_time));
	EXPECT_EQ(label(L, 20).rfind("Compiled on ", 0), 0u);
	EXPECT_EQ(label(L, 30), about_notice(about_compile_date));
	ASSERT_EQ(init_opencl(), 0) << "PoCL's CPU device with VN_OPENCL_DEVICE=cpu";
	EXPECT_EQ(label(L, 40), about_opencl_line(0, CL_DEVICE_TYPE_CPU));

	const xy_t placed = L->offset;
	L->offset = add_xy(L->offset, xy(3., -2.)); // moved
	state = 0;
	run(); // closed: not registered
	state = 1;
	run();
	EXPECT_EQ(L->offset.x, placed.x);
	EXPECT_EQ(L->offset.y, placed.y);
}

TEST_F(SoundDialogFrame, NoiseLoopApplyWithLiveSynthesisRebuildsTheLoopForTheDocument)
{
	doc.height = 3;
	::key[KEY_LIVE_SYNTH] = 1;
	knobs[CTRL_MIN_FREQ].value = 27.5f, knobs[CTRL_MAX_FREQ].value = 20000.f, knobs[CTRL_LOGBASE].value = 2.f;
	open(dialog_live_noise_block_size_wf);
	gui_layout_t *L = dialog_live_noise_layout();
	EXPECT_EQ(label(L, 20), "Actual (rounded) loop duration: 2.04 sec");
	EXPECT_EQ(label(L, 21), "1055 kB in memory"); // 90,000 samples of 3 rows
	click(L, 40);
	end_sound_threads(s); // joins the preparation
	EXPECT_EQ(::key[KEY_LIVE_NOISE_PREP].load(), 0);
	EXPECT_EQ(s->live_bands_total.load(), 3);
	EXPECT_EQ(s->live_bands_done.load(), 3);
	EXPECT_EQ(s->live_loop_len, 90000);
	run();
	EXPECT_EQ(label(L, 30), ""); // shown, empty once the preparation ended
	::key[KEY_LIVE_SYNTH] = 0;
}

// With too little room for the whole loop the labels show the shortened loop, "Apply" builds that one exactly, and
// the labels show it still once it is in.
TEST_F(SoundDialogFrame, NoiseLoopApplyBuildsTheLoopItsLabelsShow)
{
	doc.height = 63;
	::key[KEY_LIVE_SYNTH] = 1;
	knobs[CTRL_MIN_FREQ].value = 27.5f, knobs[CTRL_MAX_FREQ].value = 20000.f, knobs[CTRL_LOGBASE].value = 2.f;
	open(dialog_live_noise_block_size_wf);
	gui_layout_t *L = dialog_live_noise_layout();
	run();
	// 128 MB left, of which the loop may take half: about half of the 2 s of 256 rows with its spectrum, batches of
	// bands and transforms; the new height has the labels made again
	const scoped_loop_room given((int64_t)128 << 20);
	doc.height = 256;
	run();
	const std::string duration = label(L, 20), memory = label(L, 21);
	double sec = 0.;
	ASSERT_EQ(sscanf(duration.c_str(), "Actual (rounded) loop duration: %lf sec", &sec), 1) << duration;
	EXPECT_LT(sec, 2.);
	EXPECT_GE(sec, 0.5);
	testing::internal::CaptureStderr();
	click(L, 40);
	end_sound_threads(s);
	const std::string said = testing::internal::GetCapturedStderr();
	ASSERT_NE(s->live_noise, nullptr) << said;
	char built[64], size[VN_SPRINT_BUF_SIZE];
	snprintf(built, sizeof built, "Actual (rounded) loop duration: %.2f sec", s->live_loop_len / 44100.);
	EXPECT_EQ(duration, built);
	EXPECT_EQ(memory, std::string(sprint_size(size, (size_t)s->live_loop_len * 256 * 4)) + " in memory");
	EXPECT_NE(said.find("a loop of"), std::string::npos) << said;
	EXPECT_EQ(said.find("In fftf("), std::string::npos) << said;
	run();
	EXPECT_EQ(label(L, 20), duration) << "the loop in force, given back, leaves the same loop";
	EXPECT_EQ(label(L, 21), memory);
	::key[KEY_LIVE_SYNTH] = 0;
}

// The count of bands prepared shows from the first band of a build, not only once a batch of them is written: the
// one worker is held after its first band while the dialog is drawn.
TEST_F(SoundDialogFrame, NoiseLoopProgressShowsFromTheFirstBand)
{
	scoped_loop_workers one(1);
	held_live_noise_band hold;
	doc.height = 64;
	::key[KEY_LIVE_SYNTH] = 1;
	knobs[CTRL_MIN_FREQ].value = 27.5f, knobs[CTRL_MAX_FREQ].value = 20000.f, knobs[CTRL_LOGBASE].value = 2.f;
	open(dialog_live_noise_block_size_wf);
	gui_layout_t *L = dialog_live_noise_layout();
	click(L, 40);
	if (hold.wait_held())
	{
		run();
		EXPECT_EQ(label(L, 30), "1/64 bands prepared");
	}
	hold.release();
	live_noise_cancel(s);
	end_sound_threads(s);
	::key[KEY_LIVE_SYNTH] = 0;
}
