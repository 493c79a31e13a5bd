// Drawing and geometry services of dialogs and layout controls: text fitted into a rectangle, the dozenal unit
// grid drawn under an edited layout, enclosing frames and range boxes that fade with size, a bar graph of float
// data, and rectangle and grid arithmetic. Rectangles are in world units of the view unless said otherwise; text
// uses the global font. Main thread.
#pragma once

#include <climits>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/raster.h"

// The size intensity of an outline of length s: 0 at 0, rising smoothly to 1 at 2.
double size_intensity(double s);

// Text fitted into a rectangle: nothing for a side under one pixel.
void draw_label(const char *text, lrgb_t colour, int mode, rect_t r);
void draw_text_block(const char *text, lrgb_t colour, int mode, double threshold, rect_t r);
// From the left edge at the scale that makes width_units font units as wide as r, first baseline 8 units down.
void draw_text_at_scale(const char *text, lrgb_t colour, int mode, double width_units, rect_t r);

// The grid lines every scale x step from origin across the visible area, faded by their spacing and thickness.
void draw_unit_grid_level(lrgb_t colour, xy_t origin, double scale, double step);
void draw_unit_grid_col(lrgb_t colour, xy_t origin, double scale);     // 1000000, 1000, 1, 1/12, 1/144, 1/1728
void draw_unit_grid_decimal(lrgb_t colour, xy_t origin, double scale); // 1000000 down to 0.000001

// r (layout units) grown by margin and mapped by origin + scale; 1 (and nothing drawn) when off screen.
int dialog_enclosing_frame(const char *title, lrgb_t colour, xy_t origin, double scale, double margin, rect_t r);
// r in pixels: the outline faded by size and the title, which fades out as pixel_scale grows.
void display_dialog_enclosing_frame(const char *title, lrgb_t colour, double pixel_scale, rect_t r);
// A frame with a title band around a grid of cells (pixels).
void draw_titled_roundrect_frame(lrgb_t colour, blend_func_t blend, xy_t cell_pos, double intensity, xyi_t cell_count,
                                 xy_t cell_size);
void draw_rangebox(const char *text, lrgb_t colour, rect_t r);
// Small boxes become solid patches without outline or text.
void draw_rangebox_fade_to_solid(const char *text, lrgb_t colour, rect_t r);

typedef struct
{
	double scale;            // graph units to world
	xy_t offset;             // world position of the graph's origin
	xy_t pointer;            // pointer in bar units (x) and values (y); NaN when the graph is off screen
	int hovered;             // bar under the pointer, -1 for none
	int first_bar, last_bar; // first and last bars drawn (0 and -1 when none)
} graph_bar_state_t;

// A bar graph of count values in r (world); label_values (optional) are printed instead of the values.
void draw_graph_data_bar(graph_bar_state_t *state, const float *values, const float *label_values, int count,
                         const char *format, int normalise, double min, double max, double bar_width, rect_t r,
                         lrgb_t colour);

xy_t offset_scale2(xy_t point, xy_t offset, xy_t scale);
rect_t offset_scale2_rect(xy_t offset, xy_t scale, rect_t r);
rect_t offset_scale_inv_rect(xy_t offset, xy_t scale, rect_t r);
rect_t make_title_rect(double y, double height, rect_t r);
// Cell of index in a grid of dims (row by row when row_major), origin + cell x step.
xy_t get_grid_position(int index, xyi_t dims, int row_major, xy_t origin, xy_t step);
rect_t get_grid_cell_rect(xyi_t cell, xy_t origin, xy_t step);
// The cell under point; INT_MIN for a coordinate outside the int range or NaN.
xyi_t get_grid_index_at_point(xy_t point, xy_t origin, xy_t step);
recti_t get_grid_index_rect(xy_t origin, xy_t step, rect_t r);
