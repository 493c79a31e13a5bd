// What the document benchmarks share: a scratch folder, and a document with its sound state (no audio output).
#pragma once

#include <cstdlib>
#include <string>

#include "app/main/engine_inputs_fill.h"
#include "app/engine/layered_image.h"
#include "app/commands/config.h"
#include "app/commands/interpreter.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/files/prefs.h"

// One folder for the run's files, made on first use.
inline std::string bench_tmp_dir()
{
	static std::string dir;
	if (dir.empty())
	{
		char templ[] = "/tmp/gq_bench_doc_XXXXXX";
		dir = mkdtemp(templ) ? templ : "/tmp";
	}
	return dir;
}

// An empty document and its sound state at 44.1 kHz, 27.5 Hz to 20 kHz, 100 columns a second, base 2.
struct bench_document
{
	layered_image_t doc{};
	sound_t *s;
	bench_document()
	{
		if (pref_def.path == NULL) pref_def = pref_set_file_by_path((bench_tmp_dir() + "/config.txt").c_str());
		SOUND_SAMPLERATE = 44100;
		CORE_COUNT = 1;
		fill_engine_inputs();
		layered_image_init(&doc);
		doc.selected = -1;
		s = new sound_t;
		sound_state_init(s, &doc);
		s->freq_min = 27.5f;
		s->freq_max = 20000.f;
		s->pps = 100.f;
		s->logbase = 2.f;
		s->anal_params = {27.5f, 20000.f, 100.f, 100.f, 60.f, 24.f, 2.f};
		interp_reset();
	}
	~bench_document()
	{
		file_loader_clear(&s->loader);
		sound_state_free(s);
		delete s;
		layered_image_free(&doc);
		free(orig_snd);
		orig_snd = NULL;
		orig_len = 0;
	}
};
