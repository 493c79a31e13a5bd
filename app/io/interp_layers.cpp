// Commands on the layer stack, and the Base85 blocks that fill what the context names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/graphics/layers.h"
#include "app/io/base85.h"
#include "app/io/config.h"
#include "app/io/doc_files.h"
#include "app/io/interp_internal.h"
#include "app/io/interpreter.h"
#include "app/io/quoted_args.h"
#include "app/veskf/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

// A selected of -1 means no layer. Callers test this before they index layers[].
static int valid_selection(const layered_image_t *doc) { return doc->selected >= 0 && doc->selected < doc->count; }

// "New layer" and "New separator": a record inserted above the selected one and selected.
static int new_layer_line(char *line, sound_t *s, int separator)
{
	layered_image_t *doc = s->image;
	// Unlike valid_selection this accepts -1, which inserts at the bottom of the stack. The check
	// on count also guarantees the free record that the memmove below needs.
	if (doc->count >= DOC_MAX_LAYERS || doc->selected < -1 || doc->selected >= doc->count)
	{
		// With no context, a Base85 block that follows is ignored by interp_base85 and cannot
		// overwrite the layer selected before.
		interp.ctx = CTX_NONE;
		return LINE_END;
	}
	char name[TITLE_SIZE];
	// With last_auto_number at 3, an unnamed layer becomes "Layer 4". A layer with a quoted name
	// advances the number too; a separator does not.
	if (quote_scan_first(line, name, sizeof name) == NULL)
		snprintf(name, sizeof name, separator ? "Separator" : "Layer %d", doc->last_auto_number + 1);
	// Stays NULL for a separator and for a document without a size.
	float **data = NULL;
	if (!separator && doc->width > 0 && doc->height > 0)
	{
		data = (float **)calloc_2d_contig((size_t)doc->height, (size_t)doc->width, sizeof(float));
		if (data == NULL)
		{
			interp_report("New layer: out of memory for %d x %d pixels\n", doc->width, doc->height);
			interp.ctx = CTX_NONE;
			return LINE_END;
		}
	}
	char *name_copy = strdup(name);

	vn_mutex_lock(&doc->layers_mutex);
	const int at = doc->selected + 1;
	// With 3 records and selected 0, at is 1 and records 1 and 2 move to 2 and 3.
	memmove(&doc->layers[at + 1], &doc->layers[at], (size_t)(doc->count - at) * sizeof(layer_t));
	doc->count++;
	layer_t *l = &doc->layers[at];
	// The record still holds the pointers of the layer that moved up, which now owns them, so they
	// are cleared and not freed.
	memset(l, 0, sizeof *l);
	l->data = data;
	// layer_defaults is given only doc, so the new record has to be the selected one before the
	// call.
	doc->selected = at;
	layer_defaults(doc);
	if (!separator) doc->last_auto_number++;
	l->name = name_copy;
	doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
	interp.ctx = separator ? CTX_SEPARATOR : CTX_LAYER;
	return LINE_REFRESH;
}

// LINE_NOT_MINE leaves the line to the caller. "New" with any other second word counts as handled
// and changes neither the stack nor the context.
int interp_layer_command(const char *word, char *line, sound_t *s)
{
	if (strcmp(word, "New") == 0)
	{
		char second[32] = "";
		sscanf(line, "%*s %31s", second);
		if (strcmp(second, "layer") == 0) return new_layer_line(line, s, 0);
		if (strcmp(second, "separator") == 0) return new_layer_line(line, s, 1);
		return LINE_REFRESH;
	}
	return LINE_NOT_MINE;
}

// ---- Base85 blocks ----

