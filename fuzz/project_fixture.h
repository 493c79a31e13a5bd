// What the project-file harnesses share: a document and a sound state set up in the harness's folder, and a count
// of the files a replay left in a folder.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "app/engine/layered_image.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/sound.h"
#include "app/main/engine_inputs_fill.h"
#include "fuzz/fuzz_common.h"
#include "vantorlib/files/prefs.h"

static layered_image_t doc;
static sound_t *snd;

// Preferences in the harness's folder, a small sample rate, one core, the engine reading key[] as in the editor, an
// empty document and its sound state.
static inline void project_fixture_init(void)
{
	pref_def = pref_set_file_by_path((fuzz_tmpdir + "/config.txt").c_str());
	SOUND_SAMPLERATE = 8000;
	CORE_COUNT = 1;
	anal_threads = 1;
	engine_inputs_install_hooks();
	layered_image_init(&doc);
	doc.selected = -1;
	snd = new sound_t;
	sound_state_init(snd, &doc);
}

// Entries of dir other than those named in keep (and the preferences file with its temporary copies).
static inline int entries_besides(const std::string &dir, std::vector<std::string> keep)
{
	DIR *d = opendir(dir.c_str());
	int n = 0;
	if (d == NULL) return 0;
	while (struct dirent *e = readdir(d))
	{
		const std::string name = e->d_name;
		if (name == "." || name == ".." || name.rfind("config", 0) == 0) continue;
		n += std::find(keep.begin(), keep.end(), name) == keep.end();
	}
	closedir(d);
	return n;
}
