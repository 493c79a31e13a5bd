// The program window: set-up, resizes, presentation, full screen and shut-down.
//
// Index: Set-up, Resizing, Presentation, Full screen and shut-down, Render drivers.
#include "vantorlib/gui/sdl_window.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "vantorlib/core/cpu_features.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/opencl_context.h"
#include "vantorlib/graphics/opencl_errors.h"
#include "vantorlib/graphics/screen_convert.h"
#include "vantorlib/gui/sdl_display.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_render.h"
#include "vantorlib/platform/sdl_system.h"

// ---- Set-up ----

static int start_video(const char *fn)
{
	if (vn_sdl_video_running()) return 1;
	if (vn_sdl_video_init() == 0) return 1;
	wrfprintf(stderr, "%sSDL_Init failed: %s\n", fn, vn_sdl_error());
	return 0;
}

// The drawing mode the machine can give: the OpenCL queue needs a device whose context can be made, the software
// queue SSSE3 and SSE4.1; otherwise direct drawing.
static void choose_drawing_mode(framebuffer_t *f, const char *fn)
{
	if (f->use_drawq == 1)
	{
		framebuffer_t *saved = fb;
		fb = f;
		const int ok = check_opencl() && init_fb_cl() == CL_SUCCESS;
		fb = saved;
		if (!ok)
		{
			wrfprintf(stderr, "In %s(): Cannot render using the OpenCL draw queue\n", fn);
			f->use_drawq = 0;
		}
	}
	else if (f->use_drawq == 2)
	{
		if (!check_cpuinfo(CPU_HAS_SSSE3) || !check_cpuinfo(CPU_HAS_SSE41))
		{
			wrfprintf(stderr,
			          "In %s(): Cannot render using the software draw queue on a CPU that lacks SSSE3 or "
			          "SSE4.1. Falling back to direct drawing.\n",
			          fn);
			f->use_drawq = 0;
		}
	}
	else
		f->use_drawq = 0;
}

// The software renderer writes straight into the locked texture of the program's framebuffer.
static int queue_texture_output(framebuffer_t *f, uint32_t **pixels, int *pitch)
{
	if (f != &fbs) return 1; // another framebuffer keeps its own raster
	if (f->texture == NULL || f->w < 1 || f->h < 1) return 0;
	if (f->texture_locked)
	{
		vn_texture_unlock(f->texture);
		f->texture_locked = 0;
	}
	void *p;
	int bytes;
	if (vn_texture_lock(f->texture, 0, 0, f->w, f->h, &p, &bytes) != 0)
	{
		wrfprintf(stderr, "SDL_LockTexture failed: %s\n", vn_sdl_error());
		return 0;
	}
	*pixels = (uint32_t *)p;
	*pitch = bytes / 4;
	return 1;
}

// The queue's lists and data buffer for the current size, and the software renderer's output.
static void setup_queue(framebuffer_t *f)
{
	framebuffer_t *saved = fb;
	fb = f;
	if (f->use_drawq == 1 && f->cl_srgb)
	{
		// the kernel's output buffer is sized from the sector grid: made again on the next run
		vn_ocl.clFinish(f->clctx.command_queue);
		vn_ocl.clReleaseMemObject(f->cl_srgb);
		f->cl_srgb = NULL;
	}
	// every frame starts with a placeholder for the image sdl_flip_fb_srgb may put under it
	f->drawq_background_wanted = 1;
	drawq_alloc();
	fb = saved;
	if (f->use_drawq == 2) drawq_soft_output_hook = queue_texture_output;
}

// Whether the queue's sectors still cover a window of w x h.
static int queue_covers(const framebuffer_t *f, int w, int h)
{
	const int64_t side = (int64_t)1 << f->sector_size;
	const int64_t rows = f->sector_w > 0 ? f->sector_count / f->sector_w : 0;
	return f->drawq_data && (w + side - 1) / side <= f->sector_w && (h + side - 1) / side <= rows;
}

// Waits for the frame the queue is rendering.
static void queue_finish(framebuffer_t *f)
{
	if (f->use_drawq == 1 && f->clctx.command_queue)
		vn_ocl.clFinish(f->clctx.command_queue);
	else if (f->use_drawq == 2)
		drawq_soft_finish();
}

