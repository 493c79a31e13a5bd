/*
 * Feeds text commands to the interpreter through interp_fixture and checks what they leave behind:
 * the document, the synthesis settings, global state such as key, ctrl and interp, and the words
 * on stderr. A Base85 payload goes to run as a second argument, while replay takes several lines
 * as one file so that messages can carry a line number. Lines in a test build on the state left by
 * those before them, so many expected values hold only in the order written. Refused lines are
 * mostly checked twice, by their message and by the old values staying in place.
 */
#include <gtest/gtest.h>

#include "vantorlib/core/memory.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/commands/controls.h"
#include "app/commands/quoted_args.h"
#include "app/commands/units.h"
#include "support/interp_fixture.h"

namespace
{
// Captures stderr while alive.
struct capture_stderr
{
	// The capture starts here and ends in text(), not when the object goes out of scope.
	// GoogleTest permits one stderr capture at a time, so text() has to run once on this object
	// before another is constructed.
	capture_stderr() { testing::internal::CaptureStderr(); }
	std::string text() { return testing::internal::GetCapturedStderr(); }
};
} // namespace

TEST(Interpreter, LongLinesCommentsAndStampsOnlyRefresh)
{
	interp_fixture f;
	f.run("Dimensions 100 px x 50 px");
	f.doc.redraw_state = 0;
	f.redraw = 0;
	key[KEY_RELAYOUT] = 0;

	// 24 characters of command and 2026 spaces make 2050, one more than the longest line taken.
	// Dimensions does not shrink a document, so a width still at 100 would not show that the line
	// was skipped; the redraw flags staying at 0 do.
	std::string longline = "Dimensions 10 px x 10 px" + std::string(2050 - 24, ' ');
	ASSERT_EQ(longline.size(), 2050u);
	f.run(longline);
	EXPECT_EQ(f.redraw, 0);
	EXPECT_EQ(f.doc.redraw_state.load(), 0);
	EXPECT_EQ(f.doc.width, 100);

	for (const char *l : {"", "// Save \"x.png\"", "Time +0.25 s", "T+0.5s", "Nonsense words"})
	{
		// The line before has raised these flags, so they are lowered again for this one. The
		// refresh count only grows, hence the comparison with its value just before the run.
		f.doc.redraw_state = 0;
		f.redraw = 0;
		key[KEY_RELAYOUT] = 0;
		const int refreshes = f.ed.refreshes;
		f.run(l);
		EXPECT_EQ(f.redraw, 1) << l;
		EXPECT_EQ(f.doc.redraw_state.load(), 3) << l;
		EXPECT_EQ(key[KEY_RELAYOUT].load(), 1) << l;
		EXPECT_EQ(f.ed.refreshes, refreshes + 1) << l;
		EXPECT_EQ(f.doc.width, 100) << l;
		EXPECT_EQ(f.doc.height, 50) << l;
	}
	// 2049 characters are a line
	f.run("Dimensions 200 px x 50 px" + std::string(2049 - 25, ' '));
	// Unlike the 10 px of the overlong line, 200 px is wider than the document, so the new width
	// proves that the line was carried out.
	EXPECT_EQ(f.doc.width, 200);
}

