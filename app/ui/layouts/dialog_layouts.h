// Layout texts of the editor's import, progress, analysis-parameters and save-format dialogs.
#pragma once

// Declares layout texts as arrays of strings, the small colour picker's among them. An array
// declared without a size carries no length here, so each comes with its own line count.
extern const char *const import_layout_src[];
extern const int import_layout_lines;
extern const char *const import_progress_layout_src[];
extern const int import_progress_layout_lines;
extern const char *const anal_window_layout_src[];
extern const int anal_window_layout_lines;
extern const char *const anal_main_layout_src[];
extern const int anal_main_layout_lines;
extern const char *const save_format_layout_src[];
extern const int save_format_layout_lines;
extern const char *const hsl_picker_layout_src[];
extern const int hsl_picker_layout_lines;
