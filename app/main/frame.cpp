// Start-up, the frame of the main loop and the shut-down.
// Index: The document's calls into the editor, Frames between the lines of a replay, Start-up, The frame's own steps.
#include "app/main/frame.h"
#include "app/ui/tool_pointer.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <dirent.h>
#include <sys/resource.h>

#include "app/document/redraw.h"
#include "app/document/doc_hooks.h"
#include "app/document/palettes.h"
#include "app/document/waveform.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/commands/config.h"
#include "app/commands/archive.h"
#include "app/commands/doc_files.h"
#include "app/commands/history_owner.h"
#include "app/commands/interpreter.h"
#include "app/main/live_output_keys.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/main/engine_inputs_fill.h"
#include "app/main/frame_steps.h"
#include "app/document/front_end.h"
#include "app/ui/import_thread.h"
#include "app/ui/save_job.h"
#include "app/document/paint_queue.h"
#include "app/ui/session.h"
#include "app/ui/unsaved.h"
#include "app/commands/os.h"
#include "app/engine/audio_out.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/live_noise.h"
#include "app/engine/synthesis.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/msg_ring.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/graphics/vnip_colour.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/layout_editor.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_display.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_system.h"
#include "vantorlib/platform/sdl_window.h"

frame_t *frame_main;

// Scancodes read by the frame
enum
{
	SC_RETURN = 40,
	SC_F6 = 63,
};

static int default_poll(frame_t *f, vn_event_t *ev) { return vn_poll_event(ev); }

static int default_wait(frame_t *f, int ms)
{
	if (f->headless)
	{
		sleep_ms(1);
		return 0;
	}
	return vn_wait_event(ms);
}

static void trace(frame_t *f, const char *step)
{
	if (f->trace) f->trace(f, step);
}

// ---- The document's calls into the editor ----

static void hook_print_cmd_and_run(int stamp_mode, int run, sound_t *s, void *controls, int *redraw, const char *format,
                                   ...)
{
	va_list ap;
	va_start(ap, format);
	vprint_cmd_and_run(stamp_mode, run, s, (control_t *)controls, redraw, format, ap);
	va_end(ap);
}

static void hook_overlay_state(int *mx, int *my, int *spray_width, int *tool)
{
	*mx = mouse_ax;
	*my = mouse_ay;
	*spray_width = ctrl ? (int)ctrl[8].value.load() : 0;
	*tool = mouse_function;
}

static void hook_screen_geometry(int *w, int *h, int *margin_y)
{
	*w = SCRN_W;
	*h = SCRN_H;
	*margin_y = MARGIN_Y;
}

static void hook_refresh_after_line(sound_t *s, int *redraw)
{
	if (ctrl) refresh_knobs(ctrl, redraw);
	if (menu && s && s->image)
	{
		refresh_layers_menu(menu, menu_count, s->image, &futura16);
		refresh_blend_menu_checks(menu, menu_count, s->image);
	}
	if (frame_main) frame_main->screen_dirty = 1;
}

static void hook_menu_check(const char *m, const char *e, int on)
{
	if (menu) menu_check(menu, menu_count, m, e, on);
}

static void hook_zoom_allowed(int allowed) { mouse.zoom_allowed = (int8_t)allowed; }

static void hook_live_noise_built(sound_t *s) { waveform_worker_request(s); }

// ---- Frames between the lines of a replay ----

// A replay run by the frame's file step (Resume, a project opened) runs a frame of its own every
// REPLAY_FRAME_INTERVAL seconds between its lines: the window's events and the Quit button are taken and the
// progress window is drawn. A quit asked meanwhile (Quit, the window closed, a signal) stops the replay.
static const double REPLAY_FRAME_INTERVAL = 0.1;
static int replay_frames_allowed; // the frame is in its file step
static double replay_next_frame;  // when the next frame between lines is due
static double replay_done;        // the share of the replay's bytes run, as its last frame showed it
static int replay_stopped;        // a replay of this frame's file step was stopped: the frame ends the program

