// Status files, history copies and the replay of project files.
#include "app/commands/archive.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/blend_modes.h"
#include "app/document/doc_hooks.h"
#include "app/commands/base85.h"
#include "app/commands/config.h"
#include "app/commands/history_owner.h"
#include "app/commands/interp_internal.h"
#include "app/commands/interpreter.h"
#include "app/commands/quoted_args.h"
#include "app/commands/recording.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/bytes_text.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/work_progress.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/raw_file.h"

// ---- Replay ----

void load_archive(const char *path, sound_t *s, char *title, control_t *controls, int *redraw, int trust)
{
	if (path == NULL || s == NULL || s->image == NULL) return;
	const int was_replaying = key[KEY_REPLAYING].exchange(1);
	const int outermost = interp.depth == 0;
	const int64_t lines = replay_file(path, s, title, redraw, trust);
	// What the replay refused is not copied into the running history
	std::vector<int64_t> refused;
	std::vector<history_line_text_t> opened_as; // files named by relative paths: recorded by the paths opened
	if (outermost) refused.swap(interp.refused), opened_as.swap(interp.opened_as);
	// A replay stopped by a quit keeps what it ran: its lines alone join the running history
	const int64_t stopped = outermost ? interp.stopped : 0;
	if (stopped > 0)
		wrfprintf(stderr, "The replay of %s was stopped after line %lld: the lines after it were not run\n",
		          path, (long long)lines);

	layered_image_t *doc = s->image;
	if ((doc->selected < 0 || doc->selected >= doc->count) && doc->count > 0) doc->selected = 0;
	doc->last_auto_number = doc->count - 1;
	if (doc->selected >= 0 && doc->selected < doc->count) interp_knob(5, doc->layers[doc->selected].gamma);
	doc_hooks.refresh_after_line(s, redraw);
	doc->redraw_state = 3;
	key[KEY_RELAYOUT] = 1;
	key[KEY_REPLAYING] = was_replaying;

	if (history_path && strcmp(path, history_path) == 0)
	{
		// The running history keeps its lines as they were; one whose file is missing, or whose replay was
		// stopped, is kept whole, unwritten, for a later replay
		if (outermost && (interp.missing[0] || stopped > 0))
			history_append_reopen();
		else
			update_history_file();
	}
	else
		copy_archive_confined(path, trust != LINES_TRUSTED, refused.data(), refused.size(), stopped,
		                      &opened_as);
	key[KEY_HEADER_DUE] = 1;
}

void copy_archive(const char *path) { copy_archive_confined(path, 0); }

void copy_archive_confined(const char *path, int confined, const int64_t *dropped, size_t dropped_count,
                           int64_t line_count, const std::vector<history_line_text_t> *replaced)
{
	struct stat st;
	uint64_t size = 0;
	FILE *in = path && lstat(path, &st) == 0 ? open_regular_file(path, &size) : NULL; // never waits on a pipe
	if (in == NULL) return;
	history_lock();
	if (FILE *out = history_stream()) // else that nothing is recorded was said
	{
		fputc('\n', out);
		copy_history_lines_inert(in, out, path, confined, dropped, dropped_count, line_count, replaced);
		history_flush_whole(-1); // what a full disk cut goes back to its last whole line
		history_line_ended();
	}
	history_unlock();
	fclose(in);
}

// ---- Status files ----

static void quoted_line(FILE *f, const char *format, const char *text)
{
	char *e = quote_escape(text ? text : "");
	fprintf(f, format, e ? e : "");
	free(e);
}

// The values a status file's blocks hold, and those written so far: the long job's progress while it runs.
static thread_local int64_t status_values, status_done;

static int status_row_written(int64_t values)
{
	status_done += values;
	if (status_values > 0) work_progress_set((double)status_done / (double)status_values);
	return !work_progress_stopping();
}

// The values of the blocks of a status file of doc.
static int64_t status_block_values(const layered_image_t *doc)
{
	int64_t v = orig_snd && orig_len > 0 ? (int64_t)orig_len : 0;
	if (doc->orig_image) v += (int64_t)doc->orig_w * doc->orig_h;
	for (int i = 0; i < doc->count; i++)
	{
		const layer_t *l = &doc->layers[i];
		if (l->data) v += (int64_t)doc->width * doc->height;
		if (l->data && l->orig) v += (int64_t)l->orig_w * l->orig_h;
	}
	return v;
}

