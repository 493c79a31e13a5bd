// The rectangle and move tools.
#include "app/document/rect_tool.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/document/doc_hooks.h"
#include "app/document/layers.h"
#include "app/ui/view_render.h"
#include "app/commands/units.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/vnip/expression.h"

// The image pixel under a pointer position
static int pointer_to_x(int px, int view_w)
{
	if (view_w < 1) return crop_x;
	return (int)nearbyintf((float)crop_x + (float)(crop_w - 1) * (float)(px - VIEW_X) / (float)view_w);
}

static int pointer_to_y(int py, int view_h)
{
	if (view_h < 1) return crop_y;
	return (int)nearbyintf((float)crop_y + (float)(crop_h - 1) * (float)(py - view_y()) / (float)view_h);
}

int mouse_ax_to_x(int view_w) { return pointer_to_x(mouse_ax, view_w); }
int mouse_ay_to_y(int view_h) { return pointer_to_y(mouse_ay, view_h); }

float rect_tool_factor(float intensity, int erase)
{
	const float f = erase ? (intensity > 0.99999f ? 100000.f : 1.f / (1.f - intensity)) : 1.f - intensity;
	char text[32];
	snprintf(text, sizeof text, "%g", f);
	const double back = vnip_expression_interp_double(text, NULL);
	return std::isfinite(back) ? (float)back : f;
}

static layer_t *current_layer(sound_t *s)
{
	layered_image_t *doc = s ? s->image : NULL;
	if (doc == NULL || doc->image == NULL || doc->selected < 0 || doc->selected >= doc->count) return NULL;
	return doc->layers[doc->selected].data ? &doc->layers[doc->selected] : NULL;
}

void paint_rect_abs(uint32_t *screen, sound_t *s, int x_a, int y_a, int x_b, int y_b, float factor)
{
	layer_t *l = current_layer(s);
	if (l == NULL) return;
	layered_image_t *doc = s->image;
	const int r0 = std::max(std::min(y_a, y_b), 0), r1 = std::min(std::max(y_a, y_b), doc->height);
	const int c0 = std::max(std::min(x_a, x_b), 0), c1 = std::min(std::max(x_a, x_b), doc->width);
	vn_mutex_lock(&doc->layers_mutex);
	for (int i = r0; i < r1; i++)
		for (int j = c0; j < c1; j++) l->data[i][j] *= factor;
	layered_image_mark_dirty(doc, c0, r0, c1, r1);
	vn_mutex_unlock(&doc->layers_mutex);
}

// The rectangle the last paint_rect painted (under layers_mutex): restoring the layer from the undo copy
// changes it back there.
static struct
{
	int x0, y0, x1, y1;
} last_rect;

void paint_rect(uint32_t *screen, sound_t *s, int pointer_x, int pointer_y, int erase, int start_x, int spare,
                float intensity, int start_y, int *block_from, int *block_to)
{
	if (current_layer(s) == NULL) return;
	layered_image_t *doc = s->image;
	vn_mutex_lock(&doc->layers_mutex);
	// The layer as it was when the drag began, changed back only where the last frame painted
	if (doc->undo)
		for (int y = 0; y < doc->height; y++)
			memcpy(doc->layers[doc->selected].data[y], doc->undo[y], (size_t)doc->width * sizeof(float));
	layered_image_mark_dirty(doc, last_rect.x0, last_rect.y0, last_rect.x1, last_rect.y1);

	const int xe = pointer_to_x(pointer_x, doc->view_w), ye = pointer_to_y(pointer_y, doc->view_h);
	const int left = std::max(std::min(xe, start_x), 0), right = std::max(xe, start_x);
	const int bw = s->block_width;
	if (block_from) *block_from = bw > 0 ? left * 2 / bw : 0;
	if (block_to) *block_to = bw > 0 ? (right * 2 - 2) / bw : 0;

	const int top = std::max(std::min(ye, start_y), 0), bottom = std::max(ye, start_y);
	paint_rect_abs(screen, s, right, bottom, left, top, rect_tool_factor(intensity, erase));
	last_rect = {left, top, right, bottom};
	vn_mutex_unlock(&doc->layers_mutex);
}

