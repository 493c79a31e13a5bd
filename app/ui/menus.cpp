// Index: The table, Actions, Look-up and checks, Refreshes, The bar and its lists.
#include "app/ui/menus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/document/blend_modes.h"
#include "app/document/layers.h"
#include "app/ui/main_controls.h"
#include "app/ui/overlays.h"
#include "app/ui/view_render.h"
#include "app/commands/doc_files.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"

// Builds the menu table from static rows, turns chosen entries into requests, keeps check marks
// and the layer list in step with the document, and draws and hit-tests the bar and its open list.
// menu_init returns the table, while the drawing and look-up functions near the end read it
// through the globals menu and menu_count. Entry codes tie everything together: menu_entry_at or
// menu_accelerator leads to a code, and menu_do_action stores that choice in key[] or
// mouse_function or calls a helper. draw_menu also records each visible row's rectangle, so
// menu_entry_at answers for the last drawn picture.
menu_t *menu = NULL;
int menu_count = 0;
// Index into menu of the open list; a value outside 0 to menu_count - 1, such as -1, means that
// draw_menu paints the bar alone.
int menu_opened = -1;
int mac_redraw = 0;

namespace
{
int menu_scroll_offset = 0; // first entry shown of a long open list
int menu_scrolled = -1;     // the menu that offset belongs to

char *dup_or_null(const char *s) { return s ? strdup(s) : NULL; }
} // namespace

// Overwrites the whole entry without freeing what it held, so a used entry must have its three
// strings freed first. The entry owns copies of the strings, which lets refresh_layers_menu pass a
// label from its stack. An empty shortcut becomes NULL, the sign by which the width and drawing
// code skip it, whereas label and key_hint become empty strings when NULL is passed.
void init_menu_entry(menu_entry_t *e, const char *key_hint, const char *shortcut_text, int greyed, int checked,
                     int code, const char *label)
{
	memset(e, 0, sizeof(*e));
	e->label = dup_or_null(label ? label : "");
	e->shortcut_text = shortcut_text && shortcut_text[0] ? strdup(shortcut_text) : NULL;
	e->key_hint = strdup(key_hint ? key_hint : "");
	e->greyed = greyed;
	e->checked = checked;
	e->code = code;
}

// ---- The table ----

