// Commands that draw and operate on the selected layer: recorded spray strokes and rectangles, the operations of
// the Operations menu, moves, multiplication and undo.
// Index: Strokes, Rectangles, Operations, moves, multiplication, undo.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/document/layer_gamma.h"
#include "app/document/layer_ops.h"
#include "app/document/layers.h"
#include "app/document/rect_tool.h"
#include "app/document/spray.h"
#include "app/commands/interp_internal.h"
#include "app/commands/interpreter.h"
#include "app/commands/recording.h"
#include "app/commands/units.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/vnip/expression.h"

// Functions that record their own line record nothing while the interpreter runs them: the line is recorded
// already, or it is being replayed.
struct quiet_recording
{
	// The flag value found when the guard is made. Putting back this value rather than 0 keeps the
	// flag raised when the guard was made during a replay, where it was already 1.
	int was;
	quiet_recording() : was(key[KEY_REPLAYING].exchange(1)) {}
	~quiet_recording() { key[KEY_REPLAYING] = was; }
};

// Holds only for an index inside the stack: an empty document has count 0, so any value of
// selected fails. Lines test this before they index layers.
static int valid_selection(const layered_image_t *doc) { return doc->selected >= 0 && doc->selected < doc->count; }

int interp_undo_taken(layered_image_t *doc, const char *what)
{
	// layer_to_undo gives 0 on success while this function gives 1, so callers write "if
	// (!interp_undo_taken(...))" and leave before they touch a pixel.
	if (layer_to_undo(doc) == 0) return 1;
	interp_report("%s refused: %s\n", what, vn_last_error_text());
	return 0;
}

// A refused line: no context, no refresh.
static int refused_line(void)
{
	// With CTX_NONE a data line that follows finds no target in interp_base85, and spray or
	// rectangle lines are not taken up, so the rest of a refused block cannot land in whatever the
	// previous context named.
	interp.ctx = CTX_NONE;
	return LINE_END;
}

// The spray's "Draw" line was refused: its parameter and point lines change nothing until the next "Draw".
static int spray_refused;

// ---- Strokes ----

static int draw_line(char *line, sound_t *s)
{
	// Takes the whole rest of the line, spaces included, because the tool names have several
	// words. When nothing follows "Draw" the text stays empty and ends in the message below.
	char text[64] = "";
	sscanf(line, "Draw %63[^\n]", text);
	// The position in this table is the value stored in interp.brighten and later handed to
	// paint_point_abs: "white spray" gives 1, "smart erase spray" gives 3. Reordering the names
	// would change what recorded strokes paint.
	static const char *const sprays[4] = {"dark spray", "white spray", "brighten spray", "smart erase spray"};
	int found = 0;
	for (int k = 0; k < 4; k++)
		if (strcmp(text, sprays[k]) == 0)
		{
			interp.ctx = CTX_SPRAY;
			interp.erase = 0;
			interp.brighten = k;
			found = 1;
		}
	if (strcmp(text, "erase spray") == 0)
	{
		interp.ctx = CTX_SPRAY;
		interp.erase = 1;
	}
	else if (strcmp(text, "rectangle") == 0)
	{
		interp.ctx = CTX_RECT;
		// Forgets corners and intensity of an earlier rectangle, so interp_rect_check waits until
		// all three have been given again after this line.
		interp.rect_start_set = interp.rect_end_set = interp.rect_int_set = 0;
	}
	else if (!found)
	{
		interp_report("Draw: \"%s\" is not a spray or the rectangle\n", text);
		return LINE_END;
	}
	// The undo copy is asked for once per "Draw" line, and interp_point_line asks for none, so the
	// copy dates from before the stroke's first point. For a rectangle the && stops early and the
	// flag becomes 0; its copy is taken in interp_rect_check, when there is something to paint.
	spray_refused = interp.ctx == CTX_SPRAY && !interp_undo_taken(s->image, "Draw");
	return LINE_END;
}

