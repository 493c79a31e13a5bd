// Files dropped on the window, clipboard text, and the small SDL services: audio driver choice, the version
// print and the information box.
#pragma once

#include <cstddef>

#include "vantorlib/platform/sdl_events.h"

// The dropped-file queue: paths owned by the queue until popped; popped entries leave NULL holes.
extern char **dropfile;
extern size_t dropfile_alloc;
extern int dropfile_last; // index of the last queued entry, -1 when empty

// Takes a dropped file's path into the queue; other events are ignored.
void dropfile_event_proc(vn_event_t ev);
// Queued paths.
int dropfile_get_count(void);
// The oldest queued path, which the caller frees; NULL when there is none.
char *dropfile_pop_first(void);
// Frees every queued path and the queue.
void dropfile_free_all(void);

// The clipboard's text with every CR that directly precedes an LF removed, for the caller to free; NULL when the
// clipboard holds no text.
char *sdl_get_clipboard_dos_conv(void);
// The same conversion of a given text (NULL gives NULL).
char *dos_to_unix_line_ends(const char *text);

// Restarts audio with the first driver not named "wasapi"; nothing when every driver is.
void sdl_init_audio_not_wasapi(void);
void sdl_print_sdl_version(void);
void sdl_box_printf(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
