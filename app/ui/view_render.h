// The document view: its zoom state (zoom factors, centre and crop rectangle of the image shown), the converters
// that turn the float image into an 8-bit RGBA display buffer (square root of the amplitude over the visible
// peak, in grey, in the loaded picture's colours or through the gradient palette; tent filter or nearest
// neighbour) and the simple blits into the 8-bit screen buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/layered_image.h"
#include "app/document/palettes.h"
#include "app/document/front_end.h"

// ---- View zoom state (written by the main thread under the zoom lock; crop_x, crop_w in app/document/front_end.h)
// ----
extern float zoom_h, zoom_v;               // zoom factors, at least 1
extern float zoom_center_x, zoom_center_y; // centre of the view in image pixels
extern int crop_y;                         // top image row shown (crop_x: left column)
extern int crop_h;                         // image rows shown (crop_w, the columns: app/document/front_end.h)

// One consistent copy of the crop rectangle.
typedef struct
{
	int x, y, w, h;
} view_crop_t;

// The crop rectangle read in one piece under the zoom lock, then clamped to a width x height image (w and h at
// least 1 and at most the size, the origin inside so that the rectangle fits). A redraw takes one and uses only it.
view_crop_t view_crop_snapshot(int width, int height);

// The view's top-left corner on the screen is (VIEW_X, WAVEFORM_H + VIEW_Y_BELOW_STRIP).
constexpr int VIEW_X = 120;
constexpr int VIEW_Y_BELOW_STRIP = 47;
int view_y(void); // WAVEFORM_H + 47

// The screen buffer's size in pixels (sfb0, 4 bytes a pixel), set when the window is made.
extern int SCRN_W, SCRN_H;

// The pointer in window pixels, as the main loop reads it each frame (the view redraw threads read it too).
extern std::atomic<int> mouse_ax, mouse_ay;

// Pixel i of the palette picture, or a built-in colour when the picture did not load or is too small.
uint32_t palette_pixel(int i);

// ---- Zoom ----

// Sets the zoom state for doc's size: centre clamped into the image, factors raised to 1, crop sizes rounded from
// size / factor (at most 9 become min(size, 10)), factors recomputed from them, crop origin kept inside the image
// and the centre made the crop's centre. Main thread.
void change_zoom_gq(layered_image_t *doc, float zoom_h, float zoom_v, float center_x, float center_y);
// Zooms by fx, fy keeping image point (px, py) where it is on screen.
void change_zoom_focused(layered_image_t *doc, float fx, float fy, float px, float py);

// The view's calls from the document: change_zoom_gq and the display made by the converters below (through the
// gradient when doc->gradient_display, else in doc's colours or grey). Main thread, before other threads start.
void view_render_install_hooks(void);

// ---- Converters ----
// Each makes a new out_w x out_h RGBA buffer (zeroed first; the fourth byte of a pixel is not written), owned by
// the caller, from w x h source rows (a NULL row shows in palette pixel 3; colour_rows may be NULL, or hold NULL
// rows, which are shown in grey). NULL when out_w or out_h is below 1 or memory runs out.

// Tent filter of the brightness image: radius max(1, (n - 1) / out_n) per axis, normalised unless both radii are 1.
uint8_t *resize_image(float **rows, uint8_t **colour_rows, int w, int h, int out_w, int out_h);
// Nearest neighbour: output i takes source (int)((n - 1) / out_n * i + 0.5).
uint8_t *resize_image_nearest(float **rows, uint8_t **colour_rows, int w, int h, int out_w, int out_h);
// The same through the gradient palette.
uint8_t *resize_image_gradient(float **rows, int w, int h, int out_w, int out_h);
uint8_t *resize_image_gradient_nearest(float **rows, int w, int h, int out_w, int out_h);

// The display of the crop rectangle of image (rows of doc's size; doc bounds the crop), coloured by colour (row
// stride colour_w pixels, colour_h rows taken from doc) when given. Nearest neighbour when nearest is set, "Force
// Fast Image Display" is on or more than 1999 columns are shown, unless "Force Smooth Image Display" is on.
uint8_t *resize_image_generic_zoom(float **image, uint8_t *colour, int colour_w, const layered_image_t *doc, int out_w,
                                   int out_h, int nearest);
uint8_t *resize_image_zoom(float **image, uint8_t *colour, int colour_w, const layered_image_t *doc, int out_w,
                           int out_h);
uint8_t *resize_image_nearest_zoom(float **image, uint8_t *colour, int colour_w, const layered_image_t *doc, int out_w,
                                   int out_h);
// Through the gradient palette; the third argument is not read.
uint8_t *resize_image_gradient_generic_zoom(float **image, const layered_image_t *doc, void *spare, int out_w,
                                            int out_h, int nearest);
uint8_t *resize_image_gradient_zoom(float **image, const layered_image_t *doc, void *spare, int out_w, int out_h);
uint8_t *resize_image_gradient_nearest_zoom(float **image, const layered_image_t *doc, void *spare, int out_w,
                                            int out_h);

// ---- Blits into the SCRN_W x SCRN_H screen buffer ----

// Copies a w x h RGBA sprite: centred on (x, y) unless flag 2 (top-left corner); clipped. Mode 0 copies pixels,
// mode 1 averages r, g, b with the screen. Flag 8 multiplies r, g, b by src / 256 instead (source bytes of 255
// leave the channel; mode 1 uses (src + 255) / 2). Flag 1 without flag 8 draws nothing.
void blit_sprite_gq(uint32_t *screen, const uint32_t *src, int w, int h, int x, int y, int flags, int mode);
// Fills the clipped rectangle with top-left (x, y) with the pixel value colour.
void blit_rect(uint32_t *screen, uint32_t colour, int w, int h, int x, int y);
// The same with every byte grey.
void blit_grey_rect(uint32_t *screen, uint8_t grey, int w, int h, int x, int y);
// The whole screen in palette pixel 1.
void screen_background(uint32_t *screen);