TEST(Interpreter, DimensionsAndCropInUnits)
{
	interp_fixture f;
	f.run("Dimensions 1000 px x 600 px");
	EXPECT_EQ(f.doc.width, 1000);
	EXPECT_EQ(f.doc.height, 600);
	ASSERT_NE(f.doc.image, nullptr);

	// Crop can enlarge as well as cut: 1000 columns become 1001 here. The percentage is taken of
	// the current height, so 100 % keeps the 600 rows.
	f.run("Crop 10 sec x 100 %");
	EXPECT_EQ(f.doc.width, 1001); // 10 s at 100 px/s, plus the first column
	EXPECT_EQ(f.doc.height, 600);
	f.run("Crop 50 % x 50 %");
	EXPECT_EQ(f.doc.width, 501);
	EXPECT_EQ(f.doc.height, 300);
	// The time stamp 0:02.5 is 2.5 s, which gives 250 columns at 100 px/s and one more for the
	// first.
	f.run("Crop 0:02.5 sec x 300 px");
	EXPECT_EQ(f.doc.width, 251);
	// Dimensions never shrinks
	f.run("Dimensions 10 px x 10 px");
	EXPECT_EQ(f.doc.width, 251);
	EXPECT_EQ(f.doc.height, 300);

	// On an emptied document a percentage of the height is 0 rows: refused, still empty
	f.run("Clear image");
	EXPECT_EQ(f.doc.image, nullptr);
	capture_stderr err;
	f.run("Crop 10 sec x 100 %");
	// These two lines fail differently: the first has a unit that is not known, the second lacks
	// its height. One capture covers both and the Crop above, so the messages are searched for in
	// the joined text.
	f.run("Dimensions 10 px x 10 furlongs");
	f.run("Dimensions 10 px x");
	const std::string msg = err.text();
	EXPECT_EQ(f.doc.image, nullptr);
	EXPECT_EQ(f.doc.height, 0);
	EXPECT_NE(msg.find("Unrecognised unit: furlongs"), std::string::npos);
	EXPECT_NE(msg.find("Dimensions: a size"), std::string::npos);
}

TEST(Interpreter, VersionOneDimensionsResetTheDocument)
{
	interp_fixture f;
	f.run("Dimensions 20 px x 10 px");
	f.run("New layer \"a\"");
	f.run("New layer \"b\"");
	ASSERT_EQ(f.doc.count, 2);
	EXPECT_EQ(f.doc.selected, 1);
	EXPECT_STREQ(f.layer(1)->name, "b");
	// Both layers survive because the archive version in force is not 0. The same line, run again
	// under version 0 below, empties the document first.
	f.run("Dimensions 30 px x 10 px");
	EXPECT_EQ(f.doc.count, 2);

	capture_stderr err;
	f.run("Glimmerquill Archive v1.0"); // version 0: before 1.0
	EXPECT_FLOAT_EQ(interp.doc_version, 0.f);
	f.run("Dimensions 30 px x 10 px");
	EXPECT_EQ(f.doc.count, 0);
	EXPECT_EQ(f.doc.width, 30);
	EXPECT_EQ(err.text(), "");

	capture_stderr err2;
	f.run("Glimmerquill Archive v1.9.0");
	EXPECT_NE(err2.text().find("Warning: Archive version 1.9.0 not supported"), std::string::npos);
	// The version is the number after "v1.": 2.3 from v1.2.3, and 0 from the v1.0 above.
	f.run("Glimmerquill Archive v1.2.3");
	EXPECT_FLOAT_EQ(interp.doc_version, 2.3f);
}

