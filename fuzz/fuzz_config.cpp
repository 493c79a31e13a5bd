// config.txt read at start-up: the input is written as the configuration file and loaded; every setting then holds
// a usable value (sample rate and buffer length of at least 1, a waveform height of at least 2, known units).
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/commands/config.h"
#include "app/commands/units.h"
#include "app/document/front_end.h"
#include "fuzz/fuzz_common.h"
#include "vantorlib/files/prefs.h"

static std::string config_path;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("config");
	const char *p = get_config_path();
	if (p == NULL)
	{
		fprintf(fuzz_err, "fuzz_config: no application-support folder\n");
		exit(1);
	}
	config_path = p;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FILE *f = fopen(config_path.c_str(), "wb");
	if (f == NULL) return 0;
	fwrite(data, 1, size, f);
	fclose(f);

	free_pref_file(&pref_def);
	config_load();
	if (SOUND_SAMPLERATE < 1 || SOUND_BUFFERLEN < 1 || WAVEFORM_H < 2)
	{
		fprintf(fuzz_err, "fuzz_config: rate %d, buffer %d, waveform height %d\n", SOUND_SAMPLERATE,
		        SOUND_BUFFERLEN, WAVEFORM_H);
		abort();
	}
	for (int k : {KEY_HIST_TIME_UNIT, KEY_HIST_FREQ_POS_UNIT, KEY_HIST_FREQ_DIM_UNIT})
		if (key[k] < 0 || key[k] >= UNIT_COUNT) abort();

	// Every save is over before the next input, so that the leak check sees no copy in flight
	pref_file_save_wait();
	free_pref_file(&pref_def);
	return 0;
}