// A replay stopped by a quit: what it ran is the document, nothing of it unsaved (its file is kept whole), and the
// frame records nothing more before the program ends.
static int stop_replay(int stop)
{
	if (stop)
	{
		replay_stopped = 1;
		unsaved_work_opened();
	}
	return stop;
}

static int between_replay_lines(double done)
{
	frame_t *f = frame_main;
	if (f == NULL) return 0;
	if (quit_unasked.load()) return stop_replay(1);
	if (!replay_frames_allowed || f->replaying || !interp_on_main_thread()) return 0;
	const double now = get_time_hr();
	if (now < replay_next_frame) return 0;
	replay_done = done;
	const int asked = key[KEY_QUIT].load();
	f->replaying = 1;
	frame_run(f);
	f->replaying = 0;
	replay_next_frame = get_time_hr() + REPLAY_FRAME_INTERVAL;
	return stop_replay(quit_unasked.load() || (key[KEY_QUIT] && !asked));
}

// While a replayed line loads its file, the frames go on as between lines, the load's progress window shown.
static int while_replay_loads(void) { return between_replay_lines(replay_done); }

int frame_replay_progress_shown(void)
{
	return frame_main && frame_main->replaying ? (int)lrint(replay_done * 1000.) : -1;
}

double frame_replay_done(void) { return replay_done; }

static void editor_install_hooks(void)
{
	audio_out_install_hooks();
	engine_inputs_install_hooks();
	engine_hooks.live_noise_built = hook_live_noise_built;
	interp_install();
	view_render_install_hooks();
	overlays_install_hooks();
	doc_hooks.print_cmd_and_run = hook_print_cmd_and_run;
	doc_hooks.overlay_state = hook_overlay_state;
	doc_hooks.screen_geometry = hook_screen_geometry;
	doc_hooks.refresh_after_line = hook_refresh_after_line;
	doc_hooks.menu_check = hook_menu_check;
	doc_hooks.zoom_allowed = hook_zoom_allowed;
	interp.between_lines = between_replay_lines;
	interp.while_loading = while_replay_loads;
}

// ---- Start-up ----

static int load_palette(layered_image_t *p, const char *path)
{
	p->colour = load_image_gq(path, &p->colour_w, &p->colour_h, 0);
	if (p->colour) return 1;
	wrfprintf(stderr, "The interface image %s is missing\n", path);
	return 0;
}

static int load_font(bitmap_font_t *font, const char *name, int spacing)
{
	char strip_path[64], limits_path[64];
	snprintf(strip_path, sizeof strip_path, "gfx/font/%s.png", name);
	snprintf(limits_path, sizeof limits_path, "gfx/font/%s_limits.png", name);
	return font_load(font, strip_path, limits_path, spacing);
}

// The window's size as last stored ("Interface:Window dimensions") into SCRN_W and SCRN_H, 0 x 0 (the display's
// usable area) when none is stored; a size that is not two whole numbers of pixels within the largest window is
// said and not used.
static void stored_window_size(void)
{
	SCRN_W = SCRN_H = 0;
	const char *key = "Interface:Window dimensions";
	const char *stored = pref_get_string(&pref_def, key, NULL);
	if (stored == NULL) return;
	const std::string text = stored;
	double w = 0., h = 0.;
	int end = -1;
	const int largest = 16384;
	if (sscanf(text.c_str(), "%lfx%lf %n", &w, &h, &end) == 2 && end == (int)text.size() && w == floor(w) &&
	    h == floor(h) && w >= 1. && h >= 1. && w <= largest && h <= largest)
	{
		SCRN_W = (int)w;
		SCRN_H = (int)h;
		return;
	}
	wrfprintf(stderr,
	          "Configuration value \"%s\" of \"%s\" is not a window size (two whole numbers of pixels up to %d, "
	          "joined by x): the display's size is used\n",
	          text.c_str(), key, largest);
}

