// Glimmerquill: the editor. Usage: glimmerquill [FILE] or glimmerquill --script FILE.
#include <csignal>

#include "app/main/frame.h"
#include "app/main/globals.h"
#include "app/io/interpreter.h"

static frame_t program;

// SIGTERM and SIGINT end the loop after the frame, as the window's close does.
static void on_signal(int) { key[KEY_QUIT] = 1; }

int main(int argc, char **argv)
{
	signal(SIGTERM, on_signal);
	signal(SIGINT, on_signal);
	if (frame_startup(&program, argc, argv) != 0) return 1;
	frame_loop(&program);
	frame_shutdown(&program);
	return interp_failed_saves.load() > 0 ? 1 : 0; // a batch whose saves failed did not do its work
}
