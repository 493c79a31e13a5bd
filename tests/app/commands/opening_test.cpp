// Opening and importing sounds and images: loading into the slot, reception into the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/commands/archive.h"
#include "app/commands/doc_files.h"
#include "app/ui/import_thread.h"
#include "app/engine/analysis.h"
#include "support/interp_fixture.h"
#include "support/recorded_history.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/sound_write.h"
#include "vantorlib/platform/system_info.h"

namespace
{
// A w x h PNG, 1.0 inside the rectangle [x0, x1) x [y0, y1), 0 elsewhere.
std::string make_png(const std::string &dir, const char *name, int w, int h, int x0, int y0, int x1, int y1)
{
	float **im = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) im[y][x] = 1.f;
	const std::string path = dir + "/" + name;
	EXPECT_EQ(save_image_gq(im, w, h, path.c_str()), 1);
	free_2d(im, 1);
	return path;
}

void open_and_receive(interp_fixture &f, const std::string &line)
{
	f.run(line);
	loaded_file_reception(f.s);
}
} // namespace

TEST(Opening, SizesAndResolutions)
{
	EXPECT_EQ(calc_height_from_bpo(60.f, 27.5f, 20000.f), 571);
	EXPECT_EQ(calc_height_from_bpo(60.f, 100.f, 50.f), 1);
	EXPECT_FLOAT_EQ(calc_bpo_from_height_values(61, 100.f, 200.f), 60.f);
	EXPECT_EQ(calc_width_from_duration(10., 100.f), 1001);
	EXPECT_FLOAT_EQ(calc_duration_from_width(NULL, 1001, 100.f), 10.f);
	analysis_params_t p = {0.f, -1.f, NAN, -2.f, 0.f, -1.f, 5000.f};
	sanitize_analysis_params(&p);
	EXPECT_FLOAT_EQ(p.max_freq, 55.f);
	EXPECT_FLOAT_EQ(p.pps, 100.f);
	EXPECT_FLOAT_EQ(p.logbase, 2.f);
}

TEST(Opening, OpenASoundMadeBySox)
{
	interp_fixture f(44100);
	const std::string wav = f.dir + "/tone.wav";
	const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 10 sine 440 gain -6 2>/dev/null";
	ASSERT_EQ(system(cmd.c_str()), 0);
	std::vector<control_t> controls(CTRL_COUNT);
	ctrl = controls.data();

	// The path is found beside the document when it is not found as given
	open_and_receive(f, "Open \"elsewhere/tone.wav\"");
	ctrl = NULL;
	ASSERT_EQ(f.doc.count, 1);
	EXPECT_EQ(f.doc.width, 1000);
	EXPECT_EQ(f.doc.height, 571);
	EXPECT_STREQ(f.layer(0)->name, "tone.wav");
	EXPECT_EQ(orig_len, 441000);
	EXPECT_EQ(f.doc.orig_w, 1000);
	EXPECT_EQ(f.doc.orig_h, 571);
	ASSERT_NE(f.layer(0)->orig, nullptr);
	EXPECT_STREQ(input_audio_name, "tone.wav");
	EXPECT_FLOAT_EQ(controls[CTRL_MAX_FREQ].value.load(), 20000.f);
	EXPECT_EQ(f.s->loader.done.load(), 0);
	// The brightest row is the one of 440 Hz
	int best = 0;
	for (int y = 0; y < f.doc.height; y++)
		if (f.layer(0)->data[y][500] > f.layer(0)->data[best][500]) best = y;
	const float row440 = 570.f - 60.f * log2f(440.f / 27.5f);
	EXPECT_NEAR(best, row440, 2.f);

	// Imported as a layer into a narrower document: extended along time, fitted along frequency
	f.run("Crop 500 px x 571 px");
	open_and_receive(f, "Import \"" + wav + "\" hextend vfit");
	ASSERT_EQ(f.doc.count, 2);
	EXPECT_EQ(f.doc.width, 1000);
	EXPECT_EQ(f.doc.height, 571);
	EXPECT_GT(f.layer(1)->data[(int)nearbyintf(row440)][900], 0.5f);
	EXPECT_EQ(orig_len, 441000); // an import keeps the original sound

	// A failed load changes nothing
	testing::internal::CaptureStderr();
	vn_test_write_file(f.dir, "broken.wav", "RIFF....WAVEjunk");
	open_and_receive(f, "Open \"" + f.dir + "/broken.wav\"");
	open_and_receive(f, "Open \"" + f.dir + "/nothing.png\"");
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(f.doc.count, 2);
	EXPECT_EQ(f.doc.width, 1000);
	EXPECT_EQ(orig_len, 441000);
}

