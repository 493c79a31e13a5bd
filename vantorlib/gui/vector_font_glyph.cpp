// Index: The work area, Numbers and words, Points and lines, Commands, Compiling, Segments, Decomposed letters.
// Glyph text compiled into line segments: points in numbered slots, lines between slots, copies of other glyphs,
// affine transforms; and letters built from CJK decompositions.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/geometry/area_fitting.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/text/string_parse.h"
#include "vantorlib/text/utf.h"

// ---- The work area ----

typedef struct
{
	int bounds_given, vbounds_given;
	int slot[GLYPH_MAX_SLOTS]; // slot number to point index, -1 when unassigned
	// Ends are slot numbers, looked up when the segments are made, so a line may come before its
	// points in the text and follows a slot that is reassigned later.
	int line_start[GLYPH_MAX_LINES], line_end[GLYPH_MAX_LINES];
	xy_t point[GLYPH_MAX_POINTS];
} glyph_work_t;

// What a message names: the glyph whose text holds the line, the line's number in that text and the line.
typedef struct
{
	vector_font_t *font;
	letter_t *l; // the letter being built; its counters are the compilation's
	glyph_work_t *w;
	uint32_t cp; // the code point whose glyph text is read
	int line_number;
	const char *line;
	int level_offset; // point_offset when this level began
	int last_max;     // point_max before this level's last copy
	int depth;
	int reported_lines; // the line-count message is printed once per compilation
	int copies;         // copies made so far in this compilation, at every depth
} glyph_ctx_t;

static void glyph_msg(const glyph_ctx_t *c, const char *what)
{
	wrfprintf(stderr, "Glyph %04X, line %d: %s in \"%s\"\n", c->cp, c->line_number, what, c->line);
}

// ---- Numbers and words ----

static const char *skip_blank(const char *s)
{
	while (*s == ' ' || *s == '\t') s++;
	return s;
}

// 1 when s begins with word followed by a blank or the end
static int word_is(const char *s, const char *word)
{
	size_t n = strlen(word);
	return strncmp(s, word, n) == 0 && (s[n] == '\0' || s[n] == ' ' || s[n] == '\t');
}

static const char *next_word(const char *s)
{
	while (*s && *s != ' ' && *s != '\t') s++;
	return skip_blank(s);
}

// Reads a dozenal number at *s. 1 and *s past it when one was read, 0 when none; -1 for a non-finite value.
static int read_num(const char **s, double *v)
{
	const char *p = skip_blank(*s);
	const char *end = string_parse_fractional_12(p, v);
	if (end == p) return 0;
	*s = end;
	if (!std::isfinite(*v))
	{
		*v = 0.;
		return -1;
	}
	return 1;
}

// Reads up to max numbers; the count read, or -1 when one was not finite.
static int read_nums(const char *s, double *v, int max, const char **after)
{
	int n = 0;
	while (n < max)
	{
		int r = read_num(&s, &v[n]);
		if (r < 0) return -1;
		if (r == 0) break;
		n++;
	}
	if (after) *after = s;
	return n;
}

// Reads "p" and a decimal integer at *s; 1 on success.
static int read_point_number(const char **s, int *n)
{
	// Slot numbers are decimal while coordinates are dozenal: "p10 10" means slot 10 with x = 12.
	const char *p = skip_blank(*s);
	if (*p != 'p') return 0;
	p++;
	char *end;
	long v = strtol(p, &end, 10);
	if (end == p) return 0;
	// The limits keep later sums such as offset + n or d + n - a inside int, and lie far outside
	// the slot range.
	if (v > 100000) v = 100000;
	if (v < -100000) v = -100000;
	*n = (int)v;
	*s = end;
	return 1;
}

// ---- Points and lines ----

static int slot_ok(glyph_ctx_t *c, int slot)
{
	if (slot >= 0 && slot < GLYPH_MAX_SLOTS) return 1;
	char what[64];
	snprintf(what, sizeof what, "point slot %d outside 0..%d", slot, GLYPH_MAX_SLOTS - 1);
	glyph_msg(c, what);
	return 0;
}