// The screen size below the menu bar from the framebuffer's (or the fixed headless size).
// The screen's size from the window, in buffers that hold it. A redraw thread draws into doc.screen at that size
// under screen_mutex, so once the document's locks exist (with_lock) size, buffers and doc.screen change together
// under it; a size the buffers cannot grow to is not taken.
static void screen_size_from_window(frame_t *f, int with_lock)
{
	if (f->headless) return;
	if (with_lock) vn_mutex_lock(&f->doc.screen_mutex);
	if (screen_buffers_fit(with_lock ? &f->doc : NULL, fbs.w, fbs.h))
	{
		SCRN_W = fbs.w;
		SCRN_H = fbs.h - f->menu_bar_h;
		if (SCRN_H < 1) SCRN_H = 1;
	}
	if (with_lock) f->doc.screen = sfb0;
	if (with_lock) vn_mutex_unlock(&f->doc.screen_mutex);
}

// The drawing mode named by GLIMMERQUILL_DRAWING_MODE: "0", "1" or "2"; anything else is direct drawing.
static int drawing_mode_asked(void)
{
	const char *v = getenv("GLIMMERQUILL_DRAWING_MODE");
	if (v == NULL || v[0] == 0) return 0;
	if ((v[0] == '0' || v[0] == '1' || v[0] == '2') && v[1] == 0) return v[0] - '0';
	wrfprintf(stderr,
	          "GLIMMERQUILL_DRAWING_MODE is \"%s\": it takes 0 (direct), 1 (OpenCL queue) or 2 (software "
	          "queue); direct drawing is used\n",
	          v);
	return 0;
}

int frame_is_batch(const frame_t *f)
{
	return f && f->argc > 2 && f->argv && f->argv[1] && strcmp(f->argv[1], "--script") == 0;
}