namespace
{
typedef struct
{
	const char *label;
	int code;
	// text is just displayed beside the label; key is what menu_accelerator compares with a typed
	// letter. Changing one does not change the other.
	const char *text, *key;
	int greyed, checked;
} row_t;

// A label of "-" makes a separator: drawing recognises it by that label, and its code 0 matches no
// action.
const row_t file_rows[] = {{"New...", 1010, "", "n", 0, 0},
                           {"Open...", 1020, "O", "o", 0, 0},
                           {"Resume Last Session", 1040, "", "", 0, 0},
                           {"Close", 1050, "", "", 1, 0},
                           {"-", 0, "", "", 0, 0},
                           {"Save...", 1060, "S", "s", 0, 0},
                           {"Reload", 1070, "R", "r", 0, 0},
                           {"-", 0, "", "", 0, 0},
                           {"Quit", 1080, "Alt+F4", "", 0, 0}};
const row_t edit_rows[] = {{"Undo", 2010, "Ctrl+Z / U", "z", 0, 0},
                           {"-", 0, "", "", 0, 0},
                           {"Copy", 2020, "C", "c", 0, 0},
                           {"Paste", 2030, "", "v", 1, 0},
                           {"-", 0, "", "", 0, 0},
                           {"Erase Mask", 2040, "E", "e", 0, 0},
                           {"Default Values", 2050, "D", "d", 0, 0},
                           {"-", 0, "", "", 0, 0},
                           {"Extend/cut duration...", 2060, "", "", 0, 0},
                           {"Change sound duration...", 2070, "", "", 0, 0},
                           {"-", 0, "", "", 0, 0},
                           {"Console...", 2080, "F3", "", 0, 0}};
const row_t options_rows[] = {{"Loop Playback", 3010, "", "", 0, 0},
                              {"Pause After Current Loop", 3020, "Shift+Space", "", 0, 0},
                              {"-", 0, "", "", 0, 0},
                              {"Live Synthesis", 3030, "", "", 0, 0},
                              {"Set Live Synthesis Noise Loop Duration...", 3031, "", "", 0, 0},
                              {"Save Live Synthesis Output to File...", 3040, "", "", 0, 0},
                              {"Suspend Output to File", 3050, "", "", 0, 0},
                              {"-", 0, "", "", 0, 0},
                              {"Unnormalised Output", 3060, "", "", 0, 0},
                              {"Mix Channel Files to Stereo...", 3072, "", "", 0, 0},
                              {"-", 0, "", "", 0, 0},
                              {"Suspend Processing", 3080, "K", "k", 0, 0},
                              {"Long Block Duration", 3090, "", "", 0, 0},
                              {"Constant Time Resolution Analysis", 3100, "", "", 0, 0},
                              {"-", 0, "", "", 0, 0},
                              {"Linear Knob Control", 3110, "", "", 0, 0},
                              {"-", 0, "", "", 0, 0},
                              {"Audio Output Device...", 3120, "", "", 0, 0},
                              {"Volume Limiter...", 3130, "", "", 0, 0}};
// Each group of units shares one key entry, and menu_do_action and refresh_history_menu_checks
// both list these codes, so a new unit needs a line in both.
const row_t history_rows[] = {{"Time in pixels", 4010, "", "", 0, 0},
                              {"Time in percents", 4011, "", "", 0, 0},
                              {"Time in seconds", 4012, "", "", 0, 0},
                              {"-", 0, "", "", 0, 0},
                              {"Frequency positions in pixels", 4020, "", "", 0, 0},
                              {"Frequency positions in percents", 4021, "", "", 0, 0},
                              {"Frequency positions in Hertz", 4022, "", "", 0, 0},
                              {"Frequency positions in notes", 4023, "", "", 0, 0},
                              {"-", 0, "", "", 0, 0},
                              {"Frequency dimensions in pixels", 4030, "", "", 0, 0},
                              {"Frequency dimensions in percents", 4031, "", "", 0, 0},
                              {"Frequency dimensions in semitones", 4032, "", "", 0, 0},
                              {"-", 0, "", "", 0, 0},
                              {"Relative selection index", 4040, "", "", 0, 0}};
const row_t view_rows[] = {{"Force Fast Image Display", 5010, "", "", 0, 0},
                           {"Force Smooth Image Display", 5020, "", "", 0, 0},
                           {"-", 0, "", "", 0, 0},
                           {"4/4 Rhythm Overlay", 5030, "", "", 0, 0},
                           {"Semitone Overlay", 5040, "", "", 0, 0}};
// The codes 6010 to 6070 exclude one another and are rechecked by refresh_tool_menu_checks; the
// two modifiers, 6080 and 6090, lie outside that range and keep their own state.
const row_t tools_rows[] = {{"Cursor", 6010, "", "", 0, 1},
                            {"Move Tool", 6020, "", "", 0, 0},
                            {"-", 0, "", "", 0, 0},
                            {"Rectangle Tool", 6030, "", "", 0, 0},
                            {"-", 0, "", "", 0, 0},
                            {"Dark Spray", 6040, "", "", 0, 0},
                            {"White Paint Spray", 6050, "", "", 0, 0},
                            {"Brighten Spray", 6060, "", "", 0, 0},
                            {"Smart Erase", 6070, "", "", 0, 0},
                            {"-", 0, "", "", 0, 0},
                            {"Harmonics Modifier", 6080, "", "", 0, 0},
                            {"Magnet Modifier", 6090, "", "", 0, 0}};
// The degree sign is the single Latin-1 byte B0, since these labels go to the font without UTF-8
// conversion. A hex escape takes in every hex digit after it, so a label with a letter from A to F
// or a digit right after the sign would need its string split there.
const row_t operations_rows[] = {{"Invert", 7010, "", "", 0, 0},
                                 {"Mask Invert", 7020, "", "", 0, 0},
                                 {"-", 0, "", "", 0, 0},
                                 {"Horizontal Flip", 7030, "", "", 0, 0},
                                 {"Vertical Flip", 7040, "", "", 0, 0},
                                 {"Rotate Clockwise (90\xB0)", 7050, "", "", 0, 0},
                                 {"Rotate 180\xB0", 7060, "", "", 0, 0},
                                 {"Rotate Counter-Clockwise (270\xB0)", 7070, "", "", 0, 0},
                                 {"-", 0, "", "", 0, 0},
                                 {"Horizontal Average", 7080, "", "", 0, 0},
                                 {"Vertical Average", 7090, "", "", 0, 0},
                                 {"Horizontal Curves", 7100, "", "", 0, 0},
                                 {"Vertical Curves", 7110, "", "", 0, 0},
                                 {"Fill from Maxima to Left", 7120, "", "", 0, 0},
                                 {"Fill from Maxima to Bottom", 7130, "", "", 0, 0},
                                 {"-", 0, "", "", 0, 0},
                                 {"Normalise to 1.0", 7140, "", "", 0, 0},
                                 {"Set Pixel Sum to 1.0", 7150, "", "", 0, 0},
                                 {"Horizontal Normalisation", 7160, "", "", 0, 0},
                                 {"Vertical Normalisation", 7170, "", "", 0, 0},
                                 {"-", 0, "", "", 0, 0},
                                 {"1 / x", 7180, "", "", 0, 0},
                                 {"Square", 7190, "", "", 0, 0},
                                 {"Square Root", 7200, "", "", 0, 0},
                                 {"-", 0, "", "", 0, 0},
                                 {"Fill with White Noise", 7210, "", "", 0, 0},
                                 {"Fill with Pink Noise", 7220, "", "", 0, 0},
                                 {"Fill with Brown Noise", 7230, "", "", 0, 0},
                                 {"-", 0, "", "", 0, 0},
                                 {"Group to Nearest Semitone", 7240, "", "", 0, 0}};
// Positions matter here: refresh_blend_menu_checks expects "Addition" at index 14 and one
// separator after the ninth blend mode. A row added or removed above "Addition" shifts every blend
// check mark unless that 14 changes too.
const row_t layers_rows[] = {{"New Layer", 8010, "N", "", 0, 0},
                             {"Duplicate Layer", 8020, "", "", 0, 0},
                             {"Add Separator", 8030, "", "", 0, 0},
                             {"Merge Down", 8040, "J", "", 0, 0},
                             {"Delete Layer", 8050, "Del", "", 0, 0},
                             {"Merge All to New Layer", 8060, "", "", 0, 0},
                             {"Move Layer Up", 8070, "", "", 0, 0},
                             {"Move Layer Down", 8080, "", "", 0, 0},
                             {"-", 0, "", "", 0, 0},
                             {"View Current Layer Only", 8090, "V", "", 0, 0},
                             {"View Current Group Only", 8100, "Shift+V", "", 0, 0},
                             {"Set Central Convolution Point", 8110, "", "", 0, 0},
                             {"Turn Off Layer", 8120, "T", "", 0, 0},
                             {"-", 0, "", "", 0, 0},
                             {"Addition", 8130, "", "", 0, 1},
                             {"Multiplication", 8140, "", "", 0, 0},
                             {"Division", 8150, "", "", 0, 0},
                             {"Division (Reverse Order)", 8160, "", "", 0, 0},
                             {"Subtraction", 8170, "", "", 0, 0},
                             {"Subtraction (Reverse Order)", 8180, "", "", 0, 0},
                             {"Difference", 8190, "", "", 0, 0},
                             {"Minimum", 8200, "", "", 0, 0},
                             {"Maximum", 8210, "", "", 0, 0},
                             {"-", 0, "", "", 0, 0},
                             {"Vertical Propagation", 8220, "", "", 0, 0},
                             {"Horizontal Propagation", 8230, "", "", 0, 0},
                             {"Horizontal Propagation (Looped)", 8240, "", "", 0, 0},
                             {"Convolution", 8250, "", "", 0, 0},
                             {"Convolution (Looped)", 8260, "", "", 0, 0},
                             {"-", 0, "", "", 0, 0},
                             {"No Layer", 10000, "", "", 1, 0}};
const row_t help_rows[] = {{"Open Manual...", 9010, "", "", 0, 0},
                           {"-", 0, "", "", 0, 0},
                           {"About...", 9015, "", "", 0, 0},
                           {"Check for Updates Online...", 9020, "", "", 0, 0},
                           {"-", 0, "", "", 0, 0},
                           {"Open Glimmerquill Files Folder", 9030, "", "", 0, 0}};

struct menu_def_t
{
	const char *title;
	const row_t *rows;
	int count;
};
// The count comes from sizeof, so rows must be a real array in scope; a pointer would give a wrong
// count without an error.
#define MENU_DEF(title, rows)                                                                                          \
	{                                                                                                              \
		title, rows, (int)(sizeof(rows) / sizeof(rows[0]))                                                     \
	}
// The order is the order on the bar, and the indices in the enum below, as well as the literal 4
// for "View" in menu_init, depend on it.
const menu_def_t menu_defs[MENU_COUNT] = {MENU_DEF("File", file_rows),
                                          MENU_DEF("Edit", edit_rows),
                                          MENU_DEF("Options", options_rows),
                                          MENU_DEF("History", history_rows),
                                          MENU_DEF("View", view_rows),
                                          MENU_DEF("Tools", tools_rows),
                                          MENU_DEF("Operations", operations_rows),
                                          MENU_DEF("Layers", layers_rows),
                                          MENU_DEF("Help", help_rows)};

enum
{
	MENU_HISTORY = 3,
	MENU_TOOLS = 5,
	MENU_LAYERS = 7,
};

// Layer rows, with codes from 10000 up, hold UTF-8 names and are measured after conversion, as
// draw_menu prints them. The static labels are already in the font's encoding; converting them
// would turn the degree sign into "?".
int entry_width(const menu_entry_t &e, const bitmap_font_t *font)
{
	char latin[256];
	utf8_to_latin1(latin, sizeof(latin), e.label);
	const int label = text_width(e.code >= 10000 ? latin : e.label, font);
	return e.shortcut_text ? label + text_width(e.shortcut_text, font) + 32 : label + 16;
}

// The title counts as well, so a list is never narrower than its title. With a widest label of 100
// pixels and a shortcut of 20, the entry needs 100 + 20 + 32 = 152 and the list becomes 176 wide.
void measure_menu(menu_t *m, const bitmap_font_t *font)
{
	int w = text_width(m->title, font);
	for (int i = 0; i < m->count; i++) w = std::max(w, entry_width(m->entries[i], font));
	m->width = w + 24;
}
} // namespace

