/*
 * Gives the program's shared, mutable tool settings their storage and starting values.
 */
#include "app/document/tool_settings.h"

int WAVEFORM_H = 55;
float tool_width = 20.f;
float tool_intensity = 0.25f;
int spray_harmonics = 100;