static int startup(frame_t *f, int argc, char **argv, int headless)
{
	graphics_register_vnip_builtins(); // before any thread compiles an expression
	memset((void *)f, 0, sizeof *f);
	frame_main = f;
	f->headless = headless;
	f->display_dirty = 1;
	f->screen_dirty = 1;
	f->argc = argc;
	f->argv = argv;
	f->arg_state = argc;
	ui_session = {&f->doc, frame_is_batch(f), f->open_path, sizeof f->open_path};
	live_noise_on_demand = frame_is_batch(f); // a batch plays nothing unless asked to
	f->first_frame = 1;
	f->ctrl_taken = -1;
	f->menu_highlight = -1;
	f->prev_menu_shown = -1;
	f->poll_event = default_poll;
	f->wait_event = default_wait;
	f->open_file = frame_open_confirmed;
	f->open_trust = LINES_FROM_ELSEWHERE;

	free(history_path);
	history_path = make_appdata_path("Glimmerquill", "history.gqa", 1);
	if (history_path == NULL)
	{
		wrfprintf(stderr, "There is no home folder for the running history: set HOME\n");
		return 1;
	}
	for (int i = 0; i < KEY_COUNT - 1; i++) key[i] = 0;
	wrsrand((uint32_t)time(NULL));
	os_init(argc, argv);
	// what saves cut short by a kill left beside the running history and the file opened
	char *data_dir = remove_name_from_path(NULL, history_path);
	// another process's history is never written, and a batch's record is its script; said in the log too.
	// Without a history of its own (history_path NULL) this process records nothing.
	history_claim(&history_path, frame_is_batch(f));
	current_doc_directory[0] = 0;
	if (argc > 1 && argv[1]) remove_name_from_path(current_doc_directory, argv[1]);
	if (data_dir) vn_save_remove_stale_temps(data_dir);
	free(data_dir);
	// and beside the document given, a batch's script
	char arg_dir[VN_PATH_MAX] = "";
	const char *doc_arg = frame_is_batch(f) ? argv[2] : argc > 1 ? argv[1] : NULL;
	if (doc_arg && remove_name_from_path(arg_dir, doc_arg) && arg_dir[0]) vn_save_remove_stale_temps(arg_dir);
	config_load();
	if (!headless) stored_window_size();
	os_init2();
	lossless_mode = 0;
	harmonics = 0;
	magnet = 0;
	orig_snd = NULL;
	orig_len = 0;
	cmd_out_file = NULL;
	history_said_forget();
	core_count();
	CORE_COUNT = 1;

	// direct drawing, unless GLIMMERQUILL_DRAWING_MODE asks the window for a draw queue (1 OpenCL, 2 software)
	fb->use_drawq = headless ? 0 : drawing_mode_asked();
	if (headless)
	{
		if (SCRN_W < 1 || SCRN_H < 1) SCRN_W = 1280, SCRN_H = 720;
		if (!screen_buffers_fit(NULL, SCRN_W, SCRN_H)) return 1;
		// no window: the dialogs and the view of the GUI draw into memory of the screen's size
		if (fb->r.lrgb == NULL)
		{
			free_raster(&fb->r);
			*fb = init_framebuffer(xyi(SCRN_W, SCRN_H), xyi(0, 0), RASTER_MODE_LRGB);
			if (fb->r.lrgb == NULL) return 1;
		}
	}
	else if (!graphics_init_window_sdl(NULL, NULL))
		return 1;
	else
	{
		// SDL falls back to a driver without a screen when the display cannot be reached: only when asked for
		const char *driver = vn_sdl_video_driver(), *asked = getenv("SDL_VIDEODRIVER");
		if ((strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) && (asked == NULL || !*asked))
		{
			wrfprintf(stderr,
			          "There is no display to show the window on: check DISPLAY or WAYLAND_DISPLAY\n");
			return 1;
		}
		// a window placed off the display (no window manager to place it) goes to the display's corner
		int x = 0, y = 0;
		vn_window_get_pos(fbs.window, &x, &y);
		const recti_t d = sdl_get_display_usable_rect(0);
		if (x < d.p0.x || y < d.p0.y || x > d.p1.x || y > d.p1.y) vn_window_set_pos(fbs.window, d.p0.x, d.p0.y);
		vn_display_loss_ends_process();
	}

	if (!load_palette(&palette, "gfx/palette.png") || !load_palette(&gradient, "gfx/gradient.png") ||
	    !load_palette(&rainbow, "gfx/rainbow.png"))
		return 1;
	draw_menu_shadow(NULL, 0, 0, 0, 0, 0, 0);
	if (!load_font(&futura12, "font12", -5) || !load_font(&futura16, "font16", -7) ||
	    !load_font(&futura24, "font24", -11))
		return 1;
	f->menu_bar_h = menu_bar_height(&futura16);
	screen_size_from_window(f, 0);
	// without a window the composed screen still holds the bar above the drawing area
	if (headless && !screen_buffers_fit(NULL, SCRN_W, SCRN_H + f->menu_bar_h)) return 1;

	ctrl = control_text_init(&text, &futura12, &futura24);
	if (ctrl == NULL) return 1;
	menu = menu_init(&menu_count, &futura16);
	refresh_history_menu_checks(menu, menu_count);

	editor_install_hooks();
	recording_hooks.title = text[4].text;
	if (layered_image_init(&f->doc) != 0) return 1;
	f->doc.selected = -1;
	f->doc.dirty = &f->display_dirty;
	f->doc.screen = sfb0;
	sound_state_init(&f->snd, &f->doc);
	psnd = &f->snd;
	after_res_change(ctrl, text, &f->snd);

	mouse_b = 0;
	slow_mouse = 0;
	key[KEY_LOSSLESS_SEEN] = lossless_mode.load();
	zoom_t z = init_zoom(&mouse, drawing_thickness);
	zc = z;
	calc_screen_limits(&zc);
	init_mouse();
	mouse.zoom_allowed = 0;
	vector_font_load_from_header();
	gui_col_def = make_colour_hsl_l(1, 0, 220., 0.19, 0.4);
	text_sel_col = colour_mul(gui_col_def, 0.5);
	interp_set_main_thread();
	unsaved_work_reset();
	return 0;
}

