// Vector objects: lists of 3-D segments with a scale and an offset, built from point lists or glyph text, joined,
// transformed, measured and drawn as thin lines (y of the object up, y of the target down) or as filled triangles.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/raster.h"

// A coordinate standing for the same coordinate of the neighbouring segment's end until join_vobj.
#define VOBJ_JOIN_MARKER (-9.87654321e34)

typedef struct
{
	xyz_t p1, p2;   // end points in the object's units
	xyz_t p1t, p2t; // after the last rot_vobj (x and y only)
	double intensity;
} seg_t;

typedef struct
{
	int32_t count;
	double scale; // 1 by default
	xy_t offset;
	seg_t *seg;
} vobj_t;

vobj_t *alloc_vobj(int32_t n); // n zero-filled segments (none for 0), scale 1, offset 0; NULL for n < 0
vobj_t *make_vobj(int32_t n, double scale, xy_t offset);
void free_vobj(vobj_t *o); // NULL ignored
vobj_t *duplicate_vobj(const vobj_t *o);
// a's segments then b's, scale 1, offset 0; the inputs freed when asked; NULL when either is NULL.
vobj_t *cat_vobj(vobj_t *a, vobj_t *b, int free_inputs);
seg_t seg_make_xy(xy_t p1, xy_t p2, double intensity);
seg_t seg_make_xyz(xyz_t p1, xyz_t p2, double intensity);
// n - 1 segments joining consecutive points (n at least 2, else NULL); the points freed when asked.
vobj_t *map_to_vobj(xy_t *points, int32_t n, int free_input);
// The points of a joined chain: count points, count + 1 when count is even (the start of the last segment comes
// after the end of the one before it); NULL for an object without segments. The object freed when asked.
xy_t *vobj_to_map(vobj_t *o, int free_input);

// Resolves the join markers, closing the outline at the first point, then applies the scale and offset.
void join_vobj(vobj_t *o);
vobj_t *scale_vobj(vobj_t *o, xyz_t s);
seg_t rot_seg(seg_t seg, double scale, double angle);
triangle_t rot_tri(triangle_t t, double scale, double angle);
void rot_vobj(vobj_t *o, xy_t offset, double scale, double angle);
rect_t vobj_bounding_rect(const vobj_t *o);

// Every segment as a thin line with cur_blend at the segment's intensity, a point when its ends coincide.
void draw_vobj_fullarg(const vobj_t *o, xy_t offset, double scale, double angle, double radius, lrgb_t colour);
// Filled triangles with blend_add, blurred by drawing_thickness.
void draw_vobj_tri(const triangle_t *tris, int n, xy_t offset, double scale, double angle, double intensity,
                   lrgb_t colour);
void draw_vobj_dqnq(const vobj_t *o, xy_t offset, double scale, double radius, lrgb_t colour);
