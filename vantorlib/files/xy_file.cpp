// Two-column text files of points.
#include "vantorlib/files/xy_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantorlib/core/memory.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/text/string_parse.h"

// Header line: separator="<sep>" x=<field> y=<field>. The separator may be of any length.
static int parse_xy_header(const char *line, std::string *sep, int *fx, int *fy)
{
	static const char prefix[] = "separator=\"";
	if (strncmp(line, prefix, sizeof(prefix) - 1) != 0) return 0;
	const char *start = line + sizeof(prefix) - 1;
	const char *quote = strchr(start, '"');
	if (quote == NULL || quote == start) // %[^"] needs at least one byte
		return 0;
	int x, y;
	if (sscanf(quote, "\" x=%d y=%d", &x, &y) != 2) return 0;
	sep->assign(start, (size_t)(quote - start));
	*fx = x;
	*fy = y;
	return 1;
}

xy_t *parse_xy_array_file(const char *path, xy_t **array, size_t *count)
{
	if (array == NULL || count == NULL) return NULL;
	free(*array);
	*array = NULL;
	*count = 0;

	size_t size = 0;
	char *text = (char *)load_raw_file_dos_conv(path, &size);
	if (text == NULL) return NULL;

	int linecount = 0;
	char **lines = arrayise_text(text, &linecount);
	if (lines == NULL)
	{
		free(text);
		return NULL;
	}

	std::string sep = "\t";
	int fx = 0, fy = 1, first = 0;
	if (linecount > 0 && parse_xy_header(lines[0], &sep, &fx, &fy)) first = 1;

	size_t n = (size_t)(linecount - first);
	*array = (xy_t *)calloc(n ? n : 1, sizeof(xy_t));
	if (*array)
	{
		// Fields are copied into scratch as long as the line, so no field is ever cut
		std::vector<char> field;
		for (size_t i = 0; i < n; i++)
		{
			const char *line = lines[first + i];
			field.resize(strlen(line) + 1);
			xy_t v = {0., 0.};
			if (string_get_field_fullarg(line, sep.c_str(), fx, field.data(), field.size()))
				v.x = atof(field.data());
			if (string_get_field_fullarg(line, sep.c_str(), fy, field.data(), field.size()))
				v.y = atof(field.data());
			(*array)[i] = v;
		}
		*count = n;
	}

	free(lines[0]);
	free(lines);
	return *array;
}