int save_archive_status(const char *path, sound_t *s, const char *title)
{
	if (path == NULL || s == NULL || s->image == NULL) return 0;
	layered_image_t *doc = s->image;
	// The file is written line by line into a temporary file beside it, which replaces it once it is whole: no
	// block of its size is needed, and the old file stays as it was until then
	char *tmp = NULL;
	FILE *f = vn_save_stream_open(path, &tmp, "save_archive_status");
	if (f == NULL) return 0;
	vn_mutex_lock(&doc->layers_mutex);
	// The blocks are written even when the save is asked for by a replayed line
	const int was_replaying = key[KEY_REPLAYING].exchange(0);
	const int report = work_progress_active();
	if (report)
	{
		status_done = 0;
		status_values = status_block_values(doc);
		base85_row_written = status_row_written;
	}

	fprintf(f, "Glimmerquill Archive v1.%g\n", ARCHIVE_VERSION);
	quoted_line(f, "Title \"%s\"\n", title && title[0] ? title : " ");
	fprintf(f, "\nClear image\n");
	fprintf(f, "Frequency range %g Hz - %g Hz\n", s->freq_min, s->freq_max);
	if (s->logbase != 2.f) fprintf(f, "Frequency scale %g\n", s->logbase);
	fprintf(f, "Time resolution %g px/s\n", s->pps);
	fprintf(f, "Dimensions %d px x %d px\n", doc->width, doc->height);
	// Again after the dimensions, which empty the document and reset the scale in older readers
	if (s->logbase != 2.f) fprintf(f, "Frequency scale %g\n", s->logbase);
	fprintf(f, "Synthesis %s\n\n", lossless_mode ? "lossless" : key[KEY_LIVE_SYNTH].load() ? "live" : "noise");

	if (orig_snd && orig_len > 0)
	{
		fprintf(f, "New original sound (%zu samples)\nSamplerate %d Hz\n", (size_t)orig_len, SOUND_SAMPLERATE);
		float *row = orig_snd;
		fprint_base85(f, &row, 1, orig_len);
		fprintf(f, "\n");
	}
	if (doc->orig_image && doc->orig_w > 0 && doc->orig_h > 0)
	{
		fprintf(f, "New original image (%d x %d)\n", doc->orig_w, doc->orig_h);
		fprint_base85(f, doc->orig_image, doc->orig_h, doc->orig_w);
		fprintf(f, "\n");
	}
	for (int i = 0; i < doc->count && !ferror(f); i++)
	{
		const layer_t *l = &doc->layers[i];
		const int mode = l->blend >= 0 && l->blend < BLEND_MODE_COUNT ? l->blend : 0;
		quoted_line(f, l->data ? "New layer \"%s\"\n" : "New separator \"%s\"\n", l->name);
		fprintf(f, "Blending %s\n", blending_name[mode]);
		if (l->data) fprintf(f, "Gamma %g\n", l->gamma);
		if (l->conv_set) fprintf(f, "Central convolution point %d px , %d px\n", l->conv_x, l->conv_y);
		if (l->data)
		{
			fprint_base85(f, l->data, doc->height, doc->width);
			if (l->orig && l->orig_w > 0 && l->orig_h > 0)
			{
				fprintf(f, "Original layer image (%d x %d)\n", l->orig_w, l->orig_h);
				fprint_base85(f, l->orig, l->orig_h, l->orig_w);
			}
		}
		if (l->off) fprintf(f, "Turn layer off\n"); // the on/off state is part of the document
		fprintf(f, "\n");
	}
	// A selection read back as an index: never a negative (relative) text while there are layers
	fprintf(f, "Selected layer %d\n", doc->count > 0 && doc->selected < 0 ? 0 : doc->selected);
	vn_mutex_unlock(&doc->layers_mutex);
	key[KEY_REPLAYING] = was_replaying;
	base85_row_written = nullptr;

	const int stopped = report && work_progress_stopping();
	if (stopped) wrfprintf(stderr, "In save_archive_status(): the save was stopped, '%s' was not written\n", path);
	return vn_save_stream_close(f, !stopped, path, tmp, "save_archive_status");
}

// ---- History copies ----

int save_archive_history(const char *path)
{
	if (path == NULL) return 0;
	struct stat a, b;
	if (history_path && stat(path, &a) == 0 && stat(history_path, &b) == 0 && a.st_dev == b.st_dev &&
	    a.st_ino == b.st_ino)
	{
		wrfprintf(stderr, "The history can't be saved onto itself: %s\n", path);
		return 0;
	}
	history_lock();
	int ok;
	if (cmd_out_file == NULL || history_path == NULL)
	{
		// Nothing recorded in this session: the file on disk is an earlier session's, and the next recorded
		// line starts the history afresh
		ok = vn_save_file_replace(path, "", 0, "save_archive_history");
	}
	else
	{
		fclose(cmd_out_file);
		cmd_out_file = NULL;
		size_t size = 0;
		uint8_t *data = load_raw_file(history_path, &size);
		ok = data != NULL && vn_save_file_replace(path, data, size, "save_archive_history");
		free(data);
		std::string why;
		cmd_out_file = history_append(history_path, &why);
		if (cmd_out_file == NULL)
			wrfprintf(stderr, "The running history %s cannot be written (%s)\n", history_path, why.c_str());
	}
	history_unlock();
	return ok;
}

int save_archive(const char *path, sound_t *s, const char *title)
{
	return key[KEY_SAVE_STATUS].load() ? save_archive_status(path, s, title) : save_archive_history(path);
}
