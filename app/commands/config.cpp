#include "app/commands/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/commands/units.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "app/commands/os.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/prefs.h"

int GQA_SIZE_LIMIT = 0;

const char *get_config_path(void)
{
	static char *path = NULL;
	static std::once_flag once;
	std::call_once(once, [] { path = make_appdata_path("Glimmerquill", "config.txt", 1); });
	return path;
}

// A number setting that must lie in [lo, hi]: anything else takes the default, which is written back
static double checked_double(const char *key, const char *unit, double def, double lo, double hi)
{
	return pref_get_double_in_range(&pref_def, key, unit, def, lo, hi);
}

// A unit setting's unit index
static int unit_setting(const char *key, const char *def)
{
	const char *name = pref_get_string(&pref_def, key, def);
	return identify_unit(name ? name : def);
}

int config_load(void)
{
	if (pref_def.path == NULL)
	{
		const char *path = get_config_path();
		if (path == NULL) return -1;
		// read as it is written, through the user's own links only; what cannot be used is said there
		pref_def = pref_set_file_by_path(path);
		static const char old_layout[] = "audio_buffer_size";
		if (pref_def.line_count > 0 && pref_def.lines &&
		    strncmp(pref_def.lines[0], old_layout, sizeof old_layout - 1) == 0)
			pref_file_load_mem(&pref_def, NULL, 0); // the old layout: a fresh file replaces it
	}

	pref_handle_string(&pref_def, "Glimmerquill", " ", "1.12", 0);

	// Every number within what the program serves: the audio output's rates and buffers, a strip of a few
	// screens at most, the knobs' ranges, and analyses whose images the size limits can still judge
	SOUND_SAMPLERATE =
	    (int)checked_double("Audio output:Sample rate", " Hz", 44100., SOUND_RATE_MIN, SOUND_RATE_MAX);
	SOUND_BUFFERLEN = (int)checked_double("Audio output:Buffer length", " samples", 1024., 200., 32768.);
	int onoff = pref_get_onoff(&pref_def, "Audio output:Live synthesis", 1);
	key[KEY_LIVE_SYNTH_REQ] = 1; // requested at start-up whatever the setting
	live_cursor_fps =
	    (float)checked_double("Audio output:Live synthesis cursor rate", " times/second", 20., 1., 1000.);
	WAVEFORM_H = (int)checked_double("Interface:Waveform height", " px", 55., 2., 1000.);
	onoff = pref_get_onoff(&pref_def, "Interface:Linear knob control", 1);
	if (onoff != key[KEY_LINEAR_KNOB]) key[KEY_LINEAR_KNOB_REQ] = 1;

	tool_width = (float)checked_double("Tool:Width", " px", 20., 0., 180.);
	tool_intensity = (float)checked_double("Tool:Intensity", "%", 25., 0., 100.) * 0.01f;
	spray_harmonics = (int)checked_double("Tool:Spray harmonics", " harmonics", 100., 0., 1000.);

	xy_t range = pref_get_2val(&pref_def, "Analysis:Frequency range", " - ", " Hz", 27.5, 20000.);
	if (pref_def.path && !(range.x >= 0.01 && range.x < range.y && range.y <= 1e6))
	{
		wrfprintf(
		    stderr,
		    "Configuration value %g - %g of \"Analysis:Frequency range\" is out of range (0.01 to 1e+06 Hz, "
		    "the lower first), 27.5 - 20000 is used\n",
		    range.x, range.y);
		range = pref_set_2val(&pref_def, "Analysis:Frequency range", " - ", " Hz", 27.5, 20000.);
		range = xy(27.5, 20000.);
	}
	MIN_FREQ = (float)range.x;
	MAX_FREQ = (float)range.y;
	ANAL_BPO = (float)checked_double("Analysis:Pitch resolution", " pixels/octave", 60., 0.1, 10000.);
	MIN_BPO = (float)checked_double("Analysis:Minimum pitch resolution", " pixels/octave", 24., 0., 10000.);
	ANAL_PPS = (float)checked_double("Analysis:Time resolution", " pixels/second", 100., 0.01, 100000.);
	TRANSITION_PPS =
	    (float)checked_double("Analysis:Transition time resolution", " pixels/second", 100., 0., 100000.);
	ANAL_LOGBASE = (float)checked_double("Analysis:Frequency scale", "", 2., 1., 1000.);

	GQA_SIZE_LIMIT = (int)checked_double("History recording:Embedded file size limit", " MB", 0., 0., 1e6);
	onoff = pref_get_onoff(&pref_def, "History recording:History menu", 0);
	key[KEY_HISTORY_MENU] = onoff == 1;
	key[KEY_HIST_TIME_UNIT] = unit_setting("History recording:Time unit", "sec");
	key[KEY_HIST_FREQ_POS_UNIT] = unit_setting("History recording:Frequency position unit", "Hz");
	key[KEY_HIST_FREQ_DIM_UNIT] = unit_setting("History recording:Frequency dimensions unit", "st");
	onoff = pref_get_onoff(&pref_def, "History recording:Relative selection index", 0);
	key[KEY_RELATIVE_SELECTION] = onoff == 1;

	// the web site of Help > "Check for Updates Online...", empty until the user writes one
	const char *site = pref_get_string(&pref_def, "Help:Web site", "");
	std::string address = site ? site : "";
	const size_t first = address.find_first_not_of(" \t"), last = address.find_last_not_of(" \t");
	address = first == std::string::npos ? "" : address.substr(first, last - first + 1);
	if (address.size() >= sizeof web_site_url)
	{
		wrfprintf(stderr, "The web site address in \"Help:Web site\" is too long and is not used\n");
		address.clear();
	}
	snprintf(web_site_url, sizeof web_site_url, "%s", address.c_str());
	return onoff;
}
