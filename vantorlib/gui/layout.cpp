// Index: Numbers and words, Elements and values, Parser, Knob data, Public entry, Lookup, Geometry, Fitting,
//   Duplication, Registry.
// GUI layouts parsed from layout text. Layout text is outside input (users paste it into the layout editor): every
// number, word, size and ID is bounded, and a bad line is reported with its 0-based number.
#include "vantorlib/gui/layout.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/controls.h"
#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/text_field.h"
#include "vantorlib/text/string_parse.h"

// Turns lines of layout text into tables of elements and values and computes where each element
// lies. parse_lines does the reading for both make_gui_layout and gui_layout_add_elem, and
// cur_elem_id lets a later call go on with the last element. Positions are found by following
// links to a root element, then multiplied by the layout's scale and moved by its offset; the
// fitting functions set these two, so fit before asking for world areas. An element owns its label
// and type data, which is why freeing, retyping and duplicating handle those pointers in a fixed
// order.
const char *const layout_elem_type_name[gui_type_count] = {"(null)",   "none",  "label", "rect",     "button",
                                                           "checkbox", "radio", "knob",  "textedit", "selmenu"};

layout_registry_t layout_reg;
lrgb_t gui_col_def = make_colour_hsl_l(1, 0, 220., 0.19, 0.4);

// ---- Numbers and words ----

static int is_blank(char c) { return c == ' ' || c == '\t'; }
static const char *skip_blanks(const char *s)
{
	while (is_blank(*s)) s++;
	return s;
}

// A decimal integer saturated to the int range; 0 when none could be read.
static int read_int(const char *s, int *v, const char **end)
{
	char *e;
	errno = 0;
	// strtoll stops at the ends of its own range and the line below narrows to int, so 99999999999
	// reads as 2147483647 and fails the ID range checks instead of wrapping round to a small,
	// valid ID.
	long long n = strtoll(s, &e, 10);
	if (end) *end = e;
	if (e == s) return 0;
	*v = n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : (int)n);
	return 1;
}

// A decimal number; a non-finite one is a bad number and reads as 0.
static int read_dec(const char *s, double *v, const char **end)
{
	char *e;
	double x = strtod(s, &e);
	// Set even when nothing was read, in which case it equals s and *v keeps its old value. "nan"
	// and "inf" are accepted by strtod, so they count as read and give 0.
	if (end) *end = e;
	if (e == s) return 0;
	*v = std::isfinite(x) ? x : 0.;
	return 1;
}

// A dozenal number; non-finite reads as 0. Returns the position after it.
static const char *read_doz(const char *s, double *v)
{
	const char *e = string_parse_fractional_12(s, v);
	if (!std::isfinite(*v)) *v = 0.;
	return e;
}

// One or two dozenal numbers: the second is read whenever anything follows the first. Returns 1 when two.
static int read_doz_pair(const char *s, double *x, double *y)
{
	const char *e = read_doz(s, x);
	if (*e == '\0')
	{
		*y = *x;
		return 0;
	}
	read_doz(e, y);
	return 1;
}

// Length of the word at s (up to a blank or the end).
static size_t word_len(const char *s)
{
	size_t n = 0;
	while (s[n] && !is_blank(s[n])) n++;
	return n;
}

static int word_is(const char *w, size_t n, const char *keyword)
{
	// The word isn't terminated, so the length is compared first; this also keeps "element" from
	// matching "elem".
	return strlen(keyword) == n && memcmp(w, keyword, n) == 0;
}

// ---- Elements and values ----

static layout_elem_t *get_elem(gui_layout_t *layout, int id)
{
	if (layout == NULL || id < 0 || (size_t)id >= layout->elem_as || layout->elem == NULL) return NULL;
	layout_elem_t *e = layout->elem[id];
	// A released element stays in the table with type 0, so it counts as absent here although its
	// pointer isn't NULL.
	if (e == NULL || e->type < 1 || e->type >= gui_type_count) return NULL;
	return e;
}

static knob_t *elem_knob(layout_elem_t *e) { return e && e->type == gui_type_knob ? (knob_t *)e->data : NULL; }

// The knob's name is its element's current label.
static void knob_follow_label(layout_elem_t *e)
{
	knob_t *k = elem_knob(e);
	if (k) k->name = e->label;
}

static void new_elem_defaults(layout_elem_t *e)
{
	// Overwrites the pointers without freeing them: the element must be new or already released.
	// -1 means no link and no value ID, and NaN ratios mean that the base is the linked element's
	// own point.
	memset(e, 0, sizeof(*e));
	e->type = gui_type_none;
	e->colour = gui_col_def;
	e->link_pos_id = e->pos_val_id = e->dim_val_id = -1;
	e->link_ratio = xy(NAN, NAN);
}

// A knob of an element owns its format, unit and value field.
static void free_knob_data(knob_t *k)
{
	// k->name isn't freed here, because it points at the element's label, which the element frees
	// itself.
	if (k == NULL) return;
	free(k->fmt);
	free(k->unit);
	textedit_free(&k->edit);
	free(k);
}

// A text field of an element: unlimited text scale, holding a copy of text.
static textedit_t *new_text_field(const char *text)
{
	textedit_t *te = (textedit_t *)calloc(1, sizeof(textedit_t));
	if (te == NULL) return NULL;
	textedit_init(te, 1);
	if (text) textedit_clear_then_set_new_text(te, text);
	return te;
}