int frame_startup(frame_t *f, int argc, char **argv) { return startup(f, argc, argv, 0); }

int frame_startup_headless(frame_t *f, int argc, char **argv) { return startup(f, argc, argv, 1); }

// ---- The frame's own steps ----

static void after_resize(frame_t *f)
{
	screen_size_from_window(f, 1);
	after_res_change(ctrl, text, &f->snd);
	waveform_gen(&f->snd, f->doc.view_w, WAVEFORM_H);
	f->screen_dirty = 1;
	if (f->headless || fbs.window == NULL) return;
	const int maximised = (vn_window_get_flags(fbs.window) & VN_WINDOW_MAXIMIZED) != 0;
	const recti_t max = sdl_screen_max_window_rect();
	const int max_w = max.p1.x - max.p0.x + 1, max_h = max.p1.y - max.p0.y + 1;
	// the window's own size, menu bar included, so that the next start makes the same window
	if (!maximised && fbs.w <= max_w && fbs.h <= max_h)
		pref_set_2val(&pref_def, "Interface:Window dimensions", "x", "", fbs.w, fbs.h);
	pref_set_onoff(&pref_def, "Interface:Window is maximised", maximised);
}

// Flips a toggle's state, checks its menu entry and says whether it changed.
static int toggle(int req, const char *menu_title, const char *label)
{
	if (key[req] == 0) return 0;
	key[req] = 0;
	key[req + 1] = key[req + 1] ^ 1;
	if (menu) menu_check(menu, menu_count, menu_title, label, key[req + 1]);
	return 1;
}

static void option_toggles(frame_t *f)
{
	sound_t *s = &f->snd;
	frame_synthesis_requests(f); // long blocks and live synthesis
	if (toggle(KEY_LOOP_PLAYBACK_REQ, "Options", "Loop Playback"))
		print_cmd_and_run(0, 0, s, ctrl, &f->screen_dirty, "%s loop playback\n",
		                  key[KEY_LOOP_PLAYBACK] ? "Enable" : "Disable");
	if (toggle(KEY_PAUSE_AFTER_LOOP_REQ, "Options", "Pause After Current Loop")) f->screen_dirty = 1;
	if (toggle(KEY_LINEAR_KNOB_REQ, "Options", "Linear Knob Control"))
		pref_set_onoff(&pref_def, "Interface:Linear knob control", key[KEY_LINEAR_KNOB]);
	if (toggle(KEY_SUSPEND_REQ, "Options", "Suspend Processing")) frame_waveform_start(f);
	toggle(KEY_CONST_TIME_RES_REQ, "Options", "Constant Time Resolution Analysis");
	if (toggle(KEY_RHYTHM_OVERLAY_REQ, "View", "4/4 Rhythm Overlay")) f->screen_dirty = 1;
	if (toggle(KEY_SEMITONE_OVERLAY_REQ, "View", "Semitone Overlay")) f->screen_dirty = 1;
	frame_layer_toggles(f); // 97, 99, 146
	int view_changed = 0;
	if (toggle(KEY_FORCE_FAST_DISPLAY_REQ, "View", "Force Fast Image Display"))
	{
		view_changed = 1;
		if (key[KEY_FORCE_FAST_DISPLAY]) key[KEY_FORCE_SMOOTH_DISPLAY] = 0;
	}
	if (toggle(KEY_FORCE_SMOOTH_DISPLAY_REQ, "View", "Force Smooth Image Display"))
	{
		view_changed = 1;
		if (key[KEY_FORCE_SMOOTH_DISPLAY]) key[KEY_FORCE_FAST_DISPLAY] = 0;
	}
	if (view_changed && menu)
	{
		menu_check(menu, menu_count, "View", "Force Fast Image Display", key[KEY_FORCE_FAST_DISPLAY]);
		menu_check(menu, menu_count, "View", "Force Smooth Image Display", key[KEY_FORCE_SMOOTH_DISPLAY]);
	}
	if (view_changed && f->doc.image)
	{
		image_redraw(s, 0);
		f->screen_dirty = 1;
	}
	toggle(KEY_UNNORMALISED_REQ, "Options", "Unnormalised Output");
	live_output_frame_keys(); // recording the live output to a file, its suspension
	if (key[KEY_STEREO_MERGE].exchange(0)) stereo_merge();
	if (key[KEY_QUICK_SAVE])
	{
		key[KEY_QUICK_SAVE] = 0;
		save_archive("archive.gqa", s, text ? text[4].text : NULL);
	}
}