// The spray context's parameter lines; LINE_NOT_MINE outside it or for other words.
int interp_spray_params(const char *word, char *line, sound_t *s)
{
	if (interp.ctx != CTX_SPRAY) return LINE_NOT_MINE;
	if (strcmp(word, "Point") == 0)
	{
		float a = 0.f, b = 0.f;
		char ua[32] = "", ub[32] = "";
		if (sscanf(line, "Point size %g %31s x %g %31s", &a, ua, &b, ub) == 4)
		{
			// Both radii are converted before either is stored, so a bad unit on one side leaves
			// the previous size whole. In the convert_unit calls of this file the fifth argument
			// is 1 for the horizontal value and 0 for the vertical one.
			const float rx = convert_unit(NULL, identify_unit(ua), UNIT_PX, s, 1, 0, a);
			const float ry = convert_unit(NULL, identify_unit(ub), UNIT_PX, s, 0, 0, b);
			if (std::isfinite(rx) && std::isfinite(ry))
			{
				interp.rad_x = rx;
				interp.rad_y = ry;
			}
			else
				interp_report("Point size: %g %s x %g %s is not a size\n", a, ua, b, ub);
		}
		else if (sscanf(line, "Point intensity %g", &a) == 1 && std::isfinite(a))
			interp.strength = a;
		else
			interp_report("Point: \"size <x> <unit> x <y> <unit>\" or \"intensity <value>\" is expected\n");
		return LINE_END;
	}
	if (strcmp(word, "Units") == 0)
	{
		char ux[16] = "", uy[16] = "";
		// The first unit ends at a comma or a space and the comma must follow it directly: "s,Hz"
		// and "s, Hz" match, "s ,Hz" does not. Both must be known units before either is stored,
		// since interp_point_line converts with the pair.
		if (sscanf(line, "Units %15[^, ],%15s", ux, uy) == 2 && identify_unit(ux) != UNIT_NONE &&
		    identify_unit(uy) != UNIT_NONE)
		{
			interp.unit_x = identify_unit(ux);
			interp.unit_y = identify_unit(uy);
		}
		else
			interp_report("Units: \"<time unit>,<frequency unit>\" is expected\n");
		return LINE_END;
	}
	if (strcmp(word, "Harmonics") == 0)
	{
		int n = 0;
		if (sscanf(line, "Harmonics %d", &n) == 1 && n >= 0 && n <= 1000)
			interp.harm_count = n;
		else
			interp_report("Harmonics: a count from 0 to 1000 is expected\n");
		return LINE_END;
	}
	if (strcmp(word, "Lines") == 0)
	{
		// Starts a new stroke: the next point is painted with !new_click equal to 1, and
		// interp_point_line then sets new_click back to 1 so that later points continue from it.
		interp.new_click = 0;
		return LINE_END;
	}
	return LINE_NOT_MINE;
}

// A point of the stroke: "<x> <y> T+<t>s".
int interp_point_line(char *line, sound_t *s)
{
	float v = 0.f, t = 0.f;
	char word[128] = "";
	// The time stamp may be missing, so two fields are enough: "0.5 440 T+1.25s" gives v 0.5, word
	// "440" and t 1.25, while "0.5 440" leaves t at 0. A line that does not begin with a number
	// returns 0 and is left to the caller.
	if (sscanf(line, "%g %127s T+%gs", &v, word, &t) < 2) return 0;
	// The points of a refused stroke are still claimed as points, so the caller does not take them
	// for unknown lines, but nothing is converted or painted.
	if (spray_refused) return 1;
	interp.time_off = t;
	const float x = convert_unit(NULL, interp.unit_x, UNIT_PX, s, 1, 0, v);
	const float y = convert_unit(word, interp.unit_y, UNIT_PX, s, 0, 0, 0.f);
	// Positions that are not finite or are far out of range stop here, before interp.x, interp.y
	// or the painter see them. The line was a point all the same, hence the 1.
	if (!std::isfinite(x) || !std::isfinite(y) || fabsf(x) > 1e9f || fabsf(y) > 1e9f)
	{
		interp_report("Point: %g %s is not a position\n", v, word);
		return 1;
	}
	interp.x = x;
	interp.y = y;
	paint_point_abs(NULL, s, interp.harm_count, interp.erase, interp.brighten, !interp.new_click, x, y,
	                interp.rad_x, interp.rad_y, interp.strength);
	interp.new_click = 1;
	// Adds one bit and keeps the others, which may stand for redraws already asked for.
	s->image->redraw_state |= 1;
	return 1;
}

// ---- Rectangles ----

// A rectangle line outside "Draw rectangle".
static int no_rectangle(const char *what)
{
	interp_report("%s: no rectangle is being drawn\n", what);
	return LINE_REFRESH;
}

