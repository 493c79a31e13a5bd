// Index: Knob mappings, Value texts, Control records, Creation, Layout.
#include "app/ui/main_controls.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/document/redraw.h"
#include "app/ui/view_render.h"
#include "app/commands/config.h"
#include "app/commands/doc_files.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/gui/text_edit.h"

// Builds the main window's knobs, buttons and labels, converts between knob angles and values, and
// lays everything out for the window size. control_text_init loads the images, sets the knob
// angles from the settings and derives value, text and frame from each angle; after_res_change
// then gives every control its position and resizes the document's view. Controls are known by
// their index throughout: 1 to 9 are the knobs, 10 and up the buttons. Ownership of the sprites
// matters: the knobs share one animation, while each button has its own pixels.
text_label_t *text = NULL;
// Height kept free for the controls below the view; after_res_change sets it to 280 for two rows
// of knobs and 169 for one.
int MARGIN_Y = 280;

namespace
{
const float PI = 3.14159265f; // single precision, as the knob angles are
// A knob turns through 270 degrees, from angle 0 to this one.
const float KNOB_RANGE = 1.5f * PI;
// Size of both buffers of a label, and the bound for each text printed into one.
const int LABEL_BYTES = 2048;
} // namespace

// ---- Knob mappings ----

double angle_to_value(int index, sound_t *s, float angle)
{
	// The share of the full turn, 0 to 1; every mapping below is written in it.
	const double x = angle / KNOB_RANGE;
	// The frequency knobs reach at least 26000, and further when MAX_FREQ is higher.
	const double F = MAX_FREQ > 26000.f ? MAX_FREQ : 26000.;
	switch (index)
	{
	case 1:
		return 60. * x - 30.;
	case 2:
	case 3:
	{
		// The constants pin both ends: at x = 0 the power equals the number subtracted, which
		// leaves 0.02, and at x = 1 it is 1, which gives F + 0.02.
		const double c = pow(0.077076 * x + 0.922924, 100.);
		return (c - 0.0003285443221058803) * F / 0.9996714556778942 + 0.02;
	}
	case 4:
	{
		const double b = 6. * x;
		// At b = 0 the power is 2^-2.2, the number subtracted, so the knob starts at 0.01; at b =
		// 6 it is 2^11.24 and the result is about 2400.
		double v = (pow(2., 0.12 * b * b * b - 1.32 * b * b + 5.84 * b - 2.2) - 0.217637640824031) *
		               0.9923703655344638 +
		           0.01;
		return clamp_time_resolution(s, (float)v);
	}
	case 5:
	{
		double b = 6. * x;
		// The first and last sixth are stretched: b = 0 becomes -1 and b = 6 becomes 7, so the
		// ends give 16 and 1/16 where the plain line would give 8 and 1/8. The middle, b = 3,
		// gives 1.
		if (b < 1.) b = b - (b - 1.) * (b - 1.);
		if (b > 5.) b = (b - 5.) * (b - 5.) + b;
		return pow(2., 3. - b);
	}
	case 6:
		return 120. * x - 60.;
	case 7:
		return x + 1.;
	case 8:
		return 5. * (6. * x) * (6. * x);
	case 9:
		// Snaps to 1 near the end, so that rounding of the angle cannot leave the full turn just
		// short of it.
		return x * x < 0.9999999 ? x * x : 1.;
	default:
		return 0.;
	}
}

// Inverts angle_to_value by bisection, so a mapping can change without a second formula to keep in
// step. Values outside the knob's range end at the nearest stop, and NaN gives 0. The mapping has
// to stay monotonic for this to work.
float value_to_angle(int index, double v)
{
	const float A = KNOB_RANGE;
	const double p = angle_to_value(index, NULL, 0.f), q = angle_to_value(index, NULL, A);
	// The search expects rising values, so for a falling knob it compares reciprocals: gamma's
	// range of 16 down to 1/16 is searched as 1/16 up to 16.
	const int reciprocal = p > q; // the gamma knob decreases
	auto value_at = [&](double a)
	{
		double u = angle_to_value(index, NULL, (float)a);
		return reciprocal ? 1. / u : u;
	};
	const double t = reciprocal ? 1. / v : v, lo = reciprocal ? 1. / p : p, hi = reciprocal ? 1. / q : q;
	if (std::isnan(t)) return 0.f;
	if (lo >= t) return 0.f;
	if (t >= hi) return A;
	double a = 0., b = A, previous = DBL_MAX;
	for (int step = 0; step < 200; step++) // the mappings are monotonic: ends well before
	{
		const double m = a + (b - a) / 2., u = value_at(m);
		// Ends on an exact hit, or when halving the interval no longer changes the value.
		if (u == t || u == previous) return (float)m;
		if (u < t) a = m;
		if (t < u) b = m;
		previous = u;
	}
	return (float)(a + (b - a) / 2.);
}