// A pending redraw state recomposites first; a paint stroke whose peak jumped restarts from scratch.
static void recomposite(frame_t *f)
{
	layered_image_t *doc = &f->doc;
	if (doc->image && doc->redraw_state == 2 && mouse_function != 2)
	{
		float peak = 0.f;
		vn_mutex_lock(&doc->layers_mutex);
		for (int y = 0; y < doc->height; y++)
			for (int x = 0; x < doc->width; x++)
				if (doc->image[y][x] > peak) peak = doc->image[y][x];
		vn_mutex_unlock(&doc->layers_mutex);
		const float ratio = fabsf(peak) / doc->last_peak;
		if (ratio > 100.f || ratio < 0.01f) doc->redraw_state = 1;
		doc->last_peak = fabsf(peak);
	}
	if (doc->image && doc->redraw_state)
	{
		doc->layers_dirty = 1;
		image_redraw(&f->snd, 0);
		f->screen_dirty = 1;
	}
}

// Events of this frame: the input library first, then the editor's keys. While a save or a replay runs only the
// pointer and the window's closing are taken: a key or a dropped file would change the document being written.
static int frame_input; // the frame took an event

static void events(frame_t *f)
{
	vn_event_t ev;
	frame_input = 0;
	while (f->poll_event(f, &ev))
	{
		frame_input = 1;
		const int saving = save_job_running() || f->replaying;
		if (!saving) dropfile_event_proc(ev);
		sdl_mouse_event_proc(&mouse, &zc, ev);
		if (!saving) sdl_keyboard_event_proc(&mouse, ev);
		if (!saving || ev.type == VN_EV_QUIT) frame_key_event(f, &ev);
		vn_event_free(&ev);
	}
}

// Under a progress window the Quit button still takes the pointer, and during a load the menu bar too.
static int pointer_passes_progress(int x, int y)
{
	const frame_t *f = frame_main;
	if (f == NULL || ctrl == NULL) return 0;
	const int loading = thread_data.progress.load() != 0, saving = save_job_running() || f->replaying;
	if (!loading && !saving) return 0;
	if (loading && y >= 0 && y < f->menu_bar_h) return 1;
	const control_t *q = &ctrl[CTRL_QUIT_BUTTON];
	return hypot((double)(x - (q->x + q->hit_x)), (double)(y - f->menu_bar_h - (q->y + q->hit_y))) <=
	       (double)q->hit_radius;
}

// The steps of the pointer, the menus and the controls; between a replay's lines (its document being made) those
// that act on the document are left out: tools, the layer knobs, zoom, layer commands and play keys.
static void control_steps(frame_t *f)
{
	sound_t *s = &f->snd;
	const int doc_steps = !f->replaying;
	trace(f, "pointer");
	frame_pointer_controls(f);
	if (doc_steps && f->doc.image && magnet)
		magnet_coordinates(s, &f->doc, mouse_function, mouse_ax, mouse_ay, ctrl[8].value);
	trace(f, "tool");
	if (doc_steps) frame_tool_strokes(f);
	trace(f, "menu bar");
	frame_menu_bar(f);
	if (mac_redraw)
	{
		mac_redraw = 0;
		f->screen_dirty = 1;
		f->zone = ZONE_NONE;
	}
	f->prev_zone = f->zone;
	if (ctrl && ctrl[CTRL_VOLUME].dragging) s->gain = (float)pow(10., ctrl[CTRL_VOLUME].value * 0.05);
	if (doc_steps && f->doc.image) frame_layer_knobs(f);
	frame_control_releases(f); // the Quit button's click among them
	if (!doc_steps) return;
	frame_lossless_checks(f);
	frame_zoom_steps(f);
	if (key[KEY_REDRAW_STATE_REQ])
	{
		key[KEY_REDRAW_STATE_REQ] = 0;
		f->doc.redraw_state = key[KEY_REDRAW_STATE_VAL].load();
	}
	trace(f, "layer ops");
	frame_modifiers_and_layer_ops(f);
	frame_play_keys(f);
	frame_layer_commands(f);
}