menu_t *menu_init(int *count, const bitmap_font_t *font)
{
	menu_t *menus = (menu_t *)calloc(MENU_COUNT, sizeof(menu_t));
	for (int i = 0; i < MENU_COUNT; i++)
	{
		menu_t &m = menus[i];
		const menu_def_t &d = menu_defs[i];
		// A hidden History menu keeps its slot, so the indices of the later menus hold; its empty
		// title makes menu_title_span refuse it, which removes it from drawing and from mouse
		// hits.
		m.title = strdup(i == MENU_HISTORY && !key[KEY_HISTORY_MENU].load() ? "" : d.title);
		m.count = d.count;
		// The Layers menu gets its full room at once because refresh_layers_menu adds rows in
		// place and never reallocates. The calloc zeroes matter: menu_free walks the whole room,
		// and unused slots must hold NULL strings.
		m.entries = (menu_entry_t *)calloc(i == MENU_LAYERS ? MENU_LAYERS_ROOM : d.count, sizeof(menu_entry_t));
		for (int k = 0; k < d.count; k++)
		{
			const row_t &r = d.rows[k];
			init_menu_entry(&m.entries[k], r.key, r.text, r.greyed, r.checked, r.code, r.label);
		}
		// The step of 12 makes neighbouring title spans touch, since a span runs from x + 6 to x +
		// width + 18. A title 24 wide at x = 0 covers 6 to 42; the next menu gets x = 36 and its
		// span starts at 42. When History is hidden, "View" takes over its x, so the empty title
		// leaves no gap.
		if (i == 0)
			m.x = 0;
		else if (i == 4 && menus[MENU_HISTORY].title[0] == 0)
			m.x = menus[MENU_HISTORY].x;
		else
			m.x = menus[i - 1].x + text_width(menus[i - 1].title, font) + 12;
		measure_menu(&m, font);
	}
	// Tells refresh_layers_menu at which entry the rows of the document's layers begin; the
	// entries before it stay fixed.
	key[66] = MENU_LAYER_LIST_START;
	*count = MENU_COUNT;
	// Comes last because it is handed the finished table, with titles, entries and positions
	// filled in.
	mac_menu_init(menus);
	return menus;
}

