// Input messages from a host program, one per line, applied to the input state with a focused text field.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/module_host.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/zoom.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("module_host");
	init_tls_fb(xyi(64, 48));
	init_mouse();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	textedit_t te{}; // a zeroed record, as the toolkit expects
	textedit_init(&te, 1);
	cur_textedit = &te;
	const std::string all((const char *)data, size);
	size_t a = 0;
	while (a <= all.size())
	{
		size_t b = all.find('\n', a);
		if (b == std::string::npos) b = all.size();
		int changed = 0;
		pemu_vn_parse_inputs(all.substr(a, b - a).c_str(), &changed);
		a = b + 1;
	}
	mouse_pre_event_proc(&mouse);
	textedit_free(&te);
	return 0;
}