TEST(Interpreter, FrequencyTimeAndSynthesisSettings)
{
	interp_fixture f;
	std::vector<control_t> controls(CTRL_COUNT);
	// Settings lines also write their value to the matching control, so ctrl needs an entry for
	// each CTRL_ index used. It points into a local vector and is set to NULL at the end, before
	// that vector is destroyed.
	ctrl = controls.data();
	f.run("Frequency range 50 Hz - 10000 Hz");
	EXPECT_FLOAT_EQ(f.s->freq_min, 50.f);
	EXPECT_FLOAT_EQ(f.s->freq_max, 10000.f);
	EXPECT_FLOAT_EQ(ctrl[CTRL_MAX_FREQ].value.load(), 10000.f);
	// every form of the range: a value and its unit, or a note (alone, or the second followed by a unit's word,
	// which a note does not need)
	const struct
	{
		const char *line;
		float min, max;
	} ranges[] = {
	    {"Frequency range A0 - 880 Hz", 27.5f, 880.f},     {"Frequency range 100 Hz - A7 note", 100.f, 3520.f},
	    {"Frequency range A1 - A7 note", 55.f, 3520.f},    {"Frequency range 100 Hz - A7", 100.f, 3520.f},
	    {"Frequency range 40 Hz - 8000 Hz", 40.f, 8000.f}, {"Frequency range  A2  -  A6 ", 110.f, 1760.f},
	    {"Frequency range 55 Hz - A5 Hz", 55.f, 880.f},    {"Frequency range A1 - A5 Hz", 55.f, 880.f},
	    {"Frequency range 55 Hz - A5 hz", 55.f, 880.f},    {"Frequency range A1 - A5", 55.f, 880.f},
	};
	// A note is turned into its frequency, doubling with each octave: A0 is 27.5 Hz, A1 55 Hz, A5
	// 880 Hz and A7 3520 Hz. The tolerance is relative, one part in ten thousand. The last row
	// leaves 55 to 880 Hz, which the refused lines further down expect to find unchanged, so a row
	// added at the end must give the same range.
	for (const auto &r : ranges)
	{
		SCOPED_TRACE(r.line);
		capture_stderr said;
		f.run(r.line);
		EXPECT_EQ(said.text(), "");
		EXPECT_NEAR(f.s->freq_min, r.min, r.min * 1e-4);
		EXPECT_NEAR(f.s->freq_max, r.max, r.max * 1e-4);
		EXPECT_NEAR(ctrl[CTRL_MAX_FREQ].value.load(), r.max, r.max * 1e-4);
	}
	f.run("Frequency scale 1.5");
	EXPECT_FLOAT_EQ(f.s->logbase, 1.5f);
	EXPECT_FLOAT_EQ(ctrl[CTRL_LOGBASE].value.load(), 1.5f);

	// text after a range, and bases beyond what synthesis serves, are refused aloud and change nothing
	const struct
	{
		const char *line, *said;
	} refused[] = {
	    {"Frequency range 55 Hz - 20000 Hz junk",
	     "Frequency range: \"<value> <unit> - <value> <unit>\" is expected"},
	    {"Frequency range A1 - A5 junk", "Frequency range: \"<value> <unit> - <value> <unit>\" is expected"},
	    {"Frequency range 55 Hz - A5 junk", "Frequency range: \"<value> <unit> - <value> <unit>\" is expected"},
	    {"Frequency range A1 Hz - A5", "Frequency range: \"<value> <unit> - <value> <unit>\" is expected"},
	    {"Frequency range 20000 Hz - 27.5 Hz",
	     "Frequency range: 20000 Hz - 27.5 Hz is reversed, the lower frequency first is expected"},
	    {"Frequency range 440 Hz - 440 Hz",
	     "Frequency range: 440 Hz - 440 Hz is empty, the lower frequency first is expected"},
	    {"Frequency range A5 - 55 Hz", "Frequency range: A5 note - 55 Hz is reversed"},
	    {"Frequency range 880 Hz - A5", "Frequency range: 880 Hz - A5 note is empty"},
	    {"Frequency range 55 Hz - A5 note junk",
	     "Frequency range: \"<value> <unit> - <value> <unit>\" is expected"},
	    {"Frequency range A1 note - A5", "Frequency range: \"<value> <unit> - <value> <unit>\" is expected"},
	    {"Frequency range 55 Hz A5", "Frequency range: \"<value> <unit> - <value> <unit>\" is expected"},
	    {"Frequency range 55 Hz - 880", "Frequency range: \"<value> <unit> - <value> <unit>\" is expected"},
	    {"Frequency scale 1e38", "Frequency scale: a number from 1 to 1000 is expected"},
	    {"Frequency scale 0.5", "Frequency scale: a number from 1 to 1000 is expected"},
	};
	for (const auto &r : refused)
	{
		SCOPED_TRACE(r.line);
		// An empty text would be found in whatever was printed, so a row without an expected
		// message must fail here instead of passing.
		ASSERT_TRUE(r.said[0]);
		capture_stderr capture;
		f.run(r.line);
		const std::string said = capture.text();
		EXPECT_NE(said.find(r.said), std::string::npos) << said;
		EXPECT_NEAR(f.s->freq_min, 55.f, 1e-3);
		EXPECT_NEAR(f.s->freq_max, 880.f, 1e-2);
		EXPECT_FLOAT_EQ(f.s->logbase, 1.5f);
		EXPECT_FLOAT_EQ(ctrl[CTRL_LOGBASE].value.load(), 1.5f);
	}
	// The upper limit belongs to the accepted range: 1000 is taken, while 1e38 was refused.
	f.run("Frequency scale 1000");
	EXPECT_FLOAT_EQ(f.s->logbase, 1000.f);
	f.run("Frequency scale 1.5");

	f.run("Dimensions 100 px x 2500 px");
	f.run("Time resolution 100 px/s");
	EXPECT_FLOAT_EQ(ctrl[CTRL_TIME_RES].value.load(), 100.f);
	EXPECT_EQ(f.s->block_width, 4 * 100 * 3); // taller than 1000 rows
	f.run("Enable long block duration");
	EXPECT_EQ(key[KEY_LONG_BLOCKS].load(), 1);
	ASSERT_FALSE(f.ed.checks.empty());
	EXPECT_EQ(f.ed.checks.back(), "Options:Long Block Duration:on");
	f.run("Time resolution 50 px/s");
	// With long blocks on, the width is 120 times the resolution, 6000 columns at 50 px/s, and the
	// tripling for tall images no longer applies. The new resolution line recomputes it.
	EXPECT_EQ(f.s->block_width, 120 * 50);
	f.run("Disable loop playback");
	EXPECT_EQ(f.ed.checks.back(), "Options:Loop Playback:off");

	key[KEY_LIVE_SYNTH] = 0;
	f.run("Synthesis noise"); // requests live synthesis, as "Synthesis live" does
	EXPECT_EQ(key[KEY_LIVE_SYNTH_REQ].load(), 1);
	EXPECT_EQ(lossless_mode.load(), 0);
	// The two modes displace each other: noise left lossless_mode at 0 with the live request
	// raised, and this line reverses both.
	f.run("Synthesis lossless");
	EXPECT_EQ(lossless_mode.load(), 1);
	EXPECT_EQ(key[KEY_LIVE_SYNTH_REQ].load(), 0);

	// a reversed or empty analysis range is refused, the range left as it was
	f.run("Analysis frequency range 100 Hz - 3000 Hz");
	for (const char *line :
	     {"Analysis frequency range 20000 Hz - 27.5 Hz", "Analysis frequency range 440 Hz - 440 Hz"})
	{
		SCOPED_TRACE(line);
		capture_stderr capture;
		f.run(line);
		const std::string said = capture.text();
		// The reversed and the empty range differ in one word of their message, so only the parts
		// before and after that word are looked for.
		EXPECT_NE(said.find(" Hz is "), std::string::npos) << said;
		EXPECT_NE(said.find(", the lower frequency first is expected"), std::string::npos) << said;
		EXPECT_FLOAT_EQ(f.s->anal_params.min_freq, 100.f);
		EXPECT_FLOAT_EQ(f.s->anal_params.max_freq, 3000.f);
	}
	f.run("Analysis left channel only");
	EXPECT_EQ(key[KEY_LEFT_CHANNEL].load(), 1);
	ctrl = NULL;
}

