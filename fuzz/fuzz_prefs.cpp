// Preferences text parsed from memory, then read through the getters with the application's kinds of keys and
// with a key taken from the text's first line. Changes are saved to a path whose folder is a plain file, so every save
// fails at once and writes nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_common.h"
#include "vantorlib/files/prefs.h"

static std::string pref_path;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("prefs");
	std::string blocker = fuzz_tmpdir + "/not-a-folder";
	FILE *f = fopen(blocker.c_str(), "w");
	if (f) fclose(f);
	pref_path = blocker + "/prefs.txt";
	return 0;
}

static std::string lines_text(const pref_file_t *pf)
{
	std::string t;
	for (int i = 0; i < pf->line_count; i++) t += std::string(pf->lines[i]) + "\n";
	return t;
}

static int same_double(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A second get of a number or a pair returns what the first returned and changes nothing.
static void check_get_again(pref_file_t *pf, const char *key, double first, double again, const std::string &before)
{
	if (!same_double(first, again) || lines_text(pf) != before)
	{
		fprintf(fuzz_err, "fuzz_prefs: a second get of '%s' gave %g after %g, or changed the lines\n", key,
		        again, first);
		abort();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	pref_file_t pf = {};
	pf.path = strdup(pref_path.c_str());
	pref_file_load_mem(&pf, (const char *)data, size);
	for (int i = 0; i < pf.line_count; i++) fuzz_touch(pf.lines[i], strlen(pf.lines[i]));

	// The first line, without its tabs, is a key too
	const char *nl = (const char *)memchr(data, '\n', size);
	std::string key((const char *)data, nl ? (size_t)(nl - (const char *)data) : size);
	key.erase(0, key.find_first_not_of('\t'));
	key.erase(std::remove(key.begin(), key.end(), '\0'), key.end());
	if (key.size() > 64) key.resize(64);
	// At most four components, as the program's keys have
	for (size_t i = 0, colons = 0; i < key.size(); i++)
		if (key[i] == ':' && ++colons == 4)
		{
			key.resize(i);
			break;
		}

	pref_get_string(&pf, "Glimmerquill", "1.12");
	pref_handle_string(&pf, "Glimmerquill", " ", "1.12", 0);
	double rate = pref_get_double(&pf, "Audio output:Sample rate", " Hz", 44100.);
	std::string before = lines_text(&pf);
	check_get_again(&pf, "Audio output:Sample rate", rate,
	                pref_get_double(&pf, "Audio output:Sample rate", " Hz", 48000.), before);
	pref_get_onoff(&pf, "Audio output:Volume limiter", 1);
	pref_get_double(&pf, "Audio output:Volume limiter:Threshold", " dB", -6.);
	pref_get_2val(&pf, "Analysis:Frequency range", " - ", " Hz", 27.5, 20000.);
	pref_get_2val(&pf, "Interface:Window dimensions", "x", NULL, 1920., 1080.);
	if (!key.empty())
	{
		const char *s = pref_get_string(&pf, key.c_str(), "default");
		if (s) fuzz_touch(s, strlen(s));
		double v = pref_get_double(&pf, key.c_str(), " px", 1.);
		before = lines_text(&pf);
		check_get_again(&pf, key.c_str(), v, pref_get_double(&pf, key.c_str(), " px", 2.), before);
		pref_get_onoff(&pf, key.c_str(), 0);
		xy_t p = pref_get_2val(&pf, key.c_str(), " - ", " Hz", 1., 2.);
		before = lines_text(&pf);
		check_get_again(&pf, key.c_str(), p.x, pref_get_2val(&pf, key.c_str(), " - ", " Hz", 3., 4.).x, before);
		pref_set_double(&pf, key.c_str(), "%", NAN);
		s = pref_handle_string(&pf, key.c_str(), NULL, NULL, 0);
		if (s) fuzz_touch(s, strlen(s));
	}

	// Every save is over before the next input, so that the leak check sees no copy in flight
	pref_file_save_wait();
	free_pref_file(&pf);
	return 0;
}