static void free_elem_data(layout_elem_t *e)
{
	if (e->data == NULL) return;
	// The type decides how data is released, so this has to run while e->type still describes the
	// data it holds.
	if (e->type == gui_type_knob)
		free_knob_data((knob_t *)e->data);
	else if (e->type == gui_type_textedit)
	{
		// focus and tab order dropped, the Scale knob released
		textedit_free_with_scale_knob((textedit_t *)e->data);
		free(e->data);
	}
	else
		free(e->data);
	e->data = NULL;
}

void free_layout_elem(layout_elem_t *elem)
{
	if (elem == NULL) return;
	free(elem->label);
	free_elem_data(elem);
	free(elem->resize_state);
	// The record itself isn't freed: the caller either frees it or fills it again. Zeroing makes a
	// second call harmless, as free accepts NULL.
	memset(elem, 0, sizeof(*elem));
}

void free_gui_layout(gui_layout_t *layout)
{
	if (layout == NULL) return;
	for (size_t i = 0; i < layout->elem_as; i++)
		if (layout->elem[i])
		{
			free_layout_elem(layout->elem[i]);
			free(layout->elem[i]);
		}
	free(layout->elem);
	free(layout->value);
	// This also clears made, so the next make_gui_layout parses the text again.
	memset(layout, 0, sizeof(*layout));
}

static void knob_data_defaults(knob_t *k, layout_elem_t *e) { make_knob(k, e->label, knobf_linear, NULL, 0., 0., 1.); }

static void create_type_data(layout_elem_t *e)
{
	// On a type line the old data is already gone and data is NULL, so this does nothing there.
	free_elem_data(e);
	if (e->type == gui_type_knob)
	{
		knob_t *k = (knob_t *)calloc(1, sizeof(knob_t));
		if (k) knob_data_defaults(k, e);
		e->data = k;
	}
	else if (e->type == gui_type_textedit)
		e->data = new_text_field(e->label_set ? e->label : NULL);
	else if (e->type == gui_type_selmenu)
		e->data = calloc(1, sizeof(ctrl_selectmenu_state_t));
}

// Grows an array of count records of size sz by 1.5 to hold index id; new records zero. 0 when out of memory.
static int grow_to_hold(void **array, size_t *count, size_t sz, size_t id)
{
	if (id < *count) return 1;
	// Starting from 4 matters: a count of 1 would never grow, as 1 / 2 is 0 in integers. For ID 10
	// in an empty array the size goes 4, 6, 9, 13.
	size_t n = *count < 4 ? 4 : *count;
	while (n <= id) n = n + n / 2;
	void *p = realloc(*array, n * sz);
	// On failure the old array and its count are still valid and untouched, so the caller can
	// simply give up on the line.
	if (p == NULL) return 0;
	memset((char *)p + *count * sz, 0, (n - *count) * sz);
	*array = p;
	*count = n;
	return 1;
}

// The label's allocation grown to at least n bytes (zero-filled), the knob name following it.
static int label_grow(layout_elem_t *e, size_t n)
{
	// Never shrinks, so the space reserved by a label_alloc line remains when a shorter label
	// follows.
	if (e->label && e->label_as >= n) return 1;
	char *p = (char *)realloc(e->label, n);
	if (p == NULL) return 0;
	memset(p + (e->label ? e->label_as : 0), 0, n - (e->label ? e->label_as : 0));
	e->label = p;
	e->label_as = n;
	// realloc may have moved the label, and the knob's name would then point at freed memory.
	knob_follow_label(e);
	return 1;
}

// ---- Parser ----

enum
{
	KW_V,
	KW_ELEM,
	KW_TYPE,
	KW_LABEL,
	KW_LABEL_ALLOC,
	KW_POS,
	KW_DIM,
	KW_OFF,
	KW_LINK,
	KW_KNOB,
	KW_KNOB_UNIT,
	KW_KNOB_ARG,
	KW_COUNT
};
// Indexed by the KW_ constants above, so both lists must keep the same order.
static const char *const keyword[KW_COUNT] = {"v",   "elem", "type",        "label", "label_alloc", "pos",
                                              "dim", "off",  "link_pos_id", "knob",  "knob_unit",   "knob_arg"};

static const char *no_null(const char *s) { return s ? s : ""; }

// Ratio of an anchor letter: horizontal l/0, c/m, r/1; vertical b/0, c/m, t/1; NaN for any other.
static double anchor_ratio(char c, int vertical)
{
	if (c == (vertical ? 'b' : 'l') || c == '0') return 0.;
	if (c == 'c' || c == 'm') return 0.5;
	if (c == (vertical ? 't' : 'r') || c == '1') return 1.;
	return NAN;
}

// The pos or dim line: "v" and a value ID, or numbers (one number for dim gives a square).
static void parse_posdim(layout_elem_t *e, const char *a, int which)
{
	xy_t *p = which ? &e->dim : &e->pos;
	int *val_id = which ? &e->dim_val_id : &e->pos_val_id;
	int id;
	*val_id = -1;
	if (a[0] == 'v')
	{
		*p = xy(0., 0.);
		// An ID that can't be used leaves -1, so the element has a position or size of (0, 0) of
		// its own. Plain numbers in a later line also end the tie to a value, because val_id was
		// reset first.
		if (read_int(a + 1, &id, NULL) && id >= 0 && id <= LAYOUT_ID_MAX) *val_id = id;
		return;
	}
	if (which)
		read_doz_pair(a, &p->x, &p->y);
	else
	{
		const char *end = read_doz(a, &p->x);
		// A position with one number has y = 0, unlike a size, where the one number serves for
		// both axes.
		p->y = 0.;
		if (*end) read_doz(end, &p->y);
	}
}

