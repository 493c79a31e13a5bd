// Glimmerquill: the editor. Usage: glimmerquill [FILE] or glimmerquill --script FILE.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "app/commands/interpreter.h"
#include "app/ui/unsaved.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/platform/modal.h"

static frame_t program;

// SIGTERM, SIGINT and SIGHUP (the terminal that started the program closed) end the loop after the frame, without
// the question about unsaved edits: a save under way is finished, and the document stays in the running history,
// which is written line by line. A box or chooser shown at that moment is ended unanswered
// (the frame then ends); one that cannot be ended ends the process here. No box is shown after it: those queued
// say their words on stderr alone.
static void on_signal(int)
{
	quit_unasked = 1;
	key[KEY_QUIT] = 1;
	vn_modal_refuse();
	if (vn_modal_active() && vn_modal_interrupt() == 0)
	{
		static const char msg[] = "\nQuitting program while a box was shown.\n";
		if (write(2, msg, sizeof msg - 1) < 0)
		{
		}
		_exit(0);
	}
}

int main(int argc, char **argv)
{
	signal(SIGTERM, on_signal);
	signal(SIGINT, on_signal);
	struct sigaction hup;
	if (sigaction(SIGHUP, NULL, &hup) == 0 && hup.sa_handler != SIG_IGN) // started under nohup: it stays ignored
		signal(SIGHUP, on_signal);
	signal(SIGXFSZ,
	       SIG_IGN); // a file size limit fails the write, which is reported, rather than ending the program
	memory_fit_allocator_to_limits(); // before any thread starts
	if (frame_startup(&program, argc, argv) != 0) return 1;
	frame_loop(&program);
	frame_shutdown(&program);
	// a batch whose saves failed or whose lines were refused did not do its work
	const int status = interp_failed_saves.load() > 0 || interp_script_refused.load() > 0 ? 1 : 0;
	if (program.threads_left)
	{
		// a load still reads its file: the exit handlers would free what it uses (and its stream stays locked);
		// the preferences' save is theirs to finish, so it is waited for here
		pref_file_save_wait();
		fflush(stdout);
		fflush(stderr);
		_exit(status);
	}
	return status;
}
