/*
 * Turns two menu key flags into actions once per frame: one asks for a file and starts recording,
 * the other toggles suspension while a recording runs.
 */
#include "app/main/live_output_keys.h"

#include <cstdlib>

#include "app/commands/config.h"
#include "app/commands/os.h"
#include "app/document/front_end.h"

void live_output_request_start(int samplerate, int unnormalised)
{
	char *path = save_file_dialog("WAV files\x01*.wav\x01");
	if (path == NULL) return;
	live_output_start(path, samplerate, unnormalised);
	free(path);
}

void live_output_request_suspend(void)
{
	if (live_output_recording()) live_output_suspend(!live_output_suspended());
}

void live_output_frame_keys(void)
{
	// exchange reads and clears in one step, so one press is answered once.
	if (key[KEY_SAVE_LIVE].exchange(0)) live_output_request_start(SOUND_SAMPLERATE, key[KEY_UNNORMALISED].load());
	if (key[KEY_SUSPEND_LIVE_OUT].exchange(0)) live_output_request_suspend();
}