static SDL_Texture *make_texture(framebuffer_t *f, int abgr, const char *fn)
{
	SDL_Texture *t = vn_texture_create_streaming(f->renderer, f->w, f->h, abgr);
	if (t == NULL) wrfprintf(stderr, "%sSDL_CreateTexture failed: %s\n", fn, vn_sdl_error());
	// the queues leave the alpha bytes as coverage (or unwritten): the picture is what their colours show
	if (t && f->use_drawq) vn_texture_set_opaque(t);
	return t;
}

// Renderer, texture and the screen raster of the maximum size, once the window exists.
static int setup_presentation(framebuffer_t *f, int abgr, const char *fn)
{
	f->renderer = vn_renderer_create(f->window, -1, 1);
	if (f->renderer == NULL) wrfprintf(stderr, "%sSDL_CreateRenderer failed: %s\n", fn, vn_sdl_error());
	f->texture = f->renderer ? make_texture(f, abgr, fn) : NULL;
	f->pixel_order = abgr ? 0 : 2;

	const int use_frgb = f->r.use_frgb;
	free_raster(&f->r);
	// the queues draw into the texture: only direct drawing has a screen raster
	if (f->use_drawq == 0)
		f->r = make_raster(NULL, xyi(0, 0), f->maxdim, use_frgb ? RASTER_MODE_FRGB : RASTER_MODE_LRGB);
	f->r.use_frgb = use_frgb;
	f->r.dim = xyi(f->w, f->h);
	return f->renderer && f->texture;
}

// After the window took its size: the sizes read back, a texture that matches them.
static void settle_size(framebuffer_t *f, int abgr, const char *fn)
{
	int w, h;
	vn_window_get_size(f->window, &w, &h);
	if (w > 0 && h > 0 && (w != f->w || h != f->h))
	{
		f->w = w;
		f->h = h;
		if (f->texture)
		{
			vn_texture_destroy(f->texture);
			f->texture = make_texture(f, abgr, fn);
		}
	}
	framebuffer_t *saved = fb;
	fb = f;
	enlarge_framebuffer(xyi(f->w, f->h));
	fb = saved;
	f->real_dim = xyi(f->w, f->h);
}

int sdl_graphics_init_full(const char *title, xyi_t dim, xyi_t pos, int flags)
{
	const char *fn = "";
	framebuffer_t *f = &fbs;
	if (!start_video(fn)) return 0;
	vn_sdl_set_hint("SDL_MOUSE_DOUBLE_CLICK_RADIUS", "4");
	if (dim.x < 1 || dim.y < 1)
	{
		wrfprintf(stderr, "In sdl_graphics_init_full(): a window of %d x %d is refused\n", dim.x, dim.y);
		return 0;
	}

	if (f->pixel_ratio == 0) f->pixel_ratio = 1;
	f->w = dim.x;
	f->h = dim.y;
	f->maxdim = sdl_screen_max_window_size();
	if (f->maxdim.x < 1 || f->maxdim.y < 1) f->maxdim = dim;
	choose_drawing_mode(f, "sdl_graphics_init_full");
	if (f->use_drawq == 1) f->maxdim = xyi((f->maxdim.x + 31) & ~31, (f->maxdim.y + 31) & ~31);

	// made at the maximum size off-screen, then sized
	f->window = vn_window_create(title, -100 - f->maxdim.x, VN_WINDOWPOS_UNDEFINED, f->maxdim.x, f->maxdim.y,
	                             (uint32_t)flags & ~VN_WINDOW_OPENGL);
	if (f->window == NULL)
	{
		wrfprintf(stderr, "SDL_CreateWindow failed: %s\n", vn_sdl_error());
		return 0;
	}

	if (f->use_drawq == 1) init_sdl_gl(f->window);
	int ok = setup_presentation(f, 0, fn);
	vn_window_set_size(f->window, dim.x, dim.y);
	settle_size(f, 0, fn);
	vn_window_set_max_size(f->window, f->maxdim.x, f->maxdim.y);
	if (f->use_drawq) setup_queue(f);
	return ok && f->texture;
}