// Accepts NULL for menus.
void menu_free(menu_t *menus, int count)
{
	for (int i = 0; menus && i < count; i++)
	{
		// The Layers menu is freed over its whole room, not its current count. Slots past the
		// count hold NULL strings, from calloc or from the memset in refresh_layers_menu, and free
		// ignores NULL.
		const int room = i == MENU_LAYERS ? MENU_LAYERS_ROOM : menus[i].count;
		for (int k = 0; k < room; k++)
		{
			free(menus[i].entries[k].label);
			free(menus[i].entries[k].shortcut_text);
			free(menus[i].entries[k].key_hint);
		}
		free(menus[i].entries);
		free(menus[i].title);
	}
	free(menus);
}

// ---- Actions ----

void menu_do_action(int code)
{
	// plain requests: code -> key entry
	static const int requests[][2] = {
	    {1010, 7},   {1020, 9},   {1040, 10},  {1060, 151}, {1061, 13},  {1080, 0},   {2010, 26},  {2020, 24},
	    {2040, 17},  {2050, 22},  {2060, 152}, {2070, 153}, {2080, 2},   {3010, 43},  {3020, 144}, {3030, 134},
	    {3031, 154}, {3040, 136}, {3050, 142}, {3060, 59},  {3072, 65},  {3080, 47},  {3090, 41},  {3100, 49},
	    {3110, 45},  {3120, 149}, {3130, 148}, {5010, 55},  {5020, 57},  {5030, 51},  {5040, 53},  {6080, 28},
	    {6090, 27},  {7010, 30},  {7020, 29},  {7030, 31},  {7040, 32},  {7080, 70},  {7090, 71},  {7100, 72},
	    {7110, 73},  {7120, 74},  {7130, 75},  {7140, 76},  {7150, 77},  {7160, 78},  {7170, 79},  {7180, 80},
	    {7190, 81},  {7200, 82},  {7210, 83},  {7220, 84},  {7230, 85},  {7240, 86},  {8010, 89},  {8020, 90},
	    {8030, 91},  {8040, 92},  {8050, 93},  {8060, 94},  {8070, 95},  {8080, 96},  {8090, 97},  {8100, 99},
	    {8120, 146}, {8130, 101}, {8140, 102}, {8150, 103}, {8160, 104}, {8170, 105}, {8180, 106}, {8190, 107},
	    {8200, 108}, {8210, 109}, {8220, 110}, {8230, 111}, {8240, 112}, {8250, 113}, {8260, 114}, {9015, 150}};
	// The three tables are searched in turn and the first match returns, so a code belongs in one
	// place only. Here the entry is merely set to 1: choosing the same command twice before the
	// flag is consumed leaves a single request.
	for (const auto &r : requests)
		if (r[0] == code)
		{
			key[r[1]] = 1;
			return;
		}
	static const int tools[][2] = {{6010, 0}, {6020, 6}, {6030, 5}, {6040, 1},
	                               {6050, 2}, {6060, 3}, {6070, 4}, {8110, 7}};
	for (const auto &t : tools)
		if (t[0] == code)
		{
			// The tool numbers do not follow the menu order: "Rectangle Tool", 6030, is 5 while
			// "Dark Spray", 6040, is 1. refresh_tool_menu_checks holds the inverse table, and the
			// two must change together. 8110 sits in the Layers menu but selects a mouse function
			// as well.
			mouse_function = t[1];
			return;
		}
	static const int units[][3] = {{4010, 128, 1}, {4011, 128, 2}, {4012, 128, 3}, {4020, 129, 1}, {4021, 129, 2},
	                               {4022, 129, 4}, {4023, 129, 6}, {4030, 130, 1}, {4031, 130, 2}, {4032, 130, 5}};
	for (const auto &u : units)
		if (u[0] == code)
		{
			// For example 4022, frequency positions in Hertz, stores 4 in key[129];
			// refresh_history_menu_checks compares with the same number to place the check mark.
			// key[131] is raised after the new unit is stored, as it is for 4040 below.
			key[u[1]] = u[2];
			key[131] = 1;
			return;
		}
	switch (code)
	{
	case 1070:
		key[15] = 1;
		key[147] = 1;
		break;
	case 4040:
		key[132] = !key[132].load();
		key[131] = 1;
		break;
	case 7050:
		// The three rotations share one entry with the values 2, 3 and 4, so a second choice made
		// before the first is consumed replaces it instead of adding to it.
		key[33] = 2;
		break;
	case 7060:
		key[33] = 3;
		break;
	case 7070:
		key[33] = 4;
		break;
	case 9010:
		open_manual();
		break;
	case 9020:
		check_updates();
		break;
	case 9030:
		open_appdata();
		break;
	default:
		// Layer rows carry 10001 + i, counted from the last layer of the document, so key[67] is a
		// position from the top of the list starting at 1: code 10003 gives 3, the third row.
		// Smaller codes that no table or case knows, such as those of the greyed "Close" and
		// "Paste", are ignored.
		if (code >= 10000) key[67] = code - 10000; // 10000, "No Layer", selects nothing
		break;
	}
}