int knob_frame(const control_t *c)
{
	int f = (int)(c->frames * c->angle / KNOB_RANGE);
	// The full turn gives frames itself, one past the last frame, so it is brought back to frames
	// - 1.
	if (f < 0 || f > c->frames - 1) f = c->frames - 1;
	return f;
}

// ---- Value texts ----

double knob_unit_scale(int index) { return index == 9 ? 100. : 1.; }

// Prints the knob's value into label 9, in the buffer make_label allocated. Does nothing for an
// index that is not a knob or a control without its ten labels.
void knob_value_print(int index, control_t *c)
{
	if (index < 1 || index > 9 || c->label_count < 10 || c->labels == NULL || c->labels[9].text == NULL) return;
	char *out = c->labels[9].text;
	const double v = c->value;
	switch (index)
	{
	case 1:
	case 6:
		// Tiny values count as zero, so a rounding remainder at the middle position gets no plus
		// sign.
		if (fabs(v) < 0.001)
			snprintf(out, LABEL_BYTES, "0.0");
		else
			snprintf(out, LABEL_BYTES, "%s%.1f", v > 0 ? "+" : "", v);
		break;
	case 2:
	case 3:
		snprintf(out, LABEL_BYTES, v < 100 ? "%.1f" : "%.0f", v);
		break;
	case 4:
		snprintf(out, LABEL_BYTES, v < 10 ? "%.2f" : v < 100 ? "%.1f" : "%.0f", v);
		break;
	case 5:
		// The ratio is written with the larger number scaled: 0.25 prints as "1 : 4.0" and 4 as
		// "4.0 : 1".
		if (v < 1)
			snprintf(out, LABEL_BYTES, "1 : %.1f", 1. / v);
		else if (v == 1)
			snprintf(out, LABEL_BYTES, "1 : 1");
		else
			snprintf(out, LABEL_BYTES, "%.1f : 1", v);
		break;
	case 7:
		if (v == 1)
			snprintf(out, LABEL_BYTES, "LINEAR");
		else if (v == 2)
			snprintf(out, LABEL_BYTES, "LOG");
		else
			snprintf(out, LABEL_BYTES, "%.2f", v);
		break;
	case 8:
		snprintf(out, LABEL_BYTES, v < 10 ? "%.1f" : "%.0f", v);
		break;
	case 9:
		snprintf(out, LABEL_BYTES, "%.1f%%", knob_unit_scale(9) * v);
		break;
	}
}

// Moves a knob's ten labels along with it: 0 to 6 are the scale marks, clockwise from lower left
// to lower right, 7 the unit, 8 the name and 9 the value. Has to run after each change of x or y,
// which place does for knobs.
void knob_text_reposition(control_t *c)
{
	static const int scale_pos[7][2] = {{24, 75}, {14, 45}, {24, 17}, {50, 3}, {77, 17}, {87, 45}, {77, 75}};
	if (c->label_count < 10 || !c->labels) return;
	for (int i = 0; i < 7; i++)
	{
		c->labels[i].x = c->x + scale_pos[i][0];
		c->labels[i].y = c->y + scale_pos[i][1];
	}
	const int xc = c->x + c->w / 2, yb = c->y + c->h;
	c->labels[7].x = xc, c->labels[7].y = yb - 10;
	c->labels[8].x = xc, c->labels[8].y = yb + 2;
	c->labels[9].x = xc, c->labels[9].y = yb - 56;
}

// ---- Control records ----