// Settings lines as projects and the history write them are read without a word, their units in any case and
// spacing; a number followed by anything but its unit is refused and said, the setting left as it was.
TEST(Interpreter, SettingValuesReadOnlyWithTheirUnits)
{
	interp_fixture f;
	const analysis_params_t &p = f.s->anal_params;
	struct Case
	{
		const char *line;
		const float *field; // NULL: the sample rate of the next original sound
		float value;
	};
	// Several rows set the same field, and the later one wins: the pitch resolution goes from 48
	// to 50, the analysis time resolution from 80 to 90, the sample rate from 48000 to 22050. A
	// unit may be left out altogether, as in the row with 90.
	const Case written[] = {
	    {"Analysis frequency range 50 Hz - 15000 Hz", &p.max_freq, 15000.f},
	    {"Analysis frequency scale 1.5", &p.logbase, 1.5f},
	    {"Analysis time resolution 80 px/s", &p.pps, 80.f},
	    {"Analysis pitch resolution 48 px/octave", &p.bpo, 48.f},
	    {"Analysis minimum pitch resolution 24 px/octave", &p.min_bpo, 24.f},
	    {"Analysis transition time resolution 50 px/s", &p.transition_pps, 50.f},
	    {"Time resolution 33.33333 px/s", &f.s->pps, 33.33333f},
	    {"Frequency scale 3", &f.s->logbase, 3.f},
	    {"Samplerate 48000 Hz", NULL, 48000.f},
	    {"Analysis pitch resolution 50 PX/Octave", &p.bpo, 50.f},
	    {"Analysis time resolution 90", &p.pps, 90.f},
	    {"Time resolution 40px/s ", &f.s->pps, 40.f},
	    {"Samplerate 22050hz", NULL, 22050.f},
	};
	// Reads the setting at the moment of the call, through a pointer into the fixture's own
	// parameters, so the same row serves before and after a line has run.
	auto now = [&](const Case &c) { return c.field ? *c.field : (float)interp.samplerate; };
	{
		capture_stderr err;
		for (const Case &c : written)
		{
			f.run(c.line);
			EXPECT_FLOAT_EQ(now(c), c.value) << c.line;
		}
		EXPECT_EQ(err.text(), "");
	}

	// The values are those the last accepted lines left, so a change to the table above may need
	// one here. A fraction is fine for a resolution but not for a sample rate, hence the refusal
	// of 44100.5. The literal with the hex escapes is split in two because an escape takes in all
	// hex digits that follow it, and the zeros would become part of it.
	const Case refused[] = {
	    {"Analysis pitch resolution 1O0 px/octave", &p.bpo, 50.f},
	    {"Analysis time resolution 100,5 px/s", &p.pps, 90.f},
	    {"Analysis frequency range 27.5 Hz - 20000xyz Hz", &p.max_freq, 15000.f},
	    {"Time resolution 1\xc0\xaf"
	     "00 px/s",
	     &f.s->pps, 40.f},
	    {"Frequency scale 2x", &f.s->logbase, 3.f},
	    {"Samplerate 48000abc Hz", NULL, 22050.f},
	    {"Samplerate 44100.5 Hz", NULL, 22050.f},
	};
	for (const Case &c : refused)
	{
		capture_stderr err;
		f.run(c.line);
		const std::string said = err.text();
		EXPECT_FLOAT_EQ(now(c), c.value) << c.line;
		EXPECT_TRUE(said.find("expected") != std::string::npos || said.find("unreadable") != std::string::npos)
		    << c.line << ": " << said;
	}
}

