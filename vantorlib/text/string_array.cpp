// String arrays and line-array editing. A line array is rebuilt from text: its lines are printed one per line,
// the old array and its text are freed and the new text is split with arrayise_text.
#include "vantorlib/text/string_array.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vantorlib/core/memory.h"
#include "vantorlib/text/string_parse.h"

char **make_string_array_copy(const char *const *a, int n)
{
	if (a == NULL || n <= 0) return NULL;
	char **copy = (char **)calloc((size_t)n, sizeof(char *));
	if (copy)
		for (int i = 0; i < n; i++) copy[i] = make_string_copy(a[i]);
	return copy;
}

int find_string_in_string_array(const char *s, const char *const *a, int n)
{
	if (s == NULL || a == NULL) return -1;
	for (int i = 0; i < n; i++)
		if (a[i] && strcmp(a[i], s) == 0) return i;
	return -1;
}

static void append_line(std::string *text, const char *line)
{
	if (line) *text += line;
	*text += '\n';
}

// Frees the old array and its text and splits text into the new one.
static char **rebuild_line_array(char **lines, int *count, const std::string &text)
{
	if (lines)
	{
		free(lines[0]);
		free(lines);
	}

	char *block = make_string_copy_len_fullarg(text.data(), text.size());
	int new_count = 0;
	char **array = arrayise_text(block, &new_count);
	if (array == NULL) free(block);
	*count = new_count;
	return array;
}

char **string_array_insert_lines(char **lines, int *count, const char *const *new_lines, int n, int index)
{
	int old_count = (lines && count) ? *count : 0;
	if (index < 0) index = 0;
	if (index > old_count) index = old_count;
	if (n < 0 || new_lines == NULL) n = 0;

	std::string text;
	for (int i = 0; i < index; i++) append_line(&text, lines[i]);
	for (int i = 0; i < n; i++) append_line(&text, new_lines[i]);
	for (int i = index; i < old_count; i++) append_line(&text, lines[i]);

	int new_count = 0;
	char **r = rebuild_line_array(lines, &new_count, text);
	if (count) *count = new_count;
	return r;
}

char **string_array_insert_line(char **lines, int *count, const char *line, int index)
{
	const char *one[1] = {line};
	return string_array_insert_lines(lines, count, one, 1, index);
}

char **string_array_replace_line(char **lines, int *count, const char *line, int index)
{
	if (lines == NULL || count == NULL || index < 0 || index >= *count) return lines;

	std::string text;
	for (int i = 0; i < *count; i++) append_line(&text, i == index ? line : lines[i]);

	return rebuild_line_array(lines, count, text);
}