// Creates a point and assigns the slot to it; 0 after a message when there is no room.
static int add_point(glyph_ctx_t *c, int slot, xy_t p)
{
	letter_t *l = c->l;
	if (!slot_ok(c, slot)) return 0;
	if (!std::isfinite(p.x) || !std::isfinite(p.y))
	{
		glyph_msg(c, "a point that is not finite");
		return 0;
	}
	if (l->point_count >= GLYPH_MAX_POINTS)
	{
		glyph_msg(c, "more than 400 points");
		return 0;
	}
	c->w->point[l->point_count] = p;
	c->w->slot[slot] = l->point_count;
	l->point_count++;
	// point_max is the highest slot assigned so far on any level, which cmd_copy turns into the
	// next offset.
	if (slot > l->point_max) l->point_max = (int16_t)slot;
	return 1;
}

static int add_line(glyph_ctx_t *c, int s0, int s1)
{
	letter_t *l = c->l;
	if (s0 < 0) s0 = 0;
	if (s1 < 0) s1 = 0;
	if (!slot_ok(c, s0) || !slot_ok(c, s1)) return 0;
	if (l->line_count >= GLYPH_MAX_LINES)
	{
		if (c->reported_lines == 0)
		{
			wrfprintf(stderr, "l->line_count has become too large in font_add_line()\n");
			glyph_msg(c, "more than 400 lines");
		}
		c->reported_lines = 1;
		return 0;
	}
	c->w->line_start[l->line_count] = s0;
	c->w->line_end[l->line_count] = s1;
	l->line_count++;
	return 1;
}

// Numbers in the text count from the current offset: with an offset of 8, p1 is slot 9, the first
// above those used when the offset was set, and p0 is slot 8 itself.
static int slot_of(glyph_ctx_t *c, int n) { return c->l->point_offset + n; }

// ---- Commands ----

static void cmd_p(glyph_ctx_t *c, const char *s)
{
	// Missing coordinates become 0, so "p5" alone puts its slot at the origin. A line that begins
	// with p but has no number after it is ignored without a message.
	int n;
	double v[2];
	if (!read_point_number(&s, &n)) return;
	int got = read_nums(s, v, 2, NULL);
	if (got < 0)
	{
		glyph_msg(c, "a number that is not finite");
		return;
	}
	if (got < 1) v[0] = 0.;
	if (got < 2) v[1] = 0.;
	add_point(c, slot_of(c, n), xy(v[0], v[1]));
}

// Adds a point by turning and walking from the newest one. The angle is in twelfths of a turn,
// clockwise from the direction between the last two points; an "a" right after it measures from
// straight up, and an "x" right after the length multiplies it by the distance between those
// points. After (0,0) and (0,6), angle 3 and length 2 give (2,6).
static void cmd_curveseg(glyph_ctx_t *c, const char *s)
{
	letter_t *l = c->l;
	int n;
	double angle = 0., len = 0.;
	s = next_word(s);
	if (!read_point_number(&s, &n)) return;
	int r0 = read_num(&s, &angle);
	int absolute = *s == 'a';
	if (absolute) s++;
	int r1 = read_num(&s, &len);
	if (r0 < 0 || r1 < 0)
	{
		glyph_msg(c, "a number that is not finite");
		return;
	}
	int relative_len = *s == 'x';
	if (len == 0. || l->point_count == 0) return;

	xy_t last = c->w->point[l->point_count - 1];
	xy_t prev = l->point_count >= 2 ? c->w->point[l->point_count - 2] : xy(0., 0.);
	xy_t d = sub_xy(last, prev);
	double th = angle * (2. * M_PI / 12.);
	if (!absolute) th += atan2(d.x, d.y); // clockwise from up
	if (relative_len) len *= hypot(d.x, d.y);
	add_point(c, slot_of(c, n), xy(last.x + len * sin(th), last.y + len * cos(th)));
}

// Arguments after the two slots are sides, radius, centre x, centre y and a turn in twelfths;
// corners run clockwise from the top. The slots set how many points are made, not the sides: b - a
// equal to the sides repeats the first corner, less gives an arc.
static void cmd_circle(glyph_ctx_t *c, const char *s)
{
	int a, b;
	double v[5];
	s = next_word(s);
	if (!read_point_number(&s, &a) || !read_point_number(&s, &b)) return;
	int got = read_nums(s, v, 5, NULL);
	if (got < 0)
	{
		glyph_msg(c, "a number that is not finite");
		return;
	}
	for (int i = got; i < 5; i++) v[i] = 0.;
	double n = v[0], r = v[1];
	if (r == 0. || b < a) return;
	if (n == 0.)
	{
		glyph_msg(c, "a circle of 0 sides");
		return;
	}
	// r is the distance to the middle of a side, so the corners lie further out: 4 sides with r =
	// 1 give R = 1 / cos(45 degrees) = 1.414.
	double R = r / cos(M_PI / n);
	for (int k = 0; k <= b - a; k++)
	{
		double th = 2. * M_PI * k / n + 2. * M_PI * v[4] / 12.;
		if (!add_point(c, slot_of(c, a + k), xy(v[2] + R * sin(th), v[3] + R * cos(th)))) return;
	}
}