TEST(Interpreter, TitlesAndNamesUnescapeOneWay)
{
	interp_fixture f;
	const char *raw = "a \"quoted\" \\ name\nsecond line";
	char *esc = quote_escape(raw);
	ASSERT_NE(esc, nullptr);
	// Quotes, backslashes and the line break are escaped, the last as a backslash and an n, which
	// keeps the whole command on one line. The returned string belongs to the caller and is
	// released with free.
	EXPECT_STREQ(esc, "a \\\"quoted\\\" \\\\ name\\nsecond line");
	f.run(std::string("Title \"") + esc + "\"");
	EXPECT_STREQ(f.title, raw);
	f.run("Dimensions 4 px x 4 px");
	f.run(std::string("New layer \"") + esc + "\"");
	ASSERT_EQ(f.doc.count, 1);
	EXPECT_STREQ(f.layer(0)->name, raw);
	free(esc);
	// Lines without escapes read as before, other backslashes stay
	f.run("Title \"C:\\dir\\file\"");
	// Only known escapes are converted. A backslash before d or f is none of them, so it stays in
	// the title.
	EXPECT_STREQ(f.title, "C:\\dir\\file");
	// An unclosed quote changes nothing
	f.run("Title \"cut");
	EXPECT_STREQ(f.title, "C:\\dir\\file");
}