int sdl_graphics_init_autosize(const char *title, int flags, int display)
{
	if (!start_video("")) return 0;
	const xyi_t usable = get_recti_dim(sdl_get_display_usable_rect(display));
	if (usable.x <= 16 || usable.y <= 46)
	{
		wrfprintf(stderr, "In sdl_graphics_init_autosize(): display %d has no usable area\n", display);
		return 0;
	}
	return sdl_graphics_init_full(title, xyi(usable.x - 16, usable.y - 46), xyi(0, 0), flags);
}

int sdl_graphics_init_from_handle(void *native_window, int flags)
{
	const char *fn = "In sdl_graphics_init_from_handle(): ";
	framebuffer_t *f = &fbs;
	if (!start_video(fn)) return 0;
	vn_sdl_set_hint("SDL_MOUSE_DOUBLE_CLICK_RADIUS", "4");
	if (f->pixel_ratio == 0) f->pixel_ratio = 1;

	f->window = vn_window_create_from(native_window, ((uint32_t)flags & VN_WINDOW_OPENGL) != 0);
	if (f->window == NULL)
	{
		wrfprintf(stderr, "%sSDL_CreateWindowFrom failed: %s\n", fn, vn_sdl_error());
		return 0;
	}
	vn_window_get_size_in_pixels(f->window, &f->w, &f->h);
	f->maxdim = sdl_screen_max_window_size();
	if (f->maxdim.x < f->w || f->maxdim.y < f->h) f->maxdim = xyi(f->w, f->h);
	choose_drawing_mode(f, "sdl_graphics_init_from_handle");
	if (f->use_drawq == 1) f->maxdim = xyi((f->maxdim.x + 31) & ~31, (f->maxdim.y + 31) & ~31);

	if (f->use_drawq == 1) init_sdl_gl(f->window);
	int ok = setup_presentation(f, 1, fn);
	settle_size(f, 1, fn);
	if (f->use_drawq) setup_queue(f);
	return ok && f->texture;
}

// ---- Resizing ----

int sdl_handle_window_resize(zoom_t *z)
{
	framebuffer_t *f = &fbs;
	if (f->window == NULL || f->renderer == NULL) return 0;

	int ww, wh;
	vn_window_get_size(f->window, &ww, &wh);
	// compared in points, so that a pixel ratio above 1 does not recreate the texture every frame
	if (ww == f->real_dim.x && wh == f->real_dim.y && f->new_pixel_ratio == f->pixel_ratio) return 0;
	if (ww < 1 || wh < 1) return 0;
	queue_finish(f); // the frame being rendered writes into the old texture

	if (f->new_pixel_ratio)
		f->pixel_ratio = f->new_pixel_ratio;
	else
		f->new_pixel_ratio = f->pixel_ratio;
	if (f->pixel_ratio < 1) f->pixel_ratio = f->new_pixel_ratio = 1;

	f->real_dim = xyi(ww, wh);
	const xyi_t dim = xyi((ww + f->pixel_ratio - 1) / f->pixel_ratio, (wh + f->pixel_ratio - 1) / f->pixel_ratio);
	framebuffer_t *saved = fb;
	fb = f;
	enlarge_framebuffer(dim); // grows the raster should the window outgrow display 0
	fb = saved;
	if (f->use_drawq && !queue_covers(f, f->w, f->h))
	{
		// a window larger than display 0: a sector grid and output for the new size
		f->maxdim = max_xyi(f->maxdim, xyi(f->w, f->h));
		setup_queue(f);
	}
	else if (f->use_drawq)
	{
		// the frame starts again at the new size (its background placeholder covers the new sectors)
		fb = f;
		drawq_reinit();
		fb = saved;
	}

	if (f->texture_locked)
	{
		vn_texture_unlock(f->texture);
		f->texture_locked = 0;
	}
	vn_texture_destroy(f->texture);
	f->texture = make_texture(f, f->pixel_order == 0, "");
	if (f->texture)
	{
		void *px;
		int pitch;
		if (vn_texture_lock(f->texture, 0, 0, f->w, f->h, &px, &pitch) == 0)
		{
			memset(px, 0, (size_t)pitch * f->h);
			vn_texture_unlock(f->texture);
		}
	}

	if (z) calc_screen_limits(z);
	return 1;
}

