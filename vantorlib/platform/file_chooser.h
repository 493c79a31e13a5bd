// The desktop's file choosers (GTK 3's native chooser, which uses the desktop's portal where one runs), with
// filter lists and scripted answers (dialog_script.h). Main thread only; the caller holds no lock that the audio
// callback takes.
//
// A filter list is a text of items, each followed by the byte 0x01, alternating a description and a pattern list
// whose patterns are separated by ';' ("Images\x01*.png;*.tif\x01All files\x01*.*\x01").
#pragma once

#include <string>
#include <vector>

struct SDL_Window;

typedef struct
{
	std::string description;
	std::vector<std::string> extensions; // each pattern without its leading '*' and '.'; "*.*" gives none
} vn_file_filter_t;

// The description/pattern pairs of a filter list (a missing list gives none; a last description without patterns
// gets an empty pattern list).
std::vector<vn_file_filter_t> vn_filter_list_parse(const char *filters);
// Every extension of the list in order (repeats kept); empty when the list allows any file.
std::vector<std::string> vn_filter_list_extensions(const char *filters);
// path + "." + extension when the file name in path has no extension and extension is not empty; else path.
std::string vn_path_with_extension(const std::string &path, const std::string &extension);

// Asks for one file to open (save 0) or a name to save to (save 1). Returns a new string with the full path
// (free() it), or NULL when cancelled or when no chooser can be shown (no display and no script). Saving asks
// before replacing an existing file and appends the chosen filter's first extension to a name without one.
// parent, when not NULL, is raised again afterwards.
char *vn_file_chooser(int save, const char *filters, SDL_Window *parent);
// The same, starting in folder when it is not NULL or empty (a script's question then ends with " in " and it).
char *vn_file_chooser_in(int save, const char *filters, SDL_Window *parent, const char *folder);
