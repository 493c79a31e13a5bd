/*
 * Shows GTK 3's native open and save dialogs through functions looked up at run time, or takes the
 * answer from the dialog script when one is active. A call gives up first if modals are refused,
 * then tries the script, and only then starts GTK, so a scripted answer needs neither GTK nor a
 * display. Both routes parse the same filter list and send a save name through finish_save_name,
 * which may add an extension and ask about replacing.
 */
#include "vantorlib/platform/file_chooser.h"

#include <gtk/gtk.h>
#include <SDL2/SDL.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <type_traits>

#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"
#include "vantorlib/platform/dialog_script.h"
#include "vantorlib/platform/message_box.h"
#include "vantorlib/platform/modal.h"

// Works in two passes: the text is cut at each 0x01 byte, then the items are taken two by two.
// "Images\x01*.png;*.tif\x01" gives the items "Images" and "*.png;*.tif", hence one filter with
// the extensions png and tif.
std::vector<vn_file_filter_t> vn_filter_list_parse(const char *filters)
{
	std::vector<vn_file_filter_t> out;
	if (!filters) return out;
	std::vector<std::string> items;
	std::string item;
	for (const char *p = filters; *p; p++)
	{
		if (*p == '\x01')
		{
			items.push_back(item);
			item.clear();
		}
		else
			item += *p;
	}
	// The closing separator is optional: text after the last one still counts as an item.
	if (!item.empty()) items.push_back(item);

	for (size_t i = 0; i < items.size(); i += 2)
	{
		vn_file_filter_t f;
		f.description = items[i];
		if (i + 1 < items.size())
		{
			const std::string &patterns = items[i + 1];
			size_t start = 0;
			// start may equal size() after a trailing ';' or for an empty text; end is then size()
			// too, nothing is added, and start moves past the end, which stops the loop.
			while (start <= patterns.size())
			{
				size_t end = patterns.find(';', start);
				if (end == std::string::npos) end = patterns.size();
				size_t k = start;
				while (k < end && (patterns[k] == '*' || patterns[k] == '.')) k++;
				// Later dots stay: "*.tar.gz" gives "tar.gz".
				if (k < end) f.extensions.push_back(patterns.substr(k, end - k));
				start = end + 1;
			}
		}
		out.push_back(f);
	}
	return out;
}

std::vector<std::string> vn_filter_list_extensions(const char *filters)
{
	std::vector<std::string> all;
	for (const vn_file_filter_t &f : vn_filter_list_parse(filters))
		all.insert(all.end(), f.extensions.begin(), f.extensions.end());
	return all;
}

std::string vn_path_with_extension(const std::string &path, const std::string &extension)
{
	size_t slash = path.find_last_of('/');
	size_t name = slash == std::string::npos ? 0 : slash + 1;
	// The search begins after the name's first character, so a leading dot is no extension:
	// "/a/.cfg" with "txt" becomes "/a/.cfg.txt". Dots in folder names lie before name and do not
	// count. A path ending in '/' has no file name and comes back unchanged.
	if (extension.empty() || name >= path.size() || path.find('.', name + 1) != std::string::npos) return path;
	return path + "." + extension;
}

