#include "vantorlib/platform/message_box.h"

#include <SDL2/SDL.h>
#include <cstring>
#include <strings.h>
#include <string>

#include "vantorlib/core/log.h"
#include "vantorlib/platform/dialog_script.h"
#include "vantorlib/platform/modal.h"

namespace
{
std::string question_of(const char *text, const char *title)
{
	return std::string(title ? title : "") + ": " + (text ? text : "");
}
} // namespace

int vn_message_box(const char *text, const char *title, int is_warning)
{
	if (!text) text = "";
	if (!title) title = "";
	const vn_modal_scope_t modal;
	if (vn_dialog_script_active())
	{
		char answer[64];
		vn_dialog_script_next(question_of(text, title).c_str(), answer, sizeof(answer));
		return 0;
	}
	SDL_MessageBoxButtonData ok = {
	    SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
	SDL_MessageBoxData box = {};
	box.flags = is_warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
	box.title = title;
	box.message = text;
	box.numbuttons = 1;
	box.buttons = &ok;
	int pressed = -1;
	if (SDL_ShowMessageBox(&box, &pressed) != 0)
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
	const vn_modal_scope_t modal;
	if (vn_dialog_script_active())
	{
		char answer[64];
		if (!vn_dialog_script_next(question_of(text, title).c_str(), answer, sizeof(answer))) return -1;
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
	if (SDL_ShowMessageBox(&box, &pressed) != 0)
	{
		wrfprintf(stderr, "%s\n%s\n(no answer possible: taken as cancel)\n", title, text);
		return -1;
	}
	return pressed == 1 ? 1 : 0;
}

int vn_message_box_buttons(const char *text, const char *title, const char *const *buttons, int count)
{
	if (!buttons || count < 1 || count > 8) return -1;
	if (!text) text = "";
	if (!title) title = "";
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
	if (SDL_ShowMessageBox(&box, &pressed) != 0)
	{
		wrfprintf(stderr, "%s\n%s\n(no answer possible: taken as cancel)\n", title, text);
		return -1;
	}
	return pressed >= 0 && pressed < count ? pressed : count - 1;
}
