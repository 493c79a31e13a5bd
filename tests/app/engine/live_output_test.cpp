/*
 * Checks live recording of the playback output to a WAV file, and the merging of two mono files
 * into one stereo file. The recording tests start a capture, let playback callbacks feed it, end
 * it and only then read the file back through read_wav, because the target is replaced when the
 * recording ends. What was recorded is compared sample for sample with what the callback returned,
 * with the stored sound, or with what SDL's disk driver wrote. The recorder is global state shared
 * by the tests, so a recording must be ended before the next test starts one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/doc_files.h"
#include "app/engine/live_output.h"
#include "app/main/live_output_keys.h"
#include "app/engine/audio_out.h"
#include "play_fixture.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/files/sound_read.h"
#include "vantorlib/files/sound_write.h"
#include "vantorlib/platform/audio.h"

// Returns interleaved samples, so the vector holds frames times channels values. A null result
// from the loader gives an empty vector, while the loader's buffer is released here in either
// case.
static std::vector<float> read_wav(const std::string &path, int *channels, int *rate)
{
	size_t frames = 0;
	float *x = load_sound_wav_file(path.c_str(), &frames, channels, rate);
	std::vector<float> v;
	if (x) v.assign(x, x + frames * *channels);
	free(x);
	return v;
}

// A stored sound whose peaks pass 1, so that the heard output is clipped.
static std::vector<float> loud_ramp(int n)
{
	std::vector<float> v(n);
	for (int i = 0; i < n; i++) v[i] = 1.5f * sinf(i * 0.01f);
	return v;
}

TEST(LiveOutput, RecordsWhatTheCallbackGivesSuspendsAndTakesTheRawStage)
{
	// The first pass expects the clipped output as heard, the second the raw samples, whose peaks
	// reach 1.5. Both use the same buffers and the same suspension.
	for (int unnorm = 0; unnorm < 2; unnorm++)
	{
		play_globals g;
		play_doc d(0, 0);
		play_state ps(&d.doc);
		ps.store(loud_ramp(20000));
		ps.s->stopped = 0;
		const std::string path = vn_test_tmpdir("live_out") + "/rec.wav";

		save_sound_live(path.c_str(), 1, unnorm);
		ASSERT_TRUE(live_output_recording());
		std::vector<float> heard, raw;
		for (int b = 0; b < 12; b++)
		{
			// With a null path the last argument steers a running recording: 1 suspends it, 0
			// resumes it and -1 ends it.
			if (b == 4) save_sound_live(NULL, 0, 1); // suspended for buffers 4 and 5
			if (b == 6) save_sound_live(NULL, 0, 0);
			// Read before playing, because the callback moves the position and the raw samples
			// expected for this buffer start here.
			const int pos = ps.s->play_pos;
			std::vector<float> out = ps.play(1000);
			// Playback goes on while suspended, so these two buffers are played but left out of
			// both expectations.
			if (b == 4 || b == 5) continue;
			heard.insert(heard.end(), out.begin(), out.end());
			for (int i = 0; i < 1000; i++)
			{
				// Past the 20000 stored samples silence is expected. The mono value is pushed
				// twice, once for each output channel.
				const float v = pos + i < 20000 ? loud_ramp(20000)[pos + i] : 0.f;
				raw.push_back(v);
				raw.push_back(v);
			}
		}
		save_sound_live(NULL, 0, -1);
		EXPECT_FALSE(live_output_recording());
		// 12 buffers less the 2 suspended ones leave 10 of 1000 frames, so the file holds 20000
		// interleaved values.
		EXPECT_EQ(live_output_frames_written(), 10000);
		EXPECT_EQ(live_output_frames_dropped(), 0);

		int ch = 0, rate = 0;
		std::vector<float> got = read_wav(path, &ch, &rate);
		EXPECT_EQ(ch, 2);
		EXPECT_EQ(rate, 44100);
		const std::vector<float> &want = unnorm ? raw : heard;
		ASSERT_EQ(got.size(), want.size());
		for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << unnorm << " " << i;
	}
}

TEST(LiveOutput, FailuresKeepTheOldFile)
{
	play_globals g;
	const std::string dir = vn_test_tmpdir("live_out_fail");
	EXPECT_EQ(live_output_start((dir + "/no/such/dir/a.wav").c_str(), 44100, 0), 0);
	EXPECT_FALSE(live_output_recording());
	EXPECT_EQ(live_output_stop(), 0); // nothing recorded
	save_sound_live(NULL, 0, -1);     // ending nothing is harmless

	// A started recording only replaces the target when it ends.
	const std::string path = dir + "/keep.wav";
	vn_test_write_file(path.c_str(), "old");
	ASSERT_EQ(live_output_start(path.c_str(), 44100, 0), 1);
	EXPECT_EQ(vn_test_read_file(path.c_str()), "old");
	EXPECT_EQ(live_output_stop(), 1);
	int ch = 0, rate = 0;
	EXPECT_TRUE(read_wav(path, &ch, &rate).empty()); // an empty but valid WAV
	// A sample rate of 0 is refused.
	EXPECT_EQ(live_output_start(path.c_str(), 0, 0), 0);
}

// The recording streams into the folder where the preferences are saved at the same time, each through a
// temporary file of its own.
TEST(LiveOutput, TwoSecondsThroughTheDiskDriver)
{
	play_globals g;
	const std::string dir = vn_test_tmpdir("live_out_disk");
	const pref_file_t saved_prefs = pref_def; // another test's, kept for the rest of the run
	pref_def = pref_set_file_by_path((dir + "/config.txt").c_str());
	const std::string raw_path = dir + "/out.raw", wav = dir + "/rec.wav";
	// SDL reads these variables when the audio device is opened, so they must be set before
	// init_sdl_audio.
	setenv("SDL_AUDIODRIVER", "disk", 1);
	setenv("SDL_DISKAUDIOFILE", raw_path.c_str(), 1);
	setenv("SDL_DISKAUDIODELAY", "4", 1); // about four times real time: the writer keeps up even under load
	SOUND_BUFFERLEN = 512;

	play_doc d(0, 0);
	play_state ps(&d.doc);
	const int n = 2 * 44100;
	std::vector<float> v(n);
	// The sine is 0 at sample 0, so the added 0.3 makes the first sample nonzero. Without it,
	// skipping the leading zeros below would also skip the start of the sound.
	for (int i = 0; i < n; i++) v[i] = 0.4f * sinf(i * 0.03f) + (i == 0 ? 0.3f : 0.f);
	ps.store(v);
	ps.s->stopped = 0;
	ASSERT_EQ(init_sdl_audio(ps.s), 0);
	// Started while the device is still paused, so that no callback with sound in it is missed.
	ASSERT_EQ(live_output_start(wav.c_str(), SOUND_SAMPLERATE, 0), 1);
	sdl_audio_unpause(ps.s);
	EXPECT_TRUE(vn_wait_sleeping(
	    "playback to stop at the end", [&]() { return ps.s->stopped != 0; },
	    [&]() { return "play position " + std::to_string(ps.s->play_pos.load()); }, 5));
	close_sdl_audio(ps.s); // ends the recording too
	vn_audio_quit();
	unsetenv("SDL_AUDIODRIVER");
	unsetenv("SDL_DISKAUDIOFILE");
	unsetenv("SDL_DISKAUDIODELAY");
	// A save still under way must finish before pref_def is freed and the earlier one put back.
	pref_file_save_wait();
	free_pref_file(&pref_def);
	pref_def = saved_prefs;
	EXPECT_FALSE(live_output_recording());

	const std::string bytes = vn_test_read_file(raw_path.c_str());
	// The driver writes raw 32-bit floats, so four bytes make one sample.
	std::vector<float> disk(bytes.size() / 4);
	memcpy(disk.data(), bytes.data(), disk.size() * 4);
	size_t first = 0; // silence written while paused
	while (first < disk.size() && disk[first] == 0.f) first++;
	int ch = 0, rate = 0;
	std::vector<float> got = read_wav(wav, &ch, &rate);
	ASSERT_GE(got.size(), 2 * (size_t)n);
	EXPECT_EQ(live_output_frames_dropped(), 0);
	size_t lead = 0; // the recording starts with the first callback, which may come before the sound
	while (lead < got.size() && got[lead] == 0.f) lead++;
	// the device may be closed between a callback and the driver's write of its buffer
	ASSERT_GE(disk.size() - first + 2 * 512, got.size() - lead);
	ASSERT_GE(disk.size() - first, 2 * (size_t)n);
	// The two captures may end at different points, so only the stretch they share, counted from
	// the first nonzero sample, is compared.
	const size_t common = std::min(got.size() - lead, disk.size() - first);
	for (size_t i = 0; i < common; i++) ASSERT_EQ(got[lead + i], disk[first + i]) << i;
}

TEST(StereoMerge, ChannelsPaddedAndResampled)
{
	const std::string dir = vn_test_tmpdir("stereo_merge");
	const std::string l = dir + "/l.wav", r = dir + "/r.wav", r48 = dir + "/r48.wav", out = dir + "/st.wav";
	// The right channel is 100 samples shorter than the left, and r2 is one second at 48 kHz.
	std::vector<float> lv(300), rv(200), r2(48000, 0.25f);
	for (int i = 0; i < 300; i++) lv[i] = i / 300.f;
	for (int i = 0; i < 200; i++) rv[i] = -i / 200.f;
	ASSERT_EQ(save_sound_fl32_file(l.c_str(), lv.data(), 300, 1, 44100), 1);
	ASSERT_EQ(save_sound_fl32_file(r.c_str(), rv.data(), 200, 1, 44100), 1);
	ASSERT_EQ(save_sound_fl32_file(r48.c_str(), r2.data(), r2.size(), 1, 48000), 1);

	ASSERT_EQ(stereo_merge_files(l.c_str(), r.c_str(), out.c_str()), 1);
	int ch = 0, rate = 0;
	std::vector<float> got = read_wav(out, &ch, &rate);
	EXPECT_EQ(ch, 2);
	EXPECT_EQ(rate, 44100);
	// The longer channel sets the length: 300 frames of two samples, with the right one zero from
	// frame 200 on.
	ASSERT_EQ(got.size(), 600u);
	for (int i = 0; i < 300; i++)
	{
		ASSERT_EQ(got[2 * i], lv[i]);
		ASSERT_EQ(got[2 * i + 1], i < 200 ? rv[i] : 0.f);
	}

	// a right channel at 48 kHz is brought to 44.1 kHz at its own level
	ASSERT_EQ(stereo_merge_files(l.c_str(), r48.c_str(), out.c_str()), 1);
	got = read_wav(out, &ch, &rate);
	// 48000 samples at 48 kHz become 44100 frames, and the 300-sample left channel is padded to
	// match.
	ASSERT_EQ(got.size(), 2u * 44100);
	// The odd index picks the right channel at half a second, far from the edges where resampling
	// can disturb the level.
	EXPECT_NEAR(got[2 * 22050 + 1], 0.25f, 1e-3);

	// an unreadable channel writes nothing
	vn_test_write_file(out.c_str(), "keep");
	vn_test_write_file((dir + "/bad.wav").c_str(), "RIFF garbage");
	EXPECT_EQ(stereo_merge_files(l.c_str(), (dir + "/bad.wav").c_str(), out.c_str()), 0);
	EXPECT_EQ(stereo_merge_files((dir + "/none.wav").c_str(), r.c_str(), out.c_str()), 0);
	EXPECT_EQ(vn_test_read_file(out.c_str()), "keep");
}

TEST(LiveOutput, MenuKeysThroughTheDialogScript)
{
	play_globals g;
	const std::string dir = vn_test_tmpdir("live_out_keys");
	const std::string path = dir + "/menu.wav";
	// a cancelled chooser starts nothing
	setenv("GLIMMERQUILL_DIALOG_SCRIPT", (dir + "/none.txt").c_str(), 1);
	// Setting the entry stands for a key press; live_output_frame_keys handles it and clears it to
	// 0.
	key[136] = 1;
	live_output_frame_keys();
	EXPECT_EQ(key[136].load(), 0);
	EXPECT_FALSE(live_output_recording());
	unsetenv("GLIMMERQUILL_DIALOG_SCRIPT");

	ASSERT_EQ(live_output_start(path.c_str(), 44100, 0), 1);
	// This key toggles suspension: the first press suspends the running recording and the second
	// resumes it.
	key[142] = 1;
	live_output_frame_keys();
	EXPECT_TRUE(live_output_suspended());
	key[142] = 1;
	live_output_frame_keys();
	EXPECT_FALSE(live_output_suspended());
	save_sound_live(NULL, 0, -1);
	EXPECT_FALSE(live_output_recording());
}
