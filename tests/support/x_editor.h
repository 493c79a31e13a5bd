// The real editor on a virtual X server, driven by X events at the pixels where it draws its controls: the server,
// the editor's start and end, xdotool, the window's place and its screen, and where the menu entries, the console's
// field and Run button and the Quit button are drawn for a window of a given size. The free functions serve tests
// that start the server and the editor themselves.
#pragma once

#include <sys/types.h>

#include <functional>
#include <source_location>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

// Seconds on a steady clock.
inline double vn_x_now_s()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs xdotool (or another X client) on display with its arguments, its output into *out; its exit status.
int vn_x_client(int display, const std::vector<std::string> &args, std::string *out = nullptr);

// Starts exe, forked, as the editor in dir on the virtual X server display with the argument arg (none for NULL):
// HOME dir, its data folder dir/share, its output in dir/out.txt and dir/err.txt, the real boxes, the built
// resources, no sound card, then env; in_child runs in the child just before the program. Its pid (-1: no child).
pid_t vn_x_start_editor(const std::string &dir, int display, const char *exe, const char *arg,
                        const std::vector<std::pair<std::string, std::string>> &env = {},
                        const std::function<void()> &in_child = nullptr);

// A point of the window, in its pixels.
struct vn_x_point
{
	int x = -1, y = -1;
};

// Where a window is on the screen, and its size.
struct vn_x_place
{
	int x = -1, y = -1, w = 0, h = 0;
};

// The editor's window on display as it is now ("" while there is none): looked up each time it is used, since SDL
// may make the window again for its renderer, which leaves an id found earlier pointing at nothing. The newest id.
std::string vn_x_window(int display);
// The editor's window's place on the screen into *p: false while it has none (no window, or not placed yet).
bool vn_x_geometry(int display, vn_x_place *p);
// The pointer moved to window pixel p; the same and a click of the left button there.
void vn_x_move(int display, vn_x_point p);
void vn_x_click(int display, vn_x_point p);

// The virtual screen as the server wrote it (its screen file, data), with the editor's window at (x, y).
struct vn_x_screen
{
	int x = 0, y = 0;
	std::string data;
	// The colour (0xRRGGBB) at window pixel p; -1 where there is none.
	long at(vn_x_point p) const;
};

// An editor on a virtual X server of 1280 x 800, in the folder dir, started as vn_x_start_editor starts it. start()
// starts the server and the editor (with arg, none for an empty string, and env; exe the program) and waits for its
// window: false with a failure said (both ended) when it does not come. in_child runs in the editor's child.
struct vn_x_editor
{
	std::string dir, fbdir;
	int display = 0;
	pid_t xvfb = -1, ed = -1;
	int status = -1; // the editor's exit status once ended()
	bool start(const std::string &folder, const char *exe, const std::string &arg = "",
	           const std::vector<std::pair<std::string, std::string>> &env = {},
	           const std::function<void()> &in_child = nullptr);
	// The editor's window (its newest id: SDL may make it again), "" while there is none.
	std::string window() const { return vn_x_window(display); }
	// The window's place on the screen and its size: false while it has none.
	bool geometry(vn_x_place *p) const { return vn_x_geometry(display, p); }
	// The screen now, and its colour (0xRRGGBB) at window pixel p (-1 where there is none).
	vn_x_screen screen() const;
	long pixel(vn_x_point p) const;
	// A click of the left button at window pixel p; keys ("F3", "Return") and text typed into the focused window.
	void click(vn_x_point p) const { vn_x_click(display, p); }
	void key(const std::string &name) const;
	void type(const std::string &text) const;
	// Polls cond until it holds (false at the caller's line once the wait's bound passed, or once the editor ended
	// without it).
	bool until(const std::function<bool()> &cond, const std::string &what,
	           const std::source_location &at = std::source_location::current()) const;
	// True once the editor ended within seconds, its status in status.
	bool ended_within(double seconds);
	// SIGKILL to the editor if it runs, the server ended.
	void finish();
	std::string out() const;
	std::string err() const;
	~vn_x_editor() { finish(); }
};

// A dialog's layout as the editor makes it: its text, name, scale and offset.
struct vn_x_layout
{
	const char *const *src;
	int lines;
	const char *name;
	double scale, offset_x, offset_y;
};

// Where the editor draws, in a window of w x h pixels: the title of menu title and its entry label (opened), the
// centre of element id of a dialog's layout where the dialog first shows, the main window's Quit button. False
// when it cannot be told.
bool vn_x_menu_pixels(const char *title, const char *label, vn_x_point *t, vn_x_point *e);
bool vn_x_layout_pixel(int w, int h, const vn_x_layout &layout, int id, vn_x_point *p);
// The same element's box: its top-left and bottom-right pixels.
bool vn_x_layout_area(int w, int h, const vn_x_layout &layout, int id, vn_x_point *p0, vn_x_point *p1);
bool vn_x_quit_pixel(int w, int h, vn_x_point *quit);
