// Interface and tool settings the document reads; the preferences (config_load) set them at start-up.
#pragma once

extern int WAVEFORM_H;       // height of the waveform strip above the view, px, default 55, at least 2
extern float tool_width;     // spray width, screen px, default 20
extern float tool_intensity; // tool intensity 0 to 1, default 0.25 (stored as 25 %)
extern int spray_harmonics;  // partials painted by the harmonics modifier, default 100
