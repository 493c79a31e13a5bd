// The editor's window on a virtual X server, as the end-to-end tests drive it: X clients (xdotool) run against the
// server, the window looked up, its pixels read from the server's screen file, and where a menu title and one of
// its entries are drawn.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ui/bitmap_font.h"
#include "app/ui/menus.h"
#include "support/test_env.h"

// Runs an X client of the test (xdotool) on display with its arguments, its output into *out; its exit status.
inline int x_client(int display, const std::vector<std::string> &args, std::string *out = nullptr)
{
	std::string cmd = "DISPLAY=:" + std::to_string(display);
	for (const std::string &a : args) cmd += " '" + a + "'";
	FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
	if (!p) return -1;
	char buf[256];
	std::string got;
	while (fgets(buf, sizeof buf, p)) got += buf;
	if (out) *out = got;
	const int status = pclose(p);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The editor's window on display as it is now ("" while there is none): looked up each time it is used, since the
// window system may give the editor a new window after the first is shown (SDL makes it again for its renderer),
// which leaves an id found earlier pointing at nothing. The newest of those found.
inline std::string editor_window(int display)
{
	std::string found, newest;
	x_client(display, {"xdotool", "search", "--name", "Glimmerquill"}, &found);
	unsigned long best = 0;
	for (size_t at = 0; at < found.size();)
	{
		const size_t end = found.find('\n', at);
		const std::string id = found.substr(at, end == std::string::npos ? std::string::npos : end - at);
		const unsigned long n = strtoul(id.c_str(), NULL, 10);
		if (n > best) best = n, newest = id;
		at = end == std::string::npos ? found.size() : end + 1;
	}
	return newest;
}

// Where the editor's window is on the screen, and the colours of its pixels in the server's screen file.
struct window_place
{
	int x = -1, y = -1, w = 0, h = 0;
	// Looks the window up: false while it has no place on the screen.
	bool find(int display)
	{
		std::string geometry;
		x_client(display, {"xdotool", "getwindowgeometry", "--shell", editor_window(display)}, &geometry);
		auto field = [&](const char *name)
		{
			const size_t at = geometry.find(std::string("\n") + name + "=");
			return at == std::string::npos ? -1 : atoi(geometry.c_str() + at + strlen(name) + 2);
		};
		x = field("X"), y = field("Y"), w = field("WIDTH"), h = field("HEIGHT");
		return x >= 0 && y >= 0;
	}
	// The colour of window pixel (x, y) in shot, the X server's screen file: -1 where it has none.
	int64_t pixel(const std::string &shot, int px, int py) const
	{
		if (shot.size() < 100) return -1;
		auto be32 = [&](size_t o)
		{
			return (uint32_t)(uint8_t)shot[o] << 24 | (uint32_t)(uint8_t)shot[o + 1] << 16 |
			       (uint32_t)(uint8_t)shot[o + 2] << 8 | (uint8_t)shot[o + 3];
		};
		const uint32_t header = be32(0), sw = be32(16), sh = be32(20), bpl = be32(48), colours = be32(76);
		const size_t at = header + (size_t)colours * 12 + (size_t)(y + py) * bpl + (size_t)(x + px) * 4;
		if ((uint32_t)(x + px) >= sw || (uint32_t)(y + py) >= sh || at + 3 >= shot.size()) return -1;
		return (int64_t)be32(at) & 0xFFFFFF00;
	}
};

// Where the editor draws the menu title and its entry label in a window 1280 pixels wide: the title's centre into
// (*tx, *ty) and the entry's into (*ex, *ey), from the editor's own menus and font. False when there is no such
// entry.
inline bool menu_pixels(const char *title, const char *label, int *tx, int *ty, int *ex, int *ey)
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
		*tx = (x0 + x1) / 2, *ty = menu_bar_height(&font) / 2;
		std::vector<uint32_t> screen(1280 * 800);
		menu_opened = i;
		draw_menu(screen.data(), 1280, 800, &font, -1);
		menu_opened = -1;
		menu_entry_t *e = find_menu_entry(&menu[i], 1, label);
		found = e && e->w > 0;
		if (found) *ex = e->x + e->w / 2, *ey = e->y + e->h / 2;
	}
	menu_free(menu, menu_count);
	menu = NULL;
	menu_count = 0;
	font_free(&font);
	return found;
}