// Sounds of rates far from the document's and of many channels open as any other: each a tone of 440 Hz (in its
// first channel) whose brightest row is the one of 440 Hz, over the sound's duration.
TEST(Opening, SoundsOfAnyRateAndChannelCountOpen)
{
	struct rate_case
	{
		int rate, channels;
	};
	const rate_case cases[] = {{500000, 1}, {768000, 1}, {2000, 1}, {44100, 300}};
	for (const rate_case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
		interp_fixture f(44100);
		const size_t frames = (size_t)c.rate / 2;
		std::vector<float> v(frames * c.channels);
		for (size_t i = 0; i < frames; i++)
			v[i * c.channels] = 0.5f * (float)sin(2. * M_PI * 440. * i / c.rate);
		const std::string wav = f.dir + "/tone.wav";
		ASSERT_EQ(save_sound_wav_fl32_file(wav.c_str(), v.data(), frames, c.channels, c.rate), 1);
		testing::internal::CaptureStderr();
		open_and_receive(f, "Open \"" + wav + "\"");
		const std::string said = testing::internal::GetCapturedStderr();
		ASSERT_EQ(f.doc.count, 1) << said;
		EXPECT_EQ(orig_len, 22050);
		EXPECT_EQ(f.doc.width, 50);
		int best = 0;
		for (int y = 0; y < f.doc.height; y++)
			if (f.layer(0)->data[y][25] > f.layer(0)->data[best][25]) best = y;
		EXPECT_NEAR(best, 570.f - 60.f * log2f(440.f / 27.5f), 2.f);
	}
}

