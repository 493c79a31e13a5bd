// The painting tools as the pointer drives them: pointer positions to image pixels through the view, spray strokes
// and rectangles recorded in the history's units, the move tool and the magnet.
#include "app/ui/tool_pointer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/commands/config.h"
#include "app/commands/units.h"
#include "app/document/doc_hooks.h"
#include "app/document/front_end.h"
#include "app/document/layers.h"
#include "app/document/paint_queue.h"
#include "app/document/rect_tool.h"
#include "app/document/spray.h"
#include "app/engine/sound.h"
#include "app/ui/view_render.h"

// ---- Pointer ----

// Image pixels per screen pixel along each axis
static inline float scale_x(int view_w) { return view_w > 0 ? (float)(crop_w - 1) / (float)view_w : 0.f; }
// Uses the crop size less one, so the view spans the distance from the first crop pixel to the
// last: 401 rows over 800 screen rows give 0.5.
static inline float scale_y(int view_h) { return view_h > 0 ? (float)(crop_h - 1) / (float)view_h : 0.f; }

float mouse_ax_to_xf(int view_w) { return (float)crop_x + scale_x(view_w) * (float)(mouse_ax - VIEW_X); }
float mouse_ay_to_yf(int view_h) { return (float)crop_y + scale_y(view_h) * (float)(mouse_ay - view_y()); }

// ---- Recording a stroke ----

static const char *const kind_name[4] = {"dark spray", "white spray", "brighten spray", "smart erase spray"};

// What the stroke paints with: the values its recorded lines read back as
static struct
{
	float rad_x, rad_y, strength;
	int harm_count;
	int click_pending; // the stroke's first point is still to be queued
	// Starts at -1, which matches neither 0 nor 1, so the first point counts as a change of erase
	// and writes a Draw line.
	int prev_erase;
	char last_point[96]; // the last point line recorded
} stroke = {2.f, 2.f, 0.f, 0, 0, -1, ""};

// A value converted between units, printed with "%g" and read back as the interpreter reads it
static float read_back(float v, int unit, sound_t *s, int horizontal, char *text, size_t size)
{
	// %g keeps six significant digits, so 1.2345678 is recorded, and painted, as 1.23457. The text
	// stays in the caller's buffer for the history line.
	snprintf(text, size, "%g", v);
	const float back = convert_unit(NULL, unit, UNIT_PX, s, horizontal, 0, strtof(text, NULL));
	return back;
}

// A unit that cannot express the value may read back as infinite or NaN; the caller then paints
// with the unconverted one.
static inline float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

