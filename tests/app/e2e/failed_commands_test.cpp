// Commands that cannot be carried out change nothing: a line refused for want of memory leaves the document, its
// layers, the selection and the undo as they were, says so, and fails the batch; the lines after it run on the
// document as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands/interpreter.h"
#include "app/commands/opening.h"
#include "app/commands/os.h"
#include "app/document/layers.h"
#include "app/ui/dialog_duration.h"
#include "app/ui/dialog_import.h"
#include "stb_image.h"
#include "stb_image_write.h"
#include "support/editor_run.h"
#include "support/headless_frame.h"
#include "support/interp_fixture.h"
#include "support/wait.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace
{

int make_tone_file(const std::string &path, double seconds)
{
	const std::string cmd =
	    "sox -n -r 44100 '" + path + "' synth " + std::to_string(seconds) + " sine 1000 vol 0.5 2>/dev/null";
	return system(cmd.c_str());
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The brightest value of each column of a picture (its first channel); empty when it cannot be read.
std::vector<int> column_peaks(const std::string &path)
{
	int w = 0, h = 0, n = 0;
	unsigned char *px = stbi_load(path.c_str(), &w, &h, &n, 1);
	std::vector<int> peaks;
	if (px == NULL) return peaks;
	peaks.assign((size_t)w, 0);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) peaks[(size_t)x] = std::max<int>(peaks[(size_t)x], px[(size_t)y * w + x]);
	stbi_image_free(px);
	return peaks;
}

int bright_columns(const std::vector<int> &peaks, int from, int to)
{
	int n = 0;
	for (int x = from; x < to && x < (int)peaks.size(); x++) n += peaks[(size_t)x] > 32;
	return n;
}

// A 10-minute tone opened, a 1-s tone imported over it, the document cropped to 300 columns and its picture saved:
// columns 100 to 299 are the 10-minute tone's, which the import must never take.
struct import_session
{
	std::string dir = vn_test_tmpdir("failed_import");
	bool ok = make_tone_file(dir + "/ten.wav", 600.) == 0 && make_tone_file(dir + "/one.wav", 1.) == 0;
	import_session()
	{
		vn_test_write_file(
		    dir + "/run.gqa",
		    "Open \"ten.wav\"\nImport \"one.wav\"\nCrop 300 px x 571 px\nSave \"o.png\"\nQuit\n");
	}
	// The session run with in_child setting the child's limits: done with the picture whole, or refused aloud with
	// an error status and, where a picture was saved, that picture whole; never killed.
	void run_and_check(const std::string &what, const std::function<void()> &in_child)
	{
		SCOPED_TRACE(what);
		unlink((dir + "/o.png").c_str());
		const run_result r = run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, {}, in_child);
		const std::vector<int> peaks = column_peaks(dir + "/o.png");
		testing::Test::RecordProperty(what, "exit " + std::to_string(r.status) + ", bright columns 100-299: " +
		                                        std::to_string(bright_columns(peaks, 100, 300)));
		EXPECT_LT(r.status, 128) << "killed by a signal\n" << r.err.substr(0, 3000);
		EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err.substr(0, 3000);
		if (r.status == 0)
		{
			EXPECT_EQ(peaks.size(), 300u) << "done, but no picture of 300 columns\n" << r.err;
		}
		if (!peaks.empty())
		{
			EXPECT_EQ(bright_columns(peaks, 100, 300), 200) << "the 10-minute picture was lost\n" << r.err;
		}
		if (r.status != 0)
		{
			EXPECT_NE(r.err.find("memory"), std::string::npos) << "not said\n" << r.err;
		}
	}
};

std::function<void()> limited(int resource, int mb)
{
	return [resource, mb]
	{
		vn_test_at_most_cpus(2);
		struct rlimit rl = {(rlim_t)mb << 20, (rlim_t)mb << 20};
		if (setrlimit(resource, &rl) != 0) _exit(126);
	};
}
#endif

} // namespace