TEST(Interpreter, Base85FillsTheContextsTarget)
{
	interp_fixture f;
	f.run("Dimensions 3 px x 2 px");
	float v[6] = {1, 2, 3, 4, 5, 6};
	// base85_block takes a table of row pointers, here the two halves of v. Row 1 therefore starts
	// at v[3], and the last value, 6, belongs at row 1, column 2.
	float *rows[2] = {v, v + 3};
	auto blk = base85_block(rows, 2, 3);

	f.run("New separator \"sep\"");
	// The latest "New" line decides where the next block goes. A separator has no pixels, so its
	// block is dropped, but it does take an index, which is why the layer after it is number 1.
	EXPECT_EQ(interp.ctx, CTX_SEPARATOR);
	f.run(blk.first, blk.second.c_str()); // fills nothing
	EXPECT_EQ(f.layer(0)->data, nullptr);

	f.run("New layer \"l\"");
	EXPECT_EQ(f.doc.selected, 1);
	f.run(blk.first, blk.second.c_str());
	EXPECT_FLOAT_EQ(f.layer(1)->data[1][2], 6.f);

	// A cut or invalid block, or one of the wrong size, is not applied
	f.run("New layer \"m\"");
	capture_stderr err;
	// Four faults in turn: a payload cut after 12 characters, one with a character that is not
	// accepted, a line announcing 5 words for a layer of 3 x 2 = 6 values, and no payload at all.
	// Layer 2 must still be all zeros afterwards, so a block that fails midway may not leave part
	// of its values behind.
	f.run(blk.first, blk.second.substr(0, 12).c_str());
	std::string bad = blk.second;
	bad[7] = '~';
	f.run(blk.first, bad.c_str());
	f.run("Base85 5 words", blk.second.c_str());
	f.run(blk.first, NULL);
	const std::string msg = err.text();
	for (int y = 0; y < 2; y++)
		for (int x = 0; x < 3; x++) EXPECT_EQ(f.layer(2)->data[y][x], 0.f);
	EXPECT_NE(msg.find("cut short"), std::string::npos);
	EXPECT_NE(msg.find("invalid"), std::string::npos);
	EXPECT_NE(msg.find("does not fit"), std::string::npos);
	EXPECT_NE(msg.find("missing"), std::string::npos);

	// This makes the document's original image the target, and the next block goes there instead
	// of to the selected layer.
	f.run("New original image (3 x 2)");
	f.run(blk.first, blk.second.c_str());
	EXPECT_FLOAT_EQ(f.doc.orig_image[1][0], 4.f);
}

TEST(Interpreter, OriginalSoundAt48kHzIsResampledThenSized)
{
	interp_fixture f(44100);
	f.run("Time resolution 100 px/s");
	std::vector<float> snd(48000, 0.5f);
	float *row = snd.data();
	auto blk = base85_block(&row, 1, 48000);
	f.run("New original sound (48000 samples)");
	EXPECT_EQ(orig_len, 48000);
	f.run("Samplerate 48000 Hz");
	f.run(blk.first, blk.second.c_str());
	ASSERT_EQ(orig_len, 44100);
	ASSERT_NE(orig_snd, nullptr);
	// Resampling scales the amplitude by the square root of the rate ratio: 48000 / 44100 is about
	// 1.088, its root about 1.043, so 0.5 becomes about 0.522.
	const float want = 0.5f * sqrtf(48000.f / 44100.f);
	// About a thousand samples at either end are left out, because a resampling filter reaches
	// past the ends of the sound there and the level is not constant.
	for (int i = 1000; i < 43000; i += 997) EXPECT_NEAR(orig_snd[i], want, 2e-3) << i;

	// At the output rate the block is copied as it is
	interp.samplerate = 0;
	f.run("New original sound (48000 samples)");
	f.run(blk.first, blk.second.c_str());
	// With a samplerate of 0 no conversion takes place, so the length stays at 48000 and the last
	// sample can be compared exactly.
	ASSERT_EQ(orig_len, 48000);
	EXPECT_EQ(orig_snd[47999], 0.5f);
}

// A rate that would resample the sound beyond what memory holds is refused before the resampling: on a machine of
// 2 GB, 4000 samples at 1 Hz would take 3.5 GB to bring to 44100 Hz, beyond the whole machine whatever this process
// (a sanitizer's shadow included) or others hold, and nothing near the real machine's memory is tried if let through.
TEST(Interpreter, SamplerateThatWouldNotFitIsRefused)
{
	interp_fixture f(44100);
	vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", "2147483648");
	const int n = 4000;
	std::vector<float> snd((size_t)n, 0.25f);
	float *row = snd.data();
	auto blk = base85_block(&row, 1, n);
	f.run("New original sound (" + std::to_string(n) + " samples)");
	// At 1 Hz the 4000 samples last 4000 s, which would be 4000 x 44100 = 176.4 million samples at
	// the output rate.
	f.run("Samplerate 1 Hz");
	capture_stderr err;
	f.run(blk.first, blk.second.c_str());
	EXPECT_NE(err.text().find("Samplerate 1 Hz"), std::string::npos) << err.text();
	EXPECT_EQ(orig_len, n); // as it was sized
}

