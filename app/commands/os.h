// The editor's hooks into the operating system: start-up and shut-down, the resources folder and the log file,
// paths, file choosers, message boxes, opening things with the desktop, and the machine's core count.
// Main thread only, except wrfopen, which any thread may call.
#pragma once

#include <cstdio>
#include <string>

#include "app/engine/layered_image.h"

struct menu_t;

#define GLIMMERQUILL_VERSION "Glimmerquill 1.12.0"

extern char *respath;          // relative paths of wrfopen resolve against it; "." after os_init
extern char web_site_url[256]; // the program's web site ("Help:Web site" of config.txt), "" when none is set

// Start-up: relative arguments (those not starting with '-') become absolute, the log file is opened afresh in
// the data folder and the working folder becomes the resources folder (chdir_resources).
void os_init(int argc, char **argv);
void os_init2(void);
void os_deinit(void);
// The working folder becomes the resources folder: $GLIMMERQUILL_RESOURCES, else "resources" beside the
// executable. 0 on success, -1 when it cannot be entered (the folder then stays).
int chdir_resources(void);
// The resources folder (see chdir_resources) into dir (size bytes); 1 on success.
int resources_dir(char *dir, size_t size);

// fopen with relative paths taken against respath; "File not found: %s\n" and NULL on failure, and for a path too
// long to join.
FILE *wrfopen(const char *path, const char *mode);
// The cores a pool of workers takes (physical ones this process may run on), also stored in CORE_COUNT.
int core_count(void);
void copy_image(void);

// In place: keeps the path up to and including its last '/' or '\\' ("" when it has neither).
void remove_filename(char *path);
// In place: removes the last component and the separator before it ("/a/b/" -> "/a/b", "/a" -> "").
void cd_dotdot(char *path);

// A new path (free() it) or NULL when cancelled. Filter lists as in vantorlib/platform/file_chooser.h.
// A save chooser starts in the document's folder (current_doc_directory), else in the home folder; the _in form
// starts in folder when that exists.
char *open_file_dialog(const char *filters);
char *save_file_dialog(const char *filters);
char *save_file_dialog_in(const char *filters, const char *folder);
int message_box(const char *text, const char *title, int is_warning);
// The index of the button pressed (Return the first, Escape the last), -1 unanswered (treat as cancel).
int message_box_buttons(const char *text, const char *title, const char *const *buttons, int count);
// 1 for Yes, 0 for No, -1 unanswered (treat as cancel).
int message_box_yesno(const char *text, const char *title);
// A box for the window to show from its main thread, asked from any thread (the start-up's files, recording on the
// import thread); the frame shows them in order: message_box_due_take gives the oldest (1, or 0 when none is
// due), and message_box_due_forget drops those of a title not shown yet.
void message_box_later(const std::string &text, const char *title);
int message_box_due_take(std::string *text, std::string *title);
void message_box_due_forget(const char *title);
void system_open(const char *path);
void system_open_url(const char *url);
// The user guide, docs/index.html in the folder that holds the resources folder, into path (size bytes), absolute.
// 1 when it is there; 0 when it is missing (path then holds where it was looked for, or "" when that is unknown).
int user_guide_path(char *path, size_t size);
// Opens the user guide in the browser as a file:// URL; a box says so when it is missing, and names its path when
// xdg-open cannot start or fails (opener_failure_show_pending).
void open_manual(void);
// The web site's address, without trailing '/', followed by page into url (size bytes). 1 on success; 0 when no
// address is set; -1 when it does not begin with http:// or https:// or does not fit.
int web_address(char *url, size_t size, const char *page);
// Opens the program's download page; without a usable web address a box says how to set one.
void check_updates(void);
// Main thread, each frame: when the last opener of the guide or the download page failed, a box says so and names
// the guide's path or the address.
void opener_failure_show_pending(void);

// The desktop's own menu bar: this platform has none (the editor draws its menus in the window), so these keep
// nothing.
void mac_menu_init(struct menu_t *menus);
void mac_menu_check(const char *menu_title, const char *label, int state, int code);
void mac_refresh_layers_menu(struct menu_t *layers_menu, layered_image_t *doc);