namespace
{
// Both buffers are allocated at full size whatever the first text is, because later texts are
// printed into them in place. The label owns them; free_labels or free_controls releases them.
text_label_t make_label(bitmap_font_t *font, const char *s, int flags)
{
	text_label_t l{};
	l.font = font;
	l.text = (char *)calloc(LABEL_BYTES, 1);
	l.prev_text = (char *)calloc(LABEL_BYTES, 1);
	if (l.text && s) snprintf(l.text, LABEL_BYTES, "%s", s);
	l.flags = flags;
	return l;
}

void free_labels(control_t *c)
{
	for (int i = 0; i < c->label_count && c->labels; i++)
	{
		free(c->labels[i].text);
		free(c->labels[i].prev_text);
	}
	free(c->labels);
	// Cleared so that a second call finds nothing to free.
	c->labels = NULL;
	c->label_count = 0;
}

// Replaces the label pointer without freeing earlier labels, so use it on a control that has none
// yet.
void set_labels(control_t *c, bitmap_font_t *font, std::initializer_list<const char *> texts)
{
	c->label_count = (int)texts.size();
	c->labels = (text_label_t *)calloc(c->label_count, sizeof(text_label_t));
	int i = 0;
	for (const char *t : texts) c->labels[i++] = make_label(font, t, 0);
}

// An image of the resources folder (wrfopen's folder) as 8-bit RGBA or grey; NULL after a message naming it.
uint8_t *load_resource(const char *name, int *w, int *h, int grey)
{
	std::string path = std::string(respath ? respath : ".") + "/" + name;
	uint8_t *p = load_image_gq(path.c_str(), w, h, grey);
	if (!p) wrfprintf(stderr, "The interface image %s could not be loaded\n", path.c_str());
	return p;
}

// A control holding a whole image as a sprite of frames frames stacked vertically.
int load_sprite(control_t *c, const char *name, int frames)
{
	int w, h;
	uint8_t *p = load_resource(name, &w, &h, 0);
	if (!p) return 0;
	c->sprite = (uint32_t *)p;
	c->frames = frames;
	c->w = w;
	// Height of one frame: an image 400 high with 4 frames gives 100.
	c->h = h / frames;
	c->drawn_state = -1;
	c->blit_flags = 2;
	return 1;
}

void set_hit(control_t *c, int x, int y, int r)
{
	c->hit_x = x;
	c->hit_y = y;
	c->hit_radius = r;
}
} // namespace

// Turns an icon into a two-frame button. On entry c->w and c->h are the icon's size; on success
// they become the base's frame size. The base needs four frames: 0 and 1 are the button's
// background, 2 and 3 supply the colour where the icon is dark. The icon is freed on every path,
// and on failure c keeps its fields.
int make_button_sprite(control_t *c, uint8_t *icon, const control_t *base)
{
	if (!icon || !base || !base->sprite)
	{
		free(icon);
		return 0;
	}
	const int fw = base->w, fh = base->h, iw = c->w, ih = c->h;
	const size_t frame = (size_t)fw * fh;
	uint32_t *out = (uint32_t *)malloc(frame * 2 * 4);
	if (!out)
	{
		free(icon);
		return 0;
	}
	// Starts from the base's first two frames, so pixels outside the icon, and alpha everywhere,
	// stay the base's.
	memcpy(out, base->sprite, frame * 2 * 4);
	const int xe = fw < iw ? fw : iw, ye = std::min(fh, std::min(iw, ih)); // a tall icon is cut to a square
	for (int f = 0; f < 2; f++)
		for (int y = 0; y < ye; y++)
			for (int x = 0; x < xe; x++)
			{
				const int a = icon[(size_t)y * iw + x];
				// White in the icon leaves the background exactly as copied; the blend below would
				// darken it slightly by dividing by 256.
				if (a == 255) continue;
				uint8_t *d = (uint8_t *)&out[f * frame + (size_t)y * fw + x];
				const uint8_t *b0 = (const uint8_t *)&base->sprite[f * frame + (size_t)y * fw + x];
				const uint8_t *b2 =
				    (const uint8_t *)&base->sprite[(f + 2) * frame + (size_t)y * fw + x];
				// Mixes the two base frames by the icon's grey: with a = 128, b0 = 200 and b2 =
				// 100 the parts are 100 and 49, giving 149.
				for (int k = 0; k < 3; k++)
					d[k] = (uint8_t)((b2[k] * (255 - a)) / 256 + (b0[k] * a) / 256);
			}
	free(icon);
	free(c->sprite);
	c->sprite = out;
	c->frames = 2;
	c->w = fw;
	c->h = fh;
	c->hit_x = base->hit_x;
	c->hit_y = base->hit_y;
	c->hit_radius = base->hit_radius;
	c->drawn_state = -1;
	c->blit_flags = 2;
	return 1;
}

