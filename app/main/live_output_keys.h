// The menu entries that record the live output to a file.
#pragma once

#include "app/engine/live_output.h"

// The menu's requests: "Save Live Synthesis Output to File..." (asks for a WAV and starts recording) and
// "Suspend Output to File" (suspends or resumes). unnormalised: the option's state. Main thread.
void live_output_request_start(int samplerate, int unnormalised);
void live_output_request_suspend(void);
// The frame's step for the two menu entries: key[KEY_SAVE_LIVE] (start) and key[KEY_SUSPEND_LIVE_OUT] (suspend or
// resume) are cleared and answered; key[KEY_UNNORMALISED] is the unnormalised-output option. Main thread, once per
// frame.
void live_output_frame_keys(void);
