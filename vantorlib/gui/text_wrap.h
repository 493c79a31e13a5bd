// Word-wrapped text: a text's words measured once, the line count and line width that let it fill a box at the
// largest scale (preferring a block shaped like the box), texts drawn at a given line width, and texts that keep
// their own line breaks fitted into a box. Boxes are in screen pixels, widths and thresholds in glyph units at
// scale 1. Main thread only (the shared word buffer is per thread).
#pragma once

#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/vector_font.h"

typedef struct
{
	int start, end; // first byte, last byte of the last character (end = start - 1 for an empty word)
	double length;  // at scale 1
} word_t;

typedef struct
{
	word_t *words;
	int word_count;  // 1 + the spaces followed by another byte
	int static_flag; // words is the thread's shared buffer of 4 (never freed)
	double longest_word;
	double full_length; // the whole text at scale 1
	double average_word;
} word_stats_t;

// One step of the threshold search of find_string_width_for_nlines.
typedef struct
{
	double thresh, prev_thresh;
	double upper, lower;
	int count;     // lines at the last threshold tried
	int fit_count; // lines at upper, -1 until a threshold fitted
	double width;  // widest line at the last threshold tried
} thresh_search_t;

// Words are separated by single spaces (tabs and line feeds belong to words); a NULL string gives no words.
void make_word_stats(word_stats_t *stats, vector_font_t *font, const char *string, int mode);
void free_word_stats(word_stats_t stats);

// A word's length, plus the gap when it is not the first word of its line.
double get_word_length(vector_font_t *font, int mode, const word_stats_t *stats, int index, int first_in_line);
// The greedy line from word first at threshold: its width, and in *last its last word.
double find_line_for_thresh(vector_font_t *font, int mode, int first, int *last, double thresh,
                            const word_stats_t *stats);
// Greedy lines at threshold; *widest (optional) the widest of them.
int find_line_count_for_thresh(vector_font_t *font, int mode, double thresh, const word_stats_t *stats, double *widest);
// One step towards the narrowest threshold for at most n lines; 1 when the step would fall below min_step (the
// search is over). Every search ends: non-finite values end it at once.
int search_thresh(vector_font_t *font, int mode, const word_stats_t *stats, thresh_search_t *s, int n, double min_step);
// The narrowest width for at most *n lines; *n becomes the lines it takes, *lower the search's lower bound.
double find_string_width_for_nlines(vector_font_t *font, int *n, int mode, double *lower, const word_stats_t *stats);
// The line width, line count and scale (at most 1) that fit W x H units (0: unlimited) best.
double find_best_string_width(vector_font_t *font, int mode, int *lines, double *scale, double W, double H,
                              const word_stats_t *stats);

void draw_string_bestfit(vector_font_t *font, const char *string, lrgb_t colour, int mode, double margin,
                         double base_scale, double intensity, double thickness, rect_t box);
void draw_string_fixed_thresh(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *pointer,
                              double thresh, double scale, double intensity, double thickness, rect_t box);
void draw_string_maxwidth(vector_font_t *font, const char *string, lrgb_t colour, int mode, int line_count,
                          void *pointer, double scale, double intensity, double thickness, double thresh,
                          const word_stats_t *stats, rect_t box);
// The text's own lines at the largest scale up to max_scale; returns the scale used.
double draw_string_bestfit_asis(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *pointer,
                                double margin_frac, double max_scale, double intensity, double thickness, rect_t box);
// The widest line at scale 1 and in *count the lines (empty ones only with count_empty).
double find_string_maxwidth_and_nlines(vector_font_t *font, const char *string, int mode, int *count, int count_empty);