// Reads the intensity as an expression and stores it for interp_rect_check. The text ends at the
// first space, so an expression has to be written without any.
static int intensity_line(char *line)
{
	if (interp.ctx != CTX_RECT) return no_rectangle("Intensity");
	char text[128] = "";
	if (sscanf(line, "Intensity %127s", text) != 1)
	{
		interp_report("Intensity: a number is expected\n");
		return LINE_REFRESH;
	}
	// "1.#INF" is how older Microsoft C runtimes print infinity. It is turned into a large finite
	// number here, since an infinite value would be turned away by the next test.
	const double v = strcmp(text, "1.#INF") == 0 ? 100000. : vnip_expression_interp_double(text, NULL);
	if (!std::isfinite(v))
	{
		interp_report("Intensity: \"%s\" is not a number\n", text);
		return LINE_REFRESH;
	}
	interp.strength = (float)v;
	interp.rect_int_set = 1;
	return LINE_REFRESH;
}

// Stores one corner and paints nothing; a second "start" or "end" line before completion replaces
// the corner given earlier.
static int rectangle_line(char *line, sound_t *s)
{
	if (interp.ctx != CTX_RECT) return no_rectangle("Rectangle");
	char which[16] = "", xv[128], xu[32], yv[128], yu[32] = "";
	// Four fields are enough because the vertical unit may be left out: "Rectangle start 1.5 s x
	// A4" gives n 4 and an empty yu. The other buffers have no initial value, so they may be read
	// only after n has been tested.
	const int n = sscanf(line, "Rectangle %15s %127s %31s x %127s %31s", which, xv, xu, yv, yu);
	if (n < 4 || (strcmp(which, "start") != 0 && strcmp(which, "end") != 0))
	{
		interp_report("Rectangle: \"start\" or \"end\" and \"<x> <unit> x <y> <unit>\" are expected\n");
		return LINE_REFRESH;
	}
	const float x = nearbyintf(interp_value_px(xv, xu, s, AXIS_TIME)),
	            y = nearbyintf(interp_value_px(yv, yu, s, AXIS_FREQ));
	// The bound 2e9 lies below the largest int, 2147483647, so the casts below cannot overflow.
	// NaN from an unknown unit survives the rounding and is caught here too.
	if (!std::isfinite(x) || !std::isfinite(y) || fabsf(x) > 2e9f || fabsf(y) > 2e9f)
	{
		interp_report("Rectangle: %s %s x %s %s is not a position\n", xv, xu, yv, yu);
		return LINE_REFRESH;
	}
	if (strcmp(which, "start") == 0)
	{
		interp.ox = (int)x;
		interp.oy = (int)y;
		interp.rect_start_set = 1;
	}
	else if (strcmp(which, "end") == 0)
	{
		interp.rx = (int)x;
		interp.ry = (int)y;
		interp.rect_end_set = 1;
	}
	return LINE_REFRESH;
}

// Paints once both corners and the intensity are there, in whatever order their lines came; until
// then it does nothing, so it can be called after lines that do not complete a rectangle.
void interp_rect_check(sound_t *s)
{
	if (!(interp.rect_start_set && interp.rect_end_set && interp.rect_int_set)) return;
	if (!interp_undo_taken(s->image, "Rectangle"))
	{
		// Without clearing the flags, the next call would find the rectangle still complete, ask
		// for the undo copy again and repeat the message.
		interp.rect_start_set = interp.rect_end_set = interp.rect_int_set = 0;
		return;
	}
	paint_rect_abs(NULL, s, interp.rx, interp.ry, interp.ox, interp.oy, interp.strength);
	// Keeps the next call from painting the same rectangle twice. The context stays CTX_RECT, so
	// three further lines make another rectangle without a new "Draw".
	interp.rect_start_set = interp.rect_end_set = interp.rect_int_set = 0;
	s->image->redraw_state |= 1;
	s->image->layers_dirty = 1;
}

int interp_drawing_command(const char *word, char *line, sound_t *s)
{
	if (strcmp(word, "Draw") == 0) return draw_line(line, s);
	if (strcmp(word, "Intensity") == 0) return intensity_line(line);
	if (strcmp(word, "Rectangle") == 0) return rectangle_line(line, s);
	return LINE_NOT_MINE;
}

// ---- Operations, moves, multiplication, undo ----

