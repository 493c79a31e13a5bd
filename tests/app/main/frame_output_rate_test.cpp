// The output rate changed in the Audio Output Device dialog of the editor started headless, through the pixels of
// its field and button: SDL's disk driver captures what plays, and a chord keeps its pitch and duration at every
// rate.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine/live_noise.h"
#include "app/engine/settings.h"
#include "app/ui/dialog_audio.h"
#include "app/ui/dialog_common.h"
#include "support/headless_frame.h"
#include "support/pitch.h"
#include "support/test_env.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/zoom.h"

namespace
{
const double chord[] = {262., 330., 392.}; // Hz

// A mono chord of 4 s at 44.1 kHz written as dir/name.
std::string chord_file(const std::string &dir, const char *name)
{
	std::vector<float> s(4 * 44100);
	for (size_t i = 0; i < s.size(); i++)
		for (double hz : chord) s[i] += 0.2f * (float)sin(2. * M_PI * hz * (double)i / 44100.);
	const std::string p = dir + "/" + name;
	EXPECT_EQ(save_sound_wav_fl32_file(p.c_str(), s.data(), s.size(), 1, 44100), 1);
	return p;
}

struct OutputRate : HeadlessFrameTest
{
	std::string capture;
	vn_test_scoped_env *driver = nullptr, *file = nullptr;
	int old_rate = 0;

	void SetUp() override
	{
		HeadlessFrameTest::SetUp();
		capture = dir + "/out.raw";
		old_rate = SOUND_SAMPLERATE;
		driver = new vn_test_scoped_env("SDL_AUDIODRIVER", "disk");
		file = new vn_test_scoped_env("SDL_DISKAUDIOFILE", capture.c_str());
	}
	void TearDown() override
	{
		HeadlessFrameTest::TearDown(); // the device is closed before the driver's variables go
		delete file;
		delete driver;
		// the rates applied were stored: the settings, which a start-up may read again, get the rate back
		SOUND_SAMPLERATE = old_rate;
		if (pref_def.path) pref_set_double(&pref_def, "Audio output:Sample rate", " Hz", old_rate);
		pref_file_save_wait();
	}
	// Bytes the disk driver has written since the device was last opened.
	int64_t captured()
	{
		struct stat st;
		return stat(capture.c_str(), &st) == 0 ? (int64_t)st.st_size : 0;
	}
	// The left channel of n frames played from now on.
	std::vector<float> record(int64_t n)
	{
		const int64_t frame = 2 * sizeof(float);
		const int64_t from =
		    (captured() / frame + SOUND_BUFFERLEN) * frame; // a buffer made before now is skipped
		std::vector<float> x;
		if (!frames_until(
		        "the output captured", [&]() { return captured() >= from + n * frame; },
		        [&]()
		        { return std::to_string((captured() - from) / frame) + " frames of " + std::to_string(n); }))
			return x;
		const std::string raw = vn_test_read_file(capture);
		const float *p = (const float *)(raw.data() + from);
		for (int64_t i = 0; i < n; i++) x.push_back(p[2 * i]);
		return x;
	}
	// Types rate into the dialog's sample rate field at field_at (a click selects it whole), confirms it with
	// Return and clicks "Apply parameters".
	void apply_rate(int rate, xy_t field_at)
	{
		click_at((int)lrint(field_at.x), (int)lrint(field_at.y));
		type(std::to_string(rate));
		press_key('\r', 40);
		ASSERT_STREQ(get_textedit_string_fromlayout(dialog_audio_output_layout(), 42),
		             std::to_string(rate).c_str());
		click(dialog_audio_output_layout(), 50);
		frames(2);
	}
};
} // namespace

