// Colour constructors, the CIE L* lightness curve, the library's hue/saturation/lightness model with channel
// weights (lightness is weighted luminance, hue ramps follow L*), the blow-out of over-bright colours, W3C HSL
// and sinusoidal colour sequences.
//
// Hue units: 0 radians, 1 degrees, 2 the model's own (a full turn is 3; red, green, blue at 0, 1, 2).
// lrgb_t colours get alpha 32768 unless said otherwise; doubles become 1.15 channels by
// lrgb_channel_from_double (rounded, saturated to 0 to 65535).
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/raster.h"

// Default luminance weights, in doubles and in 1.15.
#define COLOUR_WR 0.16
#define COLOUR_WG 0.73
#define COLOUR_WB 0.11
#define COLOUR_WR_I 5243
#define COLOUR_WG_I 23921
#define COLOUR_WB_I 3604

enum
{
	HUERAD = 0,
	HUEDEG = 1,
	HUE3 = 2,
};

// ---- Constructors ----
lrgb_t make_colour_lin(double r, double g, double b, double a);
frgb_t make_colour_frgb(double r, double g, double b, double a);
lrgb_t make_grey_l(double v);
frgb_t make_grey_f(double v);
srgb_t make_colour_srgb_s(int r, int g, int b, int a);
// 8-bit levels (limited to 0 to 255) decoded through the sRGB or gamma 2.2 tables, alpha included.
lrgb_t make_colour_srgb_l(int r, int g, int b, int a);
frgb_t make_colour_srgb_f(int r, int g, int b, int a);
lrgb_t make_colour_g22rgb_l(int r, int g, int b, int a);
frgb_t make_colour_g22rgb_f(int r, int g, int b, int a);
// Linear floats to 8-bit sRGB with the fast curve, alpha included.
srgb_t make_colour_f_srgb(float r, float g, float b, float a);

// ---- CIE lightness (L* / 100) of linear luminance ----
double linear_to_Lab_L(double x);
double Lab_L_to_linear(double L);
double Lab_L_invert(double x); // the luminance whose lightness is 1 - that of x
frgb_t linear_to_Lab_L_f(frgb_t c);
frgb_t Lab_L_to_linear_f(frgb_t c);
frgb_t col_invert_Lab_f(frgb_t c);
frgb_t col_invert_linear_f(frgb_t c);

// ---- Hue, saturation and lightness with channel weights ----
void hsl_to_rgb_cw(double *r, double *g, double *b, int hue_unit, int hue_mod, double wr, double wg, double wb,
                   double H, double S, double L);
void rgb_to_hsl_cw(double *H, double *S, double *L, int hue_unit, double wr, double wg, double wb, double r, double g,
                   double b);
// With the default weights.
void hsl_to_rgb(double *r, double *g, double *b, int hue_unit, int hue_mod, double H, double S, double L);
frgb_t hsl_to_frgb(int hue_unit, int hue_mod, double H, double S, double L); // alpha 1, no blow-out
void rgb_to_hsl(double *H, double *S, double *L, int hue_unit, double r, double g, double b);
void lrgb_to_hsl(double *H, double *S, double *L, int hue_unit, lrgb_t c);
void frgb_to_hsl(double *H, double *S, double *L, int hue_unit, frgb_t c);
// Made and blown out.
lrgb_t make_colour_hsl_cw_l(int hue_unit, int hue_mod, double wr, double wg, double wb, double H, double S, double L);
frgb_t make_colour_hsl_cw_f(int hue_unit, int hue_mod, double wr, double wg, double wb, double H, double S, double L);
lrgb_t make_colour_hsl_l(int hue_unit, int hue_mod, double H, double S, double L);
frgb_t make_colour_hsl_f(int hue_unit, int hue_mod, double H, double S, double L);

// ---- Blow-out: a colour whose largest channel exceeds 1 is desaturated at constant luminance until that
// channel is 1 (white when the luminance itself is 1 or more) ----
void colour_blowout_double_cw(double *r, double *g, double *b, double wr, double wg, double wb);
void colour_blowout_double(double *r, double *g, double *b);
void colour_blowout_int_cw(int32_t wr, int32_t wg, int32_t wb, uint32_t *r, uint32_t *g, uint32_t *b);
void colour_blowout_int(uint32_t *r, uint32_t *g, uint32_t *b);

// ---- W3C (CSS) HSL ----
double w3_hueToRgb(double m1, double m2, double h);
// r, g, b from 0 to 255 for a hue in degrees; written to *out when it is not null and returned.
xyz_t w3_hsl_to_srgb8(xyz_t *out, double hue, double s, double l);
static inline xyz_t w3_hsl_to_srgb8(double hue, double s, double l) { return w3_hsl_to_srgb8(nullptr, hue, s, l); }

// ---- Colour sequences for item number x; param holds fr, fg, fb, pr, pg, pb ----
lrgb_t get_colour_seq_fullarg(double x, double amp, double offset, const double *param); // sines in L*
lrgb_t get_colour_seq(double x, const double *param);                                    // amp 0.5, offset 0.5
lrgb_t get_colour_seq_linear(double x, double amp, double offset, const double *param);  // sines in linear
lrgb_t get_default_colour_seq(double x);                                                 // never black

// ---- Scaling and mixing (alpha 32768) ----
lrgb_t colour_mul(lrgb_t c, double k);
lrgb_t mix_colours(lrgb_t a, lrgb_t b, double t);
// c scaled to the weighted luminance lum; black becomes the grey of that luminance.
lrgb_t adjust_colour_lum(lrgb_t c, double lum);