static void operation(const char *name, sound_t *s)
{
	layered_image_t *doc = s->image;
	// Lives until the function returns, so it covers whichever branch below runs.
	quiet_recording quiet;
	// An unknown name falls through the chain and changes nothing, so operation_line asks
	// is_operation first. The two lists must agree: a name missing there is refused, and a name
	// found only there takes an undo copy for no change.
	if (!strcmp(name, "erase"))
		erase_mask(doc);
	else if (!strcmp(name, "invert"))
		invert_image(doc);
	else if (!strcmp(name, "mask invert"))
		mask_invert_image(doc);
	else if (!strcmp(name, "horizontal flip"))
		flip_image(doc);
	else if (!strcmp(name, "vertical flip"))
		vflip_image(doc);
	else if (!strcmp(name, "horizontal average"))
		horz_average(doc);
	else if (!strcmp(name, "vertical average"))
		vert_average(s);
	else if (!strcmp(name, "horizontal curves"))
		horz_curves(doc);
	else if (!strcmp(name, "vertical curves"))
		vert_curves(s);
	else if (!strcmp(name, "fill to left"))
		fill_to_left(doc);
	else if (!strcmp(name, "fill to bottom"))
		fill_to_bottom(s);
	else if (!strcmp(name, "normalisation"))
		layers_normalisation(doc);
	else if (!strcmp(name, "set sum to 1"))
		layers_set_sum(doc);
	else if (!strcmp(name, "horizontal normalisation"))
		horz_norm(doc);
	else if (!strcmp(name, "vertical normalisation"))
		vert_norm(s);
	else if (!strcmp(name, "1/x"))
		div_invert(doc);
	else if (!strcmp(name, "square"))
		square_layer(doc);
	else if (!strcmp(name, "square root"))
		sqrt_layer(doc);
	else if (!strcmp(name, "fill white"))
		fill_white(s);
	else if (!strcmp(name, "fill pink"))
	{
		// Version 1.1 itself still counts as old; a version such as 1.2 reaches fill_pink.
		if (interp.doc_version <= 1.1f)
			fill_brown(s); // what old archives meant
		else
			fill_pink(doc);
	}
	else if (!strcmp(name, "fill brown"))
		fill_brown(s);
	else if (!strcmp(name, "group to semitone"))
		group_to_semitone(s);
	else if (!strcmp(name, "rotation by 90"))
		rotate_image(doc, 1);
	else if (!strcmp(name, "rotation by 180"))
		rotate_image(doc, 2);
	else if (!strcmp(name, "rotation by 270"))
		rotate_image(doc, 3);
}

// The names operation() knows.
static int is_operation(const char *name)
{
	static const char *const names[] = {"erase",
	                                    "invert",
	                                    "mask invert",
	                                    "horizontal flip",
	                                    "vertical flip",
	                                    "horizontal average",
	                                    "vertical average",
	                                    "horizontal curves",
	                                    "vertical curves",
	                                    "fill to left",
	                                    "fill to bottom",
	                                    "normalisation",
	                                    "set sum to 1",
	                                    "horizontal normalisation",
	                                    "vertical normalisation",
	                                    "1/x",
	                                    "square",
	                                    "square root",
	                                    "fill white",
	                                    "fill pink",
	                                    "fill brown",
	                                    "group to semitone",
	                                    "rotation by 90",
	                                    "rotation by 180",
	                                    "rotation by 270"};
	for (const char *n : names)
		if (strcmp(name, n) == 0) return 1;
	return 0;
}

// The name is checked before the undo copy is taken, so a mistyped operation does not replace what
// Undo holds.
static int operation_line(char *line, sound_t *s)
{
	char name[128] = "";
	// Skips the command word and keeps the rest: "Operation mask invert" gives "mask invert".
	sscanf(line, "%*s %127[^\n]", name);
	if (!is_operation(name))
	{
		interp_report("Operation: \"%s\" is not an operation\n", name);
		return LINE_REFRESH;
	}
	if (!interp_undo_taken(s->image, "Operation")) return refused_line();
	operation(name, s);
	s->image->layers_dirty = 1;
	interp.ctx = CTX_LAYER;
	return LINE_REFRESH;
}

