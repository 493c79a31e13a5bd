// A document with controls, a view and a recorder that keeps every line (and runs those asked to be run), for the
// tests of the frame's pointer, tool, layer and synthesis steps.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "app/commands/controls.h"
#include "app/ui/main_controls.h"
#include "app/ui/view_render.h"
#include "app/commands/units.h"
#include "app/main/frame_layers.h"
#include "app/main/frame_pointer.h"
#include "app/main/frame_restart.h"
#include "app/main/frame_strokes.h"
#include "support/interp_fixture.h"

// Gives the frame's steps a document to act on with no window: the hooks that would redraw,
// restart or show a box become stubs that do nothing or count, and recorded commands collect in
// the fixture's lines. A test drives a step, then reads lines, pixels or counters, or joins the
// lines into a history for another fixture to replay. The recorder's target, ctrl and the hooks
// are globals, so fixtures must live one after another.
struct recorded_line
{
	int mode;
	std::string text;
};
// Null while no fixture lives; steps_record appends through it unchecked.
inline std::vector<recorded_line> *steps_lines = nullptr;

static inline void steps_record(int mode, int run, sound_t *snd, void *c, int *r, const char *fmt, ...)
{
	char buf[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	// Kept before it runs, so the line precedes whatever its own run may record.
	steps_lines->push_back({mode, buf});
	if (run) run_line(buf, snd, NULL, r, NULL);
}

static inline void *no_redraw_thread(void *) { return NULL; }
inline int restarts_seen = 0, boxes_seen = 0, waveforms_seen = 0;

// A w x h document of one layer (value 0.5) shown 1:1 in a 2w x 2h view, with knobs at their defaults.
struct steps_fixture : interp_fixture
{
	std::vector<recorded_line> lines;
	control_t *controls;
	explicit steps_fixture(int w = 100, int h = 60)
	{
		run("Dimensions " + std::to_string(w) + " px x " + std::to_string(h) + " px");
		run("New layer \"l\"");
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++) layer(0)->data[y][x] = 0.5f;
		doc.view_x = VIEW_X;
		doc.view_y = view_y();
		doc.view_w = 2 * w;
		doc.view_h = 2 * h;
		change_zoom_gq(&doc, 1, 1, w / 2.f, h / 2.f);
		doc.redraw_state = 0;
		key[KEY_HIST_TIME_UNIT] = UNIT_PX;
		key[KEY_HIST_FREQ_POS_UNIT] = UNIT_PX;
		key[KEY_HIST_FREQ_DIM_UNIT] = UNIT_PX;
		controls = new control_t[CTRL_COUNT]();
		ctrl = controls;
		// Entry 0 is a filler: the loop starts at 1, and each angle is derived from its value so
		// the two agree.
		const float v[10] = {0, 0, 27.5f, 20000.f, 100.f, 1.f, 0.f, 2.f, 10.f, 0.25f};
		for (int i = 1; i <= 9; i++)
		{
			controls[i].value = v[i];
			controls[i].angle = value_to_angle(i, v[i]);
		}
		steps_lines = &lines;
		doc_hooks.print_cmd_and_run = steps_record;
		doc_hooks.menu_check = [](const char *, const char *, int) {};
		stroke_hooks.redraw_thread = no_redraw_thread;
		stroke_hooks.start_waveform = [](sound_t *) { waveforms_seen++; };
		layer_cmd_hooks.redraw_thread = no_redraw_thread;
		layer_cmd_hooks.refresh_layers_menu = [](layered_image_t *) {};
		layer_cmd_hooks.relayout = [](sound_t *) {};
		layer_cmd_hooks.image_redraw = [](sound_t *, int) {};
		pointer_hooks.image_redraw = [](sound_t *, int) {};
		pointer_hooks.start_waveform = [](sound_t *) { waveforms_seen++; };
		// Copies the knobs into the sound without synthesis, so code after a restart sees the new
		// range and resolution.
		restart_hooks.restart = [](sound_t *s, const synth_knobs_t *k, int)
		{
			restarts_seen++;
			s->freq_min = k->freq_min;
			s->freq_max = k->freq_max;
			s->pps = k->pps;
			s->logbase = k->logbase;
		};
		restart_hooks.start_waveform = [](sound_t *) { waveforms_seen++; };
		// Answers 0 at once, so a test never waits for a click.
		restart_hooks.message_box = [](const char *, const char *, int)
		{
			boxes_seen++;
			return 0;
		};
		restarts_seen = boxes_seen = waveforms_seen = 0;
	}
	~steps_fixture()
	{
		stroke_hooks = stroke_hooks_default;
		layer_cmd_hooks = layer_cmd_hooks_default;
		pointer_hooks = pointer_hooks_default;
		restart_hooks = restart_hooks_default;
		steps_lines = nullptr;
		ctrl = NULL;
		delete[] controls;
	}
	// The screen position of image pixel (x, y)
	int sx(float x) const { return VIEW_X + (int)lroundf(x * doc.view_w / (float)(doc.width - 1)); }
	// With 60 rows in a view 120 high, y = 10 gives lroundf(10 * 120 / 59) = 20 below the view's
	// top.
	int sy(float y) const { return view_y() + (int)lroundf(y * doc.view_h / (float)(doc.height - 1)); }
	// The recorded lines as a history reads them
	std::string history() const
	{
		std::string t;
		for (const recorded_line &l : lines)
		{
			t += l.text;
			// A mode 1 line gets a fixed time stamp, so "abc" becomes "abcT+0.001s"; others gain a
			// newline only if they lack one.
			if (l.mode == 1)
				t += "T+0.001s\n";
			else if (t.empty() || t.back() != '\n')
				t += "\n";
		}
		return t;
	}
	std::vector<float> pixels(int i)
	{
		std::vector<float> p;
		// Row by row, so pixel (x, y) is at y * width + x.
		for (int y = 0; y < doc.height; y++)
			p.insert(p.end(), layer(i)->data[y], layer(i)->data[y] + doc.width);
		return p;
	}
};
