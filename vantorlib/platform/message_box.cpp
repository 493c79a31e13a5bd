/*
 * Asks the user through SDL message boxes or the dialog script. The three box functions share one
 * order: null texts become empty, refused modals return at once, an active script answers, and
 * only then does SDL show a box. Real boxes go through show_box, which marks the thread and
 * records the process id, so that box_child_starts can recognise a copy forked for a box, tie its
 * life to the parent and close the descriptor it should not hold.
 */
#include "vantorlib/platform/message_box.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <strings.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "vantorlib/core/log.h"
#include "vantorlib/platform/dialog_script.h"
#include "vantorlib/platform/modal.h"

namespace
{
std::string question_of(const char *text, const char *title)
{
	return std::string(title ? title : "") + ": " + (text ? text : "");
}

// Being per thread, it stays 0 in a child forked meanwhile by another thread, which
// box_child_starts then leaves alone.
thread_local int showing_box = 0; // set while this thread is in SDL_ShowMessageBox, so in the copy it forks
// Recorded before the fork; the child inherits it to compare with getppid().
pid_t box_parent = 0;
std::atomic<int> box_child_closes{-1};

// In every forked child: the box's own ends with its parent and lets go of what the parent locks.
void box_child_starts(void)
{
	if (!showing_box) return;
	// The signal is requested before the parent is checked: a parent that ends earlier fails the
	// check, one that ends later triggers the signal. The other order would leave a gap.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	// _exit skips the exit handlers and the buffered output copied from the parent.
	if (getppid() != box_parent) _exit(1); // the parent ended before the signal was asked for
	const int fd = box_child_closes.load();
	if (fd >= 0) close(fd);
}

int show_box(const SDL_MessageBoxData *box, int *pressed)
{
	static std::once_flag hooked;
	// Fork handlers cannot be unregistered, and a second registration would run this one twice per
	// fork.
	std::call_once(hooked, [] { pthread_atfork(NULL, NULL, box_child_starts); });
	box_parent = getpid();
	showing_box = 1;
	const int shown = SDL_ShowMessageBox(box, pressed);
	showing_box = 0;
	return shown;
}

// Once modals are refused, a box says its words on stderr alone.
int refused(const char *text, const char *title)
{
	if (!vn_modal_refused()) return 0;
	wrfprintf(stderr, "%s\n%s\n(not shown: the program is ending)\n", title ? title : "", text ? text : "");
	return 1;
}
} // namespace

void vn_message_box_child_closes(int fd) { box_child_closes.store(fd); }

int vn_message_box(const char *text, const char *title, int is_warning)
{
	if (!text) text = "";
	if (!title) title = "";
	if (refused(text, title)) return -1;
	const vn_modal_scope_t modal;
	if (vn_dialog_script_active())
	{
		char answer[64];
		// The result is ignored: with a single button, any answer or none closes the box.
		vn_dialog_script_next(question_of(text, title).c_str(), answer, sizeof(answer));
		return 0;
	}
	SDL_MessageBoxButtonData ok = {
	    SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
	// Zeroing leaves window and colorScheme NULL: no parent window and default colours.
	SDL_MessageBoxData box = {};
	box.flags = is_warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
	box.title = title;
	box.message = text;
	box.numbuttons = 1;
	box.buttons = &ok;
	int pressed = -1;
	if (show_box(&box, &pressed) != 0)
	{
		wrfprintf(stderr, "%s\n%s\n", title, text);
		return -1;
	}
	return 0;
}

int vn_message_box_yesno(const char *text, const char *title)
{
	if (!text) text = "";
	if (!title) title = "";
	if (refused(text, title)) return -1;
	const vn_modal_scope_t modal;
	if (vn_dialog_script_active())
	{
		char answer[64];
		if (!vn_dialog_script_next(question_of(text, title).c_str(), answer, sizeof(answer))) return -1;
		// Only lower-case "yes" counts; "Yes" gives 0, unlike the case-blind match in
		// vn_message_box_buttons.
		return strcmp(answer, "yes") == 0 ? 1 : 0;
	}
	SDL_MessageBoxButtonData buttons[2] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
	                                       {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
	SDL_MessageBoxData box = {};
	box.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
	box.title = title;
	box.message = text;
	box.numbuttons = 2;
	box.buttons = buttons;
	int pressed = -1;
	if (show_box(&box, &pressed) != 0)
	{
		wrfprintf(stderr, "%s\n%s\n(no answer possible: taken as cancel)\n", title, text);
		return -1;
	}
	// A box closed without a button does not give id 1, so it counts as No.
	return pressed == 1 ? 1 : 0;
}

int vn_message_box_buttons(const char *text, const char *title, const char *const *buttons, int count)
{
	// The upper limit is the size of data below, which the loop fills by index.
	if (!buttons || count < 1 || count > 8) return -1;
	if (!text) text = "";
	if (!title) title = "";
	if (refused(text, title)) return -1;
	const vn_modal_scope_t modal;
	if (vn_dialog_script_active())
	{
		char answer[64];
		if (!vn_dialog_script_next(question_of(text, title).c_str(), answer, sizeof(answer))) return -1;
		for (int i = 0; i < count; i++)
			if (buttons[i] && strcasecmp(answer, buttons[i]) == 0) return i;
		return count - 1;
	}
	SDL_MessageBoxButtonData data[8] = {};
	// Ids are the indexes, so pressed can be returned directly. With three buttons Return gets 0
	// and Escape 2; a single button gets both flags.
	for (int i = 0; i < count; i++)
	{
		data[i].buttonid = i;
		data[i].text = buttons[i] ? buttons[i] : "";
		if (i == 0) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
		if (i == count - 1) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
	}
	SDL_MessageBoxData box = {};
	box.flags = SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
	box.title = title;
	box.message = text;
	box.numbuttons = count;
	box.buttons = data;
	int pressed = -1;
	if (show_box(&box, &pressed) != 0)
	{
		wrfprintf(stderr, "%s\n%s\n(no answer possible: taken as cancel)\n", title, text);
		return -1;
	}
	// SDL reports -1 for a box closed without a button, which becomes the last index.
	return pressed >= 0 && pressed < count ? pressed : count - 1;
}