static int move_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	char third[64] = "";
	// Skips two words, so "Move layer up" leaves "up" and an offset line leaves text that begins
	// with its sign.
	sscanf(line, "%*s %*s %63[^\n]", third);
	interp.ctx = CTX_LAYER;
	if (strcmp(third, "up") == 0 || strcmp(third, "down") == 0)
	{
		quiet_recording quiet;
		move_layer(doc, third[0] == 'u' ? 1 : -1);
		doc->layers_dirty = 1;
		return LINE_REFRESH;
	}
	float a = 0.f, b = 0.f;
	char ua[32] = "", ub[32] = "";
	// The sign is required on the first number, and it is what tells an offset from a misspelt
	// "up" or "down": "+10 px x -5 px" is accepted, "10 px x -5 px" is not.
	if ((third[0] != '+' && third[0] != '-') || sscanf(line, "Move layer %g %31s x %g %31s", &a, ua, &b, ub) != 4)
	{
		interp_report("Move layer: \"up\", \"down\" or \"<+x> <unit> x <+y> <unit>\" is expected\n");
		return LINE_REFRESH;
	}
	const float dx = convert_unit(NULL, identify_unit(ua), UNIT_PX, s, 1, 0, a);
	float dy = convert_unit(NULL, identify_unit(ub), UNIT_PX, s, 0, 0, b);
	if (!std::isfinite(dx) || !std::isfinite(dy) || fabsf(dx) > 1e9f || fabsf(dy) > 1e9f)
	{
		interp_report("Move layer: %g %s x %g %s is not an offset\n", a, ua, b, ub);
		return LINE_REFRESH;
	}
	// A vertical value of +5 px becomes -5 for versions above 1.0 and stays 5 for 1.0 and below.
	if (interp.doc_version > 1.0f) dy = -dy; // the move tool records upwards as positive
	interp.x = dx;
	interp.y = dy;
	// The selected record may be a separator, which has no pixels, so a valid index alone is not
	// enough.
	if (!valid_selection(doc) || doc->layers[doc->selected].data == NULL)
	{
		interp_report("Move layer: there is no layer of pixels selected\n");
		return LINE_REFRESH;
	}
	if (!interp_undo_taken(doc, "Move layer")) return refused_line();
	// The casts cut toward zero, 2.7 to 2 and -2.7 to -2. The 1e9 bound tested above keeps them
	// within int.
	move_tool_layer_abs(s, (int)dx, (int)dy);
	doc->redraw_state |= 1;
	doc->layers_dirty = 1;
	return LINE_REFRESH;
}

// Scales the selected layer's pixels. Zero and negative factors are accepted; only text that is no
// number, infinity and NaN are turned away.
static int multiply_line(char *line, sound_t *s)
{
	layered_image_t *doc = s->image;
	interp.ctx = CTX_LAYER;
	float f = 0.f;
	if (sscanf(line, "Multiply layer by %g", &f) != 1 || !std::isfinite(f))
	{
		interp_report("Multiply layer by: a number is expected\n");
		return LINE_REFRESH;
	}
	if (!valid_selection(doc) || doc->layers[doc->selected].data == NULL)
	{
		interp_report("Multiply layer by: there is no layer of pixels selected\n");
		return LINE_REFRESH;
	}
	if (!interp_undo_taken(doc, "Multiply layer by")) return refused_line();
	float **d = doc->layers[doc->selected].data;
	// Source and destination are the same block, so the pixels are changed in place and the copy
	// taken just above is what Undo needs.
	intensitify_layer(doc, d, d, f);
	doc->redraw_state |= 1;
	doc->layers_dirty = 1;
	return LINE_REFRESH;
}

static int undo_line(sound_t *s)
{
	layered_image_t *doc = s->image;
	interp.ctx = CTX_LAYER;
	// Saved before layer_undo because the state is rebuilt from it afterwards: on success the old
	// bits plus bit 0 replace whatever the call left there.
	const int was = doc->redraw_state.load();
	const int undone = layer_undo(doc);
	// layer_undo has three outcomes: negative for a failure with its reason in the last error, 0
	// when nothing was undone, positive when something was.
	if (undone < 0)
	{
		interp_report("Undo refused: %s\n", vn_last_error_text());
		return refused_line();
	}
	if (undone == 0)
	{
		// The two reasons for 0 are told apart because a missing layer counts as a refused line,
		// while an empty undo is only a note and does not fail a batch.
		if (!valid_selection(doc) || doc->layers[doc->selected].data == NULL)
			interp_report("Undo: there is no layer of pixels selected\n");
		else
			interp_note("Undo: there is nothing to undo\n");
		return LINE_REFRESH;
	}
	doc->redraw_state = was | 1;
	// Undo can change both the selection and the gamma, so the knob is set from the layer selected
	// now.
	if (valid_selection(doc)) interp_knob(5, doc->layers[doc->selected].gamma);
	return LINE_REFRESH;
}

int interp_operation_command(const char *word, char *line, sound_t *s)
{
	if (strcmp(word, "Operation") == 0) return operation_line(line, s);
	if (strcmp(word, "Move") == 0) return move_line(line, s);
	if (strcmp(word, "Multiply") == 0) return multiply_line(line, s);
	if (strcmp(word, "Undo") == 0) return undo_line(s);
	return LINE_NOT_MINE;
}
