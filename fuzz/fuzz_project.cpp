// Project files from elsewhere: the input replayed line by line, as a file opened from another folder, into a
// document in the harness's folder. Whatever the lines say, nothing may be written outside that folder and the
// editor may not be asked to quit.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>

#include "app/engine/layered_image.h"
#include "app/commands/config.h"
#include "app/commands/interpreter.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/project_fixture.h"
#include "vantorlib/files/prefs.h"

static std::string project_dir, outside_dir;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("project");
	project_dir = fuzz_tmpdir + "/project";
	outside_dir = fuzz_tmpdir + "/outside";
	mkdir(project_dir.c_str(), 0700);
	mkdir(outside_dir.c_str(), 0700);
	project_fixture_init();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// As the editor reads a file: a CR before an LF dropped, the text ended at a NUL
	std::string text;
	for (size_t i = 0; i < size && data[i]; i++)
		if (data[i] != '\r' || i + 1 >= size || data[i + 1] != '\n') text += (char)data[i];
	std::vector<char> buf(text.begin(), text.end());
	buf.push_back(0);
	std::vector<char *> lines;
	lines.push_back(buf.data());
	for (char *p = buf.data(); *p; p++)
		if (*p == '\n')
		{
			*p = 0;
			lines.push_back(p + 1);
		}

	interp_reset();
	snprintf(current_doc_directory, sizeof current_doc_directory, "%s", project_dir.c_str());
	char title[TITLE_SIZE] = "";
	int redraw = 0;
	replay_lines(lines.data(), (int64_t)lines.size(), "fuzz.gqa", project_dir.c_str(), snd, title, &redraw,
	             LINES_FROM_ELSEWHERE);
	file_loader_clear(&snd->loader);

	if (key[KEY_QUIT].load() != 0 || entries_besides(outside_dir, {}) != 0 ||
	    entries_besides(fuzz_tmpdir, {"share", "project", "outside"}) != 0)
	{
		fprintf(fuzz_err, "fuzz_project: the lines quit the editor or wrote outside their folder\n");
		abort();
	}
	// Back to an empty document, and an empty project folder
	run_line((char *)"Clear image", snd, NULL, NULL, NULL);
	free(orig_snd);
	orig_snd = NULL;
	orig_len = 0;
	fuzz_remove_tree(project_dir);
	mkdir(project_dir.c_str(), 0700);
	return 0;
}