TEST_F(OutputRate, AChordKeepsItsPitchAndDurationAtEveryRateTheDialogApplies)
{
	const std::string wav = chord_file(dir, "chord.wav");
	start({wav});
	// three octaves at 48 rows each: a row every quarter of a semitone, a loop quick to build at every rate
	f->snd.anal_params.min_freq = 110.f;
	f->snd.anal_params.max_freq = 880.f;
	f->snd.anal_params.bpo = 48.f;
	f->snd.live_loop_units = 800; // a loop of 4 s: its random band noises measure the pitch within a few cents
	key[KEY_LIVE_SYNTH_REQ] = 1;
	ASSERT_TRUE(wait_for_load());
	ASSERT_TRUE(frames_until("live synthesis on", []() { return key[KEY_LIVE_SYNTH] != 0; }));
	ASSERT_EQ(SOUND_SAMPLERATE, 44100);
	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	press_key(' ', 44);
	choose_entry("Options", "Audio Output Device...");
	frames(2);
	// where the field was drawn, inside the parameters text (the window stays where it opened)
	const xy_t field_at = to_screen_coord_xy(get_rect_centre(dialog_inserted_field_rect(0)));
	ASSERT_TRUE(std::isfinite(field_at.x) && std::isfinite(field_at.y));

	for (int rate : {22050, 44100, 48000, 96000})
	{
		SCOPED_TRACE(testing::Message() << rate << " Hz");
		apply_rate(rate, field_at);
		if (HasFatalFailure()) return;
		ASSERT_TRUE(frames_until(
		    "the device at the rate, playing the loop made for it",
		    [&]() { return SOUND_SAMPLERATE == rate && f->snd.stopped.load() == 0 && loop_ready(); },
		    [&]()
		    {
			    return std::to_string(SOUND_SAMPLERATE) + " Hz, stopped " +
			           std::to_string(f->snd.stopped.load()) + ", loop " +
			           (loop_ready() ? "ready" : "not ready");
		    }));
		EXPECT_EQ(f->snd.live_loop_len, live_loop_length(f->snd.live_loop_units, rate, 100.f));
		const int64_t n = f->snd.live_loop_len; // the loop once through
		const std::vector<float> out = record(n);
		ASSERT_EQ(out.size(), (size_t)n);
		for (double hz : chord)
		{
			const double cents = 1200. * log2(pitch_near(out, rate, hz, 1.) / hz);
			EXPECT_NEAR(cents, 0., 10.) << hz << " Hz, in cents";
			RecordProperty("cents_" + std::to_string(rate) + "_" + std::to_string((int)hz),
			               std::to_string(cents));
		}
		EXPECT_NEAR((double)f->snd.len / rate, 4., 0.02) << "seconds the chord lasts";
	}
}

// A rate that the original sound cannot be resampled to in the memory left is not taken: the sound stays as it was,
// sample for sample, the device at the rate it had, and the dialog's notes say why.
TEST_F(OutputRate, ARateTheOriginalSoundCannotFollowIsNotTakenAndSaid)
{
#if defined(__SANITIZE_THREAD__)
	// the reopen stops the engine's threads, and ThreadSanitizer gives back their traces at once: the process then
	// holds tens of MB less than when the room below was set, and the room would move by more than it leaves
	GTEST_SKIP() << "under ThreadSanitizer the room set from the resident size moves as the engine's threads stop";
#endif
	const std::string wav = chord_file(dir, "chord.wav");
	start({wav});
	ASSERT_TRUE(wait_for_load());
	ASSERT_EQ(SOUND_SAMPLERATE, 44100);
	ASSERT_NE(orig_snd, nullptr);
	const std::vector<float> before(orig_snd, orig_snd + orig_len);
	choose_entry("Options", "Audio Output Device...");
	frames(2);
	const xy_t field_at = to_screen_coord_xy(get_rect_centre(dialog_inserted_field_rect(0)));
	ASSERT_TRUE(std::isfinite(field_at.x) && std::isfinite(field_at.y));
	{
		// a machine that leaves 4 MB; the 4 s of the chord take 8.4 MB to resample to 96000 Hz
		vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(4 << 20).c_str());
		apply_rate(96000, field_at);
		if (HasFatalFailure()) return;
	}
	EXPECT_EQ(SOUND_SAMPLERATE, 44100);
	ASSERT_NE(orig_snd, nullptr);
	ASSERT_EQ(orig_len, (int)before.size());
	EXPECT_EQ(memcmp(orig_snd, before.data(), before.size() * sizeof(float)), 0) << "the sound as it was";
	EXPECT_EQ(dialog_audio_output_notes().rfind(
	              "The sample rate of 96000 Hz was not taken: the original sound cannot be resampled to it. ", 0),
	          0u)
	    << dialog_audio_output_notes();
	EXPECT_STREQ(get_textedit_string_fromlayout(dialog_audio_output_layout(), 42), "44100");
	// with the memory back the rate is taken, the sound following it
	apply_rate(48000, field_at);
	if (HasFatalFailure()) return;
	EXPECT_EQ(SOUND_SAMPLERATE, 48000);
	EXPECT_NEAR((double)orig_len, before.size() * 48000. / 44100., 1.);
}
