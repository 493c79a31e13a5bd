// Writing a layout back as layout text.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/text/string_parse.h"
#include "vantorlib/text/string_print.h"

// Two numbers are written as one when their bit patterns lie fewer than 1000001 units in the last place apart.
static int nearly_equal(double a, double b)
{
	const int64_t d = double_diff_ulp(a, b);
	return (d < 0 ? -d : d) < 1000001;
}

// A knob number with six significant digits, or all seventeen when six would not read back the same.
static const char *knob_number(char *buf, double v)
{
	snprintf(buf, 32, "%g", v);
	// 0.1 reads back the same from "0.1" and stays short, while 1/3 does not from "0.333333" and
	// gets seventeen digits. Both forms fit the callers' 32 bytes.
	if (strtod(buf, NULL) != v) snprintf(buf, 32, "%.17g", v);
	return buf;
}

// Builds the text by appending to *text, which grows as needed and belongs to the caller, who
// frees it. The values come first, then the elements in id order, each closed by a blank line.
void sprint_gui_layout(gui_layout_t *layout, char **text, size_t *alloc)
{
	if (layout == NULL || text == NULL || alloc == NULL) return;
	// One call may print three numbers, and each needs its own buffer until that call has copied
	// it.
	char a[32], b[32], c[32];
	// Starts the text over, so a reused buffer loses its old content and an empty layout gives an
	// empty string.
	sprintf_realloc(text, alloc, 0, "%s", "");

	int any = 0;
	for (int i = 0; i < layout->value_as; i++)
	{
		const layout_value_t *v = &layout->value[i];
		// Unset slots are skipped, but the others keep their index, since elements refer to values
		// by it.
		if (!v->set) continue;
		any = 1;
		sprintf_realloc(text, alloc, 1, "v %d\t%s", i, sprint_fractional_12(a, v->x));
		if (v->two) sprintf_realloc(text, alloc, 1, "\t%s", sprint_fractional_12(a, v->y));
		sprintf_realloc(text, alloc, 1, "\n");
	}
	if (any) sprintf_realloc(text, alloc, 1, "\n");

	for (size_t i = 0; i < layout->elem_as; i++)
	{
		const layout_elem_t *e = layout->elem[i];
		// The type must be in range because it indexes layout_elem_type_name.
		if (e == NULL || e->type == 0 || e->type >= gui_type_count) continue;
		sprintf_realloc(text, alloc, 1, "elem %d\ntype %s\n", (int)i, layout_elem_type_name[e->type]);
		if (e->label_set && e->label) sprintf_realloc(text, alloc, 1, "label %s\n", e->label);
		// Written as one less than label_as: 64 gives 63. Below 2 the result would not be
		// positive, so no line is written.
		if (e->label_alloc_set && e->label_as >= 2)
			sprintf_realloc(text, alloc, 1, "label_alloc %d\n", (int)(e->label_as - 1));

		// data is read as a knob_t only for knob elements.
		const knob_t *k = e->type == gui_type_knob ? (const knob_t *)e->data : NULL;
		if (k)
		{
			const char *name = knob_func_ptr_to_name(k->func);
			// A function without a known name is written as "linear".
			sprintf_realloc(text, alloc, 1, "knob %s %s %s %s", knob_number(a, k->min),
			                knob_number(b, k->default_value), knob_number(c, k->max),
			                name ? name : "linear");
			if (e->knob_fmt_set && k->fmt) sprintf_realloc(text, alloc, 1, " %s", k->fmt);
			sprintf_realloc(text, alloc, 1, "\n");
			if (k->arg_count > 0)
			{
				sprintf_realloc(text, alloc, 1, "knob_arg");
				for (int j = 0; j < k->arg_count && j < 4; j++)
					sprintf_realloc(text, alloc, 1, " %s", knob_number(a, k->args[j]));
				sprintf_realloc(text, alloc, 1, "\n");
			}
			if (k->unit) sprintf_realloc(text, alloc, 1, "knob_unit %s\n", k->unit);
		}

		if (e->link_pos_id >= 0)
		{
			// The anchor is added only if at least one ratio is a number and the anchor text is
			// not empty.
			if ((!std::isnan(e->link_ratio.x) || !std::isnan(e->link_ratio.y)) && e->link_anchor[0])
				sprintf_realloc(text, alloc, 1, "link_pos_id %d.%s\n", e->link_pos_id, e->link_anchor);
			else
				sprintf_realloc(text, alloc, 1, "link_pos_id %d\n", e->link_pos_id);
		}

		// A reference replaces the coordinates, so pos_val_id 3 gives "v3" and the element's own
		// pos is not written.
		if (e->pos_val_id >= 0)
			sprintf_realloc(text, alloc, 1, "pos\tv%d\n", e->pos_val_id);
		else
			sprintf_realloc(text, alloc, 1, "pos\t%s\t%s\n", sprint_fractional_12(a, e->pos.x),
			                sprint_fractional_12(b, e->pos.y));

		if (e->dim_val_id >= 0)
			sprintf_realloc(text, alloc, 1, "dim\tv%d\n", e->dim_val_id);
		else
		{
			sprintf_realloc(text, alloc, 1, "dim\t%s", sprint_fractional_12(a, e->dim.x));
			// One number stands for both when they are nearly equal. Position, in contrast, is
			// written with both.
			if (!nearly_equal(e->dim.x, e->dim.y))
				sprintf_realloc(text, alloc, 1, "\t%s", sprint_fractional_12(a, e->dim.y));
			sprintf_realloc(text, alloc, 1, "\n");
		}

		sprintf_realloc(text, alloc, 1, "off\t%s", sprint_fractional_12(a, e->off.x));
		// Same shortening as for dim: an offset of 0.5 in both directions gives a single number.
		if (!nearly_equal(e->off.x, e->off.y))
			sprintf_realloc(text, alloc, 1, "\t%s", sprint_fractional_12(a, e->off.y));
		sprintf_realloc(text, alloc, 1, "\n\n");
	}
}