void paint_point(uint32_t *screen, sound_t *s, int erase, int kind, int new_click, int pointer_x, int pointer_y,
                 float width, float intensity)
{
	if (s == NULL || s->image == NULL) return;
	layered_image_t *doc = s->image;
	const int li = doc->selected;
	if (current_image_layer(doc) == NULL || doc->view_w < 1 || doc->view_h < 1) return;

	const float Sx = scale_x(doc->view_w), Sy = scale_y(doc->view_h);
	float Px = (float)(pointer_x - VIEW_X) * Sx + (float)crop_x;
	float Py = (float)(pointer_y - view_y()) * Sy + (float)crop_y;
	// Each axis has its own scale, so the spray keeps its shape on the screen whatever the zoom.
	// min_rad stops a deep zoom from shrinking the radius to nothing.
	const float Rx = std::max(1.5f * width * Sx, min_rad), Ry = std::max(1.5f * width * Sy, min_rad);
	// The magnet's point replaces the pointer's, so magnet_coordinates has to run for this pointer
	// position first.
	if (magnet)
	{
		Px = (float)magnet_x;
		Py = (float)magnet_y;
	}

	const int ut = unit_or_none(key[KEY_HIST_TIME_UNIT]), uf = unit_or_none(key[KEY_HIST_FREQ_POS_UNIT]),
	          ud = unit_or_none(key[KEY_HIST_FREQ_DIM_UNIT]);
	// Changing erase in the middle of a stroke writes a new Draw line, but the size, units and
	// intensity of the click stay in force.
	const int draw_line = new_click || erase != stroke.prev_erase;
	stroke.prev_erase = erase;

	if (draw_line)
	{
		// A kind outside 0 to 3 leaves spray_name as it was.
		if (erase)
			snprintf(spray_name, sizeof spray_name, "erase spray");
		else if (kind >= 0 && kind <= 3)
			snprintf(spray_name, sizeof spray_name, "%s", kind_name[kind]);
		doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Draw %s", spray_name);
	}
	// Size, strength and harmonics are fixed here for the whole stroke; later calls ignore their
	// width and intensity until the next click. The lines must follow the Draw line and come
	// before the points.
	if (new_click)
	{
		char tx[32], ty[32], ti[32];
		const float vx = convert_unit(NULL, UNIT_PX, ut, s, 1, 0, Rx),
		            vy = convert_unit(NULL, UNIT_PX, ud, s, 0, 0, Ry);
		stroke.rad_x = finite_or(read_back(vx, ut, s, 1, tx, sizeof tx), Rx);
		stroke.rad_y = finite_or(read_back(vy, ud, s, 0, ty, sizeof ty), Ry);
		// Intensity makes the same trip through text as the sizes: a third is painted as 0.333333.
		snprintf(ti, sizeof ti, "%g", intensity);
		stroke.strength = strtof(ti, NULL);
		stroke.harm_count = harmonics ? spray_harmonics : 0;
		stroke.click_pending = 1;
		// Forgetting the last line lets a new click on the same spot count as a new point.
		stroke.last_point[0] = 0;
		doc_hooks.print_cmd_and_run(2, 0, s, NULL, NULL, "Point size %s %s x %s %s", tx, unit_name[ut], ty,
		                            unit_name[ud]);
		doc_hooks.print_cmd_and_run(2, 0, s, NULL, NULL, "Units %s,%s\nPoint intensity %s\nHarmonics %d\nLines",
		                            unit_name[ut], unit_name[uf], ti, stroke.harm_count);
	}

	// The point as recorded, and as the recorded line reads back
	char line[96], xt[32], yt[40];
	const float xq =
	    finite_or(read_back(convert_unit(NULL, UNIT_PX, ut, s, 1, 0, Px), ut, s, 1, xt, sizeof xt), Px);
	float yq;
	if (uf == UNIT_NOTE)
	{
		// A note is carried by its name alone: the way back gets 0 as its value and reads yt, so
		// the point moves to the pitch that the name stands for.
		convert_unit(yt, UNIT_PX, UNIT_NOTE, s, 0, 1, Py);
		yq = finite_or(convert_unit(yt, UNIT_NOTE, UNIT_PX, s, 0, 0, 0.f), Py);
		snprintf(line, sizeof line, "%-8s\t%s%s\t", xt, yt, strlen(yt) < 9 ? "   " : "");
	}
	else
	{
		snprintf(yt, sizeof yt, "%g", convert_unit(NULL, UNIT_PX, uf, s, 0, 0, Py));
		yq = finite_or(convert_unit(yt, uf, UNIT_PX, s, 0, 0, 0.f), Py);
		snprintf(line, sizeof line, "%-8s\t%-8s\t", xt, yt);
	}

	// An unmoved point paints nothing and is not recorded again
	if (!draw_line && !stroke.click_pending && strcmp(line, stroke.last_point) == 0) return;
	// On a refusal click_pending and last_point stay as they were, so the next call tries again,
	// even for an unmoved pointer. Recording comes after queueing so that the history never holds
	// a point that was not accepted.
	if (!paint_point_enqueue(screen, s, li, xq, yq, stroke.rad_x, stroke.rad_y, stroke.strength, stroke.harm_count,
	                         erase, kind, stroke.click_pending))
		return;
	stroke.click_pending = 0;
	snprintf(stroke.last_point, sizeof stroke.last_point, "%s", line);
	doc_hooks.print_cmd_and_run(1, 0, s, NULL, NULL, "%s", line);
}

// ---- Magnet ----

