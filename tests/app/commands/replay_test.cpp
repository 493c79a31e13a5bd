// Files from elsewhere replayed from a temporary folder: what they may save, quitting, damaged and cut lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/interp_fixture.h"
#include "support/test_files.h"

namespace
{
bool exists(const std::string &p)
{
	// lstat looks at the name itself, so a link whose target is not there still counts as
	// existing.
	struct stat st;
	return lstat(p.c_str(), &st) == 0;
}

// Capturing starts when the object is made and ends at text(), so text() can be called once, and
// what is printed after it is not caught.
struct capture_stderr
{
	capture_stderr() { testing::internal::CaptureStderr(); }
	std::string text() { return testing::internal::GetCapturedStderr(); }
};

const char *const small_doc = "Glimmerquill Archive v1.2.3\nClear image\nDimensions 8 px x 4 px\nNew layer \"a\"\n";
} // namespace

TEST(Replay, SavesStayInsideTheFilesFolder)
{
	interp_fixture f;
	const std::string outside = vn_test_tmpdir("interp_outside");
	mkdir((f.dir + "/sub").c_str(), 0755);
	// Two ways out through links: a folder that leads outside, and a file name whose target
	// outside does not exist yet. A check of the path's text alone would accept both.
	ASSERT_EQ(symlink(outside.c_str(), (f.dir + "/out").c_str()), 0);
	ASSERT_EQ(symlink((outside + "/linked.png").c_str(), (f.dir + "/linked.png").c_str()), 0);
	const std::string name = "$(touch pwned)";

	capture_stderr err;
	f.replay(std::string(small_doc) + "Save \"" + outside + "/abs.png\"\n" + "Save \"../escape.png\"\n" +
	         "Save \"sub/../../escape2.png\"\n" + "Save \"out/through_link.png\"\n" + "Save \"linked.png\"\n" +
	         "Save \"inj\\n/tmp/x.png\"\n" + "Save \"missing/deep.png\"\n" + "Save \"sub/ok.png\"\n" +
	         "Save \"here.png\"\n" + "New layer \"" + name + "\"\n" + "Save \"" + name + ".png\"\n" + "Save \"" +
	         f.dir + "/absolute_inside.bmp\"\n");
	const std::string msg = err.text();

	for (const char *p : {"/abs.png", "/through_link.png", "/linked.png"}) EXPECT_FALSE(exists(outside + p)) << p;
	EXPECT_FALSE(exists(f.dir + "/../escape.png"));
	EXPECT_FALSE(exists(f.dir + "/../escape2.png"));
	EXPECT_FALSE(exists(f.dir + "/missing"));
	EXPECT_TRUE(exists(f.dir + "/sub/ok.png"));
	EXPECT_TRUE(exists(f.dir + "/here.png"));
	EXPECT_TRUE(exists(f.dir + "/absolute_inside.bmp"));
	EXPECT_TRUE(exists(f.dir + "/" + name + ".png")); // a name, never run
	EXPECT_FALSE(exists(f.dir + "/pwned"));
	EXPECT_FALSE(exists("pwned"));
	// Layer 0 is the "a" of small_doc.
	EXPECT_STREQ(f.layer(1)->name, name.c_str());
	// Refusals name the file and the line
	EXPECT_NE(msg.find("test.gqa:5: Save refused"), std::string::npos);
	EXPECT_NE(msg.find("test.gqa:10: Save refused"), std::string::npos);

	// The user's own lines are not confined, and the working folder never changes
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
	f.run("Save \"" + outside + "/mine.png\"");
	EXPECT_TRUE(exists(outside + "/mine.png"));
	// The relative name ends up in the replayed file's folder although the working folder is
	// another one, so it is resolved without chdir.
	f.replay("Save \"rel.png\"\n", LINES_TRUSTED);
	EXPECT_TRUE(exists(f.dir + "/rel.png"));
	char cwd2[4096];
	ASSERT_NE(getcwd(cwd2, sizeof cwd2), nullptr);
	EXPECT_STREQ(cwd, cwd2);
}