// ---- Presentation ----

// Locks the texture over the framebuffer's size; 0 when there is nothing to present to.
static int lock_texture(framebuffer_t *f, uint8_t **px, int *pitch)
{
	if (f->renderer == NULL || f->texture == NULL || f->w < 1 || f->h < 1) return 0;
	void *p;
	if (vn_texture_lock(f->texture, 0, 0, f->w, f->h, &p, pitch) != 0)
	{
		wrfprintf(stderr, "SDL_LockTexture failed: %s\n", vn_sdl_error());
		return 0;
	}
	*px = (uint8_t *)p;
	return 1;
}

static void present(framebuffer_t *f)
{
	if (vn_render_present_texture(f->renderer, f->texture) != 0)
		wrfprintf(stderr, "Presenting the frame failed: %s\n", vn_sdl_error());
}

static void stamp(framebuffer_t *f, int which)
{
	if (f->timing) f->timing[f->timing_index].t[which] = get_time_hr();
}

// The OpenCL queue's output buffer (w x h pixels in a row, bytes blue, green, red) into the locked texture.
static void read_back_cl(framebuffer_t *f, uint8_t *px, int pitch)
{
	const size_t row = (size_t)f->w * 4;
	cl_int ret;
	if ((size_t)pitch == row)
		ret = vn_ocl.clEnqueueReadBuffer(f->clctx.command_queue, f->cl_srgb, CL_TRUE, 0, row * f->h, px, 0,
		                                 NULL, NULL);
	else
	{
		static thread_local std::vector<uint8_t> scratch;
		scratch.resize(row * f->h);
		ret = vn_ocl.clEnqueueReadBuffer(f->clctx.command_queue, f->cl_srgb, CL_TRUE, 0, scratch.size(),
		                                 scratch.data(), 0, NULL, NULL);
		if (ret == CL_SUCCESS)
			for (int y = 0; y < f->h; y++) memcpy(px + (size_t)y * pitch, &scratch[row * y], row);
	}
	if (ret != CL_SUCCESS) print_cl_failure("clEnqueueReadBuffer in sdl_flip_fb()", ret);
	// an ABGR texture (a window made elsewhere) takes red and blue the other way round
	if (ret == CL_SUCCESS && f->pixel_order != 2)
		for (int y = 0; y < f->h; y++)
		{
			srgb_t *p = (srgb_t *)(px + (size_t)y * pitch);
			srgb_change_order(p, p, f->w, 2);
		}
}

// Presents the frame the queue rendered last: waits for it, then shows the texture it was written into.
static void present_queue_frame(framebuffer_t *f)
{
	if (f->use_drawq == 1)
	{
		if (f->clctx.command_queue == NULL) return;
		cl_int ret = vn_ocl.clFinish(f->clctx.command_queue);
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("clFinish in sdl_flip_fb()", ret);
			return;
		}
		uint8_t *px;
		int pitch;
		if (f->cl_srgb == NULL || !lock_texture(f, &px, &pitch)) return;
		read_back_cl(f, px, pitch);
		vn_texture_unlock(f->texture);
	}
	else
	{
		drawq_soft_finish();
		if (!f->texture_locked) return; // nothing was rendered into the texture
		vn_texture_unlock(f->texture);
		f->texture_locked = 0;
	}
	present(f);
	stamp(f, FRAME_T_PRESENTED);
}

// Runs the frame's queue on the program's framebuffer (the worker or the kernel renders it meanwhile).
static void run_queue(framebuffer_t *f)
{
	framebuffer_t *saved = fb;
	fb = f;
	drawq_run();
	fb = saved;
}

// While minimised the queue only empties, slowly.
static void idle_queue(framebuffer_t *f)
{
	framebuffer_t *saved = fb;
	fb = f;
	drawq_reinit();
	fb = saved;
	sleep_ms(80);
}