static void cmd_rect(glyph_ctx_t *c, const char *s)
{
	int n;
	double v[4] = {0};
	s = next_word(s);
	if (!read_point_number(&s, &n)) return;
	if (read_nums(s, v, 4, NULL) < 0)
	{
		glyph_msg(c, "a number that is not finite");
		return;
	}
	// Corners go row by row, not round the box, so the outline from slot 0 is "lines p0 p1 p3 p2
	// p0".
	xy_t p[4] = {xy(v[0], v[1]), xy(v[2], v[1]), xy(v[0], v[3]), xy(v[2], v[3])};
	for (int i = 0; i < 4; i++)
		if (!add_point(c, slot_of(c, n + i), p[i])) return;
}

// Reflects slots a to b into the slots from d on, in the same order. With v the mirror is the line
// x = pos, with h the line y = pos: pos 1 sends x = 3 to 2 * 1 - 3 = -1.
static void cmd_mirror(glyph_ctx_t *c, const char *s)
{
	int a, b, d;
	double pos = 0.;
	s = next_word(s);
	char axis = *s;
	if (axis == '\0') return;
	s++;
	if (read_num(&s, &pos) < 0)
	{
		glyph_msg(c, "a number that is not finite");
		return;
	}
	if (!read_point_number(&s, &a) || !read_point_number(&s, &b) || !read_point_number(&s, &d)) return;
	for (int n = a; n <= b; n++)
	{
		int src = slot_of(c, n);
		if (!slot_ok(c, src)) return;
		int pi = c->w->slot[src];
		if (pi < 0) continue; // an unassigned slot mirrors to nothing
		xy_t p = c->w->point[pi];
		if (axis == 'v') p.x = 2. * pos - p.x;
		if (axis == 'h') p.y = 2. * pos - p.y;
		if (!add_point(c, slot_of(c, d + n - a), p)) return;
	}
}

// Joins the named slots in sequence; "to" walks through the slots between, upwards or downwards.
// "lines p0 p1 to p4" makes 0-1, 1-2, 2-3 and 3-4.
static void cmd_lines(glyph_ctx_t *c, const char *s)
{
	int prev = -1, range = 0;
	s = next_word(s);
	while (*s)
	{
		int n;
		if (word_is(s, "to"))
		{
			range = 1;
			s = next_word(s);
			continue;
		}
		if (!read_point_number(&s, &n)) break;
		s = skip_blank(s);
		int cur = slot_of(c, n);
		if (range && prev != -1)
		{
			if (cur == prev)
			{
				wrfprintf(stderr, "Forbidden \"p%d to p%d\" in line \"%s\"\n",
				          prev - c->l->point_offset, n, c->line);
				return;
			}
			int step = cur > prev ? 1 : -1;
			for (int k = prev; k != cur; k += step)
				if (!add_line(c, k, k + step)) return;
		}
		else if (prev != -1)
		{
			if (!add_line(c, prev, cur)) return;
		}
		range = 0;
		prev = cur;
	}
}

// Writes into the letter being built even when the line belongs to a copied glyph, so a copy
// brings its bounds along and the last bounds compiled win.
static void cmd_bounds(glyph_ctx_t *c, const char *s, int vertical)
{
	double v[2] = {0., 0.};
	if (read_nums(next_word(s), v, 2, NULL) < 0)
	{
		glyph_msg(c, "a number that is not finite");
		return;
	}
	c->l->bb[vertical ? 2 : 0] = (float)v[0];
	c->l->bb[vertical ? 3 : 1] = (float)v[1];
	if (vertical)
		c->w->vbounds_given = 1;
	else
		c->w->bounds_given = 1;
}