// Knob lines need a knob element with its data.
static knob_t *require_knob(layout_elem_t *e, int ln, const char *line)
{
	knob_t *k = elem_knob(e);
	if (k == NULL)
		wrfprintf(
		    stderr,
		    "Knob element data should have been initialised by a 'type knob' command before line %d: \"%s\"\n",
		    ln, line);
	return k;
}

// A knob format taken from layout text, or NULL when it is not safe to print a double with (reported).
static char *knob_format_copy(const char *fmt, int ln, const char *line)
{
	// The format will be passed to snprintf together with one double, so it must ask for exactly
	// that or for nothing.
	if (!knob_format_is_valid(fmt))
	{
		wrfprintf(stderr, "The knob format '%s' isn't valid in line %d: \"%s\"\n", fmt, ln, line);
		return NULL;
	}
	return strdup(fmt);
}

// The knob line; 0 on a fatal error.
static int parse_knob_line(knob_t *k, layout_elem_t *e, const char *a, int ln, const char *line)
{
	double v[3] = {0., 0., 0.};
	int nread = 0;
	const char *p = a;
	for (; nread < 3; nread++)
		if (!read_dec(p, &v[nread], &p)) break;
	p = skip_blanks(p);
	const size_t nl = word_len(p);
	char name[32];
	// The name is cut to 31 bytes for the message; the nl < 32 test below keeps a cut name from
	// matching a function.
	const size_t cl = nl < 31 ? nl : 31;
	memcpy(name, p, cl);
	name[cl] = '\0';

	if (nread < 3 || nl == 0)
	{
		wrfprintf(stderr,
		          "The 'knob' command needs at least the first 4 arguments: '<min> <default> <max> <function "
		          "(linear|log|recip)> (<format string>)' at line %d: \"%s\"\n",
		          ln, line);
		return 0;
	}
	knob_func_t f = nl < 32 ? knob_func_name_to_ptr(name) : NULL;
	if (f == NULL)
	{
		wrfprintf(stderr, "The knob function name '%s' isn't valid in line %d: \"%s\"\n", name, ln, line);
		return 0;
	}
	// Equal ends are refused too, as the mappings divide by the length of the range.
	if (!(v[0] < v[2]))
	{
		wrfprintf(stderr, "The maximum value of a knob cannot be lower than the minimum in line %d: \"%s\"\n",
		          ln, line);
		return 0;
	}
	if (v[1] < v[0] || v[1] > v[2])
	{
		wrfprintf(stderr,
		          "The default value of a knob cannot be outside of the [min , max] range in line %d: \"%s\"\n",
		          ln, line);
		return 0;
	}
	if (f == knobf_log && v[0] <= 0.)
	{
		wrfprintf(stderr,
		          "When the knob function is logarithmic no value can be 0 or lower in line %d: \"%s\"\n", ln,
		          line);
		return 0;
	}

	// Nothing is stored until every check has passed, so a refused line leaves the knob as it was.
	// "20 440 20000 log %.1f Hz" sets min 20, default 440 and max 20000, and the rest of the line,
	// blanks included, is the format.
	k->min = v[0];
	k->default_value = v[1];
	k->max = v[2];
	k->func = f;
	free(k->fmt);
	k->fmt = NULL;
	const char *fmt = skip_blanks(p + nl);
	if (fmt[0]) k->fmt = knob_format_copy(fmt, ln, line);
	// Recorded before the default is filled in, so the flag tells a format given by the text from
	// the standard one.
	e->knob_fmt_set = k->fmt != NULL;
	if (k->fmt == NULL) k->fmt = strdup("%.2f");
	return 1;
}

// Length of at most max bytes of s, not cutting a UTF-8 sequence.
static size_t utf8_cut(const char *s, size_t max)
{
	size_t n = strlen(s);
	if (n <= max) return n;
	// Continuation bytes have the form 10xxxxxx. With max 31 and a two-byte character at bytes 30
	// and 31, s[31] is a continuation byte, so n steps back to 30 and the whole character is
	// dropped.
	n = max;
	while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) n--;
	return n;
}

