// Control rows and the sequence selection.
#include "vantorlib/gui/ctrl_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vantorlib/gui/controls.h"
#include "vantorlib/text/string_parse.h"

// Runs rows of checkboxes, radios and knobs by shifting one box a fixed step per index, calling
// the single-control function on it and merging the results. The second half keeps a selection as
// one byte per item, plus the anchor and last index that range clicks work from.
// init_seq_selection has to run first; after a failed allocation or free_seq_selection the
// validity test fails, so clicks do nothing and the queries report an empty selection.
static rect_t array_box(rect_t box, int i, double step_x, double step_y)
{
	return rect_move(box, xy(i * step_x, i * step_y));
}

static lrgb_t array_colour(const lrgb_t *colours, int colour_count, int i)
{
	if (colours == NULL || colour_count < 1) return lrgb_t{};
	return colours[i % colour_count];
}

int get_state_checkbox_array(const int *states, int n)
{
	if (n < 1 || states == NULL) return 0;
	for (int i = 1; i < n; i++)
		if (states[i] != states[0]) return 2;
	return states[0];
}

int ctrl_array_checkbox(int *states, int n, const char *const *labels, const lrgb_t *colours, int colour_count,
                        double step_x, double step_y, rect_t box)
{
	int ret = 0;
	for (int i = 0; i < n; i++)
		ret |= ctrl_checkbox(&states[i], labels ? labels[i] : NULL, array_colour(colours, colour_count, i),
		                     array_box(box, i, step_x, step_y));
	return ret;
}

int ctrl_array_checkbox_with_all(int *states, int n, const char *all_label, lrgb_t all_colour,
                                 const char *const *labels, const lrgb_t *colours, int colour_count, double step_x,
                                 double step_y, rect_t box)
{
	int all = get_state_checkbox_array(states, n);
	// States 1, 0, 1 give all = 2, which a click turns into 1, so a partly ticked row becomes
	// fully ticked. The row runs after this and so already shows the new values.
	if (ctrl_checkbox(&all, all_label, all_colour, box) && n > 0)
		for (int i = 0; i < n; i++) states[i] = all;
	return ctrl_array_checkbox(states, n, labels, colours, colour_count, step_x, step_y,
	                           array_box(box, 1, step_x, step_y));
}

int ctrl_array_radio(int *selected, int n, const char *const *labels, const lrgb_t *colours, int colour_count,
                     double step_x, double step_y, rect_t box)
{
	int ret = 0;
	for (int i = 0; i < n; i++)
		if (ctrl_radio(selected && *selected == i, labels ? labels[i] : NULL,
		               array_colour(colours, colour_count, i), array_box(box, i, step_x, step_y)))
		{
			// Stored inside the loop, so radios after i compare with the new choice in this same
			// call, while those before it already ran with the old one.
			if (selected) *selected = i;
			ret = 1;
		}
	return ret;
}

int ctrl_array_knob(double *values, knob_t *knobs, int n, const lrgb_t *colours, int colour_count, double step_x,
                    double step_y, rect_t box)
{
	int ret = 0;
	for (int i = 0; i < n; i++)
		ret |= ctrl_knob(values ? &values[i] : NULL, &knobs[i], array_colour(colours, colour_count, i),
		                 array_box(box, i, step_x, step_y));
	return ret;
}

int ctrl_checkbox_subknob(double *value, knob_t *knob, lrgb_t colour, double s, int row, int subrow, rect_t box)
{
	double a, b, c, d;
	string_parse_fractional_12("0;8;6", &a);
	string_parse_fractional_12("0;2", &b);
	string_parse_fractional_12("0;2;3", &c);
	string_parse_fractional_12("0;1;6", &d);
	// Read as base-twelve digits, d is 1/12 + 6/144 = 1/8, the knob's side in units of s. A row
	// lowers y1 by s, a subrow by c * s.
	const double x0 = box.p0.x + a * s, y1 = box.p1.y - b * s - row * s - c * subrow * s;
	return ctrl_knob(value, knob, colour, rect(xy(x0, y1 - d * s), xy(x0 + d * s, y1)));
}

void init_seq_selection(seq_selection_t *sel, int n)
{
	// An earlier flags pointer is overwritten here, so a selection in use must go through
	// free_seq_selection first.
	memset(sel, 0, sizeof(*sel));
	sel->anchor = -1;
	if (n > 0)
	{
		sel->flags = (uint8_t *)calloc((size_t)n, 1);
		if (sel->flags) sel->alloc = sel->count = n;
	}
}

void free_seq_selection(seq_selection_t *sel)
{
	if (sel == NULL) return;
	free(sel->flags);
	memset(sel, 0, sizeof(*sel));
}

static int seq_selection_valid(const seq_selection_t *sel)
{
	return sel && sel->flags && sel->alloc > 0 && sel->count > 0 && sel->count <= sel->alloc;
}

static void seq_set_range(seq_selection_t *sel, int a, int b, uint8_t v)
{
	a = std::max(a, 0);
	b = std::min(b, sel->count - 1);
	for (int i = a; i <= b; i++) sel->flags[i] = v;
}

void seq_selection_click_process(seq_selection_t *sel, int i, int range, int toggle)
{
	if (!seq_selection_valid(sel)) return;
	if (range)
	{
		if (sel->anchor < 0 || sel->last >= sel->count) return;
		// The previous range is cleared before the new one is set, so it can shrink: anchor 3 and
		// last 7 followed by a click on 5 clear 3..7 and set 3..5. Flags outside the old range
		// stay.
		if (sel->last >= 0)
			seq_set_range(sel, std::min(sel->anchor, sel->last), std::max(sel->anchor, sel->last), 0);
		sel->last = std::clamp(i, 0, sel->count - 1);
		seq_set_range(sel, std::min(std::min(sel->anchor, sel->count - 1), std::max(i, 0)),
		              std::max(sel->anchor, sel->last), 1);
	}
	else if (toggle)
	{
		if (i < 0 || i >= sel->count) return;
		sel->flags[i] = !sel->flags[i];
		// The anchor moves even when the toggle deselected i, so the next range starts from i.
		sel->anchor = sel->last = i;
	}
	else
	{
		memset(sel->flags, 0, (size_t)sel->count);
		// A click outside the items leaves no anchor, so range clicks are ignored until a plain
		// click or toggle sets one.
		if (i >= 0 && i < sel->count)
		{
			sel->flags[i] = 1;
			sel->anchor = sel->last = i;
		}
		else
			sel->anchor = sel->last = -1;
	}
}

int seq_selection_sel_count(const seq_selection_t *sel)
{
	if (!seq_selection_valid(sel)) return 0;
	int n = 0;
	for (int i = 0; i < sel->count; i++) n += sel->flags[i] != 0;
	return n;
}

int seq_selection_find_first(const seq_selection_t *sel)
{
	if (!seq_selection_valid(sel)) return -1;
	for (int i = 0; i < sel->count; i++)
		if (sel->flags[i]) return i;
	return -1;
}

int seq_selection_find_last(const seq_selection_t *sel)
{
	if (!seq_selection_valid(sel)) return -1;
	for (int i = sel->count - 1; i >= 0; i--)
		if (sel->flags[i]) return i;
	return -1;
}