// Sets up a knob from the loaded animation. Angle, value and state are not set here;
// control_text_init fills them in afterwards.
void knob_init(control_t *c, int index, bitmap_font_t *font, const char *const scale[7], const char *unit,
               const char *name, const char *value_text, const control_t *tmpl)
{
	// Kind 0 marks a knob: place and hide test it to decide who moves the labels.
	c->kind = 0;
	c->sprite = tmpl->sprite; // shared: the knobs draw one animation
	c->w = tmpl->w;
	c->h = tmpl->h;
	c->frames = tmpl->frames;
	set_hit(c, 50, 50, 28);
	c->inner_radius = 10;
	c->body = 0;
	c->blit_flags = 10;
	c->drawn_state = -1;
	c->label_count = 10;
	c->labels = (text_label_t *)calloc(10, sizeof(text_label_t));
	// The flags differ by side: marks 0 to 2 stand on the left, 3 at the top and 4 to 6 on the
	// right.
	for (int i = 0; i < 7; i++) c->labels[i] = make_label(font, scale[i], 4 | (i < 3 ? 16 : i > 3 ? 2 : 0));
	c->labels[7] = make_label(font, unit, 4);
	c->labels[8] = make_label(font, name, 4);
	c->labels[9] = make_label(font, value_text, 4);
	c->synthesis_knob = index == 2 || index == 3 || index == 4 || index == 7;
}

// ---- Creation ----

namespace
{
const int ICON_BUTTONS_MED[3] = {11, 12, 13};

// Also frees a half-built set, since all records start zeroed and free accepts NULL. The controls
// come from new[] and the labels from calloc, so each is released in its own way.
void free_controls(control_t *c, text_label_t *t)
{
	if (c)
	{
		free(c[0].sprite);
		free(c[1].sprite); // the knobs' shared animation
		for (int i = 0; i < CTRL_COUNT; i++)
		{
			// Knobs 2 to 9 are skipped: their sprite pointer is the one already freed through knob
			// 1.
			if (i > 9 && c[i].sprite) free(c[i].sprite);
			free_labels(&c[i]);
			if (c[i].entry.string) textedit_free(&c[i].entry); // a knob's value field, once opened
		}
		delete[] c;
	}
	if (t)
	{
		for (int i = 0; i < WINDOW_LABEL_COUNT; i++)
		{
			free(t[i].text);
			free(t[i].prev_text);
		}
		free(t);
	}
}

// Copies the template button (its sprite too) into c.
int copy_template(control_t *c, const control_t *tmpl)
{
	const size_t bytes = (size_t)tmpl->w * tmpl->h * tmpl->frames * 4;
	c->sprite = (uint32_t *)malloc(bytes);
	if (!c->sprite) return 0;
	memcpy(c->sprite, tmpl->sprite, bytes);
	c->w = tmpl->w;
	c->h = tmpl->h;
	c->frames = tmpl->frames;
	c->hit_x = tmpl->hit_x;
	c->hit_y = tmpl->hit_y;
	c->hit_radius = tmpl->hit_radius;
	c->drawn_state = -1;
	c->blit_flags = 2;
	return 1;
}

int icon_button(control_t *c, const char *icon_name, const control_t *base)
{
	int w, h;
	uint8_t *icon = load_resource(icon_name, &w, &h, 1);
	if (!icon) return 0;
	// make_button_sprite reads the icon's size from these two fields before replacing them.
	c->w = w;
	c->h = h;
	return make_button_sprite(c, icon, base);
}
} // namespace

