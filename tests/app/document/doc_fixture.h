// Small documents for the document tests, and fake editor hooks that record what the document asks of the editor.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/document/doc_hooks.h"
#include "app/engine/layered_image.h"
#include "app/document/layers.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/text/string_print.h"

// The record's set-up and release as the program does it, with no layer selected.
static inline void fixture_doc_init(layered_image_t *doc)
{
	layered_image_init(doc);
	doc->selected = -1;
}

static inline void fixture_doc_free(layered_image_t *doc) { layered_image_free(doc); }

// What the fake hooks saw.
struct fake_editor
{
	std::vector<std::string> lines; // recorded command lines
	int zooms = 0, displays = 0, overlays = 0;
	float zoom_cx = -1, zoom_cy = -1;
	int screen_w = 0, screen_h = 0, margin_y = 0;
};
inline fake_editor *fake_ed = nullptr;

static inline void fake_print_cmd_and_run(int stamp_mode, int run, sound_t *s, void *controls, int *redraw,
                                          const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	char *line = vsprintf_alloc(format, ap); // a line may hold a path of any length
	va_end(ap);
	fake_ed->lines.push_back(line ? line : "");
	free(line);
}

// Installs recording hooks for the life of the object; the display is the default all-zero buffer, counted.
struct fake_hooks
{
	fake_editor ed;
	explicit fake_hooks(int screen_w = 0, int screen_h = 0, int margin_y = 0)
	{
		ed.screen_w = screen_w;
		ed.screen_h = screen_h;
		ed.margin_y = margin_y;
		fake_ed = &ed;
		doc_hooks.print_cmd_and_run = fake_print_cmd_and_run;
		doc_hooks.change_zoom_gq = [](layered_image_t *, float, float, float cx, float cy)
		{
			fake_ed->zooms++;
			fake_ed->zoom_cx = cx;
			fake_ed->zoom_cy = cy;
		};
		doc_hooks.make_display = [](layered_image_t *doc, float **src, int w, int h, int fast) -> uint8_t *
		{
			fake_ed->displays++;
			return doc_hooks_default.make_display(doc, src, w, h, fast);
		};
		doc_hooks.draw_overlays = [](uint32_t *, sound_t *, layered_image_t *, int, int, int, int,
		                             std::atomic<int> *) { fake_ed->overlays++; };
		doc_hooks.screen_geometry = [](int *w, int *h, int *m)
		{
			*w = fake_ed->screen_w;
			*h = fake_ed->screen_h;
			*m = fake_ed->margin_y;
		};
	}
	~fake_hooks()
	{
		doc_hooks_reset();
		fake_ed = nullptr;
	}
};

// A w x h document with a sound state pointing at it (no audio, no engine set-up).
struct test_doc
{
	layered_image_t doc{};
	sound_t *s;
	test_doc(int w, int h)
	{
		fixture_doc_init(&doc);
		new_dimensions(&doc, w, h, 1);
		s = new sound_t{};
		s->image = &doc;
	}
	~test_doc()
	{
		delete s;
		fixture_doc_free(&doc);
	}
	// A new layer on top, value(x, y) per pixel, made current.
	int add_layer(std::function<float(int, int)> value, int blend = 0)
	{
		const int i = doc.count++;
		layer_t *l = &doc.layers[i];
		l->data = (float **)calloc_2d_contig((size_t)doc.height, (size_t)doc.width, sizeof(float));
		for (int y = 0; y < doc.height; y++)
			for (int x = 0; x < doc.width; x++) l->data[y][x] = value(x, y);
		doc.selected = i;
		layer_defaults(&doc);
		l->blend = blend;
		doc.layers_dirty = 1;
		return i;
	}
	int add_constant(float v, int blend = 0)
	{
		return add_layer([v](int, int) { return v; }, blend);
	}
	int add_separator(int blend = 0)
	{
		const int i = doc.count++;
		doc.selected = i;
		layer_defaults(&doc);
		doc.layers[i].blend = blend;
		return i;
	}
	float px(int x, int y) const { return doc.image[y][x]; }
};

// Saves the action flags and clears them; puts them back at the end.
struct saved_keys
{
	int keys[KEY_COUNT];
	saved_keys()
	{
		for (int i = 0; i < KEY_COUNT; i++)
		{
			keys[i] = key[i].load();
			key[i] = 0;
		}
	}
	~saved_keys()
	{
		for (int i = 0; i < KEY_COUNT; i++) key[i] = keys[i];
	}
};
