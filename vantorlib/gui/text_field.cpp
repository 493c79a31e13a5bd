// Text field drawing.
#include "vantorlib/gui/text_field.h"

#include <cstdlib>

#include "vantorlib/gui/knob.h"

void textedit_free_with_scale_knob(textedit_t *te)
{
	if (te == NULL) return;
	if (te->zoom_knob)
	{
		textedit_free(&te->zoom_knob->edit);
		free(te->zoom_knob);
		te->zoom_knob = NULL;
	}
	textedit_free(te);
}

void ctrl_textedit_draw(textedit_t *te, lrgb_t colour, rect_t box) {}

int ctrl_textedit(textedit_t *te, lrgb_t colour, rect_t box)
{
	const int ret = ctrl_textedit_invis(te, box);
	ctrl_textedit_draw(te, colour, box);
	return ret;
}
