/*
 * Answers questions from a text file, one line per question. The environment is consulted on each
 * call, and the only state kept between calls is the index of the next line. A mutex covers the
 * whole read, so concurrent questions take different lines.
 */
#include "vantorlib/platform/dialog_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "vantorlib/core/log.h"

namespace
{
std::mutex script_mutex;
long script_next_line; // index of the next answer, guarded by script_mutex
} // namespace

int vn_dialog_script_active(void)
{
	const char *path = getenv("GLIMMERQUILL_DIALOG_SCRIPT");
	return path && path[0];
}

int vn_dialog_script_next(const char *question, char *answer, size_t size)
{
	const char *path = getenv("GLIMMERQUILL_DIALOG_SCRIPT");
	if (!path || !path[0] || !answer || size == 0) return 0;
	std::lock_guard<std::mutex> lock(script_mutex);
	FILE *f = fopen(path, "rb");
	if (!f)
	{
		wrfprintf(stderr, "Dialog script %s cannot be read\n", path);
		return 0;
	}
	// The file is read afresh for every question, so a test may write it between questions.
	std::string line;
	long index = 0;
	int found = 0, c;
	while (!found)
	{
		line.clear();
		while ((c = fgetc(f)) != EOF && c != '\n') line += (char)c;
		// Nothing after the final newline is no answer, whereas an empty line inside the file is
		// one.
		if (c == EOF && line.empty()) break;
		if (index++ == script_next_line) found = 1;
		if (c == EOF) break;
	}
	fclose(f);
	if (!found)
	{
		wrfprintf(stdout, "Dialog: %s -> (no answer left in the script)\n", question ? question : "");
		return 0;
	}
	// Advanced only once an answer is found, so a failed question can be asked again after the
	// script grows.
	script_next_line++;
	if (!line.empty() && line.back() == '\r') line.pop_back();
	// Longer answers are cut to size - 1 characters.
	snprintf(answer, size, "%s", line.c_str());
	wrfprintf(stdout, "Dialog: %s -> %s\n", question ? question : "", answer);
	return 1;
}

void vn_dialog_script_reset(void)
{
	std::lock_guard<std::mutex> lock(script_mutex);
	script_next_line = 0;
}