// The opened sound's analysed image is copied once: the layer's original and the document's original image are
// one block, released and replaced one at a time without freeing what the other holds (ASan), and saved as before.
TEST(Opening, AnOpenedSoundKeepsOneOriginalForItsLayerAndTheDocument)
{
	interp_fixture f(44100);
	const std::string wav = f.dir + "/one.wav";
	ASSERT_EQ(system(("sox -n -r 44100 -c 1 '" + wav + "' synth 2 sine 880 2>/dev/null").c_str()), 0);
	open_and_receive(f, "Open \"" + wav + "\"");
	ASSERT_EQ(f.doc.count, 1);
	const int w = f.doc.width, h = f.doc.height;
	ASSERT_EQ(w, 200);
	ASSERT_NE(f.doc.orig_image, nullptr);
	EXPECT_EQ(f.doc.orig_image, f.layer(0)->orig);
	EXPECT_NE(f.layer(0)->orig, f.layer(0)->data);
	for (int y = 0; y < h; y++)
		ASSERT_EQ(memcmp(f.doc.orig_image[y], f.layer(0)->data[y], (size_t)w * sizeof(float)), 0) << y;
	ASSERT_EQ(orig_len, 88200);
	float peak = 0.f;
	for (int i = 0; i < orig_len; i++) peak = std::max(peak, fabsf(orig_snd[i]));
	EXPECT_GT(peak, 0.5f);

	// Saved and loaded back, both originals hold the analysed image
	const std::string project = f.dir + "/one.gqa";
	ASSERT_EQ(save_archive_status(project.c_str(), f.s, ""), 1);
	{
		interp_fixture g(44100);
		own_history hist(g.dir, false);
		load_archive(project.c_str(), g.s, g.title, NULL, &g.redraw, LINES_FROM_ELSEWHERE);
		ASSERT_NE(g.doc.orig_image, nullptr);
		ASSERT_NE(g.layer(0)->orig, nullptr);
		for (int y = 0; y < h; y++)
		{
			ASSERT_EQ(memcmp(g.doc.orig_image[y], f.doc.orig_image[y], (size_t)w * sizeof(float)), 0) << y;
			ASSERT_EQ(memcmp(g.layer(0)->orig[y], f.doc.orig_image[y], (size_t)w * sizeof(float)), 0) << y;
		}
	}

	// A rescale replaces the layer's original and leaves the document's
	float **orig = f.doc.orig_image;
	const float v = orig[h / 2][w / 2];
	f.run("Rescale image 100 % x 300 px");
	EXPECT_EQ(f.layer(0)->orig_h, 300);
	EXPECT_EQ(f.doc.orig_image, orig);
	EXPECT_EQ(f.doc.orig_image[h / 2][w / 2], v);
	// Cleared, the layers go and the original image stays; a second open replaces it
	f.run("Clear image");
	EXPECT_EQ(f.doc.orig_image[h / 2][w / 2], v);
	open_and_receive(f, "Open \"" + wav + "\"");
	EXPECT_EQ(f.doc.orig_image, f.layer(0)->orig);
	f.run("New layer \"two\"");
	f.run("Selected layer 0");
	f.run("Delete layer");
	ASSERT_EQ(f.doc.count, 1);
	ASSERT_NE(f.doc.orig_image, nullptr);
	EXPECT_EQ(f.doc.orig_image[h / 2][w / 2], v);
}

TEST(Opening, AnalysisCommandsRecorded)
{
	interp_fixture f;
	f.s->anal_params = {30.f, 15000.f, 80.f, 50.f, 48.f, 12.f, 1.5f};
	key[KEY_CONST_TIME_RES] = 1;
	key[KEY_RIGHT_CHANNEL] = 1;
	print_analysis_commands(f.s);
	const std::vector<std::string> want = {"Analysis frequency range 30 Hz - 15000 Hz",
	                                       "Analysis frequency scale 1.5",
	                                       "Analysis time resolution 80 px/s",
	                                       "Analysis pitch resolution 48 px/octave",
	                                       "Analysis minimum pitch resolution 0 px/octave",
	                                       "Analysis transition time resolution 50 px/s",
	                                       "Analysis right channel only"};
	EXPECT_EQ(f.ed.lines, want);
	// Replayed, they give the same parameters
	f.s->anal_params = {};
	for (const std::string &l : want) f.run(l);
	EXPECT_FLOAT_EQ(f.s->anal_params.min_freq, 30.f);
	EXPECT_FLOAT_EQ(f.s->anal_params.logbase, 1.5f);
	EXPECT_FLOAT_EQ(f.s->anal_params.transition_pps, 50.f);
}

TEST(Opening, OpenAnImage)
{
	interp_fixture f;
	const std::string png = make_png(f.dir, "pic.png", 40, 30, 0, 0, 10, 5);
	open_and_receive(f, "Open \"" + png + "\"");
	ASSERT_EQ(f.doc.count, 1);
	EXPECT_EQ(f.doc.width, 40);
	EXPECT_EQ(f.doc.height, 30);
	EXPECT_FLOAT_EQ(f.layer(0)->data[0][0], 1.f);
	EXPECT_FLOAT_EQ(f.layer(0)->data[10][20], 0.f);
	ASSERT_NE(f.doc.colour, nullptr);
	EXPECT_EQ(f.doc.colour[0], 85); // white recoloured without its brightness
	EXPECT_EQ(orig_len, 0);
}

