// The calling thread's last error: a class and a text that a caller can show to the user.
// Readers of outside input (sound and image files, archives, project files) set it beside the message they
// print, so that a dialog can tell why a file did not open. Success does not clear it; callers clear it first.
#pragma once

typedef enum
{
	VN_ERR_NONE = 0,
	VN_ERR_NOT_FOUND,   // the file or resource does not exist or cannot be opened
	VN_ERR_IO,          // reading or writing failed
	VN_ERR_FORMAT,      // not a format this reader knows
	VN_ERR_DAMAGED,     // the format is known but the content is truncated or inconsistent
	VN_ERR_UNSUPPORTED, // a valid variant this reader does not handle
	VN_ERR_TOO_LARGE,   // sizes beyond what the reader accepts or memory allows
	VN_ERR_MEMORY,      // an allocation failed
} vn_error_class_t;

// Sets the thread's last error; the text is formatted like printf and kept up to 511 bytes, without a final newline.
void vn_set_last_error(vn_error_class_t cls, const char *format, ...) __attribute__((format(printf, 2, 3)));
void vn_clear_last_error();

// The thread's last error text ("" when none) and class (VN_ERR_NONE when none).
const char *vn_last_error_text();
vn_error_class_t vn_last_error_class();

// A short English name of an error class ("damaged file" and the like).
const char *vn_error_class_name(vn_error_class_t cls);