void open_appdata(void)
{
	// The returned path belongs to this function and is freed below; free accepts the NULL of a
	// failed call.
	char *path = make_appdata_path("Glimmerquill", NULL, 1);
	if (path) system_open(path);
	free(path);
}

// ---- Look-up and checks ----

menu_entry_t *find_menu_entry(menu_t *menus, int count, const char *label)
{
	// Labels are compared whole and case-sensitively across all menus, and the first match wins.
	// Renaming a table row therefore also means changing the callers that look it up by its text.
	for (int i = 0; menus && label && i < count; i++)
		for (int k = 0; k < menus[i].count; k++)
			if (menus[i].entries[k].label && strcmp(menus[i].entries[k].label, label) == 0)
				return &menus[i].entries[k];
	wrfprintf(stderr, "Menu entry \"%s\" not found.\n", label ? label : "");
	return NULL;
}

// Only label decides which entry changes; menu_title is just passed on to the Mac menu.
void menu_check(menu_t *menus, int count, const char *menu_title, const char *label, int state)
{
	menu_entry_t *e = find_menu_entry(menus, count, label);
	if (!e) return;
	e->checked = state;
	mac_menu_check(menu_title, label, state, e->code);
}

// ---- Refreshes ----

void refresh_blend_menu_checks(menu_t *menus, int count, layered_image_t *doc)
{
	// The count check comes before the indexing, so a table without a Layers menu is left alone.
	if (!menus || count <= MENU_LAYERS) return;
	menu_t &m = menus[MENU_LAYERS];
	// Every mode is unchecked first, then the selected layer's mode is checked, so at most one
	// mark remains and none without a valid selection. The index skips the separator: mode 8 is
	// entry 14 + 8 = 22, "Maximum", and mode 9 is 14 + 9 + 1 = 24, "Vertical Propagation".
	for (int i = 0; i < BLEND_MODE_COUNT; i++)
	{
		m.entries[14 + i + (i >= 9)].checked = 0; // a separator sits after "Maximum"
		mac_menu_check("Layers", m.entries[14 + i + (i >= 9)].label, 0, m.entries[14 + i + (i >= 9)].code);
	}
	if (doc && doc->selected >= 0 && doc->selected < doc->count)
	{
		const int mode = doc->layers[doc->selected].blend;
		if (mode >= 0 && mode < BLEND_MODE_COUNT)
		{
			menu_entry_t &e = m.entries[14 + mode + (mode >= 9)];
			e.checked = 1;
			mac_menu_check("Layers", e.label, 1, e.code);
		}
	}
}

void refresh_history_menu_checks(menu_t *menus, int count)
{
	if (!menus || count <= MENU_HISTORY) return;
	menu_t &m = menus[MENU_HISTORY];
	// The units are read once so that all rows are judged by the same values, even if an entry
	// changes during the loop.
	const int k128 = key[128], k129 = key[129], k130 = key[130];
	for (int i = 0; i < m.count; i++)
	{
		menu_entry_t &e = m.entries[i];
		// Separators have code 0 and no check mark to refresh.
		if (!e.code) continue;
		int on = 0;
		switch (e.code)
		{
		case 4010:
			on = k128 == 1;
			break;
		case 4011:
			on = k128 == 2;
			break;
		case 4012:
			on = k128 == 3;
			break;
		case 4020:
			on = k129 == 1;
			break;
		case 4021:
			on = k129 == 2;
			break;
		case 4022:
			on = k129 == 4;
			break;
		case 4023:
			on = k129 == 6;
			break;
		case 4030:
			on = k130 == 1;
			break;
		case 4031:
			on = k130 == 2;
			break;
		case 4032:
			on = k130 == 5;
			break;
		case 4040:
			on = key[132] != 0;
			break;
		}
		e.checked = on;
		mac_menu_check("History", e.label, on, e.code);
	}
}