// A position in the history unit, as text: "%g", or a note name
static void position_text(char *text, int unit, sound_t *s, int horizontal, int v)
{
	convert_unit(text, UNIT_PX, unit, s, horizontal, 1, (float)v);
}

void print_rect_tool_cmd(sound_t *s, int start_x, int start_y, int end_x, int end_y, float intensity, int erase)
{
	const int ut = unit_or_none(key[KEY_HIST_TIME_UNIT]), uf = unit_or_none(key[KEY_HIST_FREQ_POS_UNIT]);
	char sx[40], sy[40], ex[40], ey[40];
	position_text(sx, ut, s, 1, start_x);
	position_text(sy, uf, s, 0, start_y);
	position_text(ex, ut, s, 1, end_x);
	position_text(ey, uf, s, 0, end_y);

	doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Draw rectangle\nIntensity %g",
	                            rect_tool_factor(intensity, erase));
	if (uf == UNIT_NOTE)
	{
		doc_hooks.print_cmd_and_run(2, 0, s, NULL, NULL, "Rectangle start %s %s x %s", sx, unit_name[ut], sy);
		doc_hooks.print_cmd_and_run(2, 0, s, NULL, NULL, "Rectangle end %s %s x %s\n", ex, unit_name[ut], ey);
	}
	else
	{
		doc_hooks.print_cmd_and_run(2, 0, s, NULL, NULL, "Rectangle start %s %s x %s %s", sx, unit_name[ut], sy,
		                            unit_name[uf]);
		doc_hooks.print_cmd_and_run(2, 0, s, NULL, NULL, "Rectangle end %s %s x %s %s\n", ex, unit_name[ut], ey,
		                            unit_name[uf]);
	}
}

// With Shift only the axis of the longer screen distance moves, y on a tie
static void one_axis(const layered_image_t *doc, int *dx, int *dy)
{
	if (!key[KEY_SHIFT]) return;
	const double sx = fabs((double)doc->view_w * *dx / (double)(crop_w - 1));
	const double sy = fabs((double)doc->view_h * *dy / (double)(crop_h - 1));
	if (sx > sy)
		*dy = 0;
	else
		*dx = 0;
}

void move_tool_layer(sound_t *s, char *hint, int dx, int dy)
{
	if (current_layer(s) == NULL) return;
	layered_image_t *doc = s->image;
	vn_mutex_lock(&doc->layers_mutex);
	one_axis(doc, &dx, &dy);

	if (hint)
	{
		const double B = s->logbase, fmin = s->freq_min, fmax = s->freq_max, hm = doc->height - 1;
		const double seconds = s->pps != 0.f ? dx / (double)s->pps : 0.;
		if (B > 1.)
			snprintf(hint, 128, "Moving by %.2f semitones, %.3f seconds",
			         -dy * 12. * (log(fmax) / log(B) - log(fmin) / log(B)) / hm, seconds);
		else
			snprintf(hint, 128, "Moving by %.2f Hz, %.3f seconds", (fmax - fmin) * -dy / hm, seconds);
	}

	move_tool_layer_abs(s, dx, dy);
	vn_mutex_unlock(&doc->layers_mutex);
}

void print_move_tool_cmd(sound_t *s, int dx, int dy)
{
	if (s == NULL || s->image == NULL) return;
	one_axis(s->image, &dx, &dy);
	const int ut = unit_or_none(key[KEY_HIST_TIME_UNIT]), ud = unit_or_none(key[KEY_HIST_FREQ_DIM_UNIT]);
	const float vx = convert_unit(NULL, UNIT_PX, ut, s, 1, 0, (float)dx);
	const float vy = convert_unit(NULL, UNIT_PX, ud, s, 0, 0, (float)dy);
	doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Move layer %+g %s x %+g %s", vx, unit_name[ut], -vy,
	                            unit_name[ud]);
}
