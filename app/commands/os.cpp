/*
 * Connects the editor to the desktop it runs on: files and folders, dialogs, message boxes, and
 * the external program that opens web pages. os_init comes first, because it makes the arguments
 * absolute, opens the log and then enters the resources folder, against which wrfopen resolves
 * relative paths afterwards. Boxes asked for on other threads wait in a locked queue until the
 * main thread takes them. Opening the guide or a web page returns at once; the opener's exit
 * status arrives later in an atomic that opener_failure_show_pending polls.
 */
#include "app/commands/os.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands/config.h"
#include "app/commands/interpreter.h"
#include "app/document/front_end.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/platform/file_chooser.h"
#include "vantorlib/platform/message_box.h"
#include "vantorlib/platform/system_info.h"
#include "vantorlib/platform/system_open.h"

// Heap string owned here: os_init frees the old value and stores a new one. While it is still
// NULL, wrfopen uses "." instead.
char *respath;
char web_site_url[256] = ""; // "Help:Web site" of config.txt

namespace
{
std::string current_dir(void)
{
	// A failing getcwd gives "", which os_init tests for so that it leaves the arguments as typed
	// instead of putting a bare "/" before them.
	char cwd[PATH_MAX];
	return getcwd(cwd, sizeof(cwd)) ? cwd : "";
}
} // namespace

int resources_dir(char *dir, size_t size)
{
	const char *env = getenv("GLIMMERQUILL_RESOURCES");
	// A variable set to nothing counts as unset. snprintf returns the length it wanted to write,
	// so a result of size or more means the path was cut, and that is reported as failure.
	if (env && env[0]) return snprintf(dir, size, "%s", env) < (int)size;
	char exe[PATH_MAX];
	if (!vn_executable_dir(exe, sizeof(exe))) return 0;
	return snprintf(dir, size, "%s/resources", exe) < (int)size;
}

int chdir_resources(void)
{
	char dir[PATH_MAX];
	if (!resources_dir(dir, sizeof(dir)) || chdir(dir) != 0)
	{
		wrfprintf(stderr, "The resources folder cannot be entered\n");
		return -1;
	}
	return 0;
}

void os_init(int argc, char **argv)
{
	// Arguments name files relative to where the program was started: fix them before the folder changes.
	std::string cwd = current_dir();
	for (int i = 1; i < argc && argv; i++)
		if (argv[i] && argv[i][0] && argv[i][0] != '-' && argv[i][0] != '/' && !cwd.empty())
		{
			// Started in /home/a, "x.png" becomes "/home/a/x.png", which still names the same file
			// after chdir_resources.
			std::string abs = cwd + "/" + argv[i];
			argv[i] = strdup(abs.c_str()); // lives for the run
		}

	free(respath);
	// "." is looked up at each fopen, so it follows the working folder and comes to mean the
	// resources folder once chdir_resources has succeeded.
	respath = strdup(".");
	// The log is opened before the first message below and before the folder change, so a failure
	// of chdir_resources is logged too.
	char *log_path = make_appdata_path("Glimmerquill", "logfile.txt", 1);
	char why[512];
	if (log_path && !vn_logfile_open(log_path, why, sizeof why))
		message_box_later(std::string("The log file ") + log_path + " cannot be used (" + why +
		                      "), so the messages of this session are not kept in it.",
		                  "Log file");
	free(log_path);
	wrfprintf(stdout, "%s\n\nOutput log\n\n", GLIMMERQUILL_VERSION);
	wrfprintf(stdout, "cwd is: %s\n", cwd.c_str());
	chdir_resources();
	wrfprintf(stdout, "cwd is: %s\n", current_dir().c_str());
}

void os_init2(void) {}
void os_deinit(void) {}
void copy_image(void) {}

FILE *wrfopen(const char *path, const char *mode)
{
	if (!path || !mode) return NULL;
	std::string full = path;
	if (path[0] != '/') full = std::string(respath ? respath : ".") + "/" + path;
	// The limit counts the terminating zero, so a path of exactly PATH_MAX characters is already
	// refused.
	if (full.size() >= PATH_MAX)
	{
		wrfprintf(stderr, "File not found: %s (the path is too long)\n", path);
		return NULL;
	}
	FILE *f = fopen(full.c_str(), mode);
	if (!f) wrfprintf(stderr, "File not found: %s\n", full.c_str());
	return f;
}

int core_count(void)
{
	CORE_COUNT = vn_worker_core_count();
	return CORE_COUNT;
}

void remove_filename(char *path)
{
	if (!path) return;
	char *a = strrchr(path, '/'), *b = strrchr(path, '\\');
	// The later of the two separators wins: "a/b\c" is cut after the backslash, giving "a/b\".
	char *sep = a > b ? a : b;
	if (sep)
		sep[1] = 0;
	else
		path[0] = 0;
}