TEST(Interpreter, ImportLineModes)
{
	interp_fixture f;
	f.run("Dimensions 10 px x 10 px");
	const std::string path = f.dir + "/missing.png";
	capture_stderr err;
	f.run("Import \"" + path + "\"");
	EXPECT_NE(err.text().find("was not found"), std::string::npos);
	// The loader's done flag announces a file waiting to be received into the document. It stays 0
	// for a path that does not exist, so there is nothing to receive and no layer appears.
	EXPECT_EQ(f.s->loader.done.load(), 0);
	EXPECT_EQ(f.doc.count, 0);
}

TEST(Interpreter, RescaleResamplesTheDocument)
{
	interp_fixture f;
	f.run("Dimensions 100 px x 60 px");
	f.run("New layer \"a\"");
	for (int y = 0; y < 60; y++)
		for (int x = 0; x < 100; x++) f.layer(0)->data[y][x] = 1.f;
	f.run("Rescale image 100 % x 30 px");
	EXPECT_EQ(f.doc.width, 100);
	EXPECT_EQ(f.doc.height, 30);
	// A layer filled with 1 must still hold 1 after its rows are halved. The pixel is taken from
	// the middle, away from the borders.
	EXPECT_NEAR(f.layer(0)->data[15][50], 1.f, 1e-4);
	f.run("Rescale image 50 px x 0 px"); // at least 1
	EXPECT_EQ(f.doc.width, 50);
	EXPECT_EQ(f.doc.height, 1);
	testing::internal::CaptureStderr();
	f.run("Rescale image 50 px");
	// The first line lacks a height. The second is well formed but asks for about 10^16 pixels,
	// and has to be refused with the document left at its 50 columns.
	f.run("Rescale image 99999999 px x 99999999 px");
	const std::string msg = testing::internal::GetCapturedStderr();
	EXPECT_NE(msg.find("Rescale: a size"), std::string::npos);
	EXPECT_NE(msg.find("refused"), std::string::npos);
	EXPECT_EQ(f.doc.width, 50);
}

