/*
 * Tests the logic behind the audio output, limiter, noise loop and about dialogs without opening
 * their windows or a real audio device. The audio tests go through audio_opener, which the
 * AudioDialog fixture points at a fake that logs requests and grants preset values. Settings then
 * pass into the sound state, the SOUND_ globals and the preferences, and the tests read them back
 * from there. As these are global, the fixture swaps in its own preference file and puts the old
 * values back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/graphics/document.h"
#include "app/graphics/convolution.h"
#include "app/gui/dialog_about.h"
#include "app/gui/dialog_audio.h"
#include "app/io/config.h"
#include "app/main/globals.h"
#include "app/veskf/audio_out.h"
#include "app/veskf/freq_map.h"
#include "app/veskf/playback.h"
#include "app/veskf/sound.h"
#include "support/test_env.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/text/string_print.h"

namespace
{
// An opener that grants what the test says and logs every call.
struct fake_call
{
	int rate, samples, any;
};
std::vector<fake_call> calls;
int native_rate = 48000, granted_samples = 512, fail_rate = -1;
uint32_t next_id = 1000;

// Stands in for the real opener. A rate equal to fail_rate gives 0, the failure value. Otherwise
// the buffer size is always granted_samples, while the rate changes to native_rate only if any is
// set, which is how a trial opening learns the device's own rate.
uint32_t fake_opener(const char *, int rate, int samples, vn_audio_callback_t cb, void *ud, int any,
                     vn_audio_spec_t *want, vn_audio_spec_t *have)
{
	calls.push_back({rate, samples, any});
	*want = {rate, VN_AUDIO_F32, 2, samples, cb, ud};
	if (rate == fail_rate) return 0;
	*have = *want;
	have->samples = granted_samples;
	if (any) have->freq = native_rate;
	return next_id++; // not SDL's: closing and pausing it do nothing
}

// SetUp keeps a plain copy of pref_def before replacing it, so TearDown must free the replacement
// first and only then copy the old one back. The fake's settings are reset for each test because
// they are globals that tests change.
struct AudioDialog : testing::Test
{
	std::string dir;
	layered_image_t doc{};
	sound_t *s = nullptr;
	int old_rate = 0, old_len = 0;
	pref_file_t saved_prefs{};
	void SetUp() override
	{
		dir = vn_test_tmpdir("audio_dialog");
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
	void TearDown() override
	{
		// The id is made up, so it is dropped before the sound state is freed.
		s->audio_device = 0;
		sound_state_free(s);
		delete s;
		layered_image_free(&doc);
		audio_opener = vn_audio_open_float_stereo;
		// Waits before the free, so that no save is still using pref_def.
		pref_file_save_wait();
		free_pref_file(&pref_def);
		pref_def = saved_prefs;
		SOUND_SAMPLERATE = old_rate, SOUND_BUFFERLEN = old_len;
	}
};

// Parses a layout source and expects no message on stderr and an element for each listed id. Ids
// that the layout has beyond the list go unnoticed.
void expect_layout_parses(const char *const *lines, int count, std::vector<int> ids)
{
	gui_layout_t l{};
	testing::internal::CaptureStderr();
	make_gui_layout(&l, lines, count, NULL);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	for (int id : ids) EXPECT_TRUE(check_elem_id_validity(&l, id, 0)) << id;
	free_gui_layout(&l);
}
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
	// Both values lie outside the limits, first rate above and length below, then the reverse. The
	// ranges are 8000 to 384000 Hz and 200 to 32768 samples.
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
	// The trial opening reports 48000 Hz for the 44100 asked, hence the resampling note, yet 44100
	// stays the internal rate. The buffer is different: the granted 512 replaces 1024 in len, the
	// global and the preferences.
	rate = 44100, len = 1024;
	ASSERT_EQ(audio_params_apply(s, &rate, &len, "dummy", "Out", 44100., &notes), 0);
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
	// The device now grants exactly what is asked, so the one note left comes from 32000 differing
	// from the start-up rate of 44100. The notes are replaced, not appended.
	rate = 32000, len = 256;
	ASSERT_EQ(audio_params_apply(s, &rate, &len, "dummy", "Out", 44100., &notes), 0);
	EXPECT_EQ(notes, "You should probably relaunch Glimmerquill after changing the sample rate.\n");
	EXPECT_EQ(SOUND_SAMPLERATE, 32000);
}

TEST_F(AudioDialog, FailedOpenKeepsRateDeviceAndPreferences)
{
	SOUND_SAMPLERATE = 44100, SOUND_BUFFERLEN = 1024;
	s->audio_device = 999;
	// Only 96000 fails, so reopening at 44100 can succeed. Two calls in all mean that the failed
	// rate isn't tried again, and the fallback's grant of 512 must not replace the old length of
	// 1024.
	fail_rate = 96000;
	int rate = 96000, len = 2048;
	std::string notes;
	EXPECT_EQ(audio_params_apply(s, &rate, &len, "dummy", "Out", 44100., &notes), -1);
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
	// The threshold is given in decibels but kept as an amplitude factor: -12 dB is about 0.251.
	EXPECT_NEAR(s->limiter.threshold, pow(10., -12. / 20.), 1e-12);
	EXPECT_EQ(s->limiter.sustain, 10.);
	limiter_store_prefs(1, -12., 10., 0.1);
	limiter_state_t l{};
	limiter_load_prefs(&l);
	EXPECT_EQ(l.threshold_db, -12.);
	EXPECT_EQ(l.release, 0.1);

	const rect_t r{{0., 0.}, {100., 10.}};
	// Sustain's share of sustain plus release, 10 / 10.1 = 0.990. On a rectangle 100 wide the flat
	// part ends near 99.01, and the curve climbs to the corner (100, 10) in what remains.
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
	// 2 seconds give 400 units, 200 per second, and 2 * 44100 = 88200 samples before nextsprime
	// adjusts them. Both labels therefore use the adjusted count, the memory one with 4 bytes per
	// sample and band. A NaN duration gives 0 samples.
	noise_loop_size_t n = noise_loop_size(2., 44100, 0);
	EXPECT_EQ(n.units, 400);
	EXPECT_EQ(n.samples, nextsprime(88200));
	EXPECT_EQ(n.bands, 571);
	char sz[VN_SPRINT_BUF_SIZE];
	EXPECT_EQ(n.memory_label, std::string(sprint_size(sz, (size_t)n.samples * 571 * 4)) + " in memory");
	char want[80];
	snprintf(want, sizeof want, "Actual (rounded) loop duration: %.2f sec", n.samples / 44100.);
	EXPECT_EQ(n.duration_label, want);
	EXPECT_EQ(noise_loop_size(NAN, 44100, 10).samples, 0);

	// With live synthesis off, applying must leave the preparation key at 0.
	key[KEY_LIVE_SYNTH] = 0;
	doc.height = 100;
	SOUND_SAMPLERATE = 44100;
	EXPECT_EQ(noise_loop_apply(s, NULL, 3., 30.f, 16000.f, 2.f), 0); // stored, not rebuilt
	EXPECT_EQ(s->live_loop_units, 600);
	EXPECT_EQ(s->live_freq_max, 16000.f);
	EXPECT_EQ(key[KEY_LIVE_NOISE_PREP].load(), 0);
	EXPECT_DOUBLE_EQ(pref_get_double(&pref_def, "Audio output:Live synthesis noise loop duration", " sec", 0.), 3.);

	// The text is empty unless the first argument is set and there are bands to count.
	EXPECT_EQ(noise_loop_progress(1, 3, 10), "3/10 bands prepared");
	EXPECT_EQ(noise_loop_progress(1, 0, 0), "");
	EXPECT_EQ(noise_loop_progress(0, 3, 10), "");
}

TEST(AboutDialog, Texts)
{
	// The compiler's __DATE__ pads a one-digit day with a second space, which must not reach the
	// text.
	EXPECT_EQ(about_build_line("Jan  2 2024", "10:11:12"), "Compiled on January 2nd, 2024 at 10:11:12");
	EXPECT_EQ(about_notice("Mar 14 2031").substr(about_notice("Mar 14 2031").size() - 4), "2031");
	EXPECT_STREQ(about_opencl_line(0),
	             "\xE2\x9C\x94 OpenCL is detected and used for GPU-accelerated layer convolution");
	EXPECT_STREQ(about_opencl_line(-1),
	             "\xE2\x9D\x8C OpenCL isn't detected, therefore layer convolution is done on the CPU");
	// with PoCL's CPU device (the tests' VN_OPENCL_DEVICE=cpu) the context is made
	const about_texts_t t = about_texts();
	EXPECT_EQ(t.name, "Glimmerquill 1.12.0");
	// The expected line follows init_opencl's own result, so the check holds with or without
	// OpenCL.
	EXPECT_EQ(t.opencl, about_opencl_line(init_opencl()));
}
