#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/audio_out.h"
#include "play_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/platform/audio.h"

// A preferences file of its own in a scratch folder.
struct scoped_prefs
{
	std::string dir;
	pref_file_t saved; // another test's preferences, put back afterwards
	scoped_prefs() : dir(vn_test_tmpdir("audio_out")), saved(pref_def)
	{
		pref_def = pref_set_file_by_path((dir + "/config.txt").c_str());
	}
	~scoped_prefs()
	{
		pref_file_save_wait();
		free_pref_file(&pref_def);
		pref_def = saved;
	}
};

TEST(AudioOut, NameMatching)
{
	const char *drivers[] = {"wasapi", "PulseAudio", "alsa", nullptr, "disk"};
	struct
	{
		const char *wanted, *skip;
		int want;
	} cases[] = {
	    {"", "wasapi", 1},                           // the default: the first driver not named wasapi
	    {"pulse", nullptr, 1},                       // case-insensitive substring
	    {"ALSA", nullptr, 2},  {"DISK", nullptr, 4}, // a missing name is skipped, never read
	    {"jack", nullptr, -1}, {nullptr, nullptr, -1},
	};
	for (auto &c : cases) EXPECT_EQ(sdl_audio_match_name(drivers, 5, c.wanted, c.skip), c.want) << c.wanted;
	const char *none[] = {nullptr};
	EXPECT_EQ(sdl_audio_match_name(none, 1, "", nullptr), -1);
}

