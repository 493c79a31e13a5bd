// The real recorder writing into a running history of the test's own, and scripted answers for the choosers and
// boxes; both put back what they replaced when they end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/document/doc_hooks.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "support/test_files.h"
#include "vantorlib/platform/dialog_script.h"

// dir/history.gqa as the running history; with interpret, the document's hooks reset and recorded lines run
// through the interpreter.
struct own_history
{
	char *saved_path;
	FILE *saved_file;
	std::string path;
	bool interpret;
	explicit own_history(const std::string &dir, bool interpret = true)
	    : saved_path(history_path), saved_file(cmd_out_file), interpret(interpret)
	{
		path = dir + "/history.gqa";
		history_path = strdup(path.c_str());
		cmd_out_file = NULL;
		if (!interpret) return;
		doc_hooks_reset();
		recording_hooks.run_line = run_line;
	}
	~own_history()
	{
		if (interpret) recording_hooks.run_line = recording_hooks_default.run_line;
		if (cmd_out_file) fclose(cmd_out_file);
		free(history_path);
		history_path = saved_path;
		cmd_out_file = saved_file;
	}
	std::string read()
	{
		history_lock();
		if (cmd_out_file) fflush(cmd_out_file);
		history_unlock();
		return vn_test_read_file(path);
	}
};

// The answers, one a line, in dir/answers.txt.
struct scripted_answers
{
	std::string file;
	scripted_answers() = default;
	scripted_answers(const std::string &dir, const std::string &answers) { set(dir, answers); }
	void set(const std::string &dir, const std::string &answers)
	{
		file = dir + "/answers.txt";
		vn_test_write_file(file, answers);
		setenv("GLIMMERQUILL_DIALOG_SCRIPT", file.c_str(), 1);
		vn_dialog_script_reset();
	}
	~scripted_answers()
	{
		unsetenv("GLIMMERQUILL_DIALOG_SCRIPT");
		vn_dialog_script_reset();
	}
};