namespace
{
// GTK is loaded and started on first use, so that a program that never shows a chooser never has it in its
// process (and runs where it is not installed); without a display it is never started and choosers cancel.
struct gtk_api_t
{
// decltype takes each signature from GTK's own header without creating a link-time reference to
// the function.
#define GTK_FN(name) decltype(&::name) name
	GTK_FN(gtk_disable_setlocale);
	GTK_FN(gtk_init_check);
	GTK_FN(gtk_events_pending);
	GTK_FN(gtk_main_iteration);
	GTK_FN(gtk_file_chooser_native_new);
	GTK_FN(gtk_file_chooser_set_select_multiple);
	GTK_FN(gtk_file_chooser_set_do_overwrite_confirmation);
	GTK_FN(gtk_file_chooser_set_current_folder);
	GTK_FN(gtk_file_filter_new);
	GTK_FN(gtk_file_filter_set_name);
	GTK_FN(gtk_file_filter_add_pattern);
	GTK_FN(gtk_file_chooser_add_filter);
	GTK_FN(gtk_file_chooser_get_filter);
	GTK_FN(gtk_file_chooser_get_filename);
	GTK_FN(gtk_native_dialog_run);
	GTK_FN(gtk_file_chooser_get_type);
	GTK_FN(gtk_native_dialog_get_type);
	GTK_FN(g_type_check_instance_cast);
	GTK_FN(g_object_unref);
	GTK_FN(g_free);
#undef GTK_FN
};
gtk_api_t gtk;

int gtk_load(void)
{
	void *lib = dynlib_open("libgtk-3.so.0");
	if (!lib) return 0;
	int ok = 1;
	// One failed lookup clears ok for good, so a single missing function makes the whole load
	// fail.
	auto get = [&](auto &fn, const char *name)
	{
		fn = (std::remove_reference_t<decltype(fn)>)dynlib_find_symbol(lib, name);
		ok &= fn != NULL;
	};
#define GTK_GET(name) get(gtk.name, #name)
	GTK_GET(gtk_disable_setlocale);
	GTK_GET(gtk_init_check);
	GTK_GET(gtk_events_pending);
	GTK_GET(gtk_main_iteration);
	GTK_GET(gtk_file_chooser_native_new);
	GTK_GET(gtk_file_chooser_set_select_multiple);
	GTK_GET(gtk_file_chooser_set_do_overwrite_confirmation);
	GTK_GET(gtk_file_chooser_set_current_folder);
	GTK_GET(gtk_file_filter_new);
	GTK_GET(gtk_file_filter_set_name);
	GTK_GET(gtk_file_filter_add_pattern);
	GTK_GET(gtk_file_chooser_add_filter);
	GTK_GET(gtk_file_chooser_get_filter);
	GTK_GET(gtk_file_chooser_get_filename);
	GTK_GET(gtk_native_dialog_run);
	GTK_GET(gtk_file_chooser_get_type);
	GTK_GET(gtk_native_dialog_get_type);
	GTK_GET(g_type_check_instance_cast);
	GTK_GET(g_object_unref);
	GTK_GET(g_free);
#undef GTK_GET
	return ok; // the library stays loaded for the run
}

// The first outcome is kept, a failure too, so later calls neither retry nor log again.
int gtk_ready(void)
{
	static int state = 0; // main thread only: 0 untried, 1 running, -1 unavailable
	if (state == 0)
	{
		const char *x = getenv("DISPLAY"), *wl = getenv("WAYLAND_DISPLAY");
		if ((!x || !x[0]) && (!wl || !wl[0]))
			state = -1;
		else if (!gtk_load())
		{
			state = -1;
			wrfprintf(stderr, "GTK 3 (libgtk-3.so.0) cannot be loaded: no file chooser\n");
		}
		else
		{
			// Has to come before gtk_init_check, which would otherwise set the locale from the
			// environment.
			gtk.gtk_disable_setlocale(); // the numeric locale stays "C"
			state = gtk.gtk_init_check(NULL, NULL) ? 1 : -1;
		}
		if (state < 0) wrfprintf(stderr, "No desktop file chooser is available\n");
	}
	return state == 1;
}

void gtk_pump(void)
{
	while (gtk.gtk_events_pending()) gtk.gtk_main_iteration();
}

// "*.tif" matched whatever the case: "*.[tT][iI][fF]".
std::string case_free_pattern(const std::string &extension)
{
	std::string p = "*.";
	// unsigned char keeps bytes above 127 within the range that isalpha, tolower and toupper
	// accept.
	for (unsigned char c : extension)
	{
		if (isalpha(c))
		{
			p += '[';
			p += (char)tolower(c);
			p += (char)toupper(c);
			p += ']';
		}
		else if (c == '[' || c == ']' || c == '*' || c == '?')
		{
			// Brackets make a glob character stand for itself: "a*b" becomes "*.[aA][*][bB]".
			p += '[';
			p += (char)c;
			p += ']';
		}
		else
			p += (char)c;
	}
	return p;
}

int file_exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// A chosen save name that gained an extension may name another existing file: ask again.
char *finish_save_name(const std::string &chosen, const std::string &extension, int confirmed)
{
	// confirmed is 1 when the chooser has already asked about chosen itself, so only a changed
	// path is checked again: "a" turned into "a.png" is, "a.png" kept as typed is not. With 0 any
	// existing path is asked about.
	std::string path = vn_path_with_extension(chosen, extension);
	if (path != chosen || !confirmed)
		if (file_exists(path))
		{
			std::string q = path + " already exists. Do you want to replace it?";
			// No (0) and a box that could not ask (-1) both cancel the save.
			if (vn_message_box_yesno(q.c_str(), "Replace file") != 1) return NULL;
		}
	return strdup(path.c_str());
}

// Puts a question such as "Open file (png;tif) in /tmp" to the script; no answer, an empty one or
// "cancel" counts as cancelled.
char *scripted_chooser(int save, const char *filters, const char *folder)
{
	std::string question = save ? "Save file" : "Open file";
	std::vector<std::string> exts = vn_filter_list_extensions(filters);
	if (!exts.empty())
	{
		question += " (";
		for (size_t i = 0; i < exts.size(); i++) question += (i ? ";" : "") + exts[i];
		question += ")";
	}
	if (folder && folder[0]) question += std::string(" in ") + folder;
	char answer[4096];
	if (!vn_dialog_script_next(question.c_str(), answer, sizeof(answer)) || !answer[0] ||
	    strcmp(answer, "cancel") == 0)
		return NULL;
	if (!save) return strdup(answer);
	std::vector<vn_file_filter_t> pairs = vn_filter_list_parse(filters);
	std::string ext = pairs.empty() || pairs[0].extensions.empty() ? "" : pairs[0].extensions[0];
	// If the file exists, the replace question also goes to the script while that is active.
	return finish_save_name(answer, ext, 0);
}
} // namespace