TEST(Opening, ImportModes)
{
	const struct
	{
		const char *modes;
		int w, h;   // the document afterwards
		int iw, ih; // the image
		float at_0_0, at_end;
	} cases[] = {
	    {"hfit vfit", 1000, 600, 500, 300, 1.f, 1.f},   // scaled to the whole layer
	    {"hcrop vcrop", 1000, 600, 500, 300, 1.f, 0.f}, // at scale 1, the rest 0
	    {"hextend vextend", 1000, 600, 500, 300, 1.f, 0.f},
	    {"hextend vfit", 1500, 600, 1500, 300, 1.f, 1.f}, // the document first grows
	    {"", 1500, 600, 1500, 300, 1.f, 1.f},             // extend and fit by default
	};
	for (const auto &c : cases)
	{
		interp_fixture f;
		f.run("Dimensions 1000 px x 600 px");
		f.run("New layer \"base\"");
		const std::string png = make_png(f.dir, "imp.png", c.iw, c.ih, 0, 0, c.iw, c.ih);
		open_and_receive(f, "Import \"" + png + "\" " + c.modes);
		ASSERT_EQ(f.doc.count, 2) << c.modes;
		EXPECT_EQ(f.doc.width, c.w) << c.modes;
		EXPECT_EQ(f.doc.height, c.h) << c.modes;
		EXPECT_EQ(f.doc.selected, 1);
		EXPECT_STREQ(f.layer(1)->name, "imp.png");
		EXPECT_NEAR(f.layer(1)->data[0][0], c.at_0_0, 1e-3) << c.modes;
		EXPECT_NEAR(f.layer(1)->data[c.h - 1][c.w - 1], c.at_end, 1e-3) << c.modes;
		EXPECT_EQ(f.layer(0)->data[0][0], 0.f);
	}
}

TEST(Opening, ImportIntoAnEmptyDocumentTakesItsSize)
{
	interp_fixture f;
	const std::string png = make_png(f.dir, "imp.png", 50, 20, 0, 0, 5, 5);
	open_and_receive(f, "Import \"" + png + "\" hcrop vfit");
	ASSERT_EQ(f.doc.count, 1);
	EXPECT_EQ(f.doc.width, 50);
	EXPECT_EQ(f.doc.height, 20);
	EXPECT_FLOAT_EQ(f.layer(0)->data[4][4], 1.f);
}

TEST(Opening, ResolveOpenPath)
{
	const std::string dir = vn_test_tmpdir("resolve");
	vn_test_write_file(dir, "here.png", "x");
	char out[4096];
	EXPECT_EQ(resolve_open_path("", out, dir.c_str()), nullptr);
	EXPECT_EQ(resolve_open_path(NULL, out, dir.c_str()), nullptr);
	ASSERT_NE(resolve_open_path((dir + "/here.png").c_str(), out, "/nonexistent"), nullptr);
	EXPECT_EQ(std::string(out), dir + "/here.png");
	ASSERT_NE(resolve_open_path("/moved/away/here.png", out, dir.c_str()), nullptr);
	EXPECT_EQ(std::string(out), dir + "/here.png");
	ASSERT_NE(resolve_open_path("/moved/away/gone.png", out, dir.c_str()), nullptr);
	EXPECT_STREQ(out, "");
}

// The import thread runs the line; the editor refresh waits for the main thread, which receives the file.
TEST(Opening, OpenOnTheImportThread)
{
	interp_fixture f;
	const std::string png = make_png(f.dir, "t.png", 16, 8, 0, 0, 4, 4);
	const int before = f.ed.refreshes;
	std::thread t([&] { f.run("Open \"" + png + "\""); });
	t.join();
	EXPECT_EQ(f.ed.refreshes, before);
	EXPECT_EQ(f.s->loader.done.load(), 1);
	EXPECT_EQ(f.doc.count, 0); // nothing changes before reception
	loaded_file_reception(f.s);
	EXPECT_GT(f.ed.refreshes, before);
	EXPECT_EQ(f.doc.count, 1);
	EXPECT_EQ(f.doc.width, 16);
}