void magnet_coordinates(sound_t *s, layered_image_t *doc, int tool, int pointer_x, int pointer_y, float width)
{
	static int last_px = -0x7fffffff, last_py = -0x7fffffff;
	// A still pointer keeps the last result, since the search over the window is costly. The
	// remembered position is shared by all calls; its impossible start value makes the first one
	// run.
	if (pointer_x == last_px && pointer_y == last_py) return;
	last_px = pointer_x;
	last_py = pointer_y;
	if (s == NULL || doc == NULL || doc->view_w < 1 || doc->view_h < 1) return;

	const float Px = (float)(pointer_x - VIEW_X) * scale_x(doc->view_w) + (float)crop_x;
	const float Py = (float)(pointer_y - view_y()) * scale_y(doc->view_h) + (float)crop_y;
	// Half-height of the window in image rows. Width 10 gives (5 + 5) * 3 = 30 screen pixels,
	// which is 15 rows when 401 crop rows fill 800.
	const float ry = (width * 0.5f + 5.f) * 3.f * (float)(crop_h - 1) / (float)doc->view_h;
	// A crop one column wide makes this 0, and the search is skipped before anything is divided by
	// it.
	const float rx = 6.f * (float)(crop_w - 1) / (float)doc->view_w;

	layer_t *l =
	    doc->image && doc->selected >= 0 && doc->selected < doc->count ? &doc->layers[doc->selected] : NULL;
	// Limited to both the image and the original's own size, as the two may differ. Without an
	// original both sizes are 0 and the pointer's pixel is used.
	const int ow = l && l->orig ? std::min(doc->width, l->orig_w) : 0;
	const int oh = l && l->orig ? std::min(doc->height, l->orig_h) : 0;
	const bool with_harmonics = harmonics && tool != 5;

	float best = 0.f;
	int bx = 0, by = 0;
	if (ow > 0 && oh > 0 && rx > 0.f && ry > 0.f)
		for (int i = (int)(Py - ry); (float)i <= Py + ry; i++)
		{
			// Rows of the 2nd and 3rd harmonics above row i, one just below each
			int off[4] = {0, 0, 0, 0};
			if (with_harmonics)
			{
				const float o2 = (float)i - harmonic_row(s, doc->height, (float)i, 2);
				const float o3 = (float)i - harmonic_row(s, doc->height, (float)i, 3);
				// Offsets that are infinite, NaN or huge must not reach the casts to int, whose
				// result would be undefined.
				if (std::isfinite(o2) && std::isfinite(o3) && fabsf(o3) < 1e9f)
				{
					// Subtracting 3 picks a second row, three further down: an offset of 40.2
					// gives 37 and 40.
					off[0] = (int)(o3 + 0.5f - 3.f);
					off[1] = (int)(o3 + 0.5f);
					off[2] = (int)(o2 + 0.5f - 3.f);
					off[3] = (int)(o2 + 0.5f);
				}
			}
			// The division by ry makes the argument run from -3 to 3 over the window, whatever its
			// size.
			const float gy = gaussianf(((float)i - Py) * 3.f / ry);
			for (int j = std::max((int)(Px - rx), 0); (float)j <= Px + rx && j < ow; j++)
			{
				const float w = gaussianf(((float)j - Px) * 3.f / rx) * gy;
				// Rows outside the image add nothing themselves, but a row below its lower edge
				// can still score through harmonics that lie inside.
				float e = i >= 0 && i < oh ? l->orig[i][j] * w : 0.f;
				if (with_harmonics)
					for (int o : off)
						if (i - o >= 0 && i - o < oh) e += l->orig[i - o][j] * w;
				if (e > best) // the first of equals stays
				{
					best = e;
					bx = j;
					by = i;
				}
			}
		}
	// Silence under the window leaves best at 0, and the magnet then falls back to the pointer's
	// pixel, truncated.
	if (best > 0.f)
	{
		magnet_x = bx;
		magnet_y = by;
	}
	else
	{
		magnet_x = (int)Px;
		magnet_y = (int)Py;
	}
}

// ---- Rectangle and move tools ----

// The image pixel under a pointer position
static int pointer_to_x(int px, int view_w)
{
	if (view_w < 1) return crop_x;
	// With crop_x 100, 401 crop columns and view_w 800, a pointer 401 pixels into the view is at
	// 300.5 and gives 300, the even neighbour.
	return (int)nearbyintf((float)crop_x + (float)(crop_w - 1) * (float)(px - VIEW_X) / (float)view_w);
}

static int pointer_to_y(int py, int view_h)
{
	if (view_h < 1) return crop_y;
	return (int)nearbyintf((float)crop_y + (float)(crop_h - 1) * (float)(py - view_y()) / (float)view_h);
}

int mouse_ax_to_x(int view_w) { return pointer_to_x(mouse_ax, view_w); }
int mouse_ay_to_y(int view_h) { return pointer_to_y(mouse_ay, view_h); }