void cd_dotdot(char *path)
{
	if (!path) return;
	size_t n = strlen(path);
	// A trailing separator is all that goes in this case, so the last component survives. Callers
	// that want the parent folder must strip trailing separators first, as user_guide_path does.
	if (n && (path[n - 1] == '/' || path[n - 1] == '\\'))
	{
		path[n - 1] = 0; // "/a/b/" -> "/a/b"
		return;
	}
	char *a = strrchr(path, '/'), *b = strrchr(path, '\\');
	char *sep = a > b ? a : b;
	if (sep)
		*sep = 0;
	else
		path[0] = 0;
}

namespace
{
// Where a save chooser starts: folder when it exists, else the document's folder, else the home folder.
std::string save_start_folder(const char *folder)
{
	if (folder && folder[0] && check_dir_exists(folder)) return folder;
	if (current_doc_directory[0] && check_dir_exists(current_doc_directory)) return current_doc_directory;
	const char *home = getenv("HOME");
	return home && home[0] && check_dir_exists(home) ? home : "";
}

// folder matters only when saving; NULL there means the document's folder is tried first.
char *run_chooser(int save, const char *filters, const char *folder = NULL)
{
	char *path = save ? vn_file_chooser_in(1, filters, fbs.window, save_start_folder(folder).c_str())
	                  : vn_file_chooser(0, filters, fbs.window);
	sdl_update_mouse(fbs.window, &mouse); // the buttons as they are now, not as before the chooser
	return path;
}
} // namespace

char *open_file_dialog(const char *filters) { return run_chooser(0, filters); }
char *save_file_dialog(const char *filters) { return run_chooser(1, filters); }
char *save_file_dialog_in(const char *filters, const char *folder) { return run_chooser(1, filters, folder); }
int message_box(const char *text, const char *title, int is_warning) { return vn_message_box(text, title, is_warning); }
int message_box_buttons(const char *text, const char *title, const char *const *buttons, int count)
{
	return vn_message_box_buttons(text, title, buttons, count);
}
int message_box_yesno(const char *text, const char *title) { return vn_message_box_yesno(text, title); }
namespace
{
// Guards boxes_due. box_due changes only under this lock and mirrors whether the queue holds
// anything, so a frame with nothing to show needs no lock.
std::mutex boxes_mutex;
std::vector<std::pair<std::string, std::string>> boxes_due; // title, text; oldest first
std::atomic<int> box_due{0};
} // namespace

void message_box_later(const std::string &text, const char *title)
{
	std::lock_guard<std::mutex> lock(boxes_mutex);
	boxes_due.emplace_back(title ? title : "", text);
	box_due.store(1);
}

int message_box_due_take(std::string *text, std::string *title)
{
	// Relaxed order is enough: a stale 0 only delays the box to a later call, and the texts
	// themselves are read under the lock.
	if (box_due.load(std::memory_order_relaxed) == 0) return 0;
	std::lock_guard<std::mutex> lock(boxes_mutex);
	// The queue may have been emptied by message_box_due_forget between the flag's test and the
	// lock.
	if (boxes_due.empty()) return 0;
	*title = boxes_due.front().first;
	*text = boxes_due.front().second;
	boxes_due.erase(boxes_due.begin());
	// The flag stays 1 while boxes remain, so the next call takes the next one.
	if (boxes_due.empty()) box_due.store(0);
	return 1;
}

void message_box_due_forget(const char *title)
{
	std::lock_guard<std::mutex> lock(boxes_mutex);
	// remove_if keeps the order of the remaining boxes. A NULL title matches those queued with
	// NULL, since both are treated as "".
	boxes_due.erase(std::remove_if(boxes_due.begin(), boxes_due.end(),
	                               [&](const std::pair<std::string, std::string> &b)
	                               { return b.first == (title ? title : ""); }),
	                boxes_due.end());
	if (boxes_due.empty()) box_due.store(0);
}

void system_open(const char *path) { vn_system_open(path); }
void system_open_url(const char *url) { vn_system_open(url); }

