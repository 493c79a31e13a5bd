// Commands on the layer stack, and the Base85 blocks that fill what the context names.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/document/blend_modes.h"
#include "app/document/compositing.h"
#include "app/document/redraw.h"
#include "app/document/layer_gamma.h"
#include "app/document/layers.h"
#include "app/commands/base85.h"
#include "app/commands/config.h"
#include "app/commands/doc_files.h"
#include "app/commands/interp_internal.h"
#include "app/commands/interpreter.h"
#include "app/commands/quoted_args.h"
#include "app/engine/sound.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/vnip/expression.h"

// The selection is -1 while there are no layers, and count is 0 then, so this fails before an
// index into layers is formed.
static int valid_selection(const layered_image_t *doc) { return doc->selected >= 0 && doc->selected < doc->count; }

// A refused line: no context, no refresh.
static int refused(void)
{
	interp.ctx = CTX_NONE;
	return LINE_END;
}

// A line that needs a selected layer when there is none.
static int no_selection(const char *what)
{
	interp_report("%s: there is no layer selected\n", what);
	return refused();
}

// Inserts rec at index at (the layers from there up move up one place) and selects it, for Undo to take out again;
// layers_mutex is held.
static void insert_layer(layered_image_t *doc, int at, const layer_t *rec)
{
	// The ranges overlap, hence memmove. With count 5 and at 2, records 2 to 4 move to 3 to 5;
	// with at equal to count nothing moves. There must be room for one more record, so callers
	// compare count with DOC_MAX_LAYERS first.
	memmove(&doc->layers[at + 1], &doc->layers[at], (size_t)(doc->count - at) * sizeof(layer_t));
	// A plain copy of the record: its data, orig and name pointers now belong to the stack, and
	// the caller must not free them.
	doc->layers[at] = *rec;
	doc->count++;
	// Has to come before the next line, since doc->selected still holds the previous selection
	// here and that is what Undo is given to return to.
	layer_undo_inserted(doc, at, doc->selected);
	doc->selected = at;
}

// Advances the document's counter and returns a malloc'ed name: with last_auto_number 3 it returns
// "Layer 4" and leaves 4.
static char *auto_name(layered_image_t *doc)
{
	char name[32];
	snprintf(name, sizeof name, "Layer %d", ++doc->last_auto_number);
	return strdup(name);
}

static void insert_new_layer(layered_image_t *doc, const char *name, float **data, int separator);

// "New layer" and "New separator": a record inserted above the selected one and selected.
static int new_layer_line(char *line, sound_t *s, int separator)
{
	layered_image_t *doc = s->image;
	if (doc->count >= DOC_MAX_LAYERS)
	{
		interp_report("New %s refused: a document holds at most %d layers\n", separator ? "separator" : "layer",
		              DOC_MAX_LAYERS);
		return refused();
	}
	// A selection of -1 is allowed here, unlike in valid_selection: the insertion at selected + 1
	// then goes to index 0, which is how the first layer of an empty stack is made.
	if (doc->selected < -1 || doc->selected >= doc->count)
		return no_selection(separator ? "New separator" : "New layer");
	char name[TITLE_SIZE];
	// With no quoted name the next number is only read; insert_new_layer advances the counter
	// later, so a line refused for memory uses up no number. The format for a separator has no %d
	// and ignores the extra argument.
	if (quote_scan_first(line, name, sizeof name) == NULL)
		snprintf(name, sizeof name, separator ? "Separator" : "Layer %d", doc->last_auto_number + 1);
	float **data = NULL;
	// A separator, or a layer in a document that has no size yet, keeps data NULL, so code that
	// works on pixels must test the pointer.
	if (!separator && doc->width > 0 && doc->height > 0)
	{
		if (!interp_document_fits(doc, doc->width, doc->height, 1, "New layer")) return refused();
		data = (float **)room_calloc_2d_contig((size_t)doc->height, (size_t)doc->width, sizeof(float),
		                                       "New layer");
		if (data == NULL)
		{
			interp_report("%s\n", vn_last_error_text()); // the rule's words, naming the line
			return refused();
		}
	}
	insert_new_layer(doc, name, data, separator);
	// Decides where a data line that follows goes: CTX_LAYER fills the new layer, while
	// interp_base85 has no target for CTX_SEPARATOR and refuses the block.
	interp.ctx = separator ? CTX_SEPARATOR : CTX_LAYER;
	return LINE_REFRESH;
}