// Creates all controls and window labels. The settings for frequencies, time resolution, log base
// and tools are read here, so they must be loaded before the call. After the first failure ok
// skips the remaining loads, everything made so far is freed, NULL is returned and *text_out is
// left alone.
control_t *control_text_init(text_label_t **text_out, bitmap_font_t *font12, bitmap_font_t *font24)
{
	control_t *c = new control_t[CTRL_COUNT]();
	text_label_t *t = (text_label_t *)calloc(WINDOW_LABEL_COUNT, sizeof(text_label_t));
	control_t small{}, med{}, big{}, anim{};
	int ok = t != NULL;

	ok = ok && load_sprite(&c[0], "gfx/knob.png", 1);
	c[0].kind = 5;
	ok = ok && load_sprite(&anim, "gfx/knob_anim.png", KNOB_FRAMES);
	ok = ok && load_sprite(&small, "gfx/button_small.png", 4) && load_sprite(&med, "gfx/button_med.png", 4) &&
	     load_sprite(&big, "gfx/button_big.png", 4);
	set_hit(&small, 18, 18, 16);
	set_hit(&med, 27, 28, 25);
	set_hit(&big, 54, 56, 48);

	// Mark i is the knob's value at i sixths of the turn: the spray width 5 * i * i gives 0, 5,
	// 20, 45, 80, 125, 180. A changed mapping in angle_to_value needs new marks here.
	static const char *const scales[9][7] = {
	    {"-30", "-20", "-10", "0", "+10", "+20", "+30"},     {"0", "25", "125", "500", "1.8 k", "7 k", "26 k"},
	    {"0", "25", "125", "500", "1.8 k", "7 k", "26 k"},   {"0", "5", "35", "100", "200", "500", "2,400"},
	    {"16:1", "4:1", "2:1", "1:1", "1:2", "1:4", "1:16"}, {"-60", "-40", "-20", "0", "+20", "+40", "+60"},
	    {"1", "1.17", "1.33", "1.5", "1.67", "1.83", "2"},   {"0", "5", "20", "45", "80", "125", "180"},
	    {"0", "2.8", "11", "25", "44", "69", "100"}};
	static const char *const units[9] = {"dB",     "Hz", "Hz", "pixels/second", "Gamma", "dB", "Frequency scale",
	                                     "pixels", "%"}; // the tool intensity's unit is a plain "%"
	static const char *const names[9] = {
	    "Volume",          "Min. frequency",   "Max. frequency", "Time resolution", "",
	    "Layer intensity", "logarithmic base", "Spray width",    "Tool intensity"};
	if (ok)
	{
		for (int k = 1; k <= 9; k++)
			knob_init(&c[k], k, font12, scales[k - 1], units[k - 1], names[k - 1], "", &anim);
		// Half the turn, where both dB knobs give 0 and gamma gives exactly 1.
		c[1].angle = c[5].angle = c[6].angle = 0.75f * PI;
		c[2].angle = value_to_angle(2, MIN_FREQ);
		c[3].angle = value_to_angle(3, MAX_FREQ);
		c[4].angle = value_to_angle(4, ANAL_PPS);
		c[7].angle = value_to_angle(7, ANAL_LOGBASE);
		// A setting of -1 selects a default angle: a third of the turn gives a spray width of 20,
		// and half the turn on the next knob an intensity of 25%.
		c[8].angle = tool_width == -1.f ? 0.5f * PI : value_to_angle(8, tool_width);
		c[9].angle = tool_intensity == -1.f ? 0.75f * PI : value_to_angle(9, tool_intensity);
		// The same four knobs that after_res_change moves off-screen in lossless mode.
		for (int k : {2, 3, 4, 7}) c[k].lossless_disabled = 1;

		// play then pause, two frames each, in one image
		control_t play{}, pause{};
		ok = icon_button(&play, "gfx/play.png", &big) && icon_button(&pause, "gfx/pause.png", &big);
		if (ok)
		{
			// Both images were built on the big template, so their frames have the same size.
			const size_t frame = (size_t)play.w * play.h;
			c[10].sprite = (uint32_t *)malloc(frame * 4 * 4);
			ok = c[10].sprite != NULL;
			if (ok)
			{
				memcpy(c[10].sprite, play.sprite, frame * 2 * 4);
				// The offset counts 32-bit pixels while the length counts bytes, hence the extra
				// factor 4 only in the length.
				memcpy(c[10].sprite + frame * 2, pause.sprite, frame * 2 * 4);
				c[10].kind = 3;
				c[10].w = play.w;
				c[10].h = play.h;
				c[10].frames = 4;
				set_hit(&c[10], big.hit_x, big.hit_y, big.hit_radius);
				c[10].drawn_state = -1;
				c[10].blit_flags = 2;
				c[10].body = 0;
				set_labels(&c[10], font24, {"Play"});
				c[10].labels[0].flags = 4;
			}
		}
		// The combined sprite holds copies, so the two halves are freed whether or not it was
		// made.
		free(play.sprite);
		free(pause.sprite);
	}
	static const char *const med_icons[3] = {"gfx/open.png", "gfx/save.png", "gfx/quit.png"};
	for (int i = 0; ok && i < 3; i++)
	{
		c[ICON_BUTTONS_MED[i]].kind = 1;
		ok = icon_button(&c[ICON_BUTTONS_MED[i]], med_icons[i], &med);
	}
	if (ok)
	{
		ok = load_sprite(&c[14], "gfx/corner.png", 3);
		c[14].kind = 4;
	}
	static const char *const tool_icons[7] = {"gfx/mouse.png",       "gfx/move.png",       "gfx/spray_black.png",
	                                          "gfx/spray_white.png", "gfx/flashlight.png", "gfx/roadroller.png",
	                                          "gfx/rectool.png"};
	for (int i = 0; ok && i < 7; i++)
	{
		c[15 + i].kind = 2;
		ok = icon_button(&c[15 + i], tool_icons[i], &small);
	}
	if (ok)
	{
		// The mouse tool starts out as the selected one.
		c[15].value = 1.f;
		c[15].state = 1;
	}
	for (int i = 22; ok && i <= 31; i++)
	{
		c[i].kind = i == 28 ? 2 : 1;
		ok = copy_template(&c[i], &small);
	}
	if (ok)
	{
		// The degree sign is a single Latin-1 byte, not UTF-8.
		set_labels(&c[22], font12, {"0\xB0"});
		set_labels(&c[23], font12, {"90\xB0"});
		set_labels(&c[24], font12, {"180\xB0"});
		set_labels(&c[25], font12, {"270\xB0"});
		set_labels(&c[26], font12, {"FLIP", "Horizontal flip"});
		set_labels(&c[27], font24, {"?"});
		// set_labels uses one font for all its texts, so the second label, in the small font, is
		// appended by hand.
		c[27].labels = (text_label_t *)realloc(c[27].labels, 2 * sizeof(text_label_t));
		c[27].labels[1] = make_label(font12, "Help", 0);
		c[27].label_count = 2;
		set_labels(&c[28], font12, {"INV.", "Invert"});
		set_labels(&c[29], font12, {"M.I.", "Mask", "Invert"});
		set_labels(&c[30], font12, {"V.M.", "Vision Mode"});
		set_labels(&c[31], font12, {"", "Lossless", "", ""});
		for (int i = 22; i <= 26; i++) c[i].lossless_disabled = 1;
	}
	static const char *const option_icons[2] = {"gfx/harmonics.png", "gfx/magnet.png"};
	for (int i = 0; ok && i < 2; i++)
	{
		c[32 + i].kind = 2;
		ok = icon_button(&c[32 + i], option_icons[i], &small);
	}
	for (int i = 22; i <= 33; i++) c[i].synthesis_knob = 1;

	free(small.sprite);
	free(med.sprite);
	free(big.sprite);
	// Handed over before the check below, so that free_controls releases the animation after a
	// failure too.
	c[1].sprite = anim.sprite; // owned through knob 1 (every knob shares it)
	if (!ok)
	{
		free_controls(c, t);
		return NULL;
	}

	t[0] = make_label(font24, "Open", 2);
	t[1] = make_label(font24, "Save", 2);
	t[2] = make_label(font24, "Quit", 2);
	t[3] = make_label(font12, GLIMMERQUILL_TITLE, 6);
	t[4] = make_label(font24, GLIMMERQUILL_TITLE, 0);
	t[5] = make_label(font12, "", 4 | 16); // ends at its x
	t[6] = make_label(font12, "Rotation", 0);

	// Value, text and frame all come from the angle, so they agree from the start. The value has
	// to be stored first, because knob_value_print reads it from the record.
	for (int k = 1; k <= 9; k++)
	{
		c[k].value = (float)angle_to_value(k, NULL, c[k].angle);
		c[k].value_at_init = c[k].value;
		knob_value_print(k, &c[k]);
		c[k].state = knob_frame(&c[k]);
	}
	*text_out = t;
	return c;
}