static void flip_srgb(srgb_t *image, int blank)
{
	framebuffer_t *f = &fbs;
	if (f->use_drawq)
	{
		// the image under the frame's queued drawing, rendered and shown at once
		if (image == NULL || f->renderer == NULL || f->texture == NULL) return;
		if (f->minimised)
		{
			idle_queue(f);
			return;
		}
		framebuffer_t *saved = fb;
		fb = f;
		raster_t r = make_raster(image, xyi(f->w, f->h), xyi(0, 0), RASTER_MODE_SRGB);
		cl_unref_raster(&r); // the same buffer holds a new picture every frame
		drawq_add_background(&r);
		fb = saved;
		run_queue(f);
		present_queue_frame(f);
		return;
	}

	uint8_t *px;
	int pitch;
	if (image == NULL || !lock_texture(f, &px, &pitch)) return;

	// the texture's rows may be padded
	if (pitch == 4 * f->w)
		srgb_change_order(image, (srgb_t *)px, (size_t)f->w * f->h, 2);
	else
		for (int y = 0; y < f->h; y++)
			srgb_change_order(&image[(size_t)y * f->w], (srgb_t *)(px + (size_t)y * pitch), f->w, 2);

	vn_texture_unlock(f->texture);
	present(f);
	if (blank) screen_blank();
}

void sdl_flip_fb_srgb(srgb_t *image) { flip_srgb(image, 1); }

void sdl_flip_fb_srgb_keep(srgb_t *image) { flip_srgb(image, 0); }

// Direct drawing: the screen raster converted into the texture, presented, then blanked.
static void present_direct(framebuffer_t *f)
{
	uint8_t *px;
	int pitch;
	if (!lock_texture(f, &px, &pitch)) return;

	// the conversion writes w x h contiguous pixels: into the texture when its rows are not padded
	static thread_local std::vector<srgb_t> scratch;
	const size_t n = (size_t)f->w * f->h;
	if (pitch != 4 * f->w) scratch.resize(n);
	srgb_t *saved = f->r.srgb;
	const int saved_borrowed = f->r.borrowed;
	f->r.srgb = pitch == 4 * f->w ? (srgb_t *)px : scratch.data();
	f->r.borrowed |= RASTER_MODE_SRGB;
	convert_linear_rgb_to_srgb(1);
	if (pitch != 4 * f->w)
		for (int y = 0; y < f->h; y++)
			memcpy(px + (size_t)y * pitch, &scratch[(size_t)y * f->w], (size_t)f->w * sizeof(srgb_t));
	f->r.srgb = saved;
	f->r.borrowed = saved_borrowed;

	vn_texture_unlock(f->texture);
	present(f);
	stamp(f, FRAME_T_PRESENTED);
	screen_blank();
}

void sdl_flip_fb(void)
{
	framebuffer_t *f = &fbs;
	if (f->timing == NULL)
	{
		f->timing = (frame_timing_t *)calloc(120, sizeof(frame_timing_t));
		if (f->timing == NULL) return;
		f->timing_as = 120;
	}
	stamp(f, FRAME_T_FLIP_START);

	if (f->use_drawq)
	{
		// the previous frame is shown while this one renders
		if (f->first_frame_done && !(f->use_drawq == 1 && f->minimised)) present_queue_frame(f);
		if (f->minimised)
			idle_queue(f);
		else
			run_queue(f);
	}
	else
		present_direct(f);

	const double presented = f->timing[f->timing_index].t[FRAME_T_PRESENTED];
	stamp(f, FRAME_T_BEFORE_PACING);
	f->timing_index = (f->timing_index + 1) % 120;
	stamp(f, FRAME_T_BEGIN);
	double wait = f->target_period - get_time_hr() + presented;
	wait = wait < 0. ? 0. : wait > f->target_period ? f->target_period : wait;
	if (wait > 0.)
	{
		struct timespec ts = {(time_t)wait, (long)((wait - floor(wait)) * 1e9)};
		nanosleep(&ts, NULL);
	}
	stamp(f, FRAME_T_AFTER_SLEEP);
	f->frame_count++;
	if (f->timing_count < 120) f->timing_count++;
}

// ---- Full screen and shut-down ----