// A new layer record named name, of data (NULL for a separator), inserted above the selected one and selected.
static void insert_new_layer(layered_image_t *doc, const char *name, float **data, int separator)
{
	layer_t rec = {};
	rec.data = data;
	// Held from the insertion until the name is set, so another thread that takes the mutex does
	// not meet a half-filled record.
	vn_mutex_lock(&doc->layers_mutex);
	insert_layer(doc, doc->selected + 1, &rec);
	// Gets no index, only the document, so it has to follow insert_layer, which has made the new
	// record the selected one.
	layer_defaults(doc);
	// Counts named layers as well as numbered ones: after "Layer 1" and a layer with its own name,
	// the next automatic name is "Layer 3".
	if (!separator) doc->last_auto_number++;
	doc->layers[doc->selected].name = strdup(name);
	doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
}

int interp_insert_layer(sound_t *s, const char *name, float **data)
{
	layered_image_t *doc = s ? s->image : NULL;
	// Everything is tested before anything changes, so a return of 0 leaves the document as it was
	// and data with the caller. A selection of -1 passes, for an empty stack.
	if (doc == NULL || doc->layers == NULL || data == NULL || doc->count >= DOC_MAX_LAYERS || doc->selected < -1 ||
	    doc->selected >= doc->count)
		return 0;
	insert_new_layer(doc, name ? name : "", data, 0);
	interp.ctx = CTX_LAYER;
	return 1;
}

static int original_layer_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	if (!valid_selection(doc)) return no_selection("Original layer image");
	int w = 0, h = 0;
	// "Original layer image (640 x 480)" gives w 640 and h 480. The 1 tells the size check that
	// pixel data should follow, so during a replay a size larger than the rest of the file can
	// hold is refused.
	if (sscanf(line, "Original layer image (%d x %d)", &w, &h) != 2 ||
	    !interp_size_allowed(w, h, 1, "Original layer image"))
	{
		// The refresh still follows, but without a context the data block meant for this image is
		// refused instead of filling the previous target.
		interp.ctx = CTX_NONE;
		return LINE_REFRESH;
	}
	// The new block is made before the lock is taken and before the old original is given up, so
	// running out of memory leaves the layer as it was.
	float **im = (float **)room_calloc_2d_contig((size_t)h, (size_t)w, sizeof(float), "Original layer image");
	if (im == NULL)
	{
		interp_report("%s\n", vn_last_error_text());
		interp.ctx = CTX_NONE;
		return LINE_REFRESH;
	}
	layer_t *l = &doc->layers[doc->selected];
	vn_mutex_lock(&doc->layers_mutex);
	// The old original may be shared with the document, as interp_base85 allows for, so it goes
	// through layer_orig_free rather than straight to free_2d.
	layer_orig_free(doc, &l->orig);
	l->orig = im;
	l->orig_w = w;
	l->orig_h = h;
	vn_mutex_unlock(&doc->layers_mutex);
	interp.ctx = CTX_LAYER_ORIG;
	return LINE_REFRESH;
}

