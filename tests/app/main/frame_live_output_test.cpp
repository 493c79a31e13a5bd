// The frame's answers to the live-output and channel-mixing menu entries, on the editor started headless with the
// choosers answered by a dialog script: recording, suspending and resuming, mixing two files, the shut-down's end;
// and the audio thread's messages printed by the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/live_output.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "support/headless_frame.h"
#include "support/test_env.h"
#include "support/recorded_history.h"
#include "support/test_files.h"
#include "vantorlib/core/msg_ring.h"
#include "vantorlib/files/sound_read.h"
#include "vantorlib/files/sound_write.h"
#include "vantorlib/platform/dialog_script.h"

TEST(FrameLiveOutput, MenuEntriesRecordSuspendMixAndTheShutDownEnds)
{
	const std::string dir = vn_test_tmpdir("frame_live_out");
	setenv("GLIMMERQUILL_RESOURCES", (vn_test_source_dir() + "/app/resources/generated").c_str(), 1);
	const std::string rec = dir + "/rec.wav", l = dir + "/l.wav", r = dir + "/r.wav", st = dir + "/st.wav";
	std::vector<float> lv(300, 0.5f), rv(200, -0.25f);
	ASSERT_EQ(save_sound_fl32_file(l.c_str(), lv.data(), lv.size(), 1, 44100), 1);
	ASSERT_EQ(save_sound_fl32_file(r.c_str(), rv.data(), rv.size(), 1, 44100), 1);
	scripted_answers answers(dir, rec + "\n" + l + "\n" + r + "\n" + st + "\n");

	frame_t *f = new frame_t;
	static char name[] = "glimmerquill";
	static char *argv[] = {name, nullptr};
	ASSERT_EQ(frame_startup_headless(f, 1, argv), 0);
	EXPECT_EQ(CORE_COUNT, 1); // every synthesis pool runs one thread
	frame_run(f);

	key[KEY_SAVE_LIVE] = 1;
	frame_run(f);
	EXPECT_EQ(key[KEY_SAVE_LIVE].load(), 0);
	EXPECT_TRUE(live_output_recording());
	key[KEY_SUSPEND_LIVE_OUT] = 1;
	frame_run(f);
	EXPECT_TRUE(live_output_suspended());
	key[KEY_SUSPEND_LIVE_OUT] = 1;
	frame_run(f);
	EXPECT_FALSE(live_output_suspended());

	key[KEY_STEREO_MERGE] = 1;
	testing::internal::CaptureStdout();
	frame_run(f);
	const std::string asked = testing::internal::GetCapturedStdout();
	EXPECT_NE(asked.find("(wav;aiff)"), std::string::npos) << asked; // both kinds offered for the mix
	EXPECT_EQ(key[KEY_STEREO_MERGE].load(), 0);
	size_t frames = 0;
	int channels = 0, rate = 0;
	float *x = load_sound_wav_file(st.c_str(), &frames, &channels, &rate);
	ASSERT_NE(x, nullptr);
	EXPECT_EQ(channels, 2);
	ASSERT_EQ(frames, 300u);
	EXPECT_EQ(x[0], 0.5f);
	EXPECT_EQ(x[1], -0.25f);
	EXPECT_EQ(x[2 * 250 + 1], 0.f);
	free(x);

	headless_frame_end(f); // the shut-down, and what it leaves to the process undone
	delete f;
	EXPECT_FALSE(live_output_recording());
	const std::string wav = vn_test_read_file(rec); // put in place with its header complete
	ASSERT_GE(wav.size(), 44u);
	EXPECT_EQ(wav.substr(0, 4), "RIFF");
	EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
	EXPECT_EQ((size_t)(uint8_t)wav[40] + 256 * (uint8_t)wav[41] + 65536 * (uint8_t)wav[42], wav.size() - 44);
	unsetenv("GLIMMERQUILL_RESOURCES");
}

TEST(FrameMessages, WhatTheAudioThreadPostsIsPrintedByTheNextFrame)
{
	setenv("GLIMMERQUILL_RESOURCES", (vn_test_source_dir() + "/app/resources/generated").c_str(), 1);
	frame_t *f = new frame_t;
	static char name[] = "glimmerquill";
	static char *argv[] = {name, nullptr};
	ASSERT_EQ(frame_startup_headless(f, 1, argv), 0);
	frame_run(f);
	std::thread([] { msg_ring_printf(stderr, "posted from the callback\n"); }).join();
	testing::internal::CaptureStderr();
	frame_run(f);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("posted from the callback"), std::string::npos) << err;
	headless_frame_end(f);
	delete f;
	unsetenv("GLIMMERQUILL_RESOURCES");
}