// Under data and address-space limits about what the session takes, the import is done or refused, never written
// over the opened picture.
TEST(FailedCommands, AnImportUnderMemoryLimitsKeepsThePicture)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizer's shadow memory cannot run under a data or address-space limit; make test runs "
	                "this in a release tree of its own";
#else
	import_session session;
	ASSERT_TRUE(session.ok) << "sox could not make the tones";
	// among them those where the imported picture once took the opened one's place (975 and 1100 MB of data,
	// 1000 MB of address space)
	for (int mb : {950, 975, 1000, 1100})
		session.run_and_check("data limit " + std::to_string(mb) + " MB", limited(RLIMIT_DATA, mb));
	for (int mb : {1000, 1100, 1200})
		session.run_and_check("address space " + std::to_string(mb) + " MB", limited(RLIMIT_AS, mb));
#endif
}

TEST(FailedCommands, AnImportInAMemoryCgroupKeepsThePicture)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "the sanitizer's shadow memory, which the cgroup counts, is a multiple of the program's own; make "
	       "test runs this in a release tree of its own";
#else
	const memory_cgroup cg((int64_t)900 << 20);
	if (!cg.skip.empty()) GTEST_SKIP() << cg.skip;
	import_session session;
	ASSERT_TRUE(session.ok) << "sox could not make the tones";
	session.run_and_check("a cgroup of 900 MiB", cg.enter());
#endif
}

namespace
{

// What a refused line must leave as it was.
struct doc_state
{
	int width, height, count, selected, undo_kind, undo_index;
	float **undo;
	std::vector<float **> planes;
	std::vector<std::string> names;
	double sum;
	bool operator==(const doc_state &) const = default;
};

doc_state state_of(const layered_image_t &d)
{
	doc_state st{d.width, d.height, d.count, d.selected, d.undo_kind, d.undo_index, d.undo, {}, {}, 0.};
	for (int i = 0; i < d.count; i++)
	{
		st.planes.push_back(d.layers[i].data);
		st.names.push_back(d.layers[i].name ? d.layers[i].name : "");
		for (int y = 0; d.layers[i].data && y < d.height; y++)
			for (int x = 0; x < d.width; x++) st.sum += d.layers[i].data[y][x] * (1. + i + 1e-3 * x);
	}
	return st;
}

} // namespace

// Each command that would make planes, refused in too little memory: the document, its layers, the selection and
// the undo are as before it, and the line is refused in words.
TEST(FailedCommands, ARefusedCommandLeavesTheDocumentAsItWas)
{
	interp_fixture f;
	f.run("Dimensions 2000 px x 1000 px");
	f.run("New layer \"under\"");
	f.run("New layer \"over\"");
	for (int x = 0; x < 2000; x++) f.layer(0)->data[x % 1000][x] = 1.f, f.layer(1)->data[500][x] = 0.5f;
	f.run("Selected layer 0");
	f.run("Gamma 2"); // something to undo
	const std::string tone = f.dir + "/one.wav";
	ASSERT_EQ(make_tone_file(tone, 1.), 0);
	const doc_state before = state_of(f.doc);
	ASSERT_EQ(before.undo_kind, UNDO_PIXELS);

	for (const char *line :
	     {"New layer \"more\"", "Duplicate layer", "Merge all to new layer", "Crop 2500 px x 1000 px",
	      "Dimensions 3000 px x 1200 px", "Rescale image 150 % x 100 %", "Import \"one.wav\" hfit vfit"})
	{
		SCOPED_TRACE(line);
		const bool import = strncmp(line, "Import", 6) == 0;
		if (import) f.run(line); // loaded with room; received without it
		testing::internal::CaptureStderr();
		{
			vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str());
			if (import)
			{
				ASSERT_TRUE(f.s->loader.done.load()) << "the import was not loaded";
				interp_last_line_unknown = interp_last_line_reported = 0;
				loaded_file_reception(f.s);
			}
			else
				f.run(line);
		}
		const std::string err = testing::internal::GetCapturedStderr();
		if (import) message_box_due_forget("Import failed"); // the box a window would show
		EXPECT_TRUE(interp_line_refused()) << err;
		EXPECT_NE(err.find("memory"), std::string::npos) << err;
		EXPECT_TRUE(state_of(f.doc) == before) << "the document changed\n" << err;
	}
	// and what was kept still works: Undo takes the gamma back
	EXPECT_EQ(layer_undo(&f.doc), 1);
}