// Decodes the data line into a new rows x cols block, NULL after a message unless the whole block is there.
static float **decode_block(const char *data, int64_t rows, int64_t cols)
{
	if (data == NULL)
	{
		interp_report("Base85: the data line is missing, block not applied\n");
		return NULL;
	}
	// Base85 spends five characters on each 4-byte float, so a 2 x 3 block needs 30. strnlen stops
	// at that length, however long the line is.
	const size_t need = (size_t)(rows * cols) * 5;
	if (strnlen(data, need) < need)
	{
		interp_report("Base85: the data line is cut short, block not applied\n");
		return NULL;
	}
	float **b = (float **)calloc_2d_contig((size_t)rows, (size_t)cols, sizeof(float));
	if (b == NULL)
	{
		interp_report("Base85: out of memory for %lld values, block not applied\n", (long long)(rows * cols));
		return NULL;
	}
	if (read_base85(data, b, (int)rows, (int)cols) != rows * cols)
	{
		interp_report("Base85: the data line is invalid, block not applied\n");
		free_2d(b, 1);
		return NULL;
	}
	return b;
}

static void copy_block(float **dst, float **src, int64_t rows, int64_t cols)
{
	for (int64_t y = 0; y < rows; y++) memcpy(dst[y], src[y], (size_t)cols * sizeof(float));
}

// Returns 1 once the block is in place and 0 otherwise. The block is decoded into memory of its
// own first, so a bad data line leaves the target as it was and the layers lock is held only for
// the copy.
int interp_base85(const char *line, const char *look_ahead, sound_t *s)
{
	layered_image_t *doc = s->image;
	float **target = NULL;
	int64_t rows = 0, cols = 0;
	switch (interp.ctx)
	{
	case CTX_LAYER:
		if (valid_selection(doc) && doc->layers[doc->selected].data)
		{
			target = doc->layers[doc->selected].data;
			rows = doc->height;
			cols = doc->width;
		}
		break;
	case CTX_ORIG_SOUND:
		// The sound is treated as one row of orig_len values. Its target stays NULL, since
		// orig_snd may be resized before the copy.
		rows = orig_snd && orig_len > 0 ? 1 : 0;
		cols = orig_len;
		break;
	case CTX_ORIG_IMAGE:
		target = doc->orig_image;
		rows = doc->orig_h;
		cols = doc->orig_w;
		break;
	case CTX_LAYER_ORIG:
		if (valid_selection(doc))
		{
			target = doc->layers[doc->selected].orig;
			rows = doc->layers[doc->selected].orig_h;
			cols = doc->layers[doc->selected].orig_w;
		}
		break;
	default:
		return 0;
	}
	if (rows < 1 || cols < 1 || (interp.ctx != CTX_ORIG_SOUND && target == NULL)) return 0;
	long long words = -1;
	// The word count is optional: a line without one skips this check and relies on the length
	// test in decode_block.
	if (sscanf(line, "Base85 %lld words", &words) == 1 && words != rows * cols)
	{
		interp_report("Base85: a block of %lld words does not fit its target of %lld values, not applied\n",
		              words, (long long)(rows * cols));
		return 0;
	}
	float **b = decode_block(look_ahead, rows, cols);
	if (b == NULL) return 0;

	if (interp.ctx == CTX_ORIG_SOUND)
	{
		size_t n = (size_t)cols;
		float *snd = b[0];
		free(b); // the row pointers; the samples stay
		// A rate of 0 means no conversion. Otherwise n is updated with the samples: 44100 of them
		// at 44100 Hz become about 48000 when the program runs at 48000.
		if (interp.samplerate != 0 && interp.samplerate != SOUND_SAMPLERATE)
		{
			snd = resample_fft(snd, &n, interp.samplerate, SOUND_SAMPLERATE);
			if (snd == NULL) return 0;
		}
		// Sized for the resampled length
		if (!interp_size_orig_sound(s, (int64_t)n))
		{
			free(snd);
			return 0;
		}
		memcpy(orig_snd, snd, n * sizeof(float));
		free(snd);
		return 1;
	}
	vn_mutex_lock(&doc->layers_mutex);
	copy_block(target, b, rows, cols);
	doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
	free_2d(b, 1);
	return 1;
}