namespace
{
// A mono float WAV of seconds of noise at 44.1 kHz in dir.
std::string noise_wav(const std::string &dir, const char *name, double seconds)
{
	const size_t n = (size_t)(seconds * 44100);
	std::vector<float> x(n);
	uint32_t r = 1;
	for (float &v : x)
	{
		r = r * 1664525u + 1013904223u;
		v = (float)(int32_t)r * (0.25f / 2147483648.f);
	}
	const std::string path = dir + "/" + name;
	EXPECT_EQ(save_sound_fl32_file(path.c_str(), x.data(), n, 1, 44100), 1);
	return path;
}

// Starts the editor's open of path on the import thread, with one synthesis worker as the editor's start-up sets.
void start_open(interp_fixture &f, import_thread_data_t *d, const std::string &path)
{
	d->progress = 0;
	d->is_import = d->rescale = 0;
	d->rescale_height = 1;
	d->ctrl = NULL;
	d->screen_dirty = NULL;
	d->sound = f.s;
	d->path = strdup(path.c_str());
	interp_install(); // the thread's lines run through the recorder
	d->methods = xyi(2, 1);
	import_thread_start(d);
}
} // namespace

// The editor runs one synthesis worker, yet an opened sound is analysed on every core.
TEST(Opening, AnOpenAnalysesOnEveryCore)
{
	interp_fixture f(44100);
	ASSERT_EQ(CORE_COUNT, 1);
	const std::string wav = noise_wav(f.dir, "n.wav", 2.);
	static import_thread_data_t d;
	anal_threads_used = 0;
	start_open(f, &d, wav);
	ASSERT_TRUE(vn_wait_sleeping("the open to end", []() { return !import_thread_running(); }));
	import_thread_join();
	loaded_file_reception(f.s);
	ASSERT_EQ(f.doc.count, 1);
	EXPECT_EQ(f.doc.height, 571);
	const int cores = vn_worker_core_count(); // the physical cores this process may run on
	EXPECT_EQ(anal_threads_used.load(), cores < 571 ? cores : 571);
	if (cores > 1)
	{
		EXPECT_GT(anal_threads_used.load(), 1);
	}
	EXPECT_EQ(CORE_COUNT, 1);
}

// Stopping a load (the slot's own thread, or the import thread as a new open or the shut-down stops it) ends its
// analysis within a row: no image, nothing received, the document as it was and the stop flag lowered again.
TEST(Opening, StoppingALoadEndsItsAnalysisAndInstallsNothing)
{
	interp_fixture f(44100);
	const std::string wav = noise_wav(f.dir, "long.wav", 60.);
	f.run("Dimensions 40 px x 30 px");
	anal_threads = 1; // many rows left when the stop comes
	for (int way = 0; way < 2; way++)
	{
		SCOPED_TRACE(way ? "import thread" : "slot thread");
		static import_thread_data_t d;
		anal_progress = -1.;
		testing::internal::CaptureStderr();
		if (way == 0)
			load_file_caller(f.s, wav.c_str());
		else
			start_open(f, &d, wav);
		vn_wait_sleeping(
		    "the analysis under way", []() { return anal_progress.load() >= 0. && anal_progress.load() < 1.; },
		    []() { return "progress " + std::to_string(anal_progress.load()); });
		if (way == 0)
			file_loader_cancel(&f.s->loader);
		else
			import_thread_join();
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("the analysis was stopped"), std::string::npos) << err;
		EXPECT_LT(anal_progress.load(), 1.);
		EXPECT_EQ(anal_stop.load(), 0);
		EXPECT_EQ(f.s->loader.done.load(), 0);
		EXPECT_EQ(f.s->loader.image, nullptr);
		EXPECT_EQ(f.s->loader.samples, nullptr);
		loaded_file_reception(f.s);
		EXPECT_EQ(f.doc.count, 0);
		EXPECT_EQ(f.doc.width, 40);
		EXPECT_EQ(orig_len, 0);
	}
	anal_threads = 0;
}