namespace
{
// A file:// URL of an absolute path, every byte but the unreserved ones and '/' percent-encoded.
std::string file_url(const char *path)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string url = "file://";
	// Bytes are read as unsigned because isalnum is undefined for negative values and the shift
	// below must give an index from 0 to 15. A space, 0x20, becomes "%20".
	for (const unsigned char *p = (const unsigned char *)path; *p; p++)
	{
		const unsigned char c = *p;
		if (isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
			url += (char)c;
		else
			url += {'%', hex[c >> 4], hex[c & 15]};
	}
	return url;
}

// How the last opener started by open_or_say ended (-2: none watched, -1: still running), and what it was to show:
// the user guide's path, or else an address.
std::atomic<int> opener_status{-2};
// Plain strings, used on the main thread only; just the status is shared with whatever watches the
// opener.
std::string opener_guide, opener_url;

// Tells the user why nothing showed it, and where to find it.
void say_not_shown(const std::string &why)
{
	const std::string text = why + ", so nothing could show " +
	                         (opener_guide.empty() ? "this address:\n\n" + opener_url
	                                               : "the user guide. It is the file:\n\n" + opener_guide);
	message_box(text.c_str(), "Cannot open", 1);
}

// Opens url in the browser; guide: the file it shows, named when no browser shows it (NULL for a web address).
void open_or_say(const char *url, const char *guide = NULL)
{
	opener_status = -2; // told of once its opener ends (one still running from before reports into it too)
	// Copied, because open_manual passes a temporary string's text and a failure may be told of
	// many frames later.
	opener_url = url;
	opener_guide = guide ? guide : "";
	if (vn_system_open_watched(url, &opener_status) == 0) return;
	opener_status = -2;
	say_not_shown("The desktop's opener xdg-open cannot be started");
}
} // namespace

void opener_failure_show_pending(void)
{
	const int status = opener_status.load();
	if (status < 0) return;
	// Reset before the box is shown, so each result is reported once.
	opener_status = -2;
	if (status == 0) return;
	say_not_shown("The desktop's opener xdg-open failed (exit status " + std::to_string(status) + ")");
}

int user_guide_path(char *path, size_t size)
{
	char res[PATH_MAX], real[PATH_MAX];
	if (!path || size == 0) return 0;
	path[0] = 0;
	// the folder named as the resources, not where a link of that name leads: its parent holds docs
	if (!resources_dir(res, sizeof(res))) return 0;
	// "." is the resources folder only if chdir_resources succeeded at start-up.
	if (res[0] != '/' && !realpath(".", res)) return 0; // a relative name was entered at start-up
	// Without this, cd_dotdot would turn "/opt/g/resources/" into "/opt/g/resources" instead of
	// "/opt/g".
	size_t n = strlen(res);
	while (n > 1 && res[n - 1] == '/') res[--n] = 0;
	cd_dotdot(res);
	const int len = snprintf(path, size, "%s/docs/index.html", res);
	if (len < 0 || (size_t)len >= size)
	{
		path[0] = 0;
		return 0;
	}
	struct stat st;
	// A failure here leaves path filled in, so open_manual can say where it looked.
	if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
	// Links are resolved where possible; if that fails or the result does not fit, the path found
	// above stands.
	if (realpath(path, real) && strlen(real) < size) strcpy(path, real);
	return 1;
}

void open_manual(void)
{
	char guide[PATH_MAX];
	if (!user_guide_path(guide, sizeof(guide)))
	{
		const std::string text = std::string("The user guide was not found") + (guide[0] ? " at " : "") +
		                         guide +
		                         ".\nIt is installed as docs/index.html in the folder that holds the program's "
		                         "resources folder.";
		message_box(text.c_str(), "User guide missing", 1);
		return;
	}
	open_or_say(file_url(guide).c_str(), guide);
}

int web_address(char *url, size_t size, const char *page)
{
	if (!url || size == 0) return 0;
	url[0] = 0;
	std::string site = web_site_url;
	while (!site.empty() && site.back() == '/') site.pop_back();
	if (site.empty()) return 0;
	// rfind from position 0 can match only at the start, and the comparison is case-sensitive.
	if (site.rfind("https://", 0) != 0 && site.rfind("http://", 0) != 0) return -1;
	return snprintf(url, size, "%s%s", site.c_str(), page ? page : "") < (int)size ? 1 : -1;
}

void check_updates(void)
{
	// The site has at most 255 characters and the page adds 13, so the address fits and -1 can
	// only mean a wrong prefix, as the message below says.
	char url[512];
	const int r = web_address(url, sizeof(url), "/download.php");
	if (r == 1)
	{
		open_or_say(url);
		return;
	}
	const char *config = get_config_path();
	std::string text;
	if (r == 0)
		text = "No web address is set for Glimmerquill's web site, so the download page cannot be opened.\n"
		       "Write the address after \"Web site: \" in the section \"Help\" of the configuration file";
	else
		text = std::string("The web site's address \"") + web_site_url +
		       "\" does not begin with http:// or https://.\nCorrect it after \"Web site: \" in the section "
		       "\"Help\" of the configuration file";
	text += std::string(config ? " " : "") + (config ? config : "") + ", then start Glimmerquill again.";
	message_box(text.c_str(), "No web address", 1);
}

void mac_menu_init(struct menu_t *menus) {}
void mac_menu_check(const char *menu_title, const char *label, int state, int code) {}
void mac_refresh_layers_menu(struct menu_t *layers_menu, layered_image_t *doc) {}