// Errors come in two kinds: a bad elem line or a failed knob line ends the parse, with what was
// read before it kept; other bad lines are passed over. Lines whose first word isn't a keyword are
// ignored without a message.
static void parse_lines(gui_layout_t *layout, const char *const *lines, int line_count)
{
	// Set before reading, so text that stops at an error isn't parsed again by each later
	// make_gui_layout call.
	layout->made = 1;
	layout->sel_id = -1;
	layout_elem_t *cur = NULL;
	// Lines added to an existing layout go on with its last element. In an empty layout elem_as is
	// 0, so nothing is current until an elem line comes.
	if (layout->cur_elem_id >= 0 && (size_t)layout->cur_elem_id < layout->elem_as && layout->elem)
		cur = layout->elem[layout->cur_elem_id];

	for (int ln = 0; ln < line_count; ln++)
	{
		const char *line = no_null(lines ? lines[ln] : NULL);
		const char *w = skip_blanks(line);
		const size_t wl = word_len(w);
		int kw = -1;
		if (wl <= 127)
			for (int i = 0; i < KW_COUNT; i++)
				if (word_is(w, wl, keyword[i]))
				{
					kw = i;
					break;
				}
		if (kw < 0) continue;
		const char *a = skip_blanks(w + wl);

		if (kw == KW_V)
		{
			int id;
			const char *p;
			if (!read_int(a, &id, &p) || id < 0 || id > LAYOUT_ID_MAX) continue;
			// value_as is an int while grow_to_hold works on a size_t, so the count passes through
			// a local; the limit on the ID keeps it within an int.
			size_t as = layout->value_as;
			if (!grow_to_hold((void **)&layout->value, &as, sizeof(layout_value_t), id)) continue;
			layout->value_as = (int)as;
			layout_value_t *v = &layout->value[id];
			// A value line replaces its entry completely; elements that refer to the ID pick up
			// the new numbers, since they store only the ID.
			memset(v, 0, sizeof(*v));
			v->two = read_doz_pair(skip_blanks(p), &v->x, &v->y);
			v->set = 1;
			continue;
		}

		if (kw == KW_ELEM)
		{
			int id;
			if (!read_int(a, &id, NULL))
			{
				wrfprintf(stderr, "No valid element ID in line %d: \"%s\"\n", ln, line);
				return;
			}
			if (id < 0 || id > LAYOUT_ID_MAX)
			{
				wrfprintf(stderr, "ID %d is out of the valid [0 , 1000000] range in line %d: \"%s\"\n",
				          id, ln, line);
				return;
			}
			if (!grow_to_hold((void **)&layout->elem, &layout->elem_as, sizeof(layout_elem_t *), id))
				return;
			// A repeated ID starts afresh in the same record: its old label, knob and text field
			// are freed, so pointers into them must not be kept across a parse.
			if (layout->elem[id])
				free_layout_elem(layout->elem[id]);
			else
				layout->elem[id] = (layout_elem_t *)malloc(sizeof(layout_elem_t));
			if (layout->elem[id] == NULL) return;
			cur = layout->elem[id];
			new_elem_defaults(cur);
			layout->cur_elem_id = id;
			continue;
		}

		if (cur == NULL)
		{
			// A knob line with no element is as fatal as one on an element of another type;
			// anything else is only reported and skipped.
			if (kw == KW_KNOB || kw == KW_KNOB_UNIT || kw == KW_KNOB_ARG)
			{
				require_knob(NULL, ln, line);
				return;
			}
			wrfprintf(stderr, "No element defined before line %d: \"%s\"\n", ln, line);
			continue;
		}

		switch (kw)
		{
		case KW_TYPE:
		{
			const size_t tl = word_len(a);
			int t = -1;
			// Starts at 1, so the text "(null)" can't select type 0.
			for (int i = 1; i < gui_type_count; i++)
				if (word_is(a, tl, layout_elem_type_name[i])) t = i;
			if (t < 0)
			{
				wrfprintf(stderr, "No valid element type in line %d: \"%s\"\n", ln, line);
				break;
			}
			// Must come before the type changes, as free_elem_data chooses by the old type. An
			// unknown type name has already left the switch and keeps the former type and data.
			free_elem_data(cur);
			cur->type = (uint8_t)t;
			create_type_data(cur);
			break;
		}

		case KW_LABEL:
		{
			// The label is all that remains of the line, inner and trailing blanks included.
			const size_t n = strlen(a);
			if (!label_grow(cur, n + 1)) break;
			memcpy(cur->label, a, n + 1);
			cur->label_set = 1;
			// A text field that exists already takes the label as its text. When the label line
			// comes first, create_type_data passes it on instead, so both orders give the same
			// field.
			if (cur->type == gui_type_textedit && cur->data)
				textedit_clear_then_set_new_text((textedit_t *)cur->data, cur->label);
			break;
		}

		case KW_LABEL_ALLOC:
		{
			int n;
			if (!read_int(a, &n, NULL) || n < 0 || n > LAYOUT_LABEL_ALLOC_MAX)
			{
				wrfprintf(stderr, "No valid label allocation size in line %d: \"%s\"\n", ln, line);
				break;
			}
			// One more byte than asked for, to leave room for the terminating zero.
			if (label_grow(cur, (size_t)n + 1)) cur->label_alloc_set = 1;
			break;
		}

		case KW_POS:
		case KW_DIM:
			parse_posdim(cur, a, kw == KW_DIM);
			break;

		case KW_OFF:
			read_doz_pair(a, &cur->off.x, &cur->off.y);
			break;

		case KW_LINK:
		{
			int id;
			const char *p;
			// Both anchor forms are cleared first, so a link line without letters leaves nothing
			// from an earlier one.
			cur->link_ratio = xy(NAN, NAN);
			memset(cur->link_anchor, 0, sizeof(cur->link_anchor));
			if (!read_int(a, &id, &p))
			{
				wrfprintf(stderr, "No ID provided for link_pos_id in line %d: \"%s\"\n", ln, line);
				break;
			}
			// The target isn't looked up here, so a link may name an element defined further down;
			// get_elem decides when the position is computed.
			cur->link_pos_id = id < -1 ? -1 : id;
			if (*p == '.')
			{
				p++;
				int n = 0;
				while (n < 2 && p[n] && !is_blank(p[n]))
				{
					cur->link_anchor[n] = p[n];
					n++;
				}
				// "5.rt" links to element 5 with ratios (1, 1) and "5.cb" with (0.5, 0). A single
				// letter is stored in link_anchor, but the ratios stay NaN.
				if (n == 2) cur->link_ratio = xy(anchor_ratio(p[0], 0), anchor_ratio(p[1], 1));
			}
			break;
		}

		case KW_KNOB:
		{
			knob_t *k = require_knob(cur, ln, line);
			if (k == NULL || !parse_knob_line(k, cur, a, ln, line)) return;
			break;
		}

		case KW_KNOB_UNIT:
		{
			knob_t *k = require_knob(cur, ln, line);
			if (k == NULL) return;
			// The old unit goes first, so a knob_unit line with nothing after it removes the unit.
			free(k->unit);
			k->unit = NULL;
			if (a[0])
			{
				const size_t n = utf8_cut(a, 31);
				k->unit = (char *)malloc(n + 1);
				if (k->unit)
				{
					memcpy(k->unit, a, n);
					k->unit[n] = '\0';
				}
			}
			break;
		}

		case KW_KNOB_ARG:
		{
			knob_t *k = require_knob(cur, ln, line);
			if (k == NULL) return;
			const char *p = a;
			int n = 0;
			// read_dec writes nothing on failure, so arguments beyond the last number keep what
			// they held; arg_count says how many this line gave.
			for (; n < 4; n++)
				if (!read_dec(p, &k->args[n], &p)) break;
			k->arg_count = n;
			break;
		}
		}
	}
}