void refresh_tool_menu_checks(menu_t *menus, int count)
{
	if (!menus || count <= MENU_TOOLS) return;
	// Indexed by mouse_function, giving the menu code of each tool. Number 7, the convolution
	// point, has 0 here, so while it is active no row of the Tools menu is checked.
	static const int tool_codes[8] = {6010, 6040, 6050, 6060, 6070, 6030, 6020, 0};
	const int tool = mouse_function;
	menu_t &m = menus[MENU_TOOLS];
	for (int i = 0; i < m.count; i++)
	{
		menu_entry_t &e = m.entries[i];
		if (e.code < 6010 || e.code > 6070) continue;
		e.checked = tool >= 0 && tool < 8 && tool_codes[tool] == e.code;
		mac_menu_check("Tools", e.label, e.checked, e.code);
	}
}

// Rebuilds the layer rows from the document, and also rewrites each layer's group number. A
// document without layers or without a valid selection changes nothing, so the rows of the last
// successful refresh remain.
void refresh_layers_menu(menu_t *menus, int count, layered_image_t *doc, const bitmap_font_t *font)
{
	if (!menus || count <= MENU_LAYERS || !doc || doc->count < 1 || doc->selected < 0 ||
	    doc->selected >= doc->count)
		return;
	menu_t &m = menus[MENU_LAYERS];
	const int start = key[66] > 0 ? key[66].load() : MENU_LAYER_LIST_START;
	menu_check(menus, count, "Layers", "Turn Off Layer", doc->layers[doc->selected].off);

	int group = 0;
	// Layers before the first separator belong to group 0, and a separator belongs to the group it
	// starts. For layer, layer, separator, layer the groups are 0, 0, 2, 2.
	for (int i = 0; i < doc->count; i++)
	{
		if (doc->layers[i].data == NULL) group = i; // a separator starts a group
		doc->layers[i].group = group;
	}
	// Runs up to the old count, so it must come before m.count is changed: it frees the rows of
	// the last refresh and zeroes them. If the document has lost layers, the slots left over stay
	// empty for menu_free.
	for (int i = start; i < m.count; i++)
	{
		free(m.entries[i].label);
		free(m.entries[i].shortcut_text);
		free(m.entries[i].key_hint);
		memset(&m.entries[i], 0, sizeof(m.entries[i]));
	}
	// Placed after the group numbers are assigned and before the labels below read off and
	// group_off.
	process_layer_disabling(doc);
	// Rows stop at the end of the allocated room; as the list is built from the last layer
	// downwards, the lowest layers are the ones left out.
	const int n = std::min(doc->count, MENU_LAYERS_ROOM - start);
	for (int i = 0; i < n; i++)
	{
		// The last layer comes first in the menu. With three layers, row 0 is layer 2 with code
		// 10001 and row 2 is layer 0 with code 10003.
		const int li = doc->count - 1 - i;
		const layer_t &l = doc->layers[li];
		// The range check guards the tag table against a blend number that is no known mode.
		const char *tag = l.blend >= 0 && l.blend < BLEND_MODE_COUNT ? blend_tag[l.blend] : "?";
		const char *name = l.name ? l.name : "";
		char label[256];
		if (l.group_off)
			snprintf(label, sizeof(label), l.off ? "(off) %s [%s]" : "(group-off) %s [%s]", name, tag);
		else
			snprintf(label, sizeof(label), "%s [%s]", name, tag);
		init_menu_entry(&m.entries[start + i], "", "", 0, li == doc->selected, 10001 + i, label);
	}
	mac_refresh_layers_menu(&m, doc);
	m.count = start + n;
	// The width depends on the new labels and the new count, so it is measured after both are set;
	// without a font the old width stays.
	if (font) measure_menu(&m, font);
	refresh_blend_menu_checks(menus, count, doc);
}

void refresh_knobs(control_t *c, int *redraw)
{
	// Control 0 is no knob and is skipped. The angle is worked out from the value first because
	// knob_frame derives the frame from the angle.
	for (int i = 1; c && i <= 9; i++)
	{
		c[i].angle = value_to_angle(i, c[i].value);
		knob_value_print(i, &c[i]);
		c[i].state = knob_frame(&c[i]);
	}
	if (redraw) *redraw = 1;
}

// ---- The bar and its lists ----

void utf8_to_latin1(char *out, int out_size, const char *in)
{
	int o = 0;
	for (const uint8_t *p = (const uint8_t *)(in ? in : ""); *p && o < out_size - 1;)
	{
		uint32_t cp = '?';
		int n = 1;
		// The continuation bytes are tested from left to right and a terminator fails the test, so
		// a sequence cut short at the end of the string is not read past its end. 100 hex merely
		// marks a character that does not fit in one byte.
		if (p[0] < 0x80)
			cp = p[0];
		else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80)
			cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F), n = 2;
		else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80)
			cp = 0x100, n = 3;
		else if ((p[0] & 0xF8) == 0xF0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
		         (p[3] & 0xC0) == 0x80)
			cp = 0x100, n = 4;
		out[o++] = cp <= 0xFF ? (char)cp : '?';
		p += n;
	}
	out[o] = 0;
}