int sdl_toggle_borderless_fullscreen(void)
{
	framebuffer_t *f = &fbs;
	if (f->window == NULL) return f->fullscreen_on;
	f->fullscreen_on = !f->fullscreen_on;

	if (f->fullscreen_on)
	{
		const recti_t r = sdl_get_window_rect(f->window);
		f->saved_window_pos = r.p0;
		f->saved_window_dim = get_recti_dim(r);
		vn_window_set_resizable(f->window, 0);
		vn_window_set_bordered(f->window, 0);
		sdl_set_window_rect(f->window, sdl_get_display_rect(sdl_get_window_cur_display()));
	}
	else
	{
		sdl_set_window_rect(
		    f->window,
		    recti(f->saved_window_pos, add_xyi(f->saved_window_pos, sub_xyi(f->saved_window_dim, xyi(1, 1)))));
		vn_window_set_resizable(f->window, 1);
		vn_window_set_bordered(f->window, 1);
	}

	sdl_handle_window_resize(&zc);
	return f->fullscreen_on;
}

void sdl_quit_actions(void)
{
	framebuffer_t *f = &fbs;
	if (f->use_drawq)
	{
		framebuffer_t *saved = fb;
		fb = f;
		if (f->use_drawq == 2)
		{
			drawq_soft_quit();
			drawq_soft_output_hook = NULL;
		}
		else
		{
			if (f->clctx.command_queue) vn_ocl.clFinish(f->clctx.command_queue);
			if (f->clctx.kernel_event) vn_ocl.clReleaseEvent(f->clctx.kernel_event);
			if (f->cl_srgb) vn_ocl.clReleaseMemObject(f->cl_srgb);
			if (f->data_cl) vn_ocl.clReleaseMemObject(f->data_cl);
			deinit_clctx(&f->clctx, 1);
			memset(&f->clctx, 0, sizeof f->clctx);
			f->cl_srgb = f->data_cl = NULL;
			f->data_cl_as = 0;
		}
		if (f->texture_locked) vn_texture_unlock(f->texture);
		f->texture_locked = 0;
		drawq_free();
		free(f->data);
		free(f->data_table);
		free(f->data_hash_bucket);
		free(f->data_hash_chain);
		f->data = NULL;
		f->data_table = NULL;
		f->data_hash_bucket = f->data_hash_chain = NULL;
		f->data_table_count = f->data_table_as = f->data_hash_chain_count = f->data_hash_chain_as = 0;
		f->data_cl_as = 0;
		f->first_frame_done = f->minimised = f->drawq_background_wanted = 0;
		fb = saved;
	}
	vn_texture_destroy(f->texture);
	vn_renderer_destroy(f->renderer);
	vn_window_destroy(f->window);
	f->texture = NULL;
	f->renderer = NULL;
	f->window = NULL;
	f->gl_ctx = NULL;
	free(f->timing);
	f->timing = NULL;
	f->timing_as = 0;
	vn_sdl_quit();
}

// ---- Render drivers ----

int get_sdl_renderer_index(const char *name)
{
	for (int i = 0; name && i < vn_render_driver_count(); i++)
	{
		const char *n = vn_render_driver_name(i);
		if (n && strcmp(n, name) == 0) return i;
	}
	return -1;
}

int get_sdl_opengl_renderer_index(void)
{
	int i = get_sdl_renderer_index("opengl");
	if (i >= 0) return i;
	i = get_sdl_renderer_index("opengles2");
	if (i >= 0)
	{
		wrfprintf(stderr,
		          "OpenGL renderer not found, fell back to OpenGLES2 (in get_sdl_opengl_renderer_index())\n");
		return i;
	}
	wrfprintf(stderr, "OpenGL renderer not found, fell back to default (in get_sdl_opengl_renderer_index())\n");
	return -1;
}

void *init_sdl_gl(SDL_Window *w)
{
	static std::once_flag once;
	std::call_once(once,
	               []
	               {
		               wrfprintf(stderr,
		                         "init_sdl_gl(): no OpenCL device here shares OpenGL textures, so no OpenGL "
		                         "context is made: the OpenCL draw queue renders into a buffer that is copied "
		                         "into the window's texture\n");
	               });
	return NULL;
}

double get_sdl_window_screen_refresh_rate(void) { return NAN; }