// ---- Knob data ----

int knob_format_is_valid(const char *fmt)
{
	if (fmt == NULL) return 0;
	int conversions = 0;
	for (const char *p = fmt; *p; p++)
	{
		if (*p != '%') continue;
		p++;
		if (*p == '%') continue;
		while (*p && strchr("-+ #0'", *p)) p++;
		// Width, and precision below, may have two digits: the third one met at i == 2 refuses the
		// format, so "%99f" passes and "%100f" doesn't.
		for (int i = 0; i < 3; i++, p++)
			if (*p < '0' || *p > '9')
				break;
			else if (i == 2)
				return 0;
		if (*p == '.')
		{
			p++;
			for (int i = 0; i < 3; i++, p++)
				if (*p < '0' || *p > '9')
					break;
				else if (i == 2)
					return 0;
		}
		if (*p == 'l') p++;
		// The test for the end comes first because strchr also finds the terminating zero, and a
		// lone "%" would pass.
		if (*p == '\0' || !strchr("eEfFgGaA", *p)) return 0;
		conversions++;
	}
	return conversions <= 1;
}

// Same checks as parse_knob_line, but the function name may be left out and messages go to the
// given buffer. A refused text leaves the knob unchanged.
void gui_parse_knob_data_string(gui_layout_t *layout, int id, const char *text, buffer_t *messages)
{
	knob_t *k = elem_knob(get_elem(layout, id));
	if (k == NULL || text == NULL) return;
	double v[3];
	int nread = 0;
	const char *p = text;
	for (; nread < 3; nread++)
		if (!read_dec(p, &v[nread], &p)) break;
	if (nread < 3)
	{
		bufprintf(messages,
		          "The 'knob' command needs at least the first 3 arguments: '<min> <default> <max> (<function "
		          "(linear|log|recip)>) (<format string>)' at line \"%s\"\n",
		          text);
		return;
	}
	p = skip_blanks(p);
	const size_t nl = word_len(p);
	char name[32] = {0};
	memcpy(name, p, nl < 31 ? nl : 31);
	knob_func_t f = nl < 32 ? knob_func_name_to_ptr(name) : NULL;
	const char *fmt = skip_blanks(p + nl);
	if (f == NULL)
	{
		// no name, or another word: linear, and the word is no format either
		f = knobf_linear;
		// In "0 1 2 %.1f" the fourth word is no function name but has a percent sign, so the
		// format starts at that word rather than after it.
		if (strchr(name, '%')) fmt = p;
	}
	if (!(v[0] < v[2]))
	{
		bufprintf(messages, "The maximum value of a knob cannot be lower than the minimum in line \"%s\"\n",
		          text);
		return;
	}
	if (v[1] < v[0] || v[1] > v[2])
	{
		bufprintf(messages,
		          "The default value of a knob cannot be outside of the [min , max] range in line \"%s\"\n",
		          text);
		return;
	}
	if (f == knobf_log && v[0] <= 0.)
	{
		bufprintf(messages, "When the knob function is logarithmic no value can be 0 or lower in line \"%s\"\n",
		          text);
		return;
	}
	layout_elem_t *e = get_elem(layout, id);
	k->min = v[0];
	k->default_value = v[1];
	k->max = v[2];
	k->func = f;
	free(k->fmt);
	// An unsuitable format is dropped without a message and the default takes its place below.
	k->fmt = fmt[0] && knob_format_is_valid(fmt) ? strdup(fmt) : NULL;
	e->knob_fmt_set = k->fmt != NULL;
	if (k->fmt == NULL) k->fmt = strdup("%.2f");
}

// ---- Public entry ----

void make_gui_layout(gui_layout_t *layout, const char *const *lines, int line_count, const char *name)
{
	if (layout == NULL) return;
	// Made to be called every frame: the first call parses, later ones ignore the lines and only
	// enter the layout in the registry.
	if (layout->made)
	{
		gui_layout_registry_add(layout, name);
		return;
	}
	parse_lines(layout, lines, line_count);
}

