// A document and sound state for the interpreter and opening tests, with fake editor hooks that count what the
// interpreter asks of the editor, and helpers to run lines and replay files.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/doc_hooks.h"
#include "app/engine/layered_image.h"
#include "app/commands/base85.h"
#include "app/commands/config.h"
#include "app/commands/interpreter.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/sound.h"
#include "app/main/engine_inputs_fill.h"
#include "support/engine_globals.h"
#include "support/test_env.h"
#include "vantorlib/files/prefs.h"

struct interp_editor
{
	int refreshes = 0;
	std::vector<std::string> lines, checks;
};
inline interp_editor *interp_ed = nullptr;

// Records the line and runs it when asked.
static inline void interp_fake_print_cmd_and_run(int mode, int run, sound_t *snd, void *c, int *r, const char *fmt, ...)
{
	char buf[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	if (mode >= 0 && key[116].load() == 0) interp_ed->lines.push_back(buf); // as the recorder: not while replaying
	if (run) run_line(buf, snd, NULL, r, NULL);
}

struct interp_fixture
{
	saved_engine_globals saved;
	layered_image_t doc{};
	sound_t *s = nullptr;
	interp_editor ed;
	std::string dir;
	char title[TITLE_SIZE] = "";
	int redraw = 0;

	explicit interp_fixture(int rate = 44100)
	{
		if (pref_def.path == NULL)
			pref_def =
			    pref_set_file_by_path((vn_test_lasting_tmpdir("interp_prefs") + "/config.txt").c_str());
		for (int i = 0; i < KEY_COUNT; i++) key[i] = 0;
		SOUND_SAMPLERATE = rate;
		CORE_COUNT = 1;
		lossless_mode = 0;
		orig_snd = NULL;
		orig_len = 0;
		ctrl = NULL;
		engine_inputs_install_hooks(); // the engine reads key[] and the knobs as in the editor
		layered_image_init(&doc);
		doc.selected = -1;
		s = new sound_t;
		sound_state_init(s, &doc);
		s->freq_min = 27.5f;
		s->freq_max = 20000.f;
		s->pps = 100.f;
		s->logbase = 2.f;
		s->anal_params = {27.5f, 20000.f, 100.f, 0.f, 60.f, 0.f, 2.f};
		interp_reset();
		dir = vn_test_tmpdir("interp");
		snprintf(current_doc_directory, sizeof current_doc_directory, "%s", dir.c_str());
		interp_ed = &ed;
		doc_hooks.refresh_after_line = [](sound_t *, int *) { interp_ed->refreshes++; };
		doc_hooks.menu_check = [](const char *m, const char *e, int on)
		{ interp_ed->checks.push_back(std::string(m) + ":" + e + (on ? ":on" : ":off")); };
		doc_hooks.print_cmd_and_run = interp_fake_print_cmd_and_run;
	}
	~interp_fixture()
	{
		doc_hooks_reset();
		interp_ed = nullptr;
		file_loader_clear(&s->loader);
		sound_state_free(s);
		delete s;
		layered_image_free(&doc);
		free(orig_snd);
		orig_snd = NULL;
		orig_len = 0;
		interp_reset();
		current_doc_directory[0] = 0;
		engine_hooks.read_inputs = engine_hooks_default.read_inputs;
		engine_hooks.live_noise_prep = engine_hooks_default.live_noise_prep;
	}
	// Runs one line with an optional look-ahead line.
	void run(const std::string &line, const char *look_ahead = NULL)
	{
		std::vector<char> l(line.begin(), line.end()), la;
		l.push_back(0);
		if (look_ahead) la.assign(look_ahead, look_ahead + strlen(look_ahead) + 1);
		run_line(l.data(), s, title, &redraw, look_ahead ? la.data() : NULL);
	}
	// Runs every line of a text as a replay of lines from elsewhere named "test.gqa" in dir.
	void replay(const std::string &text, int trust = LINES_FROM_ELSEWHERE)
	{
		std::vector<char> buf(text.begin(), text.end());
		buf.push_back(0);
		std::vector<char *> lines;
		char *p = buf.data();
		lines.push_back(p);
		for (; *p; p++)
			if (*p == '\n')
			{
				*p = 0;
				if (p[1]) lines.push_back(p + 1);
			}
		replay_lines(lines.data(), (int64_t)lines.size(), "test.gqa", dir.c_str(), s, title, &redraw, trust);
	}
	layer_t *layer(int i) { return &doc.layers[i]; }
};

// The base85 block of rows x cols values as the status writer writes it: header line and data line.
static inline std::pair<std::string, std::string> base85_block(float **rows, int r, int c)
{
	char *buf = NULL;
	size_t len = 0;
	FILE *f = open_memstream(&buf, &len);
	fprint_base85(f, rows, r, c);
	fclose(f);
	std::string t(buf, len);
	free(buf);
	const size_t nl = t.find('\n');
	std::string data = t.substr(nl + 1);
	if (!data.empty() && data.back() == '\n') data.pop_back();
	return {t.substr(0, nl), data};
}
