// Layout text parsed line by line, every line given to the first knob as the layout editor's knob text, every
// element's geometry computed, the layout written back, parsed again and written again: the second writing must
// equal the first.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "vantorlib/gui/layout.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("layout");
	return 0;
}

static std::string parse_and_write(const std::vector<std::string> &lines, int geometry)
{
	std::vector<const char *> p;
	for (auto &s : lines) p.push_back(s.c_str());
	gui_layout_t l{};
	make_gui_layout(&l, p.data(), (int)p.size(), "fuzz");
	if (geometry)
	{
		// Every line also as the text of the layout editor's knob field, into the first knob
		for (size_t i = 0; i < l.elem_as && i < 4096; i++)
			if (l.elem[i] && l.elem[i]->type == gui_type_knob)
			{
				buffer_t messages{};
				for (auto &s : lines) gui_parse_knob_data_string(&l, (int)i, s.c_str(), &messages);
				free_buf(&messages);
				break;
			}
		for (size_t i = 0; i < l.elem_as && i < 4096; i++)
		{
			volatile rect_t r = gui_layout_elem_comp_area_os(&l, (int)i, xy(0, 0));
			(void)r;
			fit_sublayout_into_area(&l, (int)i, 1, xy(0.5, 0.5), rect(xy(-1, -1), xy(1, 1)));
		}
	}
	char *t = nullptr;
	size_t as = 0;
	sprint_gui_layout(&l, &t, &as);
	std::string out = t ? t : "";
	free(t);
	free_gui_layout(&l);
	return out;
}

static std::vector<std::string> split(const std::string &t)
{
	std::vector<std::string> out;
	size_t a = 0;
	for (size_t b; (b = t.find('\n', a)) != std::string::npos; a = b + 1) out.push_back(t.substr(a, b - a));
	if (a < t.size()) out.push_back(t.substr(a));
	return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string first = parse_and_write(split(std::string((const char *)data, size)), 1);
	const std::string second = parse_and_write(split(first), 0);
	const std::string third = parse_and_write(split(second), 0);
	if (second != third)
	{
		fprintf(fuzz_err, "fuzz_layout: writing is not stable:\n%s\n----\n%s\n", second.c_str(), third.c_str());
		abort();
	}
	return 0;
}
