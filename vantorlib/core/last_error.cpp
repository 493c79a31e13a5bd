// The calling thread's last error.
#include "vantorlib/core/last_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Keeps one error class and one message per thread, which each set overwrites and a clear resets,
// so threads never see each other's errors.
static thread_local char last_text[512];
static thread_local vn_error_class_t last_class = VN_ERR_NONE;

void vn_set_last_error(vn_error_class_t cls, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	vsnprintf(last_text, sizeof(last_text), format, args);
	va_end(args);

	// Strips every trailing CR and LF: "bad\r\n" shrinks from 5 to 3 characters, and a text of
	// line ends alone becomes empty.
	size_t n = strlen(last_text);
	while (n > 0 && (last_text[n - 1] == '\n' || last_text[n - 1] == '\r')) last_text[--n] = '\0';
	last_class = cls;
}

void vn_clear_last_error()
{
	last_text[0] = '\0';
	last_class = VN_ERR_NONE;
}

// The pointer is to the thread's own buffer, so the next set or clear on that thread changes the
// text behind it.
const char *vn_last_error_text() { return last_text; }

vn_error_class_t vn_last_error_class() { return last_class; }

const char *vn_error_class_name(vn_error_class_t cls)
{
	switch (cls)
	{
	case VN_ERR_NONE:
		return "no error";
	case VN_ERR_NOT_FOUND:
		return "file not found";
	case VN_ERR_IO:
		return "read or write error";
	case VN_ERR_FORMAT:
		return "unknown format";
	case VN_ERR_DAMAGED:
		return "damaged file";
	case VN_ERR_UNSUPPORTED:
		return "unsupported variant";
	case VN_ERR_TOO_LARGE:
		return "too large";
	case VN_ERR_MEMORY:
		return "out of memory";
	}
	// Reached only by values outside the enum, such as 99.
	return "unknown error";
}
