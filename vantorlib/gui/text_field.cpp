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