// The globals are cleared after freeing, so a repeated call does nothing.
void control_text_free(void)
{
	free_controls(ctrl, text);
	ctrl = NULL;
	text = NULL;
}

// ---- Layout ----

namespace
{
// Only a knob's labels follow it; after placing a button the caller sets its labels with label_at.
void place(control_t *c, int x, int y)
{
	c->x = x;
	c->y = y;
	if (c->kind == 0) knob_text_reposition(c);
}

// An index the control has no label for is ignored.
void label_at(control_t *c, int i, int x, int y)
{
	if (i < c->label_count)
	{
		c->labels[i].x = x;
		c->labels[i].y = y;
	}
}

// A control and its labels off-screen.
void hide(control_t *c, int x, int y)
{
	place(c, x, y);
	// place has already moved a knob's labels, so only those of other kinds are moved here.
	for (int i = 0; i < c->label_count && c->kind != 0; i++) label_at(c, i, x + c->w / 2 + 1, y + c->h / 2 - 5);
}

// A knob by the x of its centre and its top y.
void place_knob(control_t *c, int centre_x, int top) { place(c, centre_x - c->w / 2, top); }

// The option buttons 26, 28, 29 and 30 about the two columns at left_x and right_x (centres) and rows r1, r2.
void place_options(control_t *c, int left_x, int right_x, int r1, int r2, int H, int label1, int label2)
{
	control_t *flip = &c[26], *inv = &c[28], *mi = &c[29], *vm = &c[30];
	place(flip, left_x - flip->w / 2, H - r1);
	label_at(flip, 0, left_x + 1, H + flip->h / 2 - label1);
	label_at(flip, 1, left_x + 1, H + flip->h / 2 - label1 + 25);
	place(inv, right_x - inv->w / 2, H - r1);
	label_at(inv, 0, right_x + 1, H + inv->h / 2 - label1);
	label_at(inv, 1, right_x + 1, H + inv->h / 2 - label1 + 25);
	place(mi, right_x - mi->w / 2, H - r2);
	label_at(mi, 0, right_x + 1, H + mi->h / 2 - label2);
	label_at(mi, 1, right_x + 1, H + mi->h / 2 - label2 + 25);
	label_at(mi, 2, right_x + 1, H + mi->h / 2 - label2 + 37);
	place(vm, left_x - vm->w / 2, H - r2);
	label_at(vm, 0, left_x + 1, H + vm->h / 2 - label2);
	label_at(vm, 1, left_x + 1, H + vm->h / 2 - label2 + 25);
}
} // namespace