static int duplicate_line(sound_t *s)
{
	layered_image_t *doc = s->image;
	if (doc->count >= DOC_MAX_LAYERS)
	{
		interp_report("Duplicate layer refused: a document holds at most %d layers\n", DOC_MAX_LAYERS);
		return refused();
	}
	if (!valid_selection(doc)) return no_selection("Duplicate layer");
	const layer_t *src = &doc->layers[doc->selected];
	// A separator has no pixels to copy, so the memory check is skipped for it.
	if (src->data && !interp_document_fits(doc, doc->width, doc->height, 1, "Duplicate layer")) return refused();
	// Copies the plain settings, gamma and blend among them. The pointers are cleared right after,
	// otherwise two records would own the same blocks and name.
	layer_t rec = *src;
	rec.data = rec.orig = NULL;
	rec.name = NULL;
	if (src->data)
		rec.data = (float **)room_copy_2d(src->data, (size_t)doc->height, (size_t)doc->width, sizeof(float),
		                                  "Duplicate layer");
	// The original is copied only when the pixel copy succeeded or was not needed. After a failed
	// pixel copy a second large request would be useless and could replace the error text reported
	// below.
	if (src->orig && src->orig_w > 0 && src->orig_h > 0 && (rec.data || !src->data))
		rec.orig = (float **)room_copy_2d(src->orig, (size_t)src->orig_h, (size_t)src->orig_w, sizeof(float),
		                                  "Duplicate layer");
	// True when a block the source has could not be copied. Whichever copy was made is freed, and
	// the document has not been touched yet.
	if ((src->data && rec.data == NULL) || (src->orig && src->orig_w > 0 && src->orig_h > 0 && rec.orig == NULL))
	{
		if (rec.data) free_2d(rec.data, 1);
		if (rec.orig) free_2d(rec.orig, 1);
		interp_report("%s\n", vn_last_error_text());
		return refused();
	}
	if (rec.orig == NULL) rec.orig_w = rec.orig_h = 0;
	// A layer with pixels gets the next automatic name, a record without them keeps a copy of its
	// own. This waits until the copies have succeeded, so a refused line uses up no number.
	rec.name = src->data ? auto_name(doc) : (src->name ? strdup(src->name) : NULL);
	vn_mutex_lock(&doc->layers_mutex);
	insert_layer(doc, doc->selected + 1, &rec);
	doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
	interp_knob(5, rec.gamma);
	return LINE_REFRESH;
}

static int merge_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	char rest[64] = "";
	sscanf(line, "%*s %63[^\n]", rest);
	if (strcmp(rest, "down layer") == 0)
	{
		// The layer below is at selected - 1, so the selection must be at least 1, and neither of
		// the two may be a separator.
		if (doc->image == NULL || doc->count < 2 || doc->selected < 1 || doc->selected >= doc->count ||
		    doc->layers[doc->selected].data == NULL || doc->layers[doc->selected - 1].data == NULL)
		{
			interp_report("Merge down layer: the selected layer and the one below must both hold pixels\n");
			return LINE_REFRESH;
		}
		if (!layer_merge_down_for_undo(doc))
		{
			interp_report("Merge down layer refused: %s\n", vn_last_error_text());
			return refused();
		}
		interp_knob(5, doc->layers[doc->selected].gamma);
	}
	else if (strcmp(rest, "all to new layer") == 0)
	{
		if (doc->count >= DOC_MAX_LAYERS)
		{
			interp_report("Merge all to new layer refused: a document holds at most %d layers\n",
			              DOC_MAX_LAYERS);
			return refused();
		}
		if (doc->image == NULL) // needs the composite
		{
			interp_report("Merge all to new layer: the document has no image\n");
			return refused();
		}
		// Pending edits are not in doc->image yet. Compositing first makes the copy below hold the
		// layers as they are now.
		if (doc->layers_dirty.load())
		{
			process_layers(s);
			live_volume_after_composite(s);
		}
		layer_t rec = {};
		rec.data = (float **)room_copy_2d(doc->image, (size_t)doc->height, (size_t)doc->width, sizeof(float),
		                                  "Merge all to new layer");
		if (rec.data == NULL)
		{
			interp_report("%s\n", vn_last_error_text());
			return refused();
		}
		vn_mutex_lock(&doc->layers_mutex);
		// Goes in at index count, the top of the stack, wherever the selection was; the other
		// inserting lines use selected + 1.
		insert_layer(doc, doc->count, &rec);
		layer_defaults(doc);
		doc->layers[doc->selected].name = auto_name(doc);
		doc->layers_dirty = 1;
		vn_mutex_unlock(&doc->layers_mutex);
		interp_knob(5, doc->layers[doc->selected].gamma);
	}
	else
		interp_report("Merge: \"down layer\" or \"all to new layer\" is expected\n");
	return LINE_REFRESH;
}