namespace
{
const int BAR_PAD = 3;

int row_height(const bitmap_font_t *f) { return f->cell_h + 4; }

// Clips to the buffer on all four sides, so callers may pass rectangles that lie partly or wholly
// outside it.
void fill(uint32_t *s, int sw, int sh, int x, int y, int w, int h, uint32_t colour)
{
	for (int j = y < 0 ? 0 : y; j < y + h && j < sh; j++)
		for (int i = x < 0 ? 0 : x; i < x + w && i < sw; i++) s[(size_t)j * sw + i] = colour;
}

// Draws s with the bitmap font into a sw x sh buffer.
void text_at(uint32_t *screen, int sw, int sh, const bitmap_font_t *f, const char *s, int x, int y, int flags,
             int colour)
{
	char t[512], prev[1] = "";
	// Text beyond 511 bytes is cut off. The label and its buffers live on the stack for this one
	// call.
	snprintf(t, sizeof(t), "%s", s);
	text_label_t l{const_cast<bitmap_font_t *>(f), x, y, t, prev, flags, 0, 0};
	blit_text_sized(&l, screen, sw, sh, colour, 0, 0);
}

// Loaded by the first call of draw_menu_shadow and kept for the later ones; NULL when loading
// failed.
uint8_t *shadow_px;
int shadow_w, shadow_h;
} // namespace

int menu_bar_height(const bitmap_font_t *font) { return font && font->cell_h > 0 ? font->cell_h + 2 * BAR_PAD : 0; }

// Writes x0 and x1 only when it returns 1. The right end is exclusive, so a pixel where two titles
// meet belongs to the right-hand one.
int menu_title_span(const bitmap_font_t *font, int i, int *x0, int *x1)
{
	if (!menu || !font || i < 0 || i >= menu_count || !menu[i].title[0]) return 0;
	*x0 = menu[i].x + 6;
	*x1 = menu[i].x + text_width(menu[i].title, font) + 18;
	return 1;
}

int menu_title_at(const bitmap_font_t *font, int x, int y)
{
	if (!menu || !font || y < 0 || y >= menu_bar_height(font)) return -1;
	for (int i = 0; i < menu_count; i++)
	{
		int x0, x1;
		if (menu_title_span(font, i, &x0, &x1) && x >= x0 && x < x1) return i;
	}
	return -1;
}

// Returns separators and greyed rows too, so the caller has to check the entry before acting on
// it. Rows scrolled out of view have a width of 0 and cannot be hit.
int menu_entry_at(int x, int y)
{
	if (!menu || menu_opened < 0 || menu_opened >= menu_count) return -1;
	const menu_t &m = menu[menu_opened];
	for (int i = 0; i < m.count; i++)
	{
		const menu_entry_t &e = m.entries[i];
		if (e.w > 0 && x >= e.x && x < e.x + e.w && y >= e.y && y < e.y + e.h) return i;
	}
	return -1;
}

// The hint must be exactly this one character, with case counting: 'o' gives 1020. Greyed entries
// are passed over, so 'v' gives 0 while "Paste" is greyed, and 0 means that nothing matched.
int menu_accelerator(int letter)
{
	for (int i = 0; menu && i < menu_count; i++)
		for (int k = 0; k < menu[i].count; k++)
		{
			const menu_entry_t &e = menu[i].entries[k];
			if (e.key_hint && e.key_hint[0] == letter && e.key_hint[1] == 0 && !e.greyed) return e.code;
		}
	return 0;
}

// Only a rough limit is applied here, because the true one depends on the screen height and the
// font. draw_menu lowers the stored offset to it, so scrolling past the end does not have to be
// undone step by step.
void menu_scroll(int steps) { menu_scroll_offset = std::clamp(menu_scroll_offset + steps, 0, MENU_LAYERS_ROOM); }

