// Messages as the boxes show them: the readers' function names left to the log.
#include <gtest/gtest.h>

#include <string>

#include "app/ui/dialog_common.h"

TEST(MessageForUser, DropsFunctionNamesAndKeepsTheRest)
{
	const struct
	{
		const char *said, *shown;
	} cases[] = {
	    {"In load_sound_wav_mem(): the file is too short to be a WAV file.\n",
	     "The file is too short to be a WAV file.\n"},
	    {"'a.wav' could not be opened as a sound: In load_sound_wav_mem(): the \"data\" chunk is cut.",
	     "'a.wav' could not be opened as a sound: the \"data\" chunk is cut."},
	    {"In a(): first\nIn b2_c(): second\n", "First\nSecond\n"},
	    {"In the file's header: a bad size.", "In the file's header: a bad size."}, // words, not a function
	    {"Saving in flac(): kept as it is", "Saving in flac(): kept as it is"},     // not at a start
	    {"In x():", "In x():"},
	    {"", ""},
	};
	for (auto &c : cases) EXPECT_EQ(message_for_user(c.said), c.shown) << c.said;
}
