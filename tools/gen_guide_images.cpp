// Pictures of the user guide, made by the editor itself: its frame runs with a window of SDL's dummy video driver,
// opens a generated chord and sweep, paints on it, opens a menu and a dialog, and the window's pixels after each
// step are written as PNG files.
//   gen_guide_images RESOURCES OUT_DIR    writes OUT_DIR/<picture>.png (RESOURCES: the editor's resources folder)
//   gen_guide_images --check DIR          exit 1 unless every picture is in DIR and decodes at the window's size
// The pictures depend on timing and fonts' rendering, so they are checked for presence and size, not pixels.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <climits>
#include <unistd.h>

#include "app/ui/menus.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/commands/recording.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "app/ui/import_thread.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/sound_write.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/gui/input_sys.h"

namespace
{
constexpr int WIN_W = 1000, WIN_H = 640;
const char *const pictures[] = {"main_window", "painted", "menu_tools", "dialog_save"};

// A chord of A3, C#4 and E4 with their overtones, then a rising sweep from 150 Hz to 5 kHz: 6 s at 44100 Hz.
std::vector<float> guide_sound(void)
{
	const int rate = 44100, n = rate * 6;
	std::vector<float> s(n);
	const double chord[3] = {220., 277.18, 329.63};
	double phase = 0.;
	for (int i = 0; i < n; i++)
	{
		const double t = (double)i / rate;
		double v = 0.;
		if (t < 3.)
		{
			const double env = std::min(1., t * 20.) * std::min(1., (3. - t) * 4.);
			for (double f : chord)
				for (int h = 1; h <= 6; h++) v += env * 0.08 / h * sin(2. * M_PI * f * h * t);
		}
		else
		{
			const double u = (t - 3.) / 3., f = 150. * pow(5000. / 150., u);
			phase += 2. * M_PI * f / rate;
			v = 0.3 * std::min(1., u * 30.) * std::min(1., (1. - u) * 30.) * sin(phase);
		}
		s[i] = (float)v;
	}
	return s;
}

uint32_t pointer_away(int *x, int *y)
{
	*x = WIN_W - 2; // the bottom right corner, over no control
	*y = WIN_H - 2;
	return 0;
}

// Runs frames until done() holds (at most timeout seconds); 1 when it held.
template <class F> int frames_until(frame_t *f, F done, double timeout)
{
	const double end = get_time_hr() + timeout;
	while (get_time_hr() < end)
	{
		frame_run(f);
		if (done()) return 1;
	}
	return 0;
}

// Runs frames for a while so that the view, the waveform and the synthesis progress settle.
void settle(frame_t *f, double seconds)
{
	const double end = get_time_hr() + seconds;
	while (get_time_hr() < end) frame_run(f);
}

int write_window(frame_t *f, const std::string &path)
{
	const int w = SCRN_W, h = SCRN_H + f->menu_bar_h;
	raster_t r = make_raster(NULL, xyi(w, h), xyi(0, 0), RASTER_MODE_SRGB);
	if (!r.srgb) return 0;
	memcpy(r.srgb, sfb1, (size_t)w * h * 4);
	for (int64_t i = 0; i < (int64_t)w * h; i++) r.srgb[i].a = 255;
	const int ok = save_image(path.c_str(), 0, r);
	free_raster(&r);
	if (ok) printf("%s\n", path.c_str());
	return ok;
}

int check(const std::string &dir)
{
	int ok = 1;
	for (const char *p : pictures)
	{
		const std::string path = dir + "/" + p + ".png";
		raster_t r = load_image_lib(NULL, path.c_str(), RASTER_MODE_SRGB);
		if (!r.srgb || r.dim.x != WIN_W || r.dim.y != WIN_H)
		{
			fprintf(stderr, "%s is missing or not a %dx%d picture\n", path.c_str(), WIN_W, WIN_H);
			ok = 0;
		}
		free_raster(&r);
	}
	return ok ? 0 : 1;
}

void run(frame_t *f, const char *line) { print_cmd_and_run(0, 1, &f->snd, ctrl, &f->screen_dirty, "%s\n", line); }
} // namespace

