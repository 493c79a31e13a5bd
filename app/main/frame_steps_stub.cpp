// Steps of the frame that do nothing yet.
#include "app/main/frame_steps.h"

// Gives twelve frame steps empty bodies, so a frame can be linked without their work; linking
// frame_steps.cpp as well would define them twice.
void frame_pointer_zone(frame_t *f) {}
void frame_pointer_controls(frame_t *f) {}
void frame_tool_strokes(frame_t *f) {}
void frame_menu_bar(frame_t *f) {}
void frame_layer_knobs(frame_t *f) {}
void frame_control_releases(frame_t *f) {}
void frame_lossless_checks(frame_t *f) {}
void frame_zoom_steps(frame_t *f) {}
void frame_modifiers_and_layer_ops(frame_t *f) {}
void frame_play_keys(frame_t *f) {}
void frame_layer_commands(frame_t *f) {}
void frame_layer_toggles(frame_t *f) {}