// A character in single quotes (UTF-8) or a hexadecimal code point; 1 on success.
static int read_codepoint(const char **s, uint32_t *cp)
{
	const char *p = skip_blank(*s);
	if (*p == '\'')
	{
		int i = 0;
		uint32_t v = utf8_to_unicode32(p + 1, &i);
		if (v == UTF8_INVALID || v == 0) return 0;
		p += 2 + i;
		if (*p == '\'') p++;
		*cp = v;
		*s = p;
		return 1;
	}
	char *end;
	unsigned long v = strtoul(p, &end, 16);
	if (end == p || v > 0x10FFFF) return 0;
	*cp = (uint32_t)v;
	*s = end;
	return 1;
}

static void compile_level(glyph_ctx_t *parent, const char *text, uint32_t cp, int sub, int depth);

// Compiles the other glyph's text into this letter, so its points can still be transformed and
// joined to. Copied numbers are shifted above the slots in use: after p1 to p4, a copied p1 to p3
// fills slots 5 to 7, and the next p1 is slot 8.
static void cmd_copy(glyph_ctx_t *c, const char *s)
{
	letter_t *l = c->l;
	uint32_t cp;
	s = next_word(s);
	if (!read_codepoint(&s, &cp))
	{
		glyph_msg(c, "a copy without a valid code point");
		return;
	}
	s = skip_blank(s);
	// One byte after the code point names a sub-glyph; the end of the line gives 0, the main
	// level. A glyph may copy its own sub-glyphs, but not directly its main level.
	int sub = (unsigned char)*s;
	if (cp == c->cp && sub == 0)
	{
		wrfprintf(stderr, "Error in process_glyphdata_core(): glyph %04X tries to copy itself.\n", c->cp);
		return;
	}
	if (c->depth + 1 >= GLYPH_MAX_COPY_DEPTH)
	{
		glyph_msg(c, "copies nested too deeply (a copy cycle?)");
		return;
	}
	// copies of copies multiply: a glyph whose sub-glyph copies itself twice at each depth would take 2^16
	if (++c->copies > GLYPH_MAX_COPIES)
	{
		if (c->copies == GLYPH_MAX_COPIES + 1) glyph_msg(c, "more copies than a glyph may make");
		return;
	}

	c->last_max = l->point_max;
	l->point_offset = l->point_max;
	letter_t *src = get_letter(c->font, cp);
	if (src && src->glyphdata) compile_level(c, src->glyphdata, cp, sub, c->depth + 1);
	l->point_offset = l->point_max;
}

// The affine transforms, applied from the selected point to the last one.
static int cmd_transform(glyph_ctx_t *c, const char *s)
{
	enum
	{
		T_SCALE,
		T_MOVE,
		T_ROTATE,
		T_SHEARX,
		T_SHEARY
	};
	static const char *const names[] = {"scale", "move", "rotate", "shearX", "shearY"};
	int type = -1;
	for (int i = 0; i < 5; i++)
		if (word_is(s, names[i])) type = i;
	if (type < 0) return 0;

	letter_t *l = c->l;
	s = next_word(s);
	// The default start is this level's; "all" also takes earlier points, "last" starts at the
	// last copy and "loc" at the current offset. These starts are slot numbers used as point
	// indices, which agree when points are numbered from p1 without gaps or reuse: after p1 to p4,
	// point_max is 4 and the next point has index 4.
	int first = c->level_offset;
	if (word_is(s, "all"))
		first = 0, s = next_word(s);
	else if (word_is(s, "last"))
		first = c->last_max, s = next_word(s);
	else if (word_is(s, "loc"))
		first = l->point_offset, s = next_word(s);

	double v[4] = {0., 0., 0., 0.};
	int n = read_nums(s, v, 4, NULL);
	if (n < 0)
	{
		glyph_msg(c, "a number that is not finite");
		return 1;
	}

	// Each transform is reduced to x' = a x + b y + tx and y' = cc x + d y + ty, so one loop
	// applies them all.
	double a = 1., b = 0., cc = 0., d = 1., tx, ty;
	xy_t centre = xy(0., 0.);
	switch (type)
	{
	case T_SCALE:
		a = v[0];
		d = n >= 2 ? v[1] : v[0];
		if (n >= 4) centre = xy(v[2], v[3]);
		break;
	case T_MOVE:
		break;
	default:
	{
		double t = v[0] * (2. * M_PI / 12.);
		if (type == T_ROTATE) a = d = cos(t), b = sin(t), cc = -sin(t);
		if (type == T_SHEARX) b = tan(t);
		if (type == T_SHEARY) cc = tan(t);
		if (n >= 3) centre = xy(v[1], v[2]);
	}
	}
	if (type == T_MOVE)
		tx = v[0], ty = v[1];
	else
	{
		// Chosen so that the centre maps to itself: scale 2 about (0,3) gives ty = 3 - 2 * 3 = -3,
		// and y = 3 stays 3.
		tx = centre.x - a * centre.x - b * centre.y;
		ty = centre.y - cc * centre.x - d * centre.y;
	}

	for (int i = first < 0 ? 0 : first; i < l->point_count; i++)
	{
		xy_t p = c->w->point[i];
		c->w->point[i] = xy(a * p.x + b * p.y + tx, cc * p.x + d * p.y + ty);
	}
	return 1;
}