int main(int argc, char **argv)
{
	if (argc == 3 && strcmp(argv[1], "--check") == 0) return check(argv[2]);
	if (argc != 3)
	{
		fprintf(stderr, "usage: %s RESOURCES OUT_DIR | --check DIR\n", argv[0]);
		return 2;
	}
	char res[PATH_MAX], out[PATH_MAX];
	if (!realpath(argv[1], res) || create_dir_recursive(argv[2]) != 0 || !realpath(argv[2], out))
	{
		fprintf(stderr, "%s or %s cannot be reached\n", argv[1], argv[2]);
		return 1;
	}
	// a private home, the dummy drivers and the given resources
	char tmpl[] = "/tmp/gq_guide_XXXXXX";
	if (!mkdtemp(tmpl)) return 1;
	const std::string home = tmpl;
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	setenv("GLIMMERQUILL_RESOURCES", res, 1);
	const std::string wav = home + "/chord and sweep.wav";
	const std::vector<float> snd = guide_sound();
	if (!save_sound_wav_fl32_file(wav.c_str(), snd.data(), snd.size(), 1, 44100))
	{
		fprintf(stderr, "%s cannot be written\n", wav.c_str());
		return 1;
	}

	SCRN_W = WIN_W;
	SCRN_H = WIN_H;
	static frame_t frame;
	frame_t *f = &frame;
	char arg0[] = "glimmerquill";
	std::vector<char> arg1(wav.begin(), wav.end());
	arg1.push_back(0);
	char *args[] = {arg0, arg1.data(), NULL};
	if (frame_startup(f, 2, args) != 0) return 1;
	input_sys.global_mouse_state = pointer_away;
	input_sys.window_rect = []() { return recti(xyi(0, 0), xyi(WIN_W - 1, WIN_H - 1)); };
	int status = 0;
	if (SCRN_W != WIN_W || SCRN_H + f->menu_bar_h != WIN_H)
	{
		fprintf(stderr, "The window is %dx%d, not %dx%d\n", SCRN_W, SCRN_H + f->menu_bar_h, WIN_W, WIN_H);
		status = 1;
	}

	// the sound opened from the command line and analysed
	if (!status && !frames_until(
	                   f, [&] { return f->doc.count > 0 && f->doc.display && !import_thread_running(); }, 300.))
	{
		fprintf(stderr, "The sound was not opened\n");
		status = 1;
	}
	if (!status)
	{
		settle(f, 3.);
		f->screen_dirty = 1;
		frame_run(f);
		status |= !write_window(f, std::string(out) + "/main_window.png");

		// a new layer with a white stroke rising over the chord and a dark rectangle over the sweep's end
		run(f, "New layer \"Painted\"");
		run(f, "Draw white spray");
		run(f, "Point size 8 px x 8 px");
		run(f, "Units sec,Hz");
		run(f, "Point intensity 0.6");
		run(f, "Harmonics 0");
		run(f, "Lines");
		for (int i = 0; i <= 40; i++)
		{
			char line[64];
			snprintf(line, sizeof line, "%.3f %.1f T+0.010s", 0.4 + i * 0.05, 440. * pow(2., i / 40.));
			run(f, line);
		}
		run(f, "Selected layer 0");
		run(f, "Draw rectangle");
		run(f, "Intensity 0");
		run(f, "Rectangle start 5.2 sec x 6000 Hz");
		run(f, "Rectangle end 5.9 sec x 1500 Hz");
		settle(f, 3.);
		f->screen_dirty = 1;
		frame_run(f);
		status |= !write_window(f, std::string(out) + "/painted.png");

		// the Tools menu open, its rectangle tool highlighted
		for (int i = 0; i < menu_count; i++)
			if (menu[i].title && strcmp(menu[i].title, "Tools") == 0) menu_opened = i;
		f->menu_highlight = 3;
		f->screen_dirty = 1;
		frame_run(f);
		frame_run(f);
		status |= !write_window(f, std::string(out) + "/menu_tools.png");
		menu_opened = -1;
		f->menu_highlight = -1;

		// the save-format dialog
		key[KEY_SAVE_DIALOG] = 1;
		f->screen_dirty = 1;
		for (int i = 0; i < 5; i++) frame_run(f);
		status |= !write_window(f, std::string(out) + "/dialog_save.png");
		key[KEY_SAVE_DIALOG] = 0;
	}
	key[KEY_QUIT] = 1;
	frame_shutdown(f);
	// the private home's files: the sound and what the editor keeps in its data folder
	const std::string data = home + "/share/Glimmerquill";
	for (const char *name : {"config.txt", "logfile.txt", "history.gqa", "history_.gqa", "archive.gqa"})
		remove_file((data + "/" + name).c_str());
	remove_empty_dir(data.c_str());
	remove_empty_dir((home + "/share").c_str());
	remove_file(wav.c_str());
	if (remove_empty_dir(home.c_str()) != 0) fprintf(stderr, "%s is left behind\n", home.c_str());
	return status;
}
