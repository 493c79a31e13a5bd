#include "vantorlib/platform/modal.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

void (*vn_modal_shown_hook)(void) = NULL;

namespace
{
std::atomic<int> modal_depth{0};   // read by signal handlers
std::atomic<int> modal_refused{0}; // written by signal handlers
} // namespace

int vn_modal_interrupt(void)
{
	// /proc/self/task/<pid>/children: the children of the main thread; only calls safe in a handler
	char path[64] = "/proc/self/task/", digits[24];
	int n = 0;
	for (long pid = (long)getpid(); pid > 0 && n < (int)sizeof digits; pid /= 10)
		digits[n++] = (char)('0' + pid % 10);
	size_t at = strlen(path);
	while (n > 0) path[at++] = digits[--n];
	memcpy(path + at, "/children", 10);
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0) return 0;
	char list[4096];
	const ssize_t got = read(fd, list, sizeof list - 1);
	close(fd);
	int killed = 0;
	long child = 0;
	for (ssize_t i = 0; i <= got; i++)
	{
		const char c = i < got ? list[i] : ' ';
		if (c >= '0' && c <= '9')
			child = child * 10 + (c - '0');
		else if (child > 0)
		{
			// a forked copy of this program keeps its handlers: only SIGKILL ends it for sure
			if (kill((pid_t)child, SIGKILL) == 0) killed++;
			child = 0;
		}
	}
	return killed;
}

void vn_modal_begin(void)
{
	modal_depth++;
	if (vn_modal_shown_hook) vn_modal_shown_hook();
}

void vn_modal_end(void)
{
	if (modal_depth <= 0 || --modal_depth > 0) return;
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
	SDL_PumpEvents();
	SDL_FlushEvent(SDL_KEYDOWN);
	SDL_FlushEvent(SDL_TEXTEDITING);
	SDL_FlushEvent(SDL_TEXTINPUT);
}

int vn_modal_active(void) { return modal_depth > 0; }

void vn_modal_refuse(void) { modal_refused.store(1); }

int vn_modal_refused(void) { return modal_refused.load(); }