TEST(Interpreter, PositionsAreExpressionsSizesAreTimeStamps)
{
	interp_fixture f; // 100 px/s
	f.run("Dimensions 1000 px x 600 px");
	f.run("New layer \"a\"");
	// The expected row comes from the unit conversion itself, rounded to a whole row. Both 220*2
	// Hz and the note A4 are 440 Hz, so they share it.
	const float a4_row = nearbyintf(convert_unit(NULL, UNIT_HZ, UNIT_PX, f.s, 0, 0, 440.f));
	struct
	{
		const char *line;
		int x, y;
	} central[] = {
	    {"Central convolution point 2*0.75 sec , 10 px", 150, 10},
	    {"Central convolution point (1+2)/4 sec , 10 px", 75, 10},
	    {"Central convolution point 2^3 px , 2*5 px", 8, 10},
	    {"Central convolution point 50 % , 100/4 %", 500, 150}, // 499.5 to even
	    {"Central convolution point -0.25 sec , 220*2 Hz", -25, (int)a4_row},
	    {"Central convolution point 1 sec , A4", 100, (int)a4_row},
	};
	// Seconds are multiplied by 100 px/s without the extra column a size gets: 2*0.75 sec is
	// column 150. Percentages run from the first to the last pixel, so 100/4 % of 600 rows is 0.25
	// x 599 = 149.75, rounded to 150. Positions may lie outside the image, as -0.25 sec at column
	// -25 does.
	for (const auto &c : central)
	{
		f.run(c.line);
		EXPECT_EQ(f.layer(0)->conv_x, c.x) << c.line;
		EXPECT_EQ(f.layer(0)->conv_y, c.y) << c.line;
	}
	f.run("Draw rectangle");
	f.run("Rectangle start 2*0.75 sec x 10 px");
	// The end lies to the left of the start, 75 against 150, and both are kept as written, without
	// being put in order.
	f.run("Rectangle end (1+2)/4 sec x 300/2 px");
	EXPECT_EQ(interp.ox, 150);
	EXPECT_EQ(interp.oy, 10);
	EXPECT_EQ(interp.rx, 75);
	EXPECT_EQ(interp.ry, 150);

	// Sizes are time stamps
	struct
	{
		const char *line;
		int w;
	} sizes[] = {
	    {"Crop 0:05 sec x 100 %", 501},
	    {"Crop 0:00:01,500 sec x 100 %", 151},
	    {"Crop 0:02.5 sec x 100 %", 251},
	    {"Rescale image 1.5 sec x 100 %", 151},
	};
	// A comma serves as the decimal sign too: 0:00:01,500 is 1.5 s, 150 columns and the first one,
	// 151. As a position the same time would be column 150.
	for (const auto &c : sizes)
	{
		f.run(c.line);
		EXPECT_EQ(f.doc.width, c.w) << c.line;
		EXPECT_EQ(f.doc.height, 600) << c.line;
	}

	// Values that do not parse are reported with the file and line, and change nothing
	f.run("Central convolution point 3 px , 4 px");
	f.run("Crop 2 sec x 100 %");
	capture_stderr err;
	// Each notation is refused where the other belongs: 1:30 as a position, 2*0.75 as a size. A
	// time stamp also fails with a single digit of seconds after the colon, as in 1:3, or with
	// four fields. The plain "Draw rectangle" is valid but still counts as a line, so the messages
	// go from 3 to 5.
	f.replay("Central convolution point 2*0.75) sec , 10 px\n"
	         "Central convolution point 1:30 sec , 10 px\n"
	         "Central convolution point 1 sec , 2** px\n"
	         "Draw rectangle\n"
	         "Rectangle start abc sec x 10 px\n"
	         "Dimensions 2*0.75 sec x 10 px\n"
	         "Crop 1:3 sec x 10 px\n"
	         "Rescale image (1+2)/4 sec x 10 px\n"
	         "Crop 1:30:00:00 sec x 10 px\n");
	const std::string msg = err.text();
	EXPECT_EQ(f.layer(0)->conv_x, 3);
	EXPECT_EQ(f.layer(0)->conv_y, 4);
	EXPECT_EQ(interp.ox, 150);
	EXPECT_EQ(f.doc.width, 201);
	EXPECT_EQ(f.doc.height, 600);
	for (const char *want : {"test.gqa:1: Central convolution point: 2*0.75) sec , 10 px is not a position",
	                         "test.gqa:2: Central convolution point: 1:30 sec , 10 px is not a position",
	                         "test.gqa:3: Central convolution point: 1 sec , 2** px is not a position",
	                         "test.gqa:5: Rectangle: abc sec x 10 px is not a position",
	                         "test.gqa:6: Dimensions: 2*0.75 sec x 10 px is not a valid size",
	                         "test.gqa:7: Crop: 1:3 sec x 10 px is not a valid size",
	                         "test.gqa:8: Rescale: (1+2)/4 sec x 10 px is not a valid size",
	                         "test.gqa:9: Crop: 1:30:00:00 sec x 10 px is not a valid size"})
		EXPECT_NE(msg.find(want), std::string::npos) << want << "\n" << msg;
}

TEST(Interpreter, OnlyClearResetsTheFrequencyScale)
{
	interp_fixture f;
	f.run("Frequency scale 1.5");
	f.run("Clear image");
	EXPECT_EQ(f.s->logbase, 2.f);
	f.run("Frequency scale 3");
	f.run("Dimensions 10 px x 10 px"); // empties the document that has no image
	EXPECT_EQ(f.doc.width, 10);
	EXPECT_EQ(f.s->logbase, 3.f);
	// Version 0 makes the next Dimensions empty a document that does have an image, the second way
	// to a reset without "Clear image". The scale of 3 has to survive this one as well.
	f.run("Glimmerquill Archive v1.0");
	f.run("Dimensions 20 px x 10 px");
	EXPECT_EQ(f.doc.width, 20);
	EXPECT_EQ(f.s->logbase, 3.f);
	// Puts interp back on a version under which Dimensions keeps the layers.
	f.run("Glimmerquill Archive v1.2.3");
}