int frame_run(frame_t *f)
{
	sound_t *s = &f->snd;
	fill_engine_inputs();
	trace(f, "fullscreen");
	if (!f->headless && mouse.key_state[SC_RETURN] == 2 && get_kb_alt() > 0)
	{
		sdl_toggle_borderless_fullscreen();
		f->first_frame = 1;
	}
	msg_ring_drain(); // what the audio thread had to say
	trace(f, "input");
	mouse_pre_event_proc(&mouse);
	keyboard_pre_event_proc(&mouse);
	f->resized = f->headless ? 0 : sdl_handle_window_resize(&zc);
	events(f);
	mouse_post_event_proc(&mouse, &zc);
	int wheel = 0, middle = key[KEY_DRAG_SCROLL];
	int px = mouse_ax, py = mouse_ay;
	old_gui_input_surface_and_conversion(&px, &py, &mouse_b, menu_opened, &wheel, &middle, pointer_passes_progress);
	if (py > -1000) py -= f->menu_bar_h;
	mouse_ax = px;
	mouse_ay = py;
	key[KEY_ZOOM_STEPS] += wheel;
	key[KEY_DRAG_SCROLL] = middle;
	if (f->resized || f->first_frame)
	{
		trace(f, "layout");
		after_resize(f);
	}
	trace(f, "text input");
	textedit_add(cur_textedit, NULL);
	trace(f, "pointer zone");
	frame_pointer_zone(f);
	if (key[KEY_RELAYOUT] == 1)
	{
		key[KEY_RELAYOUT] = 0;
		key[KEY_LOSSLESS_LAYOUT] = lossless_mode.load();
		after_res_change(ctrl, text, s);
		f->screen_dirty = 1;
	}
	control_steps(f);
	trace(f, "dialogs");
	if (frame_dialogs_due(f, frame_input))
	{
		// the toolkit's layer from the last step is blanked only now: frames that skip the step present it
		if (f->layer_held) screen_blank();
		f->layer_held = 0;
		f->gui_drawn = 0; // set again by each dialog, value field or progress window drawn in this frame
		frame_dialogs(f, mouse.key_state[SC_F6] == 2);
		f->dialogs_drawn = f->gui_drawn;
		f->layer_held = f->dialogs_drawn && !f->headless;
		cur_blend = blend_add;
		// a dialog changes with input (or the progress it shows); waiting for input, it is not drawn again
		if (f->gui_drawn && (frame_input || frame_dialogs_work_changed())) f->display_dirty = 1;
	}
	else
		frame_dialogs_kept(f); // the dialogs wait for input: their layer stays as it was drawn
	// while a save runs the document stays as it is being written
	const int saving = save_job_running() || f->replaying;
	trace(f, "files");
	if (!saving)
	{
		replay_frames_allowed = 1; // a replay started here runs frames between its lines
		replay_next_frame = get_time_hr() + REPLAY_FRAME_INTERVAL;
		replay_stopped = 0;
		frame_file_steps(f);
		replay_frames_allowed = 0;
	}
	const int settled = !saving && !replay_stopped; // a stopped replay's document is not taken further
	trace(f, "options");
	if (settled) option_toggles(f);
	trace(f, "recomposite");
	if (settled) recomposite(f);
	trace(f, "synthesis");
	if (settled) frame_synthesis_restart(f);
	if (!f->replaying) f->doc.redraw_state = 0;
	controls_sync_play_knobs();
	fill_engine_inputs(); // what this frame changed reaches the audio thread before the wait
	trace(f, "draw");
	frame_draw(f);
	trace(f, "present");
	const int64_t presented = f->presented;
	frame_present(f);
	f->first_frame = 0;
	f->frames++;
	if (f->replaying) return 0; // the replay goes on at once; its frame asks nothing and waits for nothing
	// the question first: Cancel lets a running save finish; a quit stops it, the old file kept
	if (unsaved_quit_decision())
	{
		save_job_stop();
		return 1;
	}
	f->wait_ms = frame_wait_ms(f, f->presented != presented);
	if (f->wait_event) f->wait_event(f, f->wait_ms);
	return quit_unasked.load() && key[KEY_QUIT]; // a signal during the wait ends the loop at once
}