TEST(Replay, QuitOnlyFromTheUsersOwnLines)
{
	interp_fixture f;
	capture_stderr err;
	f.replay("Quit\n");
	EXPECT_EQ(key[KEY_QUIT].load(), 0);
	EXPECT_NE(err.text().find("test.gqa:1: Quit refused"), std::string::npos);
	f.replay("Quit\n", LINES_SCRIPT);
	EXPECT_EQ(key[KEY_QUIT].load(), 1);
	key[KEY_QUIT] = 0;
	f.run("Quit");
	EXPECT_EQ(key[KEY_QUIT].load(), 1);
	key[KEY_QUIT] = 0;

	// A script's Saves are confined all the same
	const std::string outside = vn_test_tmpdir("interp_outside");
	f.replay(std::string(small_doc) + "Save \"" + outside + "/s.png\"\n", LINES_SCRIPT);
	EXPECT_FALSE(exists(outside + "/s.png"));
}

TEST(Replay, HugeSizesAreRefusedBeforeAllocating)
{
	interp_fixture f;
	f.replay(small_doc);
	ASSERT_EQ(f.doc.width, 8);
	capture_stderr err;
	// The first size is 10^16 pixels, far past what a 32-bit product holds. The last image is
	// modest, but its 10000 values need 50000 characters and the text ends right after the
	// heading.
	f.replay("Dimensions 100000000 px x 100000000 px\nCrop 3000000 px x 3000 px\nNew original sound (1999999999 "
	         "samples)\nNew original image (60000 x 60000)\nNew original image (100 x 100)\nBase85 10000 words\n");
	const std::string msg = err.text();
	// The document from the first replay must stand as it was, with nothing half resized.
	EXPECT_EQ(f.doc.width, 8);
	EXPECT_EQ(f.doc.height, 4);
	EXPECT_EQ(orig_len, 0);
	EXPECT_EQ(f.doc.orig_image, nullptr);
	EXPECT_NE(msg.find("test.gqa:1: Dimensions: 100000000 px x 100000000 px is not a valid size"),
	          std::string::npos);
	EXPECT_NE(msg.find("test.gqa:3: New original sound"), std::string::npos);
	EXPECT_NE(msg.find("test.gqa:5: New original image of 100 x 100 values refused"), std::string::npos);
}

// Every cut of a small project replays without harm: no crash, nothing half applied, nothing written outside.
TEST(Replay, EveryTruncationOfASmallProject)
{
	std::vector<float> px(8 * 4);
	// Values start at 0.25, so none is zero and a zero in the layer can only mean that no data was
	// applied.
	for (size_t i = 0; i < px.size(); i++) px[i] = 0.25f + (float)i;
	std::vector<float *> rows = {&px[0], &px[8], &px[16], &px[24]};
	// The pair holds the Base85 heading and the line of data that belongs to it.
	auto blk = base85_block(rows.data(), 4, 8);
	std::vector<float> o(20, 0.5f);
	float *orow = o.data();
	auto oblk = base85_block(&orow, 1, 20);
	const std::string project = std::string(small_doc) + "Gamma 2\n" + blk.first + "\n" + blk.second + "\n" +
	                            "New original sound (20 samples)\nSamplerate 44100 Hz\n" + oblk.first + "\n" +
	                            oblk.second + "\n" + "Title \"t\"\nSave \"out.png\"\n";
	// Runs up to and including the full length, so the uncut project is tried as well. Each cut
	// gets a new fixture and so a new document.
	for (size_t cut = 0; cut <= project.size(); cut++)
	{
		interp_fixture f;
		testing::internal::CaptureStderr();
		f.replay(project.substr(0, cut));
		testing::internal::GetCapturedStderr();
		// The layer is either all zero or all there
		if (f.doc.count == 1 && f.layer(0)->data)
		{
			// The first pixel decides which of the two states is expected, and all the others must
			// agree with it.
			const bool zero = f.layer(0)->data[0][0] == 0.f;
			for (int y = 0; y < 4; y++)
				for (int x = 0; x < 8; x++)
					ASSERT_EQ(f.layer(0)->data[y][x], zero ? 0.f : px[(size_t)y * 8 + x]) << cut;
		}
		if (orig_len > 0)
		{
			ASSERT_TRUE(orig_snd[0] == 0.f || orig_snd[0] == 0.5f) << cut;
		}
		if (exists(f.dir + "/out.png"))
		{
			// One character less than the whole loses only the last newline, and Save still runs.
			// Any shorter cut loses the closing quote, and then no file may appear.
			ASSERT_GE(cut, project.size() - 1) << cut;
		}
	}
}