namespace
{

// A dark picture of w x h with a bright diagonal, written as dir/name.
std::string picture_png(const std::string &dir, const char *name, int w, int h)
{
	std::vector<unsigned char> px((size_t)w * h, 20);
	for (int x = 0; x < w; x++) px[(size_t)(x * (h - 1) / (w - 1)) * w + x] = 255;
	const std::string path = dir + "/" + name;
	return stbi_write_png(path.c_str(), w, h, 1, px.data(), w) ? path : "";
}

struct FailedCommandsWindow : HeadlessFrameTest
{
	// What the boxes said so far, from the scripted answers' log.
	bool box_said(const std::string &title) { return out.find(title + ": ") != std::string::npos; }
};

} // namespace

// In the window, with too little memory left for them: New Layer, Extend/cut duration's Apply and an import of a
// picture each say in a box that they failed, and the picture, the layers, the selection and Undo are as before.
TEST_F(FailedCommandsWindow, RefusedNewLayerCropAndImportAreSaidInABoxAndChangeNothing)
{
	const std::string big = picture_png(dir, "big.png", 2000, 1000),
	                  small = picture_png(dir, "small.png", 300, 200);
	ASSERT_FALSE(big.empty() || small.empty());
	// the boxes of New Layer and Crop; the import dialog's own panel cancelled, its file button's, the import's box
	script("ok\nok\ncancel\n" + small + "\nok\n");
	for (std::string text, title; message_box_due_take(&text, &title);) // boxes other tests left queued
		;
	start({big});
	ASSERT_TRUE(wait_for_load());
	frames(2);
	const doc_state before = state_of(f->doc);
	ASSERT_EQ(before.count, 1);
	{
		vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str());
		out.clear();
		choose_entry("Layers", "New Layer");
		frames(2);
		EXPECT_TRUE(box_said("New layer failed")) << out;
		EXPECT_TRUE(state_of(f->doc) == before) << "New Layer changed the document";

		out.clear();
		choose_entry("Edit", "Extend/cut duration...");
		frames(2);
		click(dialog_crop_duration_layout(), 70);
		frames(2);
		EXPECT_TRUE(box_said("Crop failed")) << out;
		EXPECT_TRUE(state_of(f->doc) == before) << "Crop changed the document";
		key[KEY_CROP_DURATION_DIALOG] = 0;
	}

	// the picture loaded with room, then received without it: the Load click's frame starts the load after the
	// frame's reception, and no frame runs until the load is done and the room is gone
	out.clear();
	choose_entry("File", "Open...");
	frames(2);
	gui_layout_t *I = dialog_import_layout();
	click(I, 10);
	frames();
	click(I, 61);
	click(I, 50);
	ASSERT_TRUE(vn_wait_sleeping(
	    "the import to be loaded", [&] { return f->snd.loader.done.load() != 0; },
	    [&]
	    {
		    return out + "\nimport running " + std::to_string(import_thread_running()) + ", layers " +
		           std::to_string(f->doc.count) + ", import dialog " + std::to_string(key[KEY_IMPORT].load());
	    },
	    1, 20));
	{
		vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str());
		EXPECT_TRUE(frames_until(
		    "the import's box", [&] { return box_said("Import failed"); }, [&] { return out; }));
	}
	EXPECT_TRUE(frames_until("the import to end", [&] { return !import_thread_running(); }));
	EXPECT_TRUE(state_of(f->doc) == before) << "the import changed the document";
}