// The rectangle the last paint_rect painted (under layers_mutex): restoring the layer from the undo copy
// changes it back there.
static struct
{
	// Starts as an empty rectangle at the origin, so the first frame has no earlier area to
	// refresh.
	int x0, y0, x1, y1;
} last_rect;

void paint_rect(uint32_t *screen, sound_t *s, int pointer_x, int pointer_y, int erase, int start_x, int spare,
                float intensity, int start_y, int *block_from, int *block_to)
{
	if (current_image_layer(s ? s->image : NULL) == NULL) return;
	layered_image_t *doc = s->image;
	vn_mutex_lock(&doc->layers_mutex);
	// The layer as it was when the drag began, changed back only where the last frame painted
	if (layer_undo_plane(doc))
		for (int y = 0; y < doc->height; y++)
			memcpy(doc->layers[doc->selected].data[y], doc->undo[y], (size_t)doc->width * sizeof(float));
	// The new rectangle may be smaller than the last one, so the old area has to be marked too;
	// otherwise the restored pixels outside the new rectangle would not be refreshed.
	layered_image_mark_dirty(doc, last_rect.x0, last_rect.y0, last_rect.x1, last_rect.y1);

	const int xe = pointer_to_x(pointer_x, doc->view_w), ye = pointer_to_y(pointer_y, doc->view_h);
	const int left = std::max(std::min(xe, start_x), 0), right = std::max(xe, start_x);
	const int bw = s->block_width;
	// Blocks advance by half their width. With bw 100, column 120 is in block 2. The right edge is
	// exclusive, hence the -2: an edge at 250 ends in block 4, not 5.
	if (block_from) *block_from = bw > 0 ? left * 2 / bw : 0;
	if (block_to) *block_to = bw > 0 ? (right * 2 - 2) / bw : 0;

	const int top = std::max(std::min(ye, start_y), 0), bottom = std::max(ye, start_y);
	paint_rect_abs(screen, s, right, bottom, left, top, rect_tool_factor(intensity, erase));
	// Kept for the next frame, which restores the layer and must refresh exactly this area.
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

	// The recorded number is the factor that paint_rect multiplies by, not the intensity setting,
	// so erase is already included in it.
	doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Draw rectangle\nIntensity %g",
	                            rect_tool_factor(intensity, erase));
	// A note name says its own unit, so no unit follows it.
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
	// Both distances are compared in screen pixels, since the axes zoom separately. With 401
	// columns over 800 pixels, 10 columns are 20 pixels; with 101 rows over 600, 5 rows are 30, so
	// only y moves.
	const double sx = fabs((double)doc->view_w * *dx / (double)(crop_w - 1));
	const double sy = fabs((double)doc->view_h * *dy / (double)(crop_h - 1));
	if (sx > sy)
		*dy = 0;
	else
		*dx = 0;
}

void move_tool_layer(sound_t *s, char *hint, int dx, int dy)
{
	if (current_image_layer(s ? s->image : NULL) == NULL) return;
	layered_image_t *doc = s->image;
	vn_mutex_lock(&doc->layers_mutex);
	// Applied before the hint is written, so the text describes the move that is really made.
	one_axis(doc, &dx, &dy);

	if (hint)
	{
		// The frequency range spans height - 1 row steps. With base 2, 27.5 to 7040 Hz is 8
		// octaves or 96 semitones; over 961 rows that is 0.1 per row, so dy -20 reads 2.00. The
		// minus turns rows, which count down, into pitch, which goes up.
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
	// The same restriction as in move_tool_layer, so the record matches the painted move as long
	// as Shift is in the same state at both calls.
	one_axis(s->image, &dx, &dy);
	const int ut = unit_or_none(key[KEY_HIST_TIME_UNIT]), ud = unit_or_none(key[KEY_HIST_FREQ_DIM_UNIT]);
	const float vx = convert_unit(NULL, UNIT_PX, ut, s, 1, 0, (float)dx);
	// dy is a distance, so it uses the frequency dimension unit and not the position unit of the
	// point and rectangle lines.
	const float vy = convert_unit(NULL, UNIT_PX, ud, s, 0, 0, (float)dy);
	doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Move layer %+g %s x %+g %s", vx, unit_name[ut], -vy,
	                            unit_name[ud]);
}
