// The master interface layout and its per-frame blit of the composite.
#include "app/main/master_interface.h"

#include "app/engine/layered_image.h"
#include "app/engine/sound.h"
#include "vantorlib/graphics/blit.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/zoom.h"

const char *const master_interface_layout_src[] = {
    "elem 10", "type rect", "pos\t0\t-12", "dim\t10\t12", "off\t0\t1", "",
};
const int master_interface_layout_line_count =
    (int)(sizeof master_interface_layout_src / sizeof *master_interface_layout_src);

gui_layout_t *master_interface_layout(void)
{
	static gui_layout_t layout;
	layout.scale = 1.;
	if (!layout.made)
		make_gui_layout(&layout, master_interface_layout_src, master_interface_layout_line_count,
		                "Master interface");
	return &layout;
}

// The layout is fetched before the document is checked, so it gets made even when no document is
// open. The checks must come before doc->image[0] is read.
void master_interface(sound_t *s)
{
	gui_layout_t *layout = master_interface_layout();
	layered_image_t *doc = s ? s->image : NULL;
	if (doc == NULL || doc->image == NULL || doc->width <= 0 || doc->height <= 0) return;

	raster_t r = make_raster(doc->image[0], xyi(doc->width, doc->height), xyi(0, 0), 16);
	r.buf_fmt = 31;
	// The cast comes first so that the whole product is computed in 64 bits: 40000 x 20000 x 4 is
	// 3,200,000,000, more than a 32-bit int holds.
	r.buf_size = (uint64_t)doc->width * doc->height * 4;
	cl_unref_raster(&r);
	// Element 10 is the layout's single rectangle; its area is converted to screen coordinates
	// because the blit takes those.
	rect_t area = to_screen_coord_rect(gui_layout_elem_comp_area_os(layout, 10, xy(0., 0.)));
	rect_t placed;
	blit_in_rect_rotated(&placed, &r, 1, 4, 0., 0., 0., area);
	// the composite stays the document's: nothing to free
}
