// The engine's hook table and its defaults.
#include "app/engine/engine_hooks.h"

#include <atomic>

#include "app/engine/live_noise.h"
#include "vantorlib/core/log.h"

// Exchange hands back the old value, so of several racing threads just the first sees 0 and
// prints. engine_hooks_reset leaves both flags set.
static std::atomic<int> told_no_audio{0}, told_no_waveform{0};

static int no_audio_open(sound_t *s)
{
	if (told_no_audio.exchange(1) == 0)
		wrfprintf(stderr,
		          "In sound_init(): no audio output is installed, the sound state plays to no device\n");
	// Having no device counts as success: 0 is returned, and sdl_audio_unpause does nothing for
	// device 0.
	s->audio_device = 0;
	return 0;
}

static void no_audio_unpause(sound_t *s) {}

static void no_waveform(sound_t *s)
{
	if (told_no_waveform.exchange(1) == 0)
		wrfprintf(stderr,
		          "In init_noise_array_full_bw_threaded(): no waveform strip is installed to regenerate\n");
}

static void no_inputs_refresh(void) {}
static void no_prep_report(int on) {}

// Both spelt out, so that both are in place before any constructor runs.
const engine_hooks_t engine_hooks_default = {no_audio_open, no_audio_unpause,  live_noise_rebuild,
                                             no_waveform,   no_inputs_refresh, no_prep_report};
// A copy of engine_hooks_default would not be a constant expression, so it could be left to
// run-time initialization.
engine_hooks_t engine_hooks = {no_audio_open, no_audio_unpause,  live_noise_rebuild,
                               no_waveform,   no_inputs_refresh, no_prep_report};

// Plain pointers are copied without a lock, hence no engine thread may be reading the table.
void engine_hooks_reset(void) { engine_hooks = engine_hooks_default; }
