/*
 * Runs the editor as a child process on an Xvfb server and works it from outside: input goes out
 * as xdotool commands, and colours come back from the screen file under fbdir. start() brings up
 * the server, then the editor, then waits until its window has a place. Clicks, keys and pixel
 * reads look the window up afresh. until() stops early when the editor ends, and ended_within() or
 * finish() collects its status. The functions that compute positions run the editor's own drawing
 * and layout code in the test process through its globals, so they must not run beside other code
 * that uses those.
 */
#include "support/x_editor.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/commands/controls.h"
#include "app/document/front_end.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/dialog_common.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "support/editor_controls.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/mouse.h"
#include "app/ui/view_render.h"
#include "vantorlib/gui/zoom.h"

int vn_x_client(int display, const std::vector<std::string> &args, std::string *out)
{
	std::string cmd = "DISPLAY=:" + std::to_string(display);
	// Single quotes keep spaces and $ from the shell, so an argument must not hold a single quote
	// itself: key F3 on display 5 becomes DISPLAY=:5 'xdotool' 'key' 'F3'.
	for (const std::string &a : args) cmd += " '" + a + "'";
	FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
	if (!p) return -1;
	char buf[256];
	std::string got;
	while (fgets(buf, sizeof buf, p)) got += buf;
	if (out) *out = got;
	const int status = pclose(p);
	// A client that is not installed gives the shell's 127; -1 is left for a failed popen or a
	// shell ended by a signal.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t vn_x_start_editor(const std::string &dir, int display, const char *exe, const char *arg,
                        const std::vector<std::pair<std::string, std::string>> &env,
                        const std::function<void()> &in_child)
{
	const pid_t ed = fork();
	// The parent leaves here with the pid or -1. What follows runs in the child, which must end by
	// exec or _exit, so that the test's exit handlers and copied stdio buffers do not run twice.
	if (ed != 0) return ed;
	// dir is used again after this, so it must be an absolute path.
	if (chdir(dir.c_str()) != 0) _exit(127);
	setenv("HOME", dir.c_str(), 1);
	setenv("XDG_DATA_HOME", (dir + "/share").c_str(), 1);
	setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
	unsetenv("SDL_VIDEODRIVER");
	unsetenv("GLIMMERQUILL_DIALOG_SCRIPT"); // the real boxes
	unsetenv("GLIMMERQUILL_RESOURCES");
	setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // the X libraries' own allocations at exit
	const std::string supp = dir + "/tsan.supp"; // the software GL driver's threads are not ours
	vn_test_write_file(supp, "race:swrast_dri.so\n");
	setenv("TSAN_OPTIONS", ("suppressions=" + supp).c_str(), 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	// Set last, so that a caller's pair wins over the settings above and can bring back a variable
	// just removed, such as GLIMMERQUILL_DIALOG_SCRIPT.
	for (auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
	if (!freopen((dir + "/out.txt").c_str(), "w", stdout) || !freopen((dir + "/err.txt").c_str(), "w", stderr))
		_exit(127);
	if (in_child) in_child();
	// A NULL arg ends the list early, so the editor gets no argument. execl returns only on
	// failure, which the parent sees as an exit with 127.
	execl(exe, exe, arg, (char *)NULL);
	_exit(127);
}

bool vn_x_editor::start(const std::string &folder, const char *exe, const std::string &arg,
                        const std::vector<std::pair<std::string, std::string>> &env,
                        const std::function<void()> &in_child)
{
	dir = folder;
	fbdir = dir + "/fb";
	mkdir(fbdir.c_str(), 0700);
	if ((xvfb = vn_test_start_xvfb("1280x800x24", fbdir.c_str(), &display)) <= 0)
	{
		ADD_FAILURE() << "Xvfb did not start";
		return false;
	}
	if ((ed = vn_x_start_editor(dir, display, exe, arg.empty() ? NULL : arg.c_str(), env, in_child)) <= 0)
	{
		finish();
		ADD_FAILURE() << "the editor could not be started";
		return false;
	}
	vn_x_place p;
	if (until([&] { return geometry(&p); }, "the editor's window")) return true;
	// The editor is ended before its stderr is quoted; that is a file in dir, so err() can still
	// read it.
	finish();
	ADD_FAILURE() << "no window: " << err();
	return false;
}

std::string vn_x_window(int display)
{
	std::string found, newest;
	vn_x_client(display, {"xdotool", "search", "--name", "Glimmerquill"}, &found);
	unsigned long best = 0;
	for (size_t at = 0; at < found.size();)
	{
		const size_t end = found.find('\n', at);
		const std::string id = found.substr(at, end == std::string::npos ? std::string::npos : end - at);
		const unsigned long n = strtoul(id.c_str(), NULL, 10);
		// Ids are compared as numbers, since as text "9" would come after "10". A line that is no
		// number gives 0 and is never taken.
		if (n > best) best = n, newest = id;
		at = end == std::string::npos ? found.size() : end + 1;
	}
	return newest;
}

bool vn_x_geometry(int display, vn_x_place *p)
{
	*p = vn_x_place{};
	const std::string win = vn_x_window(display);
	if (win.empty()) return false;
	std::string g;
	vn_x_client(display, {"xdotool", "getwindowgeometry", "--shell", win}, &g);
	auto field = [&](const char *name)
	{
		// The newline before the name makes it match at the start of a line only, and the 2 skips
		// that newline and the "=". The first line of the output cannot match; xdotool prints
		// WINDOW there.
		const size_t at = g.find(std::string("\n") + name + "=");
		return at == std::string::npos ? -1 : atoi(g.c_str() + at + strlen(name) + 2);
	};
	p->x = field("X"), p->y = field("Y"), p->w = field("WIDTH"), p->h = field("HEIGHT");
	// A missing field is -1, so a window reaching past the screen's left or top edge also counts
	// as not placed.
	return p->x >= 0 && p->y >= 0 && p->w > 0 && p->h > 0;
}

void vn_x_move(int display, vn_x_point p)
{
	vn_x_client(display, {"xdotool", "mousemove", "--window", vn_x_window(display), std::to_string(p.x),
	                      std::to_string(p.y)});
}

void vn_x_click(int display, vn_x_point p)
{
	vn_x_move(display, p);
	vn_x_client(display, {"xdotool", "click", "1"});
}

vn_x_screen vn_x_editor::screen() const
{
	vn_x_screen sc;
	vn_x_place p;
	// Without a place data stays empty, and at() then gives -1 for every point.
	if (geometry(&p)) sc.x = p.x, sc.y = p.y, sc.data = vn_test_read_file(fbdir + "/Xvfb_screen0");
	return sc;
}

long vn_x_screen::at(vn_x_point p) const
{
	const std::string &shot = data;
	if (shot.size() < 100) return -1;
	auto be32 = [&](size_t o)
	{
		return (uint32_t)(uint8_t)shot[o] << 24 | (uint32_t)(uint8_t)shot[o + 1] << 16 |
		       (uint32_t)(uint8_t)shot[o + 2] << 8 | (uint8_t)shot[o + 3];
	};
	// the window dump's header: sizes, the pixels' byte order and the masks of their colours
	const uint32_t header = be32(0), sw = be32(16), sh = be32(20), lsb_first = be32(28) == 0, bpl = be32(48),
	               masks[3] = {be32(56), be32(60), be32(64)}, colours = be32(76);
	// The colour map's entries take 12 bytes each and a pixel 4. With a header of 160, 256
	// colours, rows of 5120 bytes and the window at (10, 20), point (5, 2) is at 160 + 3072 + 22 *
	// 5120 + 15 * 4 = 115932.
	const size_t o = header + (size_t)colours * 12 + (size_t)(y + p.y) * bpl + (size_t)(x + p.x) * 4;
	if (p.x < 0 || p.y < 0 || (uint32_t)(x + p.x) >= sw || (uint32_t)(y + p.y) >= sh || o + 3 >= shot.size())
		return -1;
	uint32_t v = be32(o);
	// be32 took the first byte as the highest; bytes C0 86 80 00 of an LSB-first server become
	// 0x008086C0 here.
	if (lsb_first) v = __builtin_bswap32(v);
	long rgb = 0;
	for (uint32_t m : masks)
	{
		// The mask's trailing zeros say how far to shift its colour down; the count is undefined
		// for 0, hence the test of m.
		const uint32_t c = m ? (v & m) >> __builtin_ctz(m) : 0;
		rgb = rgb << 8 | (c & 255);
	}
	return rgb;
}

long vn_x_editor::pixel(vn_x_point p) const { return screen().at(p); }

void vn_x_editor::key(const std::string &name) const
{
	// --sync waits for the focus to arrive; without it the key could go out before the window has
	// it.
	vn_x_client(display, {"xdotool", "windowfocus", "--sync", window()});
	vn_x_client(display, {"xdotool", "key", name});
}

// Unlike key() this sets no focus: the window must have it already.
void vn_x_editor::type(const std::string &text) const
{
	vn_x_client(display, {"xdotool", "type", "--delay", "30", text});
}

bool vn_x_editor::until(const std::function<bool()> &cond, const std::string &what,
                        const std::source_location &at) const
{
	bool ended = false;
	const bool held = vn_wait_until(
	    what,
	    [&]()
	    {
		    if (cond()) return true;
		    siginfo_t si{};
		    // WNOWAIT leaves the ended child to be collected later by ended_within() or finish().
		    // With WNOHANG waitid also returns 0 when nothing ended, so si starts zeroed and
		    // si_pid decides.
		    ended = ed > 0 && waitid(P_PID, (id_t)ed, &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == ed;
		    return ended;
	    },
	    []() { usleep(20000); }, [&]() { return "the editor running; its stderr: " + err().substr(0, 2000); },
	    vn_wait_bound_s, at);
	// The editor may have met cond just before it ended, after the last poll, so cond is asked
	// once more.
	return held && (!ended || cond());
}

bool vn_x_editor::ended_within(double seconds)
{
	if (ed <= 0) return true;
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (std::chrono::steady_clock::now() < end)
	{
		if (waitpid(ed, &status, WNOHANG) == ed)
		{
			// The pid is collected and may be given to another process, so finish() must not
			// signal it.
			ed = -1;
			return true;
		}
		usleep(5000);
	}
	return false;
}

// May be called again, as the destructor does after a failed start(): each pid is reset once
// collected. The editor goes first, so that it does not lose its server while running.
void vn_x_editor::finish()
{
	if (ed > 0)
	{
		kill(ed, SIGKILL);
		waitpid(ed, &status, 0);
		ed = -1;
	}
	if (xvfb > 0)
	{
		kill(xvfb, SIGTERM);
		waitpid(xvfb, NULL, 0);
		xvfb = -1;
	}
}

std::string vn_x_editor::out() const { return vn_test_read_file(dir + "/out.txt"); }
std::string vn_x_editor::err() const { return vn_test_read_file(dir + "/err.txt"); }

bool vn_x_menu_pixels(const char *title, const char *label, vn_x_point *t, vn_x_point *e)
{
	const std::string fonts = vn_test_source_dir() + "/app/resources/generated/gfx/font/";
	bitmap_font_t font{};
	if (!font_load(&font, (fonts + "font16.png").c_str(), (fonts + "font16_limits.png").c_str(), -7)) return false;
	menu = menu_init(&menu_count, &font);
	int i = 0, x0 = 0, x1 = 0;
	while (i < menu_count && strcmp(menu[i].title, title) != 0) i++;
	bool found = i < menu_count && menu_title_span(&font, i, &x0, &x1);
	if (found)
	{
		t->x = (x0 + x1) / 2, t->y = menu_bar_height(&font) / 2;
		std::vector<uint32_t> screen(1280 * 800);
		// The entry's box is read only after its menu was drawn opened, here into a scratch
		// picture; a width of 0 counts as not found.
		menu_opened = i;
		draw_menu(screen.data(), 1280, 800, &font, -1);
		menu_opened = -1;
		menu_entry_t *m = find_menu_entry(&menu[i], 1, label);
		found = m && m->w > 0;
		if (found) e->x = m->x + m->w / 2, e->y = m->y + m->h / 2;
	}
	menu_free(menu, menu_count);
	menu = NULL;
	menu_count = 0;
	font_free(&font);
	return found;
}

bool vn_x_layout_area(int w, int h, const vn_x_layout &layout, int id, vn_x_point *p0, vn_x_point *p1)
{
	// The coordinate functions work from the globals fb and zc, so both stand for a w x h window
	// at zoom 1 until they are restored below.
	framebuffer_t *saved = fb, local{};
	const zoom_t saved_zc = zc;
	local.w = w, local.h = h;
	fb = &local;
	zc = init_zoom(&mouse, 1.);
	calc_screen_limits(&zc);
	gui_layout_t l{};
	dialog_make_layout(&l, layout.src, layout.lines, layout.name, layout.scale,
	                   xy(layout.offset_x, layout.offset_y));
	const rect_t a = sort_rect(gui_layout_elem_comp_area_os(&l, id, xy(0, 0)));
	// Layout y grows upwards and pixel y downwards, so the top-left pixel comes from the smaller x
	// and the larger y.
	const xy_t s0 = to_screen_coord_xy(xy(a.p0.x, a.p1.y)), s1 = to_screen_coord_xy(xy(a.p1.x, a.p0.y));
	p0->x = (int)lrint(s0.x), p0->y = (int)lrint(s0.y), p1->x = (int)lrint(s1.x), p1->y = (int)lrint(s1.y);
	free_gui_layout(&l);
	fb = saved;
	zc = saved_zc;
	return p0->x >= 0 && p1->x < w && p0->y >= 0 && p1->y < h && p0->x < p1->x && p0->y < p1->y;
}

bool vn_x_layout_pixel(int w, int h, const vn_x_layout &layout, int id, vn_x_point *p)
{
	vn_x_point p0, p1;
	if (!vn_x_layout_area(w, h, layout, id, &p0, &p1)) return false;
	p->x = (p0.x + p1.x) / 2, p->y = (p0.y + p1.y) / 2;
	return true;
}

bool vn_x_quit_pixel(int w, int h, vn_x_point *quit)
{
	const std::string fonts = vn_test_source_dir() + "/app/resources/generated/gfx/font/";
	bitmap_font_t bar{};
	if (!font_load(&bar, (fonts + "font16.png").c_str(), (fonts + "font16_limits.png").c_str(), -7)) return false;
	const int bar_h = menu_bar_height(&bar);
	font_free(&bar);
	editor_controls c;
	if (!c.make()) return false;
	const int saved_w = SCRN_W, saved_h = SCRN_H;
	// The controls are laid out below the menu bar, then moved down by its height: with h 800 and
	// a bar of 20, a control at y 300 of 780 is clicked at 320.
	SCRN_W = w, SCRN_H = h - bar_h;
	after_res_change(ctrl, text, NULL);
	const control_t &q = ctrl[CTRL_QUIT_BUTTON];
	quit->x = q.x + q.hit_x, quit->y = q.y + q.hit_y + bar_h;
	SCRN_W = saved_w, SCRN_H = saved_h;
	return quit->x > 0 && quit->x < w && quit->y > 0 && quit->y < h;
}
