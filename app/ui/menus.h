// The editor's nine menus: one table of entries with action codes, turned into requests in key, tool choices or
// Help actions; the check marks and the layer list kept in step with the document; and the in-window menu bar
// above the drawing area with its open list, entry rectangles and Ctrl accelerators.
#pragma once

#include <cstdint>

#include "app/engine/layered_image.h"
#include "app/ui/bitmap_font.h"
#include "app/commands/controls.h"

constexpr int MENU_COUNT = 9;
constexpr int MENU_LAYERS_ROOM = 8256; // entries allocated for the Layers menu
constexpr int MENU_LAYER_LIST_START = 30;

typedef struct
{
	char *label;         // "-" for a separator; Latin-1, layer entries UTF-8
	char *shortcut_text; // the hint shown right of the label, or NULL
	char *key_hint;      // the Ctrl accelerator: one lower-case letter or ""
	int greyed, checked;
	int code;       // for menu_do_action, 0 for separators
	int x, y, w, h; // the entry's rectangle in the window, set when the open list is drawn
} menu_entry_t;

typedef struct menu_t
{
	int count;
	char *title;
	int x;     // the title's left position in the bar
	int width; // of the dropped-down list
	menu_entry_t *entries;
} menu_t;

extern menu_t *menu;
extern int menu_count;
extern int menu_opened; // index of the open menu, -1 when none
extern int mac_redraw;  // a menu choice asks for a redraw

void init_menu_entry(menu_entry_t *e, const char *key_hint, const char *shortcut_text, int greyed, int checked,
                     int code, const char *label);
// Builds the table with positions and widths measured in font, sets key[66] to 30 and hands the table to the
// native menu layer. The History menu's title is empty unless key[127] is set.
menu_t *menu_init(int *count, const bitmap_font_t *font);
void menu_free(menu_t *menus, int count);
void menu_do_action(int code);
// The first entry labelled label exactly, or NULL after "Menu entry \"%s\" not found.\n".
menu_entry_t *find_menu_entry(menu_t *menus, int count, const char *label);
void menu_check(menu_t *menus, int count, const char *menu_title, const char *label, int state);

void refresh_layers_menu(menu_t *menus, int count, layered_image_t *doc, const bitmap_font_t *font);
void refresh_blend_menu_checks(menu_t *menus, int count, layered_image_t *doc);
void refresh_history_menu_checks(menu_t *menus, int count);
void refresh_tool_menu_checks(menu_t *menus, int count);
// Every knob's angle, value text and frame from its value; *redraw = 1 when given.
void refresh_knobs(control_t *ctrl, int *redraw);
void open_appdata(void);

// ---- The in-window menu bar ----

// Height of the bar above the drawing area for font.
int menu_bar_height(const bitmap_font_t *font);
// Draws the bar (rows 0 to menu_bar_height - 1) and, when a menu is open, its list below, into a screen_w x
// screen_h buffer of 32-bit pixels; the open list's entries get their rectangles. highlighted is the entry under
// the pointer in the open menu, or -1.
void draw_menu(uint32_t *screen, int screen_w, int screen_h, const bitmap_font_t *font, int highlighted);
// The columns [*x0, *x1) of menu i's title in the bar, where it is drawn and hit; 0 for a menu without a title.
int menu_title_span(const bitmap_font_t *font, int i, int *x0, int *x1);
// The menu whose title is at (x, y) in the bar (window pixels, the bar's rows from 0), or -1.
int menu_title_at(const bitmap_font_t *font, int x, int y);
// The index of the open menu's entry whose rectangle holds (x, y) in window pixels, or -1 (separators and greyed
// entries too).
int menu_entry_at(int x, int y);
// The action code of Ctrl + letter, 0 when no entry takes it.
int menu_accelerator(int letter);
// Scrolls a long open list by steps entries (the drawing keeps it within the list).
void menu_scroll(int steps);
// Darkens a soft shadow around an open list (the shadow image is loaded on the first call; a call without a
// screen only loads it).
void draw_menu_shadow(uint32_t *screen, int screen_w, int screen_h, int x, int y, int w, int h);
// Latin-1 text for the bitmap fonts from UTF-8 ("?" for characters above U+00FF and invalid bytes).
void utf8_to_latin1(char *out, int out_size, const char *in);