static int delete_line(sound_t *s)
{
	layered_image_t *doc = s->image;
	if (!valid_selection(doc)) return no_selection("Delete layer");
	// Refusing at fewer than two layers means at least one is left after the removal, so the
	// selection below still names a layer.
	if (doc->image == NULL || doc->count < 2)
	{
		interp_report("Delete layer refused: the document keeps its last layer\n");
		return LINE_REFRESH;
	}
	vn_mutex_lock(&doc->layers_mutex);
	layer_remove_for_undo(doc, doc->selected);
	// The layers above move down one place, so the same index names the next layer up. Only when
	// the top one goes does the index run past the end: count 3 with selection 2 becomes count 2
	// with selection 1.
	if (doc->selected >= doc->count) doc->selected--;
	vn_mutex_unlock(&doc->layers_mutex);
	interp_knob(5, doc->layers[doc->selected].gamma);
	return LINE_REFRESH;
}

static int blending_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	if (!valid_selection(doc)) return no_selection("Blending");
	char text[256] = "";
	sscanf(line, "Blending %255[^\n]", text);
	layer_t *l = &doc->layers[doc->selected];
	int found = 0;
	for (int m = 0; m < BLEND_MODE_COUNT; m++)
		if (strncmp(text, blending_name[m], strlen(blending_name[m])) == 0)
		{
			l->blend = m; // the last match wins: looped names come after their prefixes
			found = 1;
		}
	if (found)
		doc->layers_dirty = 1;
	else
		interp_report("Blending mode \"%s\" unknown for layer \"%s\"\n", text, l->name ? l->name : "");
	return LINE_REFRESH;
}

static int gamma_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	if (!valid_selection(doc)) return no_selection("Gamma");
	float g = NAN;
	if (sscanf(line, "Gamma %g", &g) != 1 || !std::isfinite(g) || !(g > 0.f))
	{
		interp_report("Gamma: a positive number is expected\n");
		return refused();
	}
	layer_t *l = &doc->layers[doc->selected];
	if (!interp_undo_taken(doc, "Gamma")) return refused(); // with the gamma the pixels were made with
	interp.old_gamma = l->gamma;
	l->gamma = g;
	// The pixels already carry the old gamma, so only the ratio is applied: from 2 to 3 it is 1.5.
	// An old gamma of 0 or below gives no usable ratio, and then only the stored number changes.
	if (interp.old_gamma > 0.f) gamma_layer(doc, l->data, l->data, g / interp.old_gamma);
	doc->layers_dirty = 1;
	return LINE_REFRESH;
}

static int central_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	if (!valid_selection(doc)) return no_selection("Central convolution point");
	char xv[128], xu[32], yv[128], yu[32] = "";
	// A space is needed before the comma, since the unit is read up to the next space: "10 px , 20
	// px" works, while in "10 px, 20 px" the comma becomes part of the unit. The last unit may be
	// left out.
	const int n = sscanf(line, "Central convolution point %127s %31s , %127s %31s", xv, xu, yv, yu);
	// The buffers have no initial value, so they are read only when at least three fields were
	// scanned; NAN stands in otherwise.
	const float x = n >= 3 ? nearbyintf(interp_value_px(xv, xu, s, AXIS_TIME)) : NAN;
	const float y = n >= 3 ? nearbyintf(interp_value_px(yv, yu, s, AXIS_FREQ)) : NAN;
	if (n < 3)
	{
		interp_report("Central convolution point: \"<x> <unit> , <y> <unit>\" is expected\n");
		return LINE_REFRESH;
	}
	if (!std::isfinite(x) || !std::isfinite(y) || fabsf(x) > 2e9f || fabsf(y) > 2e9f)
	{
		interp_report("Central convolution point: %s %s , %s %s is not a position\n", xv, xu, yv, yu);
		return LINE_REFRESH;
	}
	layer_t *l = &doc->layers[doc->selected];
	l->conv_x = (int)x;
	l->conv_y = (int)y;
	l->conv_set = 1;
	doc->layers_dirty = 1;
	return LINE_REFRESH;
}

