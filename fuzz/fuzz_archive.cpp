// Project files opened from elsewhere through load_archive: the input is written as a file in a project folder and
// replayed, then handed over to a running history kept beside it. Nothing may be written outside the project folder
// but the running history, and the editor may not be asked to quit.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>

#include "app/engine/layered_image.h"
#include "app/commands/archive.h"
#include "app/commands/config.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/project_fixture.h"
#include "vantorlib/files/prefs.h"

static std::string project_dir, input_path, history_file;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("archive");
	project_dir = fuzz_tmpdir + "/project";
	mkdir(project_dir.c_str(), 0700);
	input_path = project_dir + "/input.gqa";
	history_file = fuzz_tmpdir + "/history.gqa";
	history_path = strdup(history_file.c_str());
	project_fixture_init();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FILE *f = fopen(input_path.c_str(), "wb");
	if (f == NULL) return 0;
	fwrite(data, 1, size, f);
	fclose(f);

	interp_reset();
	char title[TITLE_SIZE] = "";
	int redraw = 0;
	load_archive(input_path.c_str(), snd, title, NULL, &redraw, LINES_FROM_ELSEWHERE);
	file_loader_clear(&snd->loader);

	if (key[KEY_QUIT].load() != 0 || entries_besides(fuzz_tmpdir, {"share", "project", "history.gqa"}) != 0)
	{
		fprintf(fuzz_err, "fuzz_archive: the file quit the editor or wrote outside its folder\n");
		abort();
	}
	run_line((char *)"Clear image", snd, NULL, NULL, NULL);
	free(orig_snd);
	orig_snd = NULL;
	orig_len = 0;
	// A fresh history and project folder for the next input
	history_lock();
	if (cmd_out_file) fclose(cmd_out_file);
	cmd_out_file = NULL;
	history_unlock();
	remove(history_file.c_str());
	fuzz_remove_tree(project_dir);
	mkdir(project_dir.c_str(), 0700);
	return 0;
}