// ---- Compiling ----

static void compile_line(glyph_ctx_t *c, const char *s)
{
	// Tested first and by one letter, so a command whose word starts with p would never be reached
	// below.
	if (*s == 'p')
		cmd_p(c, s);
	else if (word_is(s, "curveseg"))
		cmd_curveseg(c, s);
	else if (word_is(s, "circle"))
		cmd_circle(c, s);
	else if (word_is(s, "rect"))
		cmd_rect(c, s);
	else if (word_is(s, "mirror"))
		cmd_mirror(c, s);
	else if (word_is(s, "lines"))
		cmd_lines(c, s);
	else if (word_is(s, "bounds"))
		cmd_bounds(c, s, 0);
	else if (word_is(s, "vbounds"))
		cmd_bounds(c, s, 1);
	else if (word_is(s, "clear_bounds"))
	{
		c->w->bounds_given = 0;
		c->l->bb[0] = c->l->bb[1] = 0.f;
	}
	else if (word_is(s, "copy"))
		cmd_copy(c, s);
	else
		cmd_transform(c, s);
}

// Compiles the lines of text that belong to sub-glyph sub (0: the main level).
static void compile_level(glyph_ctx_t *parent, const char *text, uint32_t cp, int sub, int depth)
{
	// Working on a copy keeps the parent's glyph, line and depth intact for its next line, while l
	// and w are shared pointers, so points, lines and offsets carry over.
	glyph_ctx_t c = *parent;
	c.cp = cp;
	c.depth = depth;
	c.level_offset = c.l->point_offset;
	c.last_max = c.l->point_max;

	int level = 0, line_number = 0;
	const char *p = text;
	while (p && *p)
	{
		const char *eol = strchr(p, '\n');
		size_t len = eol ? (size_t)(eol - p) : strlen(p);
		char line[GLYPH_MAX_LINE_LEN + 1];
		line_number++;
		c.line_number = line_number;
		if (len > GLYPH_MAX_LINE_LEN)
		{
			memcpy(line, p, 40);
			strcpy(&line[40], "...");
			c.line = line;
			glyph_msg(&c, "a line longer than 127 bytes");
		}
		else
		{
			memcpy(line, p, len);
			line[len] = '\0';
			c.line = line;
			const char *s = skip_blank(line);
			// The markers are seen whatever level is being compiled. Sub-glyphs do not nest: a new
			// marker replaces the level, and subend returns to the main one.
			if (word_is(s, "subglyph"))
				level = (unsigned char)*skip_blank(next_word(s));
			else if (word_is(s, "subend"))
				level = 0;
			else if (level == sub)
				compile_line(&c, s);
		}
		p = eol ? eol + 1 : NULL;
	}
	// The report flag and the copy count hold for the whole compilation, so they must go back to
	// the parent; without this the copy limit would restart in each branch.
	parent->reported_lines = c.reported_lines;
	parent->copies = c.copies;
}

// ---- Segments ----

