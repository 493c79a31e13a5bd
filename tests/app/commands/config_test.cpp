// config.txt: a fresh file lists its keys in order with their defaults, stored values reach the globals, values
// out of range and unreadable ones take the defaults (a web site address too long to keep is dropped), an old-layout
// file is replaced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/config.h"
#include "app/commands/units.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/prefs.h"

namespace
{
// Surrounds each test with a copy of the settings that loading a configuration overwrites, and
// puts them back afterwards, so the tests can run in any order. Each test starts without a
// config.txt and with all keys at zero.
struct Config : testing::Test
{
	int rate, buflen, wave, harm;
	float fps, width, intensity, fmin, fmax;
	int keys[KEY_COUNT];
	std::string path, site;
	void SetUp() override
	{
		site = web_site_url;
		rate = SOUND_SAMPLERATE;
		buflen = SOUND_BUFFERLEN;
		wave = WAVEFORM_H;
		harm = spray_harmonics;
		fps = live_cursor_fps;
		width = tool_width;
		intensity = tool_intensity;
		fmin = MIN_FREQ;
		fmax = MAX_FREQ;
		// Reads the old value and clears the key in one step. Cleared keys matter because loading
		// raises toggle requests that depend on the current state, and a key left on by another
		// test would change which requests appear.
		for (int i = 0; i < KEY_COUNT; i++) keys[i] = key[i].exchange(0);
		// A folder of this process's own (the path is kept once made), so that test programs run side by side
		// never share a config.txt
		static const std::string share = vn_test_lasting_tmpdir("config");
		const char *before = getenv("XDG_DATA_HOME");
		// Copied into a string because the pointer from getenv may no longer be valid once setenv
		// changes the same variable.
		const std::string saved = before ? before : "";
		setenv("XDG_DATA_HOME", share.c_str(), 1);
		// The path has to be asked for while the variable points to the test's folder. After that
		// the variable can go back, since the path is kept.
		const char *p = get_config_path();
		setenv("XDG_DATA_HOME", saved.c_str(), 1);
		ASSERT_NE(p, nullptr);
		path = p;
		// Drops preferences already in memory, so that the next load has to go to the disk. With
		// the file removed as well, it finds nothing and starts from the defaults.
		free_pref_file(&pref_def);
		remove_file(path.c_str());
	}
	void TearDown() override
	{
		// A save may still be under way. Waiting for it first keeps it from using preferences that
		// are being freed, or from creating the file again after its removal.
		pref_file_save_wait();
		free_pref_file(&pref_def);
		remove_file(path.c_str());
		SOUND_SAMPLERATE = rate;
		SOUND_BUFFERLEN = buflen;
		WAVEFORM_H = wave;
		spray_harmonics = harm;
		live_cursor_fps = fps;
		tool_width = width;
		tool_intensity = intensity;
		MIN_FREQ = fmin;
		MAX_FREQ = fmax;
		for (int i = 0; i < KEY_COUNT; i++) key[i] = keys[i];
		snprintf(web_site_url, sizeof web_site_url, "%s", site.c_str());
	}
	// Loads path afresh and returns the file as saved
	std::string load()
	{
		// The order matters: the preferences in memory are dropped so the file is really read, and
		// the save is waited for so that the returned text is the finished file, with defaults
		// filled in and bad values replaced.
		free_pref_file(&pref_def);
		config_load();
		pref_file_save_wait();
		return vn_test_read_file(path);
	}
};
} // namespace