void gui_layout_init_pos_scale(gui_layout_t *layout, xy_t pos, double scale, xy_t shift, int force)
{
	// Without force this works only before make_gui_layout, so starting values don't overwrite a
	// scale and offset changed since.
	if (layout == NULL || (layout->made && !force)) return;
	layout->scale = scale;
	// The shift is in layout units: pos (10, 0), scale 2 and shift (1, 1) give the offset (12, 2).
	layout->offset = add_xy(pos, mul_xy(shift, set_xy(scale)));
}

void gui_layout_add_elem(gui_layout_t *layout, int *id, const char *const *lines, int line_count)
{
	if (layout == NULL || id == NULL) return;
	// An ID that is taken or out of range is replaced by the highest one in use plus one, written
	// back through id; in an empty layout that is 0.
	if (get_elem(layout, *id) || *id < 0 || *id > LAYOUT_ID_MAX)
	{
		int highest = -1;
		for (size_t i = 0; i < layout->elem_as; i++)
			if (get_elem(layout, (int)i)) highest = (int)i;
		*id = highest + 1;
	}
	char first[32];
	snprintf(first, sizeof(first), "elem %d", *id);
	std::vector<const char *> all;
	// The elem line is put in front, so the new element passes through the same checks as parsed
	// text. first must live until parse_lines returns, as only its pointer is stored.
	all.push_back(first);
	for (int i = 0; i < line_count; i++) all.push_back(lines[i]);
	parse_lines(layout, all.data(), (int)all.size());
}

// ---- Lookup ----

int check_elem_id_validity(gui_layout_t *layout, int id, int report)
{
	if (layout == NULL) return 0;
	if (id < 0 || (size_t)id >= layout->elem_as || layout->elem == NULL || layout->elem[id] == NULL)
	{
		if (report)
			wrfprintf(stderr, "Error in check_elem_id_validity(): ID %d isn't valid (highest ID is %zu)\n",
			          id, layout->elem_as - 1);
		return 0;
	}
	layout_elem_t *e = layout->elem[id];
	// The used flag changes only when report is set; a call with report 0 leaves the element as it
	// was.
	if (report) e->used = 0;
	if (e->type == 0 || e->type >= gui_type_count)
	{
		if (report)
			wrfprintf(stderr, "Error in check_elem_id_validity(): element at ID %d %s\n", id,
			          e->type ? "has an invalid type" : "isn't initialised");
		return 0;
	}
	if (report) e->used = 1;
	return 1;
}

int check_value_id_validity(gui_layout_t *layout, int id, int report)
{
	if (layout == NULL) return 0;
	if (id < 0 || id >= layout->value_as)
	{
		if (report)
			wrfprintf(stderr, "Error in check_value_id_validity(): ID %d isn't valid (highest ID is %d)\n",
			          id, layout->value_as - 1);
		return 0;
	}
	if (!layout->value[id].set)
	{
		if (report) wrfprintf(stderr, "Error in check_value_id_validity(): value at ID %d isn't set\n", id);
		return 0;
	}
	return 1;
}

layout_value_t *gui_layout_get_value_ptr(gui_layout_t *layout, int id)
{
	// The pointer leads into the value array and is lost when a later value line makes that array
	// grow.
	return check_value_id_validity(layout, id, 0) ? &layout->value[id] : NULL;
}

xy_t gui_layout_get_value(gui_layout_t *layout, int id)
{
	layout_value_t *v = gui_layout_get_value_ptr(layout, id);
	return v ? xy(v->x, v->y) : xy(0., 0.);
}

static_assert(offsetof(layout_value_t, y) == offsetof(layout_value_t, x) + sizeof(double), "x and y adjacent");

// Writing through the result moves the element, and when the position or size comes from a value
// ID it changes that value for all elements sharing it. NULL when the value isn't set.
xy_t *get_elem_posdim_ptr(gui_layout_t *layout, int id, int which)
{
	layout_elem_t *e = get_elem(layout, id);
	if (e == NULL) return NULL;
	const int val_id = which ? e->dim_val_id : e->pos_val_id;
	if (val_id < 0) return which ? &e->dim : &e->pos;
	layout_value_t *v = gui_layout_get_value_ptr(layout, val_id);
	// The pair is read as an xy_t starting at x, which is what the assertion above guards.
	return v ? (xy_t *)&v->x : NULL;
}

xy_t get_elem_pos(gui_layout_t *layout, int id)
{
	xy_t *p = get_elem_posdim_ptr(layout, id, 0);
	return p ? *p : xy(0., 0.);
}

xy_t get_elem_dim(gui_layout_t *layout, int id)
{
	xy_t *p = get_elem_posdim_ptr(layout, id, 1);
	return p ? *p : xy(0., 0.);
}

// ---- Geometry ----

// The base of an element linked to L, from L's base, position, size and offset and the element's ratios.
static xy_t base_from_link(layout_elem_t *e, xy_t base_l, xy_t pos_l, xy_t dim_l, xy_t off_l)
{
	const xy_t bp = add_xy(base_l, pos_l);
	if (std::isnan(e->link_ratio.x) && std::isnan(e->link_ratio.y)) return bp;
	// The corners of L: with its point at x = 10, width 4 and offset 0.5 they are 8 and 12, so a
	// ratio of 1 puts the base at 12. An axis whose ratio is NaN keeps 10.
	const xy_t c0 = sub_xy(bp, mul_xy(dim_l, off_l)), c1 = add_xy(bp, mul_xy(dim_l, sub_xy(set_xy(1.), off_l)));
	xy_t r = bp;
	if (!std::isnan(e->link_ratio.x)) r.x = c0.x + (c1.x - c0.x) * e->link_ratio.x;
	if (!std::isnan(e->link_ratio.y)) r.y = c0.y + (c1.y - c0.y) * e->link_ratio.y;
	return r;
}