static int turn_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	if (!valid_selection(doc)) return no_selection("Turn layer");
	char w[16] = "";
	// The layer stores the opposite of the word: off is 0 for "on" and 1 for "off". Any other word
	// leaves it unchanged.
	sscanf(line, "Turn layer %15s", w);
	if (strcmp(w, "on") == 0)
		doc->layers[doc->selected].off = 0;
	else if (strcmp(w, "off") == 0)
		doc->layers[doc->selected].off = 1;
	else
	{
		interp_report("Turn layer: \"on\" or \"off\" is expected\n");
		return LINE_REFRESH;
	}
	doc->redraw_state |= 1;
	doc->layers_dirty = 1;
	return LINE_REFRESH;
}

static int rename_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	if (!valid_selection(doc)) return no_selection("Rename layer");
	char name[TITLE_SIZE];
	// A missing name is refused here, whereas "New layer" makes one up.
	if (quote_scan_first(line, name, sizeof name) == NULL)
	{
		interp_report("Rename layer: the quoted name is missing or not closed\n");
		return refused();
	}
	layer_t *l = &doc->layers[doc->selected];
	// Names in the stack come from strdup, so the old one is released with free, which also
	// accepts NULL. The new text sits in a local buffer and must be copied.
	free(l->name);
	l->name = strdup(name);
	return LINE_REFRESH;
}

static int selected_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	if (doc->count < 1)
	{
		doc->selected = -1;
		interp_report("Selected layer: the document has no layers\n");
		return refused();
	}
	char text[256] = "";
	sscanf(line, "Selected layer %255[^\n]", text);
	// The number may be an expression and is rounded to the nearest whole one, so 1.6 means layer
	// 2.
	const double v = nearbyint(vnip_expression_interp_double(text, NULL));
	if (!std::isfinite(v))
	{
		interp_report("Selected layer: \"%s\" is not a layer number\n", text);
		return refused();
	}
	// A leading sign makes the number relative: with layer 3 selected, "-1" gives 2 and "+1" gives
	// 4, while "1" means layer 1 itself.
	double i = (text[0] == '+' || text[0] == '-') ? doc->selected + v : v;
	// Tested while still a double, so a huge number is brought into range before the cast to int.
	// With five layers, a request for 7 selects 4, and the line counts as carried out.
	if (i < 0. || i > doc->count - 1)
	{
		const double asked = i;
		i = i < 0. ? 0. : doc->count - 1;
		interp_note("Selected layer: there is no layer %.0f, the layers are 0 to %d; layer %.0f is selected\n",
		            asked, doc->count - 1, i);
	}
	doc->selected = (int)i;
	layer_undo_selected(doc); // Undo works on the newly selected layer, as after a choice in the Layers menu
	doc->layers_dirty = 1;
	interp.ctx = CTX_LAYER;
	return LINE_REFRESH;
}

int interp_layer_command(const char *word, char *line, sound_t *s)
{
	// Lines beginning with "New" end in this branch whatever follows, so another function that
	// handles a form of "New" has to be tried before this one.
	if (strcmp(word, "New") == 0)
	{
		char second[32] = "";
		sscanf(line, "%*s %31s", second);
		if (strcmp(second, "layer") == 0) return new_layer_line(line, s, 0);
		if (strcmp(second, "separator") == 0) return new_layer_line(line, s, 1);
		interp_report("New: \"layer\", \"separator\", \"original sound\" or \"original image\" is expected\n");
		return LINE_REFRESH;
	}
	if (strcmp(word, "Original") == 0) return original_layer_line(line, s);
	if (strcmp(word, "Duplicate") == 0) return duplicate_line(s);
	if (strcmp(word, "Merge") == 0) return merge_line(line, s);
	if (strcmp(word, "Delete") == 0) return delete_line(s);
	if (strcmp(word, "Blending") == 0) return blending_line(line, s);
	if (strcmp(word, "Gamma") == 0) return gamma_line(line, s);
	if (strcmp(word, "Central") == 0) return central_line(line, s);
	return LINE_NOT_MINE;
}