int frame_wait_ms(const frame_t *f, int presented)
{
	const sound_t *s = &f->snd;
	if (mouse_b || f->ctrl_taken >= 0 || f->redraw_thread || f->process_thread || key[KEY_DRAG_SCROLL] ||
	    f->first_frame || f->arg_state < 0)
		return FRAME_WAIT_BUSY;
	if (presented || f->display_dirty || f->screen_dirty || menu_opened >= 0 || save_job_pending() ||
	    (f->dialogs_drawn && f->dialogs_calm < FRAME_DIALOG_SETTLE) || (s->stopped.load() == 0 && f->doc.image) ||
	    s->blocks_changed.load() || import_thread_running() || s->loader.thread || s->loader.done.load() ||
	    live_noise_preparing.load() || key[KEY_DRAIN_RUNNING])
		return FRAME_WAIT_ACTIVE;
	return FRAME_WAIT_IDLE;
}

void frame_loop(frame_t *f)
{
	while (key[KEY_QUIT] == 0)
		if (frame_run(f)) break;
}

// The process's threads back at the normal priority (where the system allows it), so that the low-priority
// workers asked to stop get the processor to do so on a busy machine.
static void threads_to_normal_priority(void)
{
	DIR *d = opendir("/proc/self/task");
	if (d == NULL) return;
	while (struct dirent *e = readdir(d))
	{
		const int tid = atoi(e->d_name);
		if (tid > 0) setpriority(PRIO_PROCESS, (id_t)tid, 0);
	}
	closedir(d);
}

void frame_shutdown(frame_t *f)
{
	sound_t *s = &f->snd;
	save_job_stop();
	close_sdl_audio(s);
	s->stopped = 1;
	save_sound_live(NULL, 0, -1);
	// The engine's long jobs stop at once: the live noise within a band, an analysis within a row, the synthesis
	// workers within a block; the live noise is joined. A load, the window's or a replayed line's, that does not
	// end in time (a long file being read, the sound's transform being planned or run) is left to the process's
	// end.
	s->live_noise_stop.store(1);
	s->stop.store(1);
	threads_to_normal_priority();
	live_noise_cancel(s);
	const int import_ended = import_thread_stop(FRAME_QUIT_WAIT);
	f->threads_left = !import_ended || !file_loader_stop(&s->loader, FRAME_QUIT_WAIT);
	paint_queue_halt(); // a stroke's last redraw reads the document and the screen
	f->doc.stop_redraw = 1;
	vn_thread_join_and_null(&f->redraw_thread);
	vn_thread_join_and_null(&f->process_thread);
	if (!f->threads_left)
	{
		waveform_worker_stop();
		end_sound_threads(s);
	}
	history_lock();
	history_recording_end(); // a load left running records nothing more
	history_release();
	history_unlock();
	if (!f->headless) sdl_quit_actions();
	os_deinit();
	wrfprintf(stdout, "\nQuitting program.\n");
}

void frame_waveform_start(frame_t *f)
{
	f->waveform_requests++;
	if (!f->headless || f->doc.image) waveform_worker_request(&f->snd);
}
