// Defaults of the document's calls into the editor: lines go to the line sink, the rest is harmless.
#include "app/document/doc_hooks.h"

#include <cstdarg>
#include <cstdlib>

doc_line_sink_t doc_line_sink = NULL;

// Lines go to the line sink (the command recorder).
static void default_print_cmd_and_run(int stamp_mode, int run, sound_t *s, void *controls, int *redraw,
                                      const char *format, ...)
{
	// Without a sink the variable arguments are never touched.
	if (doc_line_sink == NULL) return;
	va_list args;
	va_start(args, format);
	// The sink gets format and arguments unformatted; afterwards args may only be ended, not read.
	doc_line_sink(stamp_mode, run, s, controls, redraw, format, args);
	va_end(args);
}

static void default_change_zoom_gq(layered_image_t *doc, float zoom_h, float zoom_v, float center_x, float center_y) {}

static uint8_t *default_make_display(layered_image_t *doc, float **source, int out_w, int out_h, int fast)
{
	// A negative size cast to size_t would become a huge one.
	if (out_w <= 0 || out_h <= 0) return NULL;
	// The casts come before the product, so 50000 x 50000 pixels does not overflow int.
	return (uint8_t *)calloc((size_t)out_w * (size_t)out_h, 4);
}

static void default_draw_overlays(uint32_t *sfb, sound_t *s, layered_image_t *doc, int mx, int my, int spray_width,
                                  int tool, std::atomic<int> *redraw)
{
}

static void default_overlay_state(int *mx, int *my, int *spray_width, int *tool)
{
	*mx = *my = *spray_width = *tool = 0;
}

static void default_screen_geometry(int *screen_w, int *screen_h, int *margin_y)
{
	*screen_w = *screen_h = *margin_y = 0;
}

static void default_refresh_after_line(sound_t *s, int *redraw) {}
static void default_menu_check(const char *menu, const char *entry, int on) {}
static void default_zoom_allowed(int allowed) {}

// Filled by position, so the order must match doc_hooks_t; a field left out would be NULL, which
// callers do not test.
const doc_hooks_t doc_hooks_default = {
    default_print_cmd_and_run,  default_change_zoom_gq, default_make_display,
    default_draw_overlays,      default_overlay_state,  default_screen_geometry,
    default_refresh_after_line, default_menu_check,     default_zoom_allowed,
};

// A copy, so entries the editor replaces leave the defaults intact for doc_hooks_reset.
doc_hooks_t doc_hooks = doc_hooks_default;

// doc_line_sink keeps its value, so the default entry still reaches a sink set earlier.
void doc_hooks_reset(void) { doc_hooks = doc_hooks_default; }