int interp_layer_command_late(const char *word, char *line, sound_t *s)
{
	if (strcmp(word, "Turn") == 0) return turn_line(line, s);
	if (strcmp(word, "Selected") == 0) return selected_line(line, s);
	if (strcmp(word, "Rename") == 0) return rename_line(line, s);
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
	// Five characters stand for the four bytes of one float, so a block of 2 x 3 values needs 30
	// characters.
	const size_t need = (size_t)(rows * cols) * 5;
	// strnlen stops at the needed length, so a longer line is not read to its end. A short one is
	// refused before memory is taken for the block.
	if (strnlen(data, need) < need)
	{
		interp_report("Base85: the data line is cut short, block not applied\n");
		return NULL;
	}
	float **b = (float **)room_calloc_2d_contig((size_t)rows, (size_t)cols, sizeof(float), "Base85");
	if (b == NULL)
	{
		interp_report("%s Block not applied\n", vn_last_error_text());
		return NULL;
	}
	// Anything but the full count of values means a bad character or an early end, and the partly
	// filled block is dropped. On success the caller owns the block.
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
		// The sound is treated as a single row of orig_len samples; without one, rows is 0 and the
		// block is refused below. The target stays NULL because the buffer may be resized before
		// the samples are copied.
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
		break;
	}
	if (rows < 1 || cols < 1 || (interp.ctx != CTX_ORIG_SOUND && target == NULL))
	{
		interp_report("Base85: the block has nothing to fill, not applied\n");
		return 0;
	}
	long long words = -1;
	// The word count is optional. When given it must equal the target's size, 307200 for 640 x
	// 480; when absent, words stays -1 and only the length of the data is checked.
	if (sscanf(line, "Base85 %lld words", &words) == 1 && words != rows * cols)
	{
		interp_report("Base85: a block of %lld words does not fit its target of %lld values, not applied\n",
		              words, (long long)(rows * cols));
		return 0;
	}
	// Decoded into a block of its own, so an invalid line leaves the target as it was.
	float **b = decode_block(look_ahead, rows, cols);
	if (b == NULL) return 0;

	if (interp.ctx == CTX_ORIG_SOUND)
	{
		size_t n = (size_t)cols;
		float *snd = b[0];
		free(b); // the row pointers; the samples stay
		if (interp.samplerate != 0 && interp.samplerate != SOUND_SAMPLERATE)
		{
			// The rates and the resampled length are checked before anything of that size is made
			char what[40];
			snprintf(what, sizeof what, "Samplerate %d Hz", interp.samplerate);
			if (!resample_size_ok((int64_t)n, interp.samplerate, SOUND_SAMPLERATE, what))
			{
				free(snd);
				return 0;
			}
			// n goes in by address and comes back as the resampled length, so from here on n
			// counts the samples and cols no longer does.
			snd = resample_fft(snd, &n, interp.samplerate, SOUND_SAMPLERATE);
			if (snd == NULL) return 0;
		}
		// Sized for the resampled length
		if (!interp_size_orig_sound(s, (int64_t)n))
		{
			free(snd);
			return 0;
		}
		// orig_snd is read only after the sizing call, which may have moved the buffer.
		memcpy(orig_snd, snd, n * sizeof(float));
		free(snd);
		return 1;
	}
	vn_mutex_lock(&doc->layers_mutex);
	// An original shared by the document and a layer is parted before one of them is written
	float ***own = interp.ctx == CTX_ORIG_IMAGE   ? &doc->orig_image
	               : interp.ctx == CTX_LAYER_ORIG ? &doc->layers[doc->selected].orig
	                                              : NULL;
	if (own && !orig_make_own(doc, own, (int)cols, (int)rows))
	{
		vn_mutex_unlock(&doc->layers_mutex);
		free_2d(b, 1);
		interp_report("Base85: out of memory for %lld values\n", (long long)(rows * cols));
		return 0;
	}
	// The target chosen in the switch may still be the shared block, so it is read again after the
	// parting.
	if (own) target = *own;
	copy_block(target, b, rows, cols);
	doc->layers_dirty = 1;
	vn_mutex_unlock(&doc->layers_mutex);
	free_2d(b, 1);
	return 1;
}