xy_t gui_layout_get_link_pos(gui_layout_t *layout, int id)
{
	// The chain of links is followed without recursion; a chain longer than the element count is a cycle
	thread_local std::vector<int> chain;
	chain.clear();
	for (int cur = id; get_elem(layout, cur);)
	{
		const int next = layout->elem[cur]->link_pos_id;
		if (get_elem(layout, next) == NULL) break;
		// Without a cycle an element appears at most once, so the chain can't reach the size of
		// the table while another link still follows.
		if (chain.size() >= layout->elem_as)
		{
			wrfprintf(stderr, "Element #%d is linked to itself through link_pos_id, its base is (0, 0)\n",
			          id);
			return xy(0., 0.);
		}
		chain.push_back(cur);
		cur = next;
	}

	xy_t base = xy(0., 0.);
	// Worked from the root back to the element, because each base needs the one before it. If 3
	// links to 2 and 2 to 1, the chain is 3, 2: the base of 2 comes from 1, then that of 3 from 2.
	for (size_t i = chain.size(); i-- > 0;)
	{
		layout_elem_t *e = layout->elem[chain[i]];
		const int l = e->link_pos_id;
		base = base_from_link(e, base, get_elem_pos(layout, l), get_elem_dim(layout, l), layout->elem[l]->off);
	}
	return base;
}

rect_t gui_layout_elem_comp_area(gui_layout_t *layout, int id)
{
	layout_elem_t *e = get_elem(layout, id);
	if (e == NULL) return rect(xy(0., 0.), xy(0., 0.));
	const xy_t bp = add_xy(gui_layout_get_link_pos(layout, id), get_elem_pos(layout, id)),
	           d = get_elem_dim(layout, id);
	// off is the part of the size lying before the element's point: at position 10 with size 4, an
	// offset of 0 gives 10 to 14, 0.5 gives 8 to 12 and 1 gives 6 to 10.
	return rect(sub_xy(bp, mul_xy(d, e->off)), add_xy(bp, mul_xy(d, sub_xy(set_xy(1.), e->off))));
}

rect_t gui_layout_elem_comp_area_os(gui_layout_t *layout, int id, xy_t extra)
{
	rect_t r = gui_layout_elem_comp_area(layout, id);
	if (layout == NULL) return r;
	// From layout to world units: with scale 2, offset (10, 10) and no extra, the corner (1, 1)
	// lands on (12, 12).
	const xy_t s = set_xy(layout->scale), o = add_xy(layout->offset, extra);
	return rect(mad_xy(r.p0, s, o), mad_xy(r.p1, s, o));
}

// ---- Fitting ----

// The rectangle of shape e inside area placed by ratio, and its scale k.
static rect_t fit_shape(rect_t e, xy_t ratio, rect_t area, double *k_out)
{
	const xy_t E = get_rect_dim(e), T = get_rect_dim(area);
	double k = INFINITY;
	// The smaller of the two scales wins, so the shape fits both ways. A 4 by 2 shape in a 10 by
	// 10 area has 2.5 and 5, takes 2.5 and becomes 10 by 5; ratio 0.5 then leaves 2.5 above and
	// below.
	if (E.x > 0.) k = T.x / E.x;
	if (E.y > 0. && T.y / E.y < k) k = T.y / E.y;
	// A side of 0 sets no limit; when both are 0 the scale is still infinite and becomes 0.
	if (!std::isfinite(k)) k = 0.;
	const xy_t F = mul_xy(E, set_xy(k));
	const xy_t lo = add_xy(min_xy(area.p0, area.p1), mul_xy(ratio, sub_xy(T, F)));
	*k_out = k;
	return rect(lo, add_xy(lo, F));
}

rect_t fit_sublayout_into_area(gui_layout_t *layout, int id, int apply, xy_t ratio, rect_t area)
{
	if (get_elem(layout, id) == NULL)
	{
		wrfprintf(stderr, "Invalid element #%d for sublayout in fit_sublayout_into_area()\n", id);
		return area;
	}
	const rect_t e = gui_layout_elem_comp_area(layout, id);
	double k;
	const rect_t r = fit_shape(e, ratio, area, &k);
	if (apply)
	{
		layout->scale = k;
		// Chosen so that the element's centre, scaled by k and moved by the offset, falls on the
		// centre of r. e was taken in layout units, so the former scale and offset play no part.
		layout->offset = sub_xy(get_rect_centre(r), mul_xy(set_xy(k), get_rect_centre(e)));
	}
	return r;
}

rect_t fit_sublayout_into_layout_rect(gui_layout_t *top, int top_id, gui_layout_t *sub, int sub_id, xy_t ratio)
{
	const rect_t zero = rect(xy(0., 0.), xy(0., 0.));
	if (get_elem(top, top_id) == NULL)
	{
		wrfprintf(stderr, "Invalid element #%d for toplayout in fit_sublayout_into_layout_rect()\n", top_id);
		return zero;
	}
	if (get_elem(sub, sub_id) == NULL)
	{
		wrfprintf(stderr, "Invalid element #%d for sublayout in fit_sublayout_into_layout_rect()\n", sub_id);
		return zero;
	}
	// The target is a world area, so top must have its own scale and offset before sub is fitted
	// into it.
	return fit_sublayout_into_area(sub, sub_id, 1, ratio, gui_layout_elem_comp_area_os(top, top_id, xy(0., 0.)));
}