static void make_glyph_vobj(letter_t *l, glyph_work_t *w)
{
	if (!w->vbounds_given)
	{
		// The start values are reversed so that segments pull them in: y from 2 to 5 gives 2 and
		// 5. The top never falls below 0, so y from -2 to -1 gives -2 and 0.
		l->bb[2] = 10.f;
		l->bb[3] = 0.f;
	}
	l->vobj = alloc_vobj(l->line_count);
	for (int i = 0; i < l->line_count; i++)
	{
		int i0 = w->slot[w->line_start[i]], i1 = w->slot[w->line_end[i]];
		if (i0 < 0 || i1 < 0) continue;
		xy_t p0 = w->point[i0], p1 = w->point[i1];
		// transforms of huge numbers can overflow; such a segment stays empty
		if (!std::isfinite(p0.x + p0.y + p1.x + p1.y)) continue;
		l->vobj->seg[i] = seg_make_xy(p0, p1, 1.);
		if (!w->bounds_given)
		{
			l->bb[0] = fminf(l->bb[0], (float)fmin(p0.x, p1.x));
			l->bb[1] = fmaxf(l->bb[1], (float)fmax(p0.x, p1.x));
		}
		if (!w->vbounds_given)
		{
			l->bb[2] = fminf(l->bb[2], (float)fmin(p0.y, p1.y));
			l->bb[3] = fmaxf(l->bb[3], (float)fmax(p0.y, p1.y));
		}
	}
	l->width = l->bb[1] - l->bb[0];
}

// Nothing called from here may append letters, since l can point into the font's letter array and
// is used to the end.
void process_glyphdata(vector_font_t *f, letter_t *l)
{
	glyph_work_t *w = (glyph_work_t *)calloc(1, sizeof(glyph_work_t));
	if (w == NULL) return;
	for (int i = 0; i < GLYPH_MAX_SLOTS; i++) w->slot[i] = -1;
	l->point_count = l->line_count = l->point_offset = l->point_max = 0;

	glyph_ctx_t c = {};
	c.font = f;
	c.l = l;
	c.w = w;
	c.line = "";
	compile_level(&c, l->glyphdata ? l->glyphdata : "", l->codepoint, 0, 0);
	make_glyph_vobj(l, w);
	free(w);
}

// ---- Decomposed letters ----

vobj_t *vobj_fitted_cat(vobj_t **o, const rect_t *from, const rect_t *to, int count)
{
	int32_t total = 0;
	for (int i = 0; i < count; i++)
		if (o[i]) total += o[i]->count;
	vobj_t *r = alloc_vobj(total);
	int32_t k = 0;
	for (int i = 0; i < count; i++)
	{
		if (o[i] == NULL) continue;
		xy_t scale, offset;
		area_to_area_transform(&scale, &offset, 0, to[i], from[i]);
		for (int32_t j = 0; j < o[i]->count; j++)
		{
			seg_t s = o[i]->seg[j];
			s.p1 = xyz(s.p1.x * scale.x + offset.x, s.p1.y * scale.y + offset.y, 0.);
			s.p2 = xyz(s.p2.x * scale.x + offset.x, s.p2.y * scale.y + offset.y, 0.);
			r->seg[k++] = s;
		}
	}
	return r;
}

static rect_t letter_box(const letter_t *l) { return rect(xy(l->bb[0], l->bb[2]), xy(l->bb[1], l->bb[3])); }

// Side by side (mirror: the second is the first mirrored)
static vobj_t *cjkdec_side_by_side(vobj_t **o, rect_t *box, int n)
{
	rect_t to[3];
	double W = 0.;
	for (int i = 0; i < n; i++) W += fabs(box[i].p1.x - box[i].p0.x);
	// Widths shrink together when their sum passes 6, and the row is centred on x = 0: widths 4
	// and 8 give k = 0.5 and boxes from -3 to -1 and from -1 to 3. Heights stay.
	double k = W > 0. ? fmin(1., 6. / W) : 1., x = -W * k / 2.;
	for (int i = 0; i < n; i++)
	{
		double wi = fabs(box[i].p1.x - box[i].p0.x) * k;
		to[i] = rect(xy(x, box[i].p0.y), xy(x + wi, box[i].p1.y));
		x += wi;
	}
	return vobj_fitted_cat(o, box, to, n);
}

// The vertical counterpart: the first component is on top and the lowest rests on y = 0. Two
// heights of 6 give k = 0.5, so the boxes are 3 to 6 and 0 to 3.
static vobj_t *cjkdec_stacked(vobj_t **o, rect_t *box, int n)
{
	rect_t to[3];
	double H = 0.;
	for (int i = 0; i < n; i++) H += fabs(box[i].p1.y - box[i].p0.y);
	double k = H > 0. ? fmin(1., 6. / H) : 1., top = H * k;
	for (int i = 0; i < n; i++)
	{
		double hi = fabs(box[i].p1.y - box[i].p0.y) * k;
		to[i] = rect(xy(box[i].p0.x, top - hi), xy(box[i].p1.x, top));
		top -= hi;
	}
	return vobj_fitted_cat(o, box, to, n);
}