// Places everything for the current SCRN_W and SCRN_H in one of three arrangements: two rows of
// knobs below a width of 1400, one row from there on, and a shorter row in lossless mode. It also
// has to run when key[37] or key[115] changes, as both decide which knobs are on-screen.
void after_res_change(control_t *c, text_label_t *t, sound_t *s)
{
	if (!c || !t) return;
	const int W = SCRN_W, H = SCRN_H;
	// Keeps the group from sliding over the tool column in a narrow window: at any width up to 871
	// the centre W / 2 + m stays at 466 (800 gives 400 + 66), so the leftmost knob stays centred
	// at 106.
	const int m = W > 871 ? 30 : 466 - W / 2;
	const int lossless = key[37].load() != 0, two_layers = key[115].load() != 0;

	place(&c[11], 2, 2);
	place(&c[12], W - c[12].w / 2 - 40, H - c[12].h / 2 - 40);
	place(&c[13], W - c[13].w - 2, 2);
	place(&c[14], W - c[14].w, H - c[14].h);
	static const int tool_column[10][2] = {{15, 128}, {16, 170}, {21, 212}, {17, 254}, {18, 296},
	                                       {19, 338}, {20, 380}, {32, 422}, {33, 464}, {27, 506}};
	for (const auto &tc : tool_column) place(&c[tc[0]], 8, tc[1]);
	label_at(&c[27], 0, c[27].w / 2 + 9, c[27].h / 2 + 496);
	label_at(&c[27], 1, c[27].w / 2 + 9, c[27].h / 2 + 526);
	// at the window's edge, clear of the frequency scale's top label ("20.000 kHz") beside it
	place(&c[31], 2, 76);
	label_at(&c[31], 0, c[31].w / 2 + 3, c[31].h / 2 + 71);
	label_at(&c[31], 2, c[31].w / 2 + 3, c[31].h / 2 + 71);
	label_at(&c[31], 1, c[31].w / 2 + 8, c[31].h / 2 + 96); // whole: its text is wider than the button
	label_at(&c[31], 3, W / 2, 28);

	auto hide_rotations = [&]()
	{
		hide(&c[22], -1000, -1000);
		hide(&c[23], -970, -970);
		hide(&c[24], -1000, -940);
		hide(&c[25], -1030, -970);
	};
	control_t *play = &c[10];
	if (!lossless && W < 1400)
	{
		MARGIN_Y = 280;
		hide_rotations();
		const int cx = W / 2 + m;
		place_options(c, cx - 30, cx + 30, 122, 72, H, 127, 77);
		const int top1 = H - 252, top2 = H - 132;
		place_knob(&c[1], cx + 120, top1);
		place_knob(&c[2], cx - 360, top1);
		place_knob(&c[3], cx - 240, top1);
		place_knob(&c[7], cx - 120, top1);
		place_knob(&c[4], cx + 240, top1);
		place_knob(&c[5], cx + 120, top2);
		// Layer intensity is only on-screen while there are two layers; the other arrangements do
		// the same.
		if (two_layers)
			place_knob(&c[6], cx + 240, top2);
		else
			place(&c[6], -1000, -1000);
		place_knob(&c[8], cx - 240, top2);
		place_knob(&c[9], cx - 120, top2);
		place(play, m + (W - play->w) / 2, H - play->h - 144);
		label_at(play, 0, play->x + play->w / 2, H - 148);
	}
	else if (!lossless)
	{
		MARGIN_Y = 169;
		hide_rotations();
		const int a = W / 2;
		place_options(c, a + 407, a + 467, 131, 81, H, 136, 86);
		const int top = H - 141;
		// Knob index and its centre's offset from the middle of the window. The gap between -172
		// and 68 is for the play button, centred at -52, and the one between 308 and 548 for the
		// option buttons at 407 and 467.
		static const int row[9][2] = {{8, -652}, {9, -532}, {2, -412}, {3, -292}, {7, -172},
		                              {1, 68},   {4, 188},  {5, 308},  {6, 548}};
		for (const auto &k : row)
			if (k[0] != 6 || two_layers)
				place_knob(&c[k[0]], a + k[1], top);
			else
				place(&c[6], -1000, -1000);
		place(play, (W - play->w) / 2 - 52, H - play->h - 33);
		label_at(play, 0, (W - play->w) / 2 + play->w / 2 - 52, H - 37);
	}
	else
	{
		MARGIN_Y = 169;
		hide(&c[22], -1000, -1000);
		hide(&c[23], -1000, -1000);
		hide(&c[24], -1000, -1000);
		hide(&c[25], -1000, -1000);
		// Moving a knob takes its ten labels off-screen as well.
		for (int k : {2, 3, 4, 7}) place(&c[k], -1000, -1000);
		const int M = m + W / 2;
		place_options(c, M - 150, M - 90, 131, 81, H, 136, 86);
		const int top = H - 141;
		place_knob(&c[1], M + 120, top);
		place_knob(&c[5], M + 240, top);
		if (two_layers)
			place_knob(&c[6], M + 360, top);
		else
			place(&c[6], -1000, -1000);
		place_knob(&c[8], M - 360, top);
		place_knob(&c[9], M - 240, top);
		place(play, m + (W - play->w) / 2, H - play->h - 33);
		label_at(play, 0, play->x + play->w / 2, H - 37);
	}

	// the status line: the pointer's read-out from the left, the state ending at the right, clear of the corner
	const int window_pos[6][2] = {{58, 18},    {W - 116, H - 52}, {W - 106, 18},
	                              {2, H - 14}, {W / 2, 4},        {c[14].x - 6, H - 14}};
	// The last entry uses the corner's x, so control 14 has to be placed before this point.
	for (int i = 0; i < 6; i++)
	{
		t[i].x = window_pos[i][0];
		t[i].y = window_pos[i][1];
	}
	// The "Rotation" text follows button 24 and so leaves the screen together with it.
	t[6].x = c[24].x + c[24].w / 2;
	t[6].y = c[24].y + c[24].h / 2 + 20;

	if (s && s->image)
	{
		layered_image_t *doc = s->image;
		// the waveform and view redraw threads read the rectangle under layers_mutex or screen_mutex
		vn_mutex_lock(&doc->layers_mutex);
		vn_mutex_lock(&doc->screen_mutex);
		doc->view_x = 120;
		doc->view_y = WAVEFORM_H + 47;
		doc->view_w = W - 180;
		// The view ends exactly MARGIN_Y above the bottom edge, so MARGIN_Y must already be set
		// for this arrangement: with H = 1000 and 280 the view stops at y = 720.
		doc->view_h = H - MARGIN_Y - WAVEFORM_H - 47;
		vn_mutex_unlock(&doc->screen_mutex);
		vn_mutex_unlock(&doc->layers_mutex);
		// Called only after both mutexes are released.
		image_redraw(s, 0);
	}
}