xy_t fit_area_into_layout_rect(gui_layout_t *layout, int id, double *scale_out, xy_t ratio, rect_t area)
{
	if (get_elem(layout, id) == NULL)
	{
		wrfprintf(stderr, "Invalid element #%d for layout in fit_area_into_layout_rect()\n", id);
		if (scale_out) *scale_out = 1.;
		return xy(0., 0.);
	}
	double k;
	const rect_t r = fit_shape(area, ratio, gui_layout_elem_comp_area_os(layout, id, xy(0., 0.)), &k);
	if (scale_out) *scale_out = k;
	// The result is an offset: a point p of area is drawn at p * k plus it. The layout itself
	// isn't changed.
	return sub_xy(get_rect_centre(r), mul_xy(set_xy(k), get_rect_centre(area)));
}

// ---- Duplication ----

void gui_layout_duplicate_elem(gui_layout_t *layout, int src_id, int dst_id)
{
	layout_elem_t *src = get_elem(layout, src_id);
	if (src == NULL || dst_id < 0 || dst_id > LAYOUT_ID_MAX) return;
	if (get_elem(layout, dst_id))
	{
		wrfprintf(stdout, "ID #%d is already taken, no duplication done.\n", dst_id);
		return;
	}
	if (!grow_to_hold((void **)&layout->elem, &layout->elem_as, sizeof(layout_elem_t *), dst_id)) return;
	src = layout->elem[src_id];
	layout_elem_t *d = layout->elem[dst_id];
	// A record left in the slot with no valid type is emptied and used again.
	if (d)
		free_layout_elem(d);
	else
		d = layout->elem[dst_id] = (layout_elem_t *)malloc(sizeof(layout_elem_t));
	if (d == NULL) return;
	*d = *src;
	// After the plain copy of the record its pointers are still those of the source; they are
	// cleared at once, so that the two elements never free the same memory.
	d->used = 0;
	d->resize_state = NULL;
	d->data = NULL;
	d->label = NULL;
	// Copies the whole allocation rather than the string, so reserved space is kept and label_as
	// stays true.
	if (src->label && (d->label = (char *)malloc(src->label_as))) memcpy(d->label, src->label, src->label_as);
	if (d->label == NULL) d->label_as = 0;

	if (src->type == gui_type_knob && src->data)
	{
		const knob_t *sk = (const knob_t *)src->data;
		knob_t *k = (knob_t *)calloc(1, sizeof(knob_t));
		if (k)
		{
			*k = *sk;
			// The copied knob needs its own strings: the name must follow the new element's label,
			// and the format and unit are freed with each knob.
			k->name = d->label;
			k->fmt = sk->fmt ? strdup(sk->fmt) : NULL;
			k->unit = sk->unit ? strdup(sk->unit) : NULL;
			// The text buffer belongs to the source's field, so the copy starts with an empty,
			// closed one.
			memset(&k->edit, 0, sizeof(k->edit));
			k->edit.max_scale = 1e30;
			k->edit_open = 0;
		}
		d->data = k;
	}
	else if (src->type == gui_type_selmenu && src->data)
	{
		d->data = malloc(sizeof(ctrl_selectmenu_state_t));
		if (d->data) memcpy(d->data, src->data, sizeof(ctrl_selectmenu_state_t));
	}
	else if (src->type == gui_type_textedit)
		d->data = new_text_field(NULL);
	// Lines parsed next without an elem line apply to the copy.
	layout->cur_elem_id = dst_id;
}

// ---- Registry ----

void gui_layout_registry_add(gui_layout_t *layout, const char *name)
{
	const int64_t frame = fb ? fb->frame_count : 0;
	// Entries are taken only in the frame of the last reset and the one after: reset in frame 10,
	// adding works in 10 and 11 and stops at 12. The list thus can't grow for ever once nothing
	// resets it.
	if (!layout_reg.enabled || name == NULL || layout_reg.reset_frame + 1 < frame) return;
	if (layout_reg.count >= layout_reg.alloc)
	{
		const int n = layout_reg.alloc < 8 ? 8 : layout_reg.alloc * 2;
		void *p = realloc(layout_reg.entry, (size_t)n * sizeof(layout_reg_entry_t));
		if (p == NULL) return;
		layout_reg.entry = (layout_reg_entry_t *)p;
		layout_reg.alloc = n;
	}
	layout_reg_entry_t *e = &layout_reg.entry[layout_reg.count];
	snprintf(e->name, sizeof(e->name), "%s", name);
	e->layout = layout;
	// The list is filled anew after each reset, so the index of the selected layout is found again
	// by its pointer.
	if (layout && layout == layout_reg.selected) layout_reg.sel_index = layout_reg.count;
	layout_reg.count++;
}

void gui_layout_registry_reset(void)
{
	if (layout_reg.entry) memset(layout_reg.entry, 0, (size_t)layout_reg.alloc * sizeof(layout_reg_entry_t));
	layout_reg.count = 0;
	layout_reg.reset_frame = fb ? fb->frame_count : 0;
	// Registration is off until the first reset; the allocation is kept for the next filling.
	layout_reg.enabled = 1;
}