char *vn_file_chooser(int save, const char *filters, SDL_Window *parent)
{
	return vn_file_chooser_in(save, filters, parent, NULL);
}

char *vn_file_chooser_in(int save, const char *filters, SDL_Window *parent, const char *folder)
{
	if (vn_modal_refused()) return NULL; // the program is ending
	if (vn_dialog_script_active())
	{
		const vn_modal_scope_t modal;
		return scripted_chooser(save, filters, folder);
	}
	if (!gtk_ready()) return NULL;
	// Starts after gtk_ready, so a chooser that cannot be shown never counts as a modal, and ends
	// on return, after the window has been raised.
	const vn_modal_scope_t modal;

	GtkFileChooserNative *native = gtk.gtk_file_chooser_native_new(
	    save ? "Save" : "Open", NULL, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
	    save ? "_Save" : "_Open", "_Cancel");
	// GTK's cast macros would call library functions by name and need linking, so the checked cast
	// goes through the table.
	GtkFileChooser *chooser =
	    (GtkFileChooser *)gtk.g_type_check_instance_cast((GTypeInstance *)native, gtk.gtk_file_chooser_get_type());
	gtk.gtk_file_chooser_set_select_multiple(chooser, FALSE);
	if (save) gtk.gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
	if (folder && folder[0]) gtk.gtk_file_chooser_set_current_folder(chooser, folder);

	std::vector<vn_file_filter_t> pairs = vn_filter_list_parse(filters);
	std::vector<GtkFileFilter *> gtk_filters;
	for (const vn_file_filter_t &f : pairs)
	{
		GtkFileFilter *gf = gtk.gtk_file_filter_new();
		gtk.gtk_file_filter_set_name(gf, f.description.c_str());
		// A GTK filter without rules matches no file, so a pair that allows everything needs "*".
		if (f.extensions.empty()) gtk.gtk_file_filter_add_pattern(gf, "*");
		for (const std::string &e : f.extensions)
			gtk.gtk_file_filter_add_pattern(gf, case_free_pattern(e).c_str());
		gtk.gtk_file_chooser_add_filter(chooser, gf); // the chooser takes the reference
		// gtk_filters[i] belongs to pairs[i]; the save branch relies on equal indexes to find the
		// chosen extension.
		gtk_filters.push_back(gf);
	}

	char *result = NULL;
	if (gtk.gtk_native_dialog_run((GtkNativeDialog *)gtk.g_type_check_instance_cast(
	        (GTypeInstance *)native, gtk.gtk_native_dialog_get_type())) == GTK_RESPONSE_ACCEPT)
	{
		char *name = gtk.gtk_file_chooser_get_filename(chooser);
		if (name)
		{
			if (!save)
				result = strdup(name);
			else
			{
				GtkFileFilter *chosen = gtk.gtk_file_chooser_get_filter(chooser);
				std::string ext;
				for (size_t i = 0; i < gtk_filters.size(); i++)
					if (gtk_filters[i] == chosen && !pairs[i].extensions.empty())
						ext = pairs[i].extensions[0];
				// Falls back to the first pair when the chosen filter has no extension: with
				// "Images" (png, tif) before "All files", the name "a" saved under "All files"
				// becomes "a.png".
				if (ext.empty() && !pairs.empty() && !pairs[0].extensions.empty())
					ext = pairs[0].extensions[0];
				result = finish_save_name(name, ext, 1);
			}
			// GLib allocated name, so g_free releases it; result is a separate copy for the
			// caller's free().
			gtk.g_free(name);
		}
	}
	gtk.g_object_unref(native);
	gtk_pump();
	if (parent) SDL_RaiseWindow(parent);
	return result;
}
