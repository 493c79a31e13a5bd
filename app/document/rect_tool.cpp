// The rectangle tool's painting.
#include "app/document/rect_tool.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/document/doc_hooks.h"
#include "app/document/layers.h"
#include "app/engine/sound.h"
#include "vantorlib/vnip/expression.h"

float rect_tool_factor(float intensity, int erase)
{
	// An intensity of 0.75 gives 0.25, or 4 with erase. The cap keeps an intensity of 1 from
	// dividing by zero.
	const float f = erase ? (intensity > 0.99999f ? 100000.f : 1.f / (1.f - intensity)) : 1.f - intensity;
	char text[32];
	// "%g" keeps six significant digits, so 1 / 0.7 becomes 1.42857 here just as it does in the
	// recorded text.
	snprintf(text, sizeof text, "%g", f);
	const double back = vnip_expression_interp_double(text, NULL);
	return std::isfinite(back) ? (float)back : f;
}

void paint_rect_abs(uint32_t *screen, sound_t *s, int x_a, int y_a, int x_b, int y_b, float factor)
{
	layer_t *l = current_image_layer(s ? s->image : NULL);
	if (l == NULL) return;
	layered_image_t *doc = s->image;
	// A rectangle wholly outside the document leaves the end at or below the start, so the loop
	// runs zero times.
	const int r0 = std::max(std::min(y_a, y_b), 0), r1 = std::min(std::max(y_a, y_b), doc->height);
	const int c0 = std::max(std::min(x_a, x_b), 0), c1 = std::min(std::max(x_a, x_b), doc->width);
	vn_mutex_lock(&doc->layers_mutex);
	for (int i = r0; i < r1; i++)
		for (int j = c0; j < c1; j++) l->data[i][j] *= factor;
	layered_image_mark_dirty(doc, c0, r0, c1, r1);
	vn_mutex_unlock(&doc->layers_mutex);
}
