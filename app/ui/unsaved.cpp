// The question before unsaved edits are discarded, and the quit that waits on it.
#include "app/ui/unsaved.h"

#include <cstdio>
#include <cstring>

#include "app/ui/dialog_save.h"
#include "app/ui/import_thread.h"
#include "app/ui/save_job.h"
#include "app/commands/recording.h"
#include "app/ui/session.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"

std::atomic<int> quit_unasked{0};

static discard_ask_t quit_ask;
static int opened_in_frame; // a document was opened in this frame
static int open_discarded;  // "Discard" let a file replace the document: while it loads, nothing more is asked

int unsaved_work_at_risk(void)
{
	if (open_discarded && !import_thread_running()) open_discarded = 0; // a load that failed keeps the edits
	return ui_session.doc && ui_session.doc->image && unsaved_edits.load() > 0 && !ui_session.batch &&
	       !open_discarded;
}

void unsaved_work_opened(void)
{
	unsaved_edits = 0;
	opened_in_frame = 1;
	open_discarded = 0;
}

int unsaved_confirm(discard_ask_t *ask, const char *doing)
{
	if (ask->waiting)
	{
		if (key[KEY_SAVE_DIALOG] != 0) return DISCARD_WAIT;
		ask->waiting = 0;
		return save_dialog_saved_project() ? DISCARD_GO : DISCARD_CANCEL;
	}
	if (!unsaved_work_at_risk()) return DISCARD_GO;
	char text[256];
	snprintf(text, sizeof text, "The current project has changes that were not saved. Save them before %s?",
	         doing ? doing : "closing it");
	static const char *const buttons[3] = {"Save", "Discard", "Cancel"};
	const int answer = message_box_buttons(text, "Unsaved changes", buttons, 3);
	if (quit_unasked.load()) return DISCARD_CANCEL; // the session ends during the box: the document is kept
	if (answer == 0)
	{
		save_job_stop(); // a save still running gives way to the project's, the old file kept
		dialog_save_open_for_project();
		ask->waiting = 1;
		return DISCARD_WAIT;
	}
	if (answer == 1 && doing && strcmp(doing, "quitting") != 0) open_discarded = 1;
	return answer == 1 ? DISCARD_GO : DISCARD_CANCEL;
}

void unsaved_work_reset(void)
{
	unsaved_edits = 0;
	opened_in_frame = 0;
	open_discarded = 0;
	quit_ask.waiting = 0;
	quit_unasked = 0;
}

void discard_ask_drop(discard_ask_t *ask) { ask->waiting = 0; }

int line_replaces_document(const char *line)
{
	if (line == NULL) return 0;
	line += strspn(line, " \t");
	return strncmp(line, "Open", 4) == 0 && (line[4] == 0 || line[4] == ' ' || line[4] == '\t');
}

int unsaved_quit_decision(void)
{
	if (opened_in_frame)
	{
		opened_in_frame = 0;
		unsaved_edits = 0;
	}
	if (quit_unasked.load())
	{
		key[KEY_QUIT] = 1;
		return 1;
	}
	if (key[KEY_QUIT] == 0 && !quit_ask.waiting) return 0;
	const int r = unsaved_confirm(&quit_ask, "quitting");
	key[KEY_QUIT] = r == DISCARD_GO;
	return r == DISCARD_GO;
}
