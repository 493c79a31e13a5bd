// Decoding speed of FLAC, Ogg Vorbis and MP3 from memory, and of the WAV file from disk next to SoX converting the
// same file to raw floats, in seconds of audio decoded per second. Three minutes of stereo 44.1 kHz sound (a chord
// over quiet noise) are encoded at start-up with the Debian tools flac, oggenc and lame; a missing tool (sox
// included) skips its format.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "vantorlib/core/buffer.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/files/sound_read.h"

static const int rate = 44100;
static const double seconds = 180.;

static std::string dir;
// Indexed as the benchmark's argument: 0 FLAC, 1 Ogg Vorbis, 2 MP3. An empty entry means that the
// format could not be encoded, and BM_Decode skips it.
static std::vector<uint8_t> encoded[3];

// Appends the low n bytes of v, lowest first, as WAV headers need: 44100 (0xAC44) with n = 4 gives
// 44 AC 00 00.
static void put_le(std::vector<uint8_t> &b, uint32_t v, int n)
{
	for (int i = 0; i < n; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

static void remove_fixtures()
{
	// rmdir takes only an empty folder, so a new file written there needs its name in this list.
	// Removing a name that was never made just fails.
	for (const char *name : {"src.wav", "s.flac", "s.ogg", "s.mp3", "s.f32"}) remove((dir + "/" + name).c_str());
	rmdir(dir.c_str());
}

static void make_fixtures()
{
	char templ[] = "/tmp/vnbench-sound-XXXXXX";
	if (mkdtemp(templ) == NULL) return;
	dir = templ;
	atexit(remove_fixtures);

	const size_t frames = (size_t)(seconds * rate);
	std::vector<uint8_t> wav;
	wav.reserve(44 + frames * 4);
	wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
	// The RIFF size leaves out its own first 8 bytes: 36 header bytes plus 7,938,000 frames of 4
	// bytes make 31,752,036, in a file of 31,752,044.
	put_le(wav, (uint32_t)(36 + frames * 4), 4);
	wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
	// The fmt chunk: 16 bytes long, format 1 (PCM), 2 channels, the rate, 176,400 bytes per
	// second, then 4 bytes per frame and 16 bits per sample.
	put_le(wav, 16, 4), put_le(wav, 1, 2), put_le(wav, 2, 2), put_le(wav, rate, 4), put_le(wav, rate * 4, 4);
	put_le(wav, 4, 2), put_le(wav, 16, 2);
	wav.insert(wav.end(), {'d', 'a', 't', 'a'});
	put_le(wav, (uint32_t)(frames * 4), 4);
	uint32_t seed = 1;
	for (size_t i = 0; i < frames; i++)
		for (int c = 0; c < 2; c++)
		{
			const double t = (double)i / rate;
			seed = seed * 1103515245u + 12345u;
			const double noise = ((double)(seed >> 16) / 32768. - 1.) * 0.01;
			// The left channel's first tone is 220 Hz, the right one's 330 Hz. The amplitudes add
			// up to at most 0.3 + 0.2 + 0.1 + 0.01 = 0.61, so the 16-bit conversion below cannot
			// overflow.
			const double v = 0.3 * sin(2. * M_PI * (220. + 110. * c) * t) +
			                 0.2 * sin(2. * M_PI * 277.2 * t) +
			                 0.1 * sin(2. * M_PI * 3520. * t * (1. + 0.1 * sin(t))) + noise;
			put_le(wav, (uint16_t)(int16_t)lrint(v * 32767.), 2);
		}
	const std::string src = dir + "/src.wav";
	FILE *f = fopen(src.c_str(), "wb");
	if (f == NULL) return;
	fwrite(wav.data(), 1, wav.size(), f);
	fclose(f);

	// The order has to match names and the indices of encoded.
	const std::string cmds[3] = {
	    "flac -s -f -o '" + dir + "/s.flac' '" + src + "'",
	    "oggenc -Q -q 4 -o '" + dir + "/s.ogg' '" + src + "'",
	    "lame --quiet -b 192 '" + src + "' '" + dir + "/s.mp3'",
	};
	const char *names[3] = {"s.flac", "s.ogg", "s.mp3"};
	for (int k = 0; k < 3; k++)
	{
		// A missing tool makes the shell return non-zero, which leaves this entry empty and goes
		// on to the next format.
		if (system((cmds[k] + " >/dev/null 2>&1").c_str()) != 0) continue;
		size_t size = 0;
		uint8_t *data = load_raw_file((dir + "/" + names[k]).c_str(), &size);
		if (data) encoded[k].assign(data, data + size);
		free(data);
	}
}

static void BM_Decode(benchmark::State &state)
{
	static std::once_flag once;
	std::call_once(once, make_fixtures);
	const int k = (int)state.range(0);
	const std::vector<uint8_t> &e = encoded[k];
	if (e.empty())
	{
		state.SkipWithError("the encoder is missing or failed");
		return;
	}

	// Kept outside the loop because the rate below needs the length of the last decode.
	size_t frames = 0;
	for (auto _ : state)
	{
		int chan = 0, r = 0;
		float *s = NULL;
		if (k == 0)
			s = load_sound_flac_mem(e.data(), e.size(), &frames, &chan, &r);
		else if (k == 1)
		{
			const int64_t n = stb_vorbis_decode_memory_fl32(e.data(), (int)e.size(), &chan, &r, &s);
			// A negative result is an error code; cast directly to size_t it would become a huge
			// length.
			frames = n > 0 ? (size_t)n : 0;
		}
		else
			s = load_mp3_mem_fullarg(e.data(), e.size(), &frames, &chan, &r, calc_bytes_per_sample_f32,
			                         convert_samples_f32_to_f32);
		benchmark::DoNotOptimize(s);
		free(s);
	}
	// Seconds of audio per decode times the decodes, divided by the time taken: ten decodes of 180
	// s in 2 s give 900.
	state.counters["audio_s_per_s"] =
	    benchmark::Counter((double)frames / rate * (double)state.iterations(), benchmark::Counter::kIsRate);
	state.SetLabel(k == 0 ? "FLAC" : k == 1 ? "Ogg Vorbis" : "MP3");
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The WAV file read and decoded by our reader, and converted to raw 32-bit floats by SoX (a whole process).
static void BM_DecodeWav(benchmark::State &state)
{
	static std::once_flag once;
	std::call_once(once, make_fixtures);
	const std::string src = dir + "/src.wav";
	const int sox = (int)state.range(0);
	const std::string cmd = "sox '" + src + "' -t f32 '" + dir + "/s.f32' 2>/dev/null";
	// Checked before the timed loop, so that a missing sox is told apart from a failed conversion.
	if (sox && system("sox --version >/dev/null 2>&1") != 0)
	{
		state.SkipWithError("sox is missing");
		return;
	}
	// SoX reports no length here, so its rate uses the 7,938,000 frames generated; the WAV reader
	// overwrites this with its own count.
	size_t frames = (size_t)(seconds * rate);
	for (auto _ : state)
	{
		if (sox)
		{
			// Each iteration includes starting a shell and SoX, and writing s.f32 anew.
			if (system(cmd.c_str()) != 0)
			{
				state.SkipWithError("sox failed");
				return;
			}
			continue;
		}
		int chan = 0, r = 0;
		float *s = load_sound_wav_file(src.c_str(), &frames, &chan, &r);
		benchmark::DoNotOptimize(s);
		free(s);
	}
	state.counters["audio_s_per_s"] =
	    benchmark::Counter((double)frames / rate * (double)state.iterations(), benchmark::Counter::kIsRate);
	state.SetLabel(sox ? "sox to raw floats" : "WAV reader");
}
// Wall time, since SoX works in a child process whose CPU time is not counted as this one's.
BENCHMARK(BM_DecodeWav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