// What SDL's disk driver received is what block mode stored.
TEST(AudioOut, DiskDriverReceivesTheStoredSound)
{
	play_globals g;
	scoped_prefs prefs;
	const std::string raw = prefs.dir + "/out.raw";
	vn_test_scoped_env driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", raw.c_str()),
	    delay("SDL_DISKAUDIODELAY", "1");
	SOUND_BUFFERLEN = 512;

	play_doc d(0, 0);
	play_state ps(&d.doc);
	const int n = 3000;
	std::vector<float> v(n);
	for (int i = 0; i < n; i++)
		v[i] = 0.45f * sinf(i * 0.05f) + (i == 0 ? 0.3f : 0.f); // below the limiter's threshold
	ps.store(v);
	ps.s->stopped = 0;

	ASSERT_EQ(init_sdl_audio(ps.s), 0);
	ASSERT_NE(ps.s->audio_device, 0u);
	EXPECT_STREQ(vn_audio_current_driver(), "disk");
	EXPECT_EQ(SOUND_BUFFERLEN, 512);
	EXPECT_DOUBLE_EQ(pref_get_double(&pref_def, "Audio output:Buffer length", " samples", 0.), 512.);
	EXPECT_EQ(ps.s->limiter.init, 1); // read here, on the calling thread
	sdl_audio_unpause(ps.s);
	vn_wait_sleeping(
	    "playback to stop at the end", [&]() { return ps.s->stopped != 0; },
	    [&]() { return "play position " + std::to_string(ps.s->play_pos.load()); }, 5);
	EXPECT_EQ(ps.s->stopped, 1);
	close_sdl_audio(ps.s);
	EXPECT_EQ(ps.s->audio_device, 0u);
	vn_audio_quit();

	FILE *f = fopen(raw.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::vector<float> got;
	float buf[1024];
	size_t k;
	while ((k = fread(buf, sizeof(float), 1024, f)) > 0) got.insert(got.end(), buf, buf + k);
	fclose(f);

	// Buffers of silence may come first, written while the device was paused.
	size_t first = 0;
	while (first < got.size() && got[first] == 0.f) first++;
	ASSERT_LT(first, got.size());
	EXPECT_EQ(first % (2 * 512), 0u);
	ASSERT_GE(got.size(), first + 2 * (size_t)n);
	for (int i = 0; i < n; i++)
	{
		ASSERT_EQ(got[first + 2 * i], v[i]) << i;
		ASSERT_EQ(got[first + 2 * i + 1], v[i]) << i;
	}
	for (size_t i = first + 2 * (size_t)n; i < got.size(); i++) ASSERT_EQ(got[i], 0.f) << i;
}

TEST(AudioOut, DriverFromThePreferences)
{
	play_globals g;
	scoped_prefs prefs;
	vn_test_scoped_env driver("SDL_AUDIODRIVER", nullptr);
	pref_set_string(&pref_def, "Audio output:Preferred driver", "DUMMY");
	play_doc d(0, 0);
	play_state ps(&d.doc);
	ASSERT_EQ(init_sdl_audio(ps.s), 0);
	EXPECT_STREQ(vn_audio_current_driver(), "dummy");
	close_sdl_audio(ps.s);
	vn_audio_quit();
}

TEST(AudioOut, FailedOpenKeepsTheSettings)
{
	play_globals g;
	scoped_prefs prefs;
	vn_test_scoped_env driver("SDL_AUDIODRIVER", "no_such_driver");
	SOUND_BUFFERLEN = 777;
	play_doc d(0, 0);
	play_state ps(&d.doc);
	EXPECT_EQ(init_sdl_audio(ps.s), -1);
	EXPECT_EQ(ps.s->audio_device, 0u);
	EXPECT_EQ(SOUND_BUFFERLEN, 777);
	EXPECT_EQ(pref_get_string(&pref_def, "Audio output:Buffer length", NULL), nullptr);
	sdl_audio_unpause(ps.s); // nothing to unpause
	close_sdl_audio(ps.s);
	vn_audio_quit();
}

struct bus_source
{
	int buffers = 0, offs = 0, removed = 0;
	double last_t = 0.;
};

static void bus_source_cb(float *buffer, audiosys_t *bus, int index, void *key, double t, double duration)
{
	bus_source *src = (bus_source *)key;
	if (buffer)
	{
		src->buffers++;
		src->last_t = t;
		for (int i = 0; i < 2 * bus->buffer_len; i++) buffer[i] += 0.25f;
	}
	else if (index >= 0)
		src->offs++;
	else
		src->removed++;
}

TEST(AudioBus, SourcesLiveByRegistering)
{
	audiosys_t bus = {};
	audiosys_state_init(&bus, 48000., 480);
	bus_source a, b;
	std::vector<float> out(2 * 480);
	auto run = [&] { audiosys_callback(&bus, (uint8_t *)out.data(), (int)(out.size() * sizeof(float))); };

	EXPECT_EQ(audiosys_bus_register_on(&bus, bus_source_cb, &a, 1, 0.05), 0);
	EXPECT_EQ(audiosys_bus_register_on(&bus, bus_source_cb, &b, 0, 0.), 1);
	EXPECT_EQ(bus.bus[1].timeout, 2.0);
	EXPECT_EQ(audiosys_bus_register_on(&bus, bus_source_cb, &a, 1, 0.05), 0); // again: same entry
	run();
	EXPECT_EQ(out[0], 0.5f);
	EXPECT_EQ(a.buffers, 1);
	run();
	EXPECT_NEAR(a.last_t - bus.bus[0].last_registration, 0., 1e-9); // the second buffer is one buffer later
	EXPECT_EQ(a.buffers, 2);

	// a does not re-register within its 50 ms: switched off once, told with a null buffer
	std::this_thread::sleep_for(std::chrono::milliseconds(80));
	run();
	run();
	EXPECT_EQ(a.offs, 1);
	EXPECT_EQ(a.buffers, 2);
	EXPECT_EQ(b.buffers, 4);
	EXPECT_EQ(out[0], 0.25f);

	// Removal: told with index -1; a hole in the middle stays, the last entry shortens the list.
	audiosys_bus_unregister_on(&bus, &a);
	EXPECT_EQ(a.removed, 1);
	EXPECT_EQ(bus.bus_count, 2);
	audiosys_bus_unregister_on(&bus, &b);
	EXPECT_EQ(bus.bus_count, 1);

	// Registration from several threads while the callback runs.
	std::vector<bus_source> many(64);
	std::thread t1(
	    [&]
	    {
		    for (int i = 0; i < 32; i++) audiosys_bus_register_on(&bus, bus_source_cb, &many[i], i % 2, 5.);
	    });
	std::thread t2(
	    [&]
	    {
		    for (int i = 32; i < 64; i++) audiosys_bus_register_on(&bus, bus_source_cb, &many[i], i % 2, 5.);
	    });
	for (int i = 0; i < 50; i++) run();
	t1.join();
	t2.join();
	EXPECT_EQ(bus.bus_count, 65); // after the hole left by a
	std::vector<int> seen(65, 0);
	for (int i = 0; i < 64; i++)
	{
		const int idx = audiosys_bus_register_on(&bus, bus_source_cb, &many[i], 0, 5.);
		ASSERT_GE(idx, 1);
		ASSERT_LT(idx, 65);
		seen[idx]++;
	}
	for (int i = 1; i < 65; i++) EXPECT_EQ(seen[i], 1) << i;
	EXPECT_EQ(bus.bus_count, 65);
	audiosys_state_free(&bus);
}
