// SDL's video and timer subsystems, hints, errors, version and the simple message box. Audio is started by the
// audio layer (audio.h) on its own, so a missing audio driver never takes the window away.
#pragma once

#include <cstdint>

// Starts SDL's video and timer subsystems (nothing when they run). 0 on success, -1 (vn_sdl_error tells why).
int vn_sdl_video_init(void);
// 1 while the video subsystem runs.
int vn_sdl_video_running(void);
// When the window system's connection breaks (the X server went away), the process ends at once with status 1
// after a message and a flush of the standard streams, instead of running exit handlers that may wait for the lost
// display or for threads. Nothing on other drivers.
void vn_display_loss_ends_process(void);
// The name of the video driver in use ("" before the video subsystem runs).
const char *vn_sdl_video_driver(void);
// Shuts every SDL subsystem down.
void vn_sdl_quit(void);
// SDL's last error text (never NULL).
const char *vn_sdl_error(void);
// Sets a hint; 1 when it was set.
int vn_sdl_set_hint(const char *name, const char *value);
// Frees memory SDL allocated.
void vn_sdl_free(void *ptr);
// Milliseconds since SDL started.
uint32_t vn_sdl_ticks(void);
void vn_sdl_delay(uint32_t ms);

// The SDL version the library was compiled against (SDL's macros) and the one linked at run time.
void vn_sdl_version_compiled(int *major, int *minor, int *patch);
void vn_sdl_version_linked(int *major, int *minor, int *patch);
const char *vn_sdl_revision(void);

// An information box with an OK button; 0 on success, -1 otherwise.
int vn_sdl_message_box_info(const char *title, const char *text);