TEST_F(Config, AFreshFileListsItsKeysInOrder)
{
	const std::string text = load();
	// The whole text is compared, so a new key, a changed default, another unit or a different
	// order in the file must be matched here.
	const std::string want = "Glimmerquill 1.12\n"
	                         "\n"
	                         "Audio output\n"
	                         "\tSample rate: 44100 Hz\n"
	                         "\tBuffer length: 1024 samples\n"
	                         "\tLive synthesis: on\n"
	                         "\tLive synthesis cursor rate: 20 times/second\n"
	                         "\n"
	                         "Interface\n"
	                         "\tWaveform height: 55 px\n"
	                         "\tLinear knob control: on\n"
	                         "\n"
	                         "Tool\n"
	                         "\tWidth: 20 px\n"
	                         "\tIntensity: 25%\n"
	                         "\tSpray harmonics: 100 harmonics\n"
	                         "\n"
	                         "Analysis\n"
	                         "\tFrequency range: 27.5 - 20000 Hz\n"
	                         "\tPitch resolution: 60 pixels/octave\n"
	                         "\tMinimum pitch resolution: 24 pixels/octave\n"
	                         "\tTime resolution: 100 pixels/second\n"
	                         "\tTransition time resolution: 100 pixels/second\n"
	                         "\tFrequency scale: 2\n"
	                         "\n"
	                         "History recording\n"
	                         "\tEmbedded file size limit: 0 MB\n"
	                         "\tHistory menu: off\n"
	                         "\tTime unit: sec\n"
	                         "\tFrequency position unit: Hz\n"
	                         "\tFrequency dimensions unit: st\n"
	                         "\tRelative selection index: off\n"
	                         "\n"
	                         "Help\n"
	                         "\tWeb site: \n";
	EXPECT_EQ(text, want);
	EXPECT_STREQ(web_site_url, "");
	EXPECT_EQ(SOUND_SAMPLERATE, 44100);
	EXPECT_EQ(SOUND_BUFFERLEN, 1024);
	EXPECT_EQ(WAVEFORM_H, 55);
	// The file holds a percentage and the global a fraction: 25% becomes 0.25.
	EXPECT_FLOAT_EQ(tool_intensity, 0.25f);
	EXPECT_EQ(spray_harmonics, 100);
	EXPECT_FLOAT_EQ(MIN_FREQ, 27.5f);
	EXPECT_FLOAT_EQ(MAX_FREQ, 20000.f);
	// Loading does not switch these keys itself but raises requests for them to be toggled.
	EXPECT_EQ(key[KEY_LIVE_SYNTH_REQ], 1);
	EXPECT_EQ(key[KEY_LINEAR_KNOB_REQ], 1); // on, and the state is off
	EXPECT_EQ(key[KEY_HISTORY_MENU], 0);
	EXPECT_EQ(key[KEY_HIST_TIME_UNIT], UNIT_SEC);
	EXPECT_EQ(key[KEY_HIST_FREQ_POS_UNIT], UNIT_HZ);
	EXPECT_EQ(key[KEY_HIST_FREQ_DIM_UNIT], UNIT_ST);
	// Loading again changes nothing and says nothing: every value reads back with the unit it was written with
	testing::internal::CaptureStderr();
	// The second load reads the file that the first one wrote. An empty stderr shows that no
	// written value is refused or misread on its way back.
	EXPECT_EQ(load(), want);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Config, StoredValuesReachTheGlobals)
{
	// Only some keys are given, and the site has extra spaces on both sides, which must be gone
	// from the stored address.
	vn_test_write_file(path, "Glimmerquill 1.12\nAudio output\n\tSample rate: 48000 Hz\n\tLive synthesis: off\n"
	                         "Interface\n\tLinear knob control: on\nTool\n\tIntensity: 50%\n"
	                         "History recording\n\tTime unit: px\n\tFrequency position unit: note\n"
	                         "\tHistory menu: on\n\tRelative selection index: on\n"
	                         "Help\n\tWeb site:  https://glimmerquill.test/  \n");
	key[KEY_LINEAR_KNOB] = 1; // already on: no toggle request
	load();
	EXPECT_EQ(SOUND_SAMPLERATE, 48000);
	EXPECT_FLOAT_EQ(tool_intensity, 0.5f);
	EXPECT_EQ(key[KEY_LIVE_SYNTH_REQ], 1); // requested even when stored off
	EXPECT_EQ(key[KEY_LINEAR_KNOB_REQ], 0);
	EXPECT_EQ(key[KEY_HIST_TIME_UNIT], UNIT_PX);
	EXPECT_EQ(key[KEY_HIST_FREQ_POS_UNIT], UNIT_NOTE);
	EXPECT_EQ(key[KEY_HISTORY_MENU], 1);
	EXPECT_EQ(key[KEY_RELATIVE_SELECTION], 1);
	EXPECT_STREQ(web_site_url, "https://glimmerquill.test/");
}

TEST_F(Config, BadValuesTakeTheDefaults)
{
	// Each line fails in its own way: zero and negative numbers, a height just below the minimum
	// of 2, a number far too large for an int, a word where a number belongs, an unknown unit, and
	// an address of more than 300 characters.
	vn_test_write_file(path, "Glimmerquill 1.12\nAudio output\n\tSample rate: 0 Hz\n\tBuffer length: -16 samples\n"
	                         "Interface\n\tWaveform height: 1 px\nTool\n\tSpray harmonics: 1e300 harmonics\n"
	                         "\tWidth: lots px\nHistory recording\n\tTime unit: fortnights\n"
	                         "Help\n\tWeb site: https://" +
	                             std::string(300, 'w') + "\n");
	testing::internal::CaptureStderr();
	const std::string text = load();
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(SOUND_SAMPLERATE, 44100);
	EXPECT_EQ(SOUND_BUFFERLEN, 1024);
	EXPECT_EQ(WAVEFORM_H, 55);
	EXPECT_EQ(spray_harmonics, 100);
	EXPECT_FLOAT_EQ(tool_width, 20.f);
	// An unknown unit does not fall back to the seconds of a fresh file but to no unit at all,
	// unlike the numbers above.
	EXPECT_EQ(key[KEY_HIST_TIME_UNIT], UNIT_NONE);
	// Warnings name a setting by its section and key joined with a colon, so the user can find the
	// line in the file.
	EXPECT_NE(err.find("\"Audio output:Sample rate\""), std::string::npos) << err;
	EXPECT_NE(err.find("\"Interface:Waveform height\""), std::string::npos) << err;
	EXPECT_NE(err.find("Unrecognised unit: fortnights"), std::string::npos) << err;
	EXPECT_NE(err.find("\"Help:Web site\" is too long"), std::string::npos) << err;
	EXPECT_STREQ(web_site_url, "");
	// The defaults are written back
	EXPECT_NE(text.find("\tSample rate: 44100 Hz\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\tWaveform height: 55 px\n"), std::string::npos) << text;
	// A waveform height of 2 is allowed
	vn_test_write_file(path, "Glimmerquill 1.12\nInterface\n\tWaveform height: 2 px\n");
	// Tests the limit from the accepted side: 1 was replaced by 55 above, while 2 is kept.
	load();
	EXPECT_EQ(WAVEFORM_H, 2);
}

TEST_F(Config, AnOldLayoutIsReplaced)
{
	// The old layout has neither the title line nor sections. Its values are not carried over: the
	// buffer length ends at the default 1024, not the 512 given here.
	vn_test_write_file(path, "audio_buffer_size 512\nsample_rate 22050\n");
	const std::string text = load();
	// Searching backwards from position 0 can only match at the very start, so this checks that
	// the file now begins with the title line.
	EXPECT_EQ(text.rfind("Glimmerquill 1.12\n", 0), 0u) << text;
	EXPECT_EQ(text.find("audio_buffer_size"), std::string::npos);
	EXPECT_EQ(SOUND_BUFFERLEN, 1024);
}
