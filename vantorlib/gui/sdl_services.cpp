// Dropped files, clipboard text and small SDL services.
#include "vantorlib/gui/sdl_services.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/platform/audio.h"
#include "vantorlib/platform/sdl_input.h"
#include "vantorlib/platform/sdl_system.h"

// Keeps a queue of dropped file paths and wraps clipboard reading, audio driver choice, version
// output and a message box. The event handler appends its own copy of each path, popping hands the
// oldest to the caller and leaves a hole, and freeing releases what remains. The three queue
// variables are shared without locking, so they must change together and from one thread at a
// time.
char **dropfile = NULL;
size_t dropfile_alloc = 0;
int dropfile_last = -1;

void dropfile_event_proc(vn_event_t ev)
{
	if (dropfile_alloc == 0) dropfile_last = -1;
	if (ev.type != VN_EV_DROP_FILE || ev.file == NULL) return;

	char *copy = strdup(ev.file);
	// Checked before the index moves, so running out of memory drops this path but leaves the
	// queue as it was.
	if (copy == NULL)
	{
		wrfprintf(stderr, "In dropfile_event_proc(): out of memory for \"%s\"\n", ev.file);
		return;
	}
	dropfile_last++;
	dropfile_alloc =
	    alloc_enough_pattern(&dropfile, (size_t)dropfile_last + 1, dropfile_alloc, sizeof(char *), 0, 1.5);
	dropfile[dropfile_last] = copy;
}

int dropfile_get_count(void)
{
	int count = 0;
	if (dropfile == NULL) return 0;
	// Popped entries are holes, so the count can be lower than dropfile_last + 1.
	for (int i = 0; i <= dropfile_last; i++) count += dropfile[i] != NULL;
	return count;
}

char *dropfile_pop_first(void)
{
	if (dropfile == NULL) return NULL;
	for (int i = 0; i <= dropfile_last; i++)
		if (dropfile[i])
		{
			char *path = dropfile[i];
			dropfile[i] = NULL;
			// The scan found no earlier path, so the queue is now empty and restarting loses
			// nothing.
			if (i == dropfile_last) dropfile_last = -1; // later drops start again at entry 0
			return path;
		}
	return NULL;
}

void dropfile_free_all(void)
{
	// Holes need no test, as free accepts NULL.
	for (int i = 0; dropfile && i <= dropfile_last; i++) free(dropfile[i]);
	free(dropfile);
	dropfile = NULL;
	dropfile_alloc = 0;
	dropfile_last = -1;
}

char *dos_to_unix_line_ends(const char *text)
{
	if (text == NULL) return NULL;
	const size_t n = strlen(text);
	// The result is never longer than the input, and the zero fill supplies the terminator
	// wherever the text ends.
	char *out = (char *)calloc(n + 1, 1);
	if (out == NULL) return NULL;
	size_t j = 0;
	for (size_t i = 0; i < n; i++)
	{
		// Looks at the last character written, so "a\r\nb" has its CR overwritten and becomes
		// "a\nb". A CR with no LF after it is kept.
		if (text[i] == '\n' && j > 0 && out[j - 1] == '\r')
			out[j - 1] = '\n';
		else
			out[j++] = text[i];
	}
	char *shrunk = (char *)realloc(out, j + 1);
	// If shrinking fails, the larger block is still valid and is returned instead.
	return shrunk ? shrunk : out;
}

char *sdl_get_clipboard_dos_conv(void)
{
	char *s = vn_clipboard_get();
	if (s == NULL) return NULL;
	char *out = dos_to_unix_line_ends(s);
	// SDL's string goes back through SDL's own free, while the converted copy is released with
	// plain free.
	vn_sdl_free(s);
	return out;
}

void sdl_init_audio_not_wasapi(void)
{
	for (int i = 0; i < vn_audio_driver_count(); i++)
	{
		const char *name = vn_audio_driver_name(i);
		if (name && strcmp(name, "wasapi") != 0)
		{
			if (vn_audio_restart(name) != 0)
				wrfprintf(stderr, "In sdl_init_audio_not_wasapi(): SDL_AudioInit(\"%s\") failed: %s\n",
				          name, vn_audio_error());
			// Only the first suitable driver is tried, even when it fails to start.
			return;
		}
	}
}

void sdl_print_sdl_version(void)
{
	int a, b, c;
	vn_sdl_version_compiled(&a, &b, &c);
	wrfprintf(stdout, "Compilation SDL version %d.%d.%d\n", a, b, c);
	vn_sdl_version_linked(&a, &b, &c);
	wrfprintf(stdout, "Linked SDL version %d.%d.%d %s\n", a, b, c, vn_sdl_revision());
}

void sdl_box_printf(const char *title, const char *format, ...)
{
	buffer_t s = {};
	va_list args;
	va_start(args, format);
	vbufprintf(&s, format, args);
	va_end(args);
	// Formatting that leaves no buffer still shows a box, with empty text.
	if (vn_sdl_message_box_info(title, s.buf ? s.buf : "") != 0)
		wrfprintf(stderr, "SDL_ShowSimpleMessageBox failed: %s\n", vn_sdl_error());
	free_buf(&s);
}
