// The document's calls into the editor around it: recording a command line, the view's zoom, the display buffer of
// the view, the overlays over it and the screen's geometry. One table, always filled: every entry starts as a
// harmless default and the editor replaces the ones it serves, so no caller tests a pointer.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "app/engine/layered_image.h"

struct sound_t;

typedef struct
{
	// Records (stamp mode >= 0) and runs (run set) the formatted command line. Default: nothing.
	void (*print_cmd_and_run)(int stamp_mode, int run, sound_t *s, void *controls, int *redraw, const char *format,
	                          ...) __attribute__((format(printf, 6, 7)));
	// Sets the view's zoom factors and centre in image pixels. Default: nothing.
	void (*change_zoom_gq)(layered_image_t *doc, float zoom_h, float zoom_v, float center_x, float center_y);
	// A new out_w x out_h 8-bit RGBA display buffer of source (the composite or a layer, height x width rows) as
	// the view shows it (gradient, grey or loaded colours; nearest neighbour when fast is set), or NULL.
	// Default: an all-zero buffer (black).
	uint8_t *(*make_display)(layered_image_t *doc, float **source, int out_w, int out_h, int fast);
	// Draws the cursor, beat bars and semitone lines over the view in sfb; sets *redraw when something visible
	// changed. Default: nothing.
	void (*draw_overlays)(uint32_t *sfb, sound_t *s, layered_image_t *doc, int mx, int my, int spray_width,
	                      int tool, std::atomic<int> *redraw);
	// What the overlays are drawn for: the pointer in screen pixels, the spray width and the current tool.
	// Default: all 0.
	void (*overlay_state)(int *mx, int *my, int *spray_width, int *tool);
	// The screen buffer's size in pixels and the view's bottom margin. Default: all 0 (no view).
	void (*screen_geometry)(int *screen_w, int *screen_h, int *margin_y);
	// After a command line (main thread): the knobs recomputed from their values (when redraw is given), the
	// Layers menu and its blending checks rebuilt, the file-name label redrawn. Default: nothing.
	void (*refresh_after_line)(sound_t *s, int *redraw);
	// Checks or unchecks an entry of one of the editor's menus ("Options", "Layers"). Default: nothing.
	void (*menu_check)(const char *menu, const char *entry, int on);
	// Allows zooming of the view (the mouse state's zoom_allowed). Default: nothing.
	void (*zoom_allowed)(int allowed);
} doc_hooks_t;

// Where the default print_cmd_and_run hands its lines: the command recorder puts itself here when the program has
// one (app/commands/recording.cpp, at start-up); NULL drops them.
typedef void (*doc_line_sink_t)(int stamp_mode, int run, sound_t *s, void *controls, int *redraw, const char *format,
                                va_list args);
extern doc_line_sink_t doc_line_sink;

extern doc_hooks_t doc_hooks; // written by the main thread before other threads start, read by all
extern const doc_hooks_t doc_hooks_default;

// Puts every entry back to its default (main thread, no other thread using the document).
void doc_hooks_reset(void);