// highlighted is an index into the open menu's entries, as menu_entry_at returns it, not a row
// number on the screen; it therefore stays right when the list is scrolled.
void draw_menu(uint32_t *screen, int sw, int sh, const bitmap_font_t *font, int highlighted)
{
	if (!screen || !menu || !font || !font->strip) return;
	const int bar_h = menu_bar_height(font);
	fill(screen, sw, sh, 0, 0, sw, bar_h, palette_pixel(6));
	for (int i = 0; i < menu_count; i++)
	{
		int x0, x1;
		if (!menu_title_span(font, i, &x0, &x1)) continue;
		if (i == menu_opened) fill(screen, sw, sh, x0, 0, x1 - x0, bar_h, palette_pixel(7));
		text_at(screen, sw, sh, font, menu[i].title, x0 + 6, BAR_PAD, 2, 0);
	}
	// Done before the early return, so that closing a menu also clears the rectangles of its rows.
	for (int i = 0; i < menu_count; i++)
		for (int k = 0; k < menu[i].count; k++) menu[i].entries[k].w = 0; // only the open list has rectangles
	if (menu_opened < 0 || menu_opened >= menu_count) return;

	menu_t &m = menu[menu_opened];
	const int rh = row_height(font), sep_h = rh / 2, x = m.x, top = bar_h;
	// a newly opened list starts at its first entry; a long one scrolls no further than its last entries fill
	// the screen
	if (menu_opened != menu_scrolled)
	{
		menu_scrolled = menu_opened;
		menu_scroll_offset = 0;
	}
	// Walks up from the last entry while the rows still fit above the 8-pixel bottom margin. With
	// cell_h 16 the bar is 22 high and a row 20; on a screen 200 high, 8 rows end at 182, and a
	// ninth would end at 202, past 192. A list of 30 plain rows can thus scroll to offset 22. A
	// list that fits whole gives 0.
	int max_offset = m.count, tail_h = 0;
	while (max_offset > 0)
	{
		const int h = strcmp(m.entries[max_offset - 1].label, "-") == 0 ? sep_h : rh;
		if (top + tail_h + h > sh - 8) break;
		tail_h += h;
		max_offset--;
	}
	if (menu_scroll_offset > max_offset) menu_scroll_offset = max_offset;
	// The height of the rows that fit is summed before anything is painted, because the background
	// and the shadow must lie under the rows. last is the first entry that no longer fits.
	int visible_h = 0, last = m.count;
	for (int k = menu_scroll_offset; k < m.count; k++)
	{
		const int h = strcmp(m.entries[k].label, "-") == 0 ? sep_h : rh;
		if (top + visible_h + h > sh - 8)
		{
			last = k;
			break;
		}
		visible_h += h;
	}
	fill(screen, sw, sh, x, top, m.width, visible_h, palette_pixel(6));
	draw_menu_shadow(screen, sw, sh, x, top, m.width, visible_h);
	int y = top;
	for (int k = menu_scroll_offset; k < last; k++)
	{
		menu_entry_t &e = m.entries[k];
		if (strcmp(e.label, "-") == 0)
		{
			fill(screen, sw, sh, x + 6, y + sep_h / 2, m.width - 12, 1, palette_pixel(5));
			// Separators get a rectangle as well, so the mouse counts as being on the list there.
			e.x = x, e.y = y, e.w = m.width, e.h = sep_h;
			y += sep_h;
			continue;
		}
		e.x = x, e.y = y, e.w = m.width, e.h = rh;
		if (k == highlighted && !e.greyed) fill(screen, sw, sh, x, y, m.width, rh, palette_pixel(7));
		// Greyed entries use palette colour 5 for both the text and the check mark, and are never
		// highlighted.
		const int colour = e.greyed ? 5 : 0;
		if (e.checked) fill(screen, sw, sh, x + 5, y + rh / 2 - 2, 5, 5, palette_pixel(colour));
		char latin[256];
		utf8_to_latin1(latin, sizeof(latin), e.label);
		// The same choice as in entry_width; the two must agree, or the measured width would not
		// suit the printed text.
		text_at(screen, sw, sh, font, e.code >= 10000 ? latin : e.label, x + 14, y + 2, 2, colour);
		if (e.shortcut_text) text_at(screen, sw, sh, font, e.shortcut_text, x + m.width - 8, y + 2, 16, colour);
		y += rh;
	}
}

void draw_menu_shadow(uint32_t *screen, int sw, int sh, int x, int y, int w, int h)
{
	static int tried = 0;
	// Loading is tried once only, so a missing image costs one message instead of one at each
	// drawing, and menus then appear without a shadow.
	if (!tried)
	{
		tried = 1;
		const std::string path = std::string(respath ? respath : ".") + "/gfx/menu_shadow.png";
		shadow_px = load_image_gq(path.c_str(), &shadow_w, &shadow_h, 0);
		if (!shadow_px) wrfprintf(stderr, "The menu shadow %s could not be loaded\n", path.c_str());
	}
	// The loops below read columns up to 10 and rows up to 11, so a smaller image would be read
	// outside its pixels.
	if (!screen || !shadow_px || shadow_w < 11 || shadow_h < 12) return;
	// columns 0-4 of the shadow image shade the left band, 6-10 the right one, row 5 the sides, rows 6-11 below
	auto shade = [&](int sx, int sy, int ix, int iy)
	{
		if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) return;
		uint8_t *d = (uint8_t *)&screen[(size_t)sy * sw + sx];
		const uint8_t *m = &shadow_px[((size_t)iy * shadow_w + ix) * 4];
		// Darkens what is already on the screen: a shadow byte of 128 turns 200 into 100, and 0
		// gives black. Drawing twice over the same pixels darkens them twice, so the picture
		// beneath has to be fresh each time. The fourth byte of the screen pixel is left as it is.
		for (int c = 0; c < 3; c++) d[c] = (uint8_t)(d[c] * m[c] / 256);
	};
	// The side bands cover x - 5 to x - 1 and x + w to x + w + 4, outside the list, so its
	// background is not darkened.
	for (int j = 0; j < h; j++)
		for (int i = 0; i < 5; i++)
		{
			shade(x - 5 + i, y + j, i, 5);
			shade(x + w + i, y + j, 6 + i, 5);
		}
	// The six rows below the list: the corners use the same columns as the sides, and column 5 is
	// repeated across the list's width. There is no band above, where the menu bar lies.
	for (int j = 0; j < 6; j++)
	{
		for (int i = 0; i < 5; i++)
		{
			shade(x - 5 + i, y + h + j, i, 6 + j);
			shade(x + w + i, y + h + j, 6 + i, 6 + j);
		}
		for (int i = 0; i < w; i++) shade(x + i, y + h + j, 5, 6 + j);
	}
}
