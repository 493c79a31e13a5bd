// A project file from elsewhere copied into the running history (its Save and Quit lines made comments), and that
// history replayed as the user's own, as at the next start. The trusted replay may save nothing, write nothing
// beside the history or the file, and not quit.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/engine/layered_image.h"
#include "app/commands/archive.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/project_fixture.h"

static std::string elsewhere_dir, input_path, history_dir, history_file;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("history");
	elsewhere_dir = fuzz_tmpdir + "/elsewhere";
	history_dir = fuzz_tmpdir + "/history";
	mkdir(elsewhere_dir.c_str(), 0700);
	mkdir(history_dir.c_str(), 0700);
	input_path = elsewhere_dir + "/input.gqa";
	history_file = history_dir + "/history.gqa";
	history_path = strdup(history_file.c_str());
	project_fixture_init();
	return 0;
}

static void close_history(void)
{
	history_lock();
	if (cmd_out_file) fclose(cmd_out_file);
	cmd_out_file = NULL;
	history_unlock();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FILE *f = fopen(input_path.c_str(), "wb");
	if (f == NULL) return 0;
	fwrite(data, 1, size, f);
	fclose(f);

	// The copy made when the file is opened, then the history as the next session finds it
	copy_archive_confined(input_path.c_str(), 1);
	close_history();

	interp_reset();
	interp_last_save_ok = -1;
	char title[TITLE_SIZE] = "";
	int redraw = 0;
	load_archive(history_file.c_str(), snd, title, NULL, &redraw, LINES_TRUSTED);
	file_loader_clear(&snd->loader);

	if (interp_last_save_ok != -1 || key[KEY_QUIT].load() != 0)
	{
		fprintf(fuzz_err, "fuzz_history: the replayed history %s\n", key[KEY_QUIT].load() ? "quit" : "saved");
		abort();
	}
	if (entries_besides(fuzz_tmpdir, {"share", "elsewhere", "history"}) != 0 ||
	    entries_besides(elsewhere_dir, {"input.gqa"}) != 0 || entries_besides(history_dir, {"history.gqa"}) != 0)
	{
		fprintf(fuzz_err, "fuzz_history: the replayed history wrote a file\n");
		abort();
	}

	run_line((char *)"Clear image", snd, NULL, NULL, NULL);
	free(orig_snd);
	orig_snd = NULL;
	orig_len = 0;
	close_history();
	remove(history_file.c_str());
	remove(input_path.c_str());
	return 0;
}
