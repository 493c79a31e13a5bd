// GUI layouts: windows describe their controls in layout text, parsed once into elements addressed by integer ID;
// the layout's scale and offset place its units in world coordinates. Parser, writer, getters, element geometry
// (links, anchors, shared values), fitting and the registry of shown layouts. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/raster.h"

enum
{
	LAYOUT_ID_MAX = 1000000,
	LAYOUT_LABEL_ALLOC_MAX = 1 << 20,
};

enum
{
	gui_type_null = 0,
	gui_type_none,
	gui_type_label,
	gui_type_rect,
	gui_type_button,
	gui_type_checkbox,
	gui_type_radio,
	gui_type_knob,
	gui_type_textedit,
	gui_type_selmenu,
	gui_type_count
};
extern const char *const layout_elem_type_name[gui_type_count];

typedef struct
{
	double x, y;
	int set; // defined
	int two; // two numbers were given
} layout_value_t;

typedef struct
{
	xy_t pos, dim, off;
	char *label;
	size_t label_as;
	lrgb_t colour;
	void *data;         // knob_t, textedit_t or ctrl_selectmenu_state_t by type
	void *resize_state; // the layout editor's resizing record
	xy_t link_ratio;    // NaN when unset
	int pos_val_id, dim_val_id, link_pos_id;
	char link_anchor[3];
	uint8_t type, label_set, label_alloc_set, knob_fmt_set, used;
} layout_elem_t;

typedef struct gui_layout_t
{
	int made, edit, sel_id, cur_elem_id;
	size_t elem_as;
	layout_elem_t **elem;
	xy_t offset;
	double scale;
	layout_value_t *value;
	int value_as;
} gui_layout_t;

typedef struct
{
	char name[64];
	gui_layout_t *layout;
} layout_reg_entry_t;

typedef struct
{
	layout_reg_entry_t *entry;
	gui_layout_t *selected;
	int alloc, count, sel_index;
	int64_t reset_frame;
	int enabled;
} layout_registry_t;
extern layout_registry_t layout_reg;

// The default GUI colour of new elements and of the toolkit's lines.
extern lrgb_t gui_col_def;

// Parses the lines once (a made layout is only registered under name); NULL layout does nothing.
void make_gui_layout(gui_layout_t *layout, const char *const *lines, int line_count, const char *name);
// Sets scale and offset = pos + shift * scale when forced or not yet made.
void gui_layout_init_pos_scale(gui_layout_t *layout, xy_t pos, double scale, xy_t shift, int force);
// Writes the layout as layout text into *text (allocated size *alloc), replacing it.
void sprint_gui_layout(gui_layout_t *layout, char **text, size_t *alloc);
// Adds an element made of the lines under *id, or under the ID after the highest used when *id is taken.
void gui_layout_add_elem(gui_layout_t *layout, int *id, const char *const *lines, int line_count);
void gui_layout_duplicate_elem(gui_layout_t *layout, int src_id, int dst_id);
void free_layout_elem(layout_elem_t *elem);
void free_gui_layout(gui_layout_t *layout);

// Element and value lookup.
int check_elem_id_validity(gui_layout_t *layout, int id, int report);
int check_value_id_validity(gui_layout_t *layout, int id, int report);
layout_value_t *gui_layout_get_value_ptr(gui_layout_t *layout, int id);
xy_t gui_layout_get_value(gui_layout_t *layout, int id);
xy_t *get_elem_posdim_ptr(gui_layout_t *layout, int id, int which); // 0 position, 1 size
xy_t get_elem_pos(gui_layout_t *layout, int id);
xy_t get_elem_dim(gui_layout_t *layout, int id);

// Geometry: the base of an element's position, its area in layout and world units.
xy_t gui_layout_get_link_pos(gui_layout_t *layout, int id);
rect_t gui_layout_elem_comp_area(gui_layout_t *layout, int id);
rect_t gui_layout_elem_comp_area_os(gui_layout_t *layout, int id, xy_t extra);

// Fitting an element's shape into a world area, placed by ratio per axis.
rect_t fit_sublayout_into_area(gui_layout_t *layout, int id, int apply, xy_t ratio, rect_t area);
rect_t fit_sublayout_into_layout_rect(gui_layout_t *top, int top_id, gui_layout_t *sub, int sub_id, xy_t ratio);
xy_t fit_area_into_layout_rect(gui_layout_t *layout, int id, double *scale_out, xy_t ratio, rect_t area);

// Knob data from "min default max [function] [format]"; errors appended to messages.
void gui_parse_knob_data_string(gui_layout_t *layout, int id, const char *text, buffer_t *messages);

void gui_layout_registry_add(gui_layout_t *layout, const char *name);
void gui_layout_registry_reset(void);

// 1 when fmt is safe to print one double with: text and %% with at most one floating conversion (flags, up to
// two digits of width and of precision, an optional l).
int knob_format_is_valid(const char *fmt);