// Layouts 62 to 65 pair the first component with its mirror image. Numbers without a rule here
// draw the components over one another, each in its own box. No components give an empty object,
// so the letter counts as built.
static vobj_t *make_cjkdec_vobj_switch(int layout, vobj_t **o, rect_t *box, int n)
{
	if (n <= 0) return alloc_vobj(0);
	if (layout >= 0 && layout <= 3) return cjkdec_side_by_side(o, box, n);
	if (layout >= 14 && layout <= 18) return cjkdec_stacked(o, box, n);
	if (layout >= 62 && layout <= 65)
	{
		vobj_t *m = duplicate_vobj(o[0]);
		if (m)
			for (int32_t j = 0; j < m->count; j++)
				m->seg[j].p1.x = -m->seg[j].p1.x, m->seg[j].p2.x = -m->seg[j].p2.x;
		vobj_t *pair[2] = {o[0], m};
		rect_t pb[2] = {box[0], rect(xy(-box[0].p1.x, box[0].p0.y), xy(-box[0].p0.x, box[0].p1.y))};
		vobj_t *r = cjkdec_side_by_side(pair, pb, 2);
		free_vobj(m);
		return r;
	}
	rect_t same[3] = {box[0], n > 1 ? box[1] : box[0], n > 2 ? box[2] : box[0]};
	return vobj_fitted_cat(o, same, same, n);
}

void make_cjkdec_vobj(vector_font_t *f, letter_t *l)
{
	static thread_local int depth = 0;
	if (f->cjkdec_index == NULL || l->codepoint > 0x10FFFF) return;
	// A record is the code point, a word with the component count in the high half and the layout
	// in the low half, then the components. The word 0x00020000 means two components in layout 0.
	int start = f->cjkdec_index[l->codepoint];
	if (start < 0 || start + 2 > f->cjkdec_count) return;
	if (depth >= GLYPH_MAX_COPY_DEPTH) // decompositions that lead back to themselves
	{
		wrfprintf(stderr, "Decomposition of %04X nested too deeply\n", l->codepoint);
		return;
	}

	uint32_t cp = l->codepoint;
	uint32_t word = f->cjkdec_data[start + 1];
	int n = (int)(word >> 16), layout = (int)(word & 0xFFFF);
	if (n > 3 || start + 2 + n > f->cjkdec_count) n = 0;

	vobj_t *o[3] = {NULL, NULL, NULL};
	rect_t box[3];
	depth++;
	for (int i = 0; i < n; i++)
	{
		box[i] = rect(xy(0., 0.), xy(0., 0.));
		int index = get_letter_index(f, f->cjkdec_data[start + 2 + i]);
		if (index < 0) continue; // a missing component gives nothing
		process_one_glyph(f, index);
		letter_t *c = &f->letter[index]; // the array may have moved while building
		o[i] = c->vobj;
		box[i] = letter_box(c);
	}
	depth--;

	// Looked up again because building components may have moved the array. A vobj found now was
	// made while the components were built, and overwriting it would leak it.
	l = get_letter(f, cp);
	if (l == NULL || l->vobj) return;
	l->vobj = make_cjkdec_vobj_switch(layout, o, box, n);
	if (l->vobj == NULL) return;
	if (l->vobj->count)
	{
		rect_t r = vobj_bounding_rect(l->vobj);
		l->bb[0] = (float)r.p0.x, l->bb[1] = (float)r.p1.x, l->bb[2] = (float)r.p0.y, l->bb[3] = (float)r.p1.y;
	}
	else
		memset(l->bb, 0, sizeof l->bb);
	l->width = l->bb[1] - l->bb[0];
}

// A letter that has its vobj is left alone, so repeated calls are cheap and a vobj set to NULL is
// what asks for a rebuild.
void process_one_glyph(vector_font_t *f, int index)
{
	if (f == NULL || index < 0 || index >= f->letter_count) return;
	letter_t *l = &f->letter[index];
	if (l->vobj || l->alias) return;
	if (l->glyphdata == NULL)
		make_cjkdec_vobj(f, l);
	else
		process_glyphdata(f, l);
}
