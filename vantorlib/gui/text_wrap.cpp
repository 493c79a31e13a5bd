// Word-wrapped text layout.
#include "vantorlib/gui/text_wrap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/memory.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/text/unicode.h"

// Breaks text at spaces into lines no wider than a threshold and finds the threshold that suits a
// box. A text is measured once into word statistics, and lines are then filled greedily from them.
// One search narrows the threshold for a given number of lines, and an outer loop tries rising
// line counts for the largest scale. Drawing repeats the same greedy fill, so its threshold, line
// count and statistics must belong together. Statistics end with free_word_stats.
#define FLT_MAX_D 3.4028234663852886e38
#define SEARCH_MAX_STEPS 256 // threshold steps of one search
#define SHARED_WORDS 4

static thread_local word_t shared_words[SHARED_WORDS];

// Between two words of a line: a space and the letter spacing.
static double word_gap(vector_font_t *font, int mode)
{
	return letter_width(font, ' ', mode, 0., 1.) + font->letter_spacing;
}

// Sum of the letter widths at scale 1 (tabs measured from 0), less the spacing between spacers and the trailing
// spacing; an empty word is minus one spacing.
static double word_length(vector_font_t *font, const char *s, int len, int mode)
{
	const double ls = font->letter_spacing;
	double sum = 0.;
	int prev_spacer = 0;
	for (int i = 0; i < len;)
	{
		int idx = 0;
		const uint32_t c = utf8_to_unicode32(s + i, &idx);
		if (c == UTF8_INVALID || c == 0) break;
		const int spacer = c >= TEXT_SPACER_FIRST && c <= TEXT_SPACER_LAST;
		double w = letter_width(font, c, mode, sum, 1.);
		// A spacer after another gives up its letter spacing, so a run of spacers measures as one
		// unbroken gap.
		if (spacer && prev_spacer) w -= ls;
		prev_spacer = spacer;
		sum += w;
		i += idx + 1;
	}
	return sum - ls;
}

void make_word_stats(word_stats_t *stats, vector_font_t *font, const char *string, int mode)
{
	memset(stats, 0, sizeof(*stats));
	if (string == NULL || font == NULL) return;

	const int n = (int)strlen(string);
	int count = 1;
	// A space at the very end belongs to the last word, so "a b " has two words, while "a  b" with
	// two spaces has three, the middle one empty.
	for (int i = 0; i < n; i++)
		if (string[i] == ' ' && string[i + 1]) count++;

	// The shared buffer holds one short text at a time: the next text of up to four words measured
	// on this thread overwrites it, so finish with one set of statistics before making another.
	if (count <= SHARED_WORDS)
	{
		stats->words = shared_words;
		stats->static_flag = 1;
	}
	else
		stats->words = (word_t *)calloc((size_t)count, sizeof(word_t));
	stats->word_count = count;

	int w = 0, start = 0;
	for (int i = 0; i <= n && w < count; i++)
	{
		if (i < n && !(string[i] == ' ' && string[i + 1])) continue;
		word_t *wd = &stats->words[w++];
		const int end = i == n ? n : i; // one past the word
		wd->start = start;
		wd->end = end - 1;
		wd->length = word_length(font, string + start, end - start, mode);
		// The first word sets the maximum whatever its length, since an empty word measures below
		// zero when the letter spacing is positive.
		if (wd->length > stats->longest_word || w == 1) stats->longest_word = wd->length;
		start = i + 1;
	}
	stats->full_length = calc_strwidth(font, string, mode, 1.);
	// The gaps between words are taken out first: a full length of 100 with 4 words and a gap of 5
	// gives (100 - 15) / 4 = 21.25.
	stats->average_word = (stats->full_length - word_gap(font, mode) * (count - 1)) / count;
}

void free_word_stats(word_stats_t stats)
{
	if (stats.static_flag == 0) free(stats.words);
}

double get_word_length(vector_font_t *font, int mode, const word_stats_t *stats, int index, int first_in_line)
{
	if (stats == NULL || index < 0 || index >= stats->word_count) return 0.;
	return stats->words[index].length + (first_in_line ? 0. : word_gap(font, mode));
}

double find_line_for_thresh(vector_font_t *font, int mode, int first, int *last, double thresh,
                            const word_stats_t *stats)
{
	const double gap = word_gap(font, mode);
	// The first word is taken even when it is wider than the threshold, so every line uses up at
	// least one word and the loops over lines end.
	double w = stats->words[first].length;
	int i = first;
	while (i + 1 < stats->word_count && w + gap + stats->words[i + 1].length <= thresh)
	{
		w += gap + stats->words[i + 1].length;
		i++;
	}
	if (last) *last = i;
	return w;
}

int find_line_count_for_thresh(vector_font_t *font, int mode, double thresh, const word_stats_t *stats, double *widest)
{
	int lines = 0;
	double wmax = 0.;
	for (int i = 0; i < stats->word_count; lines++)
	{
		int last = i;
		const double w = find_line_for_thresh(font, mode, i, &last, thresh, stats);
		if (w > wmax || lines == 0) wmax = w;
		i = last + 1;
	}
	if (widest) *widest = wmax;
	return lines;
}

int search_thresh(vector_font_t *font, int mode, const word_stats_t *stats, thresh_search_t *s, int n, double min_step)
{
	if (!std::isfinite(s->thresh) || !std::isfinite(s->upper) || !std::isfinite(s->lower)) return 1;
	s->count = find_line_count_for_thresh(font, mode, s->thresh, stats, &s->width);
	s->prev_thresh = s->thresh;
	if (s->count <= n)
	{
		const double step = fmin((s->width - s->lower) / 2., 7.5);
		// The negated test also stops on a negative or NaN step. Stopping here leaves upper and
		// fit_count at the previous fit, though count and width already describe this one.
		if (!(step >= min_step)) return 1;
		// The widest line is a tighter bound than the threshold: if 64 gives a widest line of 60,
		// then 60 breaks the text in the same places.
		s->upper = s->width;
		s->fit_count = s->count;
		s->thresh -= step;
		return 0;
	}
	// Too many lines: the threshold goes up by half the distance to upper, at most 7.5, and the
	// failed value becomes the lower bound.
	const double step = fmin((s->upper - s->thresh) / 2., 7.5);
	if (!(step >= min_step)) return 1;
	s->lower = s->thresh;
	s->thresh += step;
	return 0;
}

double find_string_width_for_nlines(vector_font_t *font, int *n, int mode, double *lower, const word_stats_t *stats)
{
	if (stats->word_count <= 1 || *n <= 1)
	{
		*n = 1;
		if (lower) *lower = stats->full_length;
		return stats->full_length;
	}
	thresh_search_t s = {};
	// Each line break swallows one gap, and no line can be narrower than an even share or the
	// longest word. A full length of 200 with a gap of 5 and 3 lines gives upper 190 and lower
	// 63.3, or the longest word if that is more.
	s.upper = stats->full_length - (*n - 1) * word_gap(font, mode);
	s.lower = fmax(s.upper / *n, stats->longest_word);
	if (lower) *lower = s.lower;
	s.thresh = stats->average_word / 2. + s.lower;
	s.fit_count = -1;
	s.count = -1;

	for (int step = 0; step < SEARCH_MAX_STEPS; step++)
		if (search_thresh(font, mode, stats, &s, *n, 0.5)) break;

	if (s.count >= 1 && s.count <= *n && std::isfinite(s.width))
	{
		*n = s.count; // the last try fitted: its count and width
		return s.width;
	}
	// No earlier try recorded a fit, so the lines are counted at upper itself.
	if (s.fit_count < 1) s.fit_count = find_line_count_for_thresh(font, mode, s.upper, stats, NULL);
	*n = s.fit_count;
	return s.upper;
}

double find_best_string_width(vector_font_t *font, int mode, int *lines, double *scale, double W, double H,
                              const word_stats_t *stats)
{
	const double lv = font->line_vspacing;
	if (W == 0.) W = FLT_MAX_D;
	if (H == 0.) H = FLT_MAX_D;
	if (stats->word_count <= 1)
	{
		*lines = 1;
		*scale = fmin(1., fmin(W / stats->full_length, H / lv));
		return stats->full_length;
	}

	int n = 1;
	if (W != FLT_MAX_D && H != FLT_MAX_D)
	{
		// Solves for a block shaped like the box: n lines are about full_length / n wide and n *
		// lv high. A length of 400 with lv 10 in a box of 100 x 40 gives sqrt(16) = 4 lines.
		const double guess = sqrt(stats->full_length * H / (W * lv));
		// Comparing as double before the cast keeps a huge or NaN guess out of the int conversion.
		n = guess < stats->word_count ? (int)guess : stats->word_count;
	}
	if (n > stats->word_count - 2) n = stats->word_count - 2;
	if (n < 1) n = 1;

	int best_lines = 1;
	double best_scale = -1., best_width = stats->full_length;
	for (; n <= stats->word_count; n++)
	{
		// The search may need fewer lines than allowed, so the height is taken from nn, not n.
		int nn = n;
		double lower = 0.;
		const double w = find_string_width_for_nlines(font, &nn, mode, &lower, stats);
		const double h = nn * lv;
		if (nn < 1) break;
		if (w <= W && h <= H)
		{
			*lines = nn;
			*scale = 1.;
			return w;
		}
		const double s = fmin(W / w, H / h);
		if (!(s >= best_scale)) break; // worse than the previous count (or not a number): keep that one
		best_scale = s, best_lines = nn, best_width = w;
		// When lower is the longest word, more lines could only make the block higher, not
		// narrower.
		if (!(w > lower)) break;
	}
	*lines = best_lines;
	*scale = best_scale > 0. ? fmin(best_scale, 1.) : 0.;
	return best_width;
}

void draw_string_maxwidth(vector_font_t *font, const char *string, lrgb_t colour, int mode, int line_count,
                          void *pointer, double scale, double intensity, double thickness, double thresh,
                          const word_stats_t *stats, rect_t box)
{
	if (font == NULL || string == NULL || stats == NULL || stats->word_count < 1) return;
	box = sort_rect(box);
	const double lv = font->line_vspacing * scale;
	const int align = mode & TEXT_ALIGN_MASK;
	const double x = align == 1 ? (box.p0.x + box.p1.x) / 2. : align == 2 ? box.p1.x : box.p0.x;
	double y;
	// y is the baseline of the first line and grows downwards. Three lines at scale 1 with a
	// spacing of 10 in a box from 0 to 40 start at 18 when bottom-up, ending at 38, and otherwise
	// at 13, 23 and 33.
	if (mode & TEXT_BOTTOM_UP)
		y = box.p1.y - 2. * scale - (line_count - 1) * lv;
	else
		y = (box.p0.y + box.p1.y) / 2. + 3. * scale - (line_count - 1) * lv / 2.;

	for (int i = 0; i < stats->word_count;)
	{
		int last = i;
		find_line_for_thresh(font, mode, i, &last, thresh, stats);
		const int start = stats->words[i].start, end = stats->words[last].end;
		const int len = end - start + 1;
		draw_string_full(font, string + start, colour, mode, len > 0 ? len : 0, 2, x, y, 0., 0., scale,
		                 intensity, thickness, 0.2, 0.01, 0, pointer);
		y += lv;
		i = last + 1;
	}
}

void draw_string_bestfit(vector_font_t *font, const char *string, lrgb_t colour, int mode, double margin,
                         double base_scale, double intensity, double thickness, rect_t box)
{
	if (font == NULL || string == NULL || string[0] == 0 || !(base_scale > 0.)) return;
	const rect_t inner = rect_add_margin(box, set_xy(-margin * base_scale));
	const xy_t dim = sub_xy(inner.p1, inner.p0);
	if (!(dim.x > 0. && dim.y > 0.)) return;

	word_stats_t stats;
	make_word_stats(&stats, font, string, mode);
	int lines = 1;
	double scale = 1.;
	// Word widths are in units at scale 1, so the box is divided by base_scale before the fit and
	// the resulting scale multiplies it again.
	double thresh =
	    find_best_string_width(font, mode, &lines, &scale, dim.x / base_scale, dim.y / base_scale, &stats);
	const double draw_scale = base_scale * scale;
	if (draw_scale > 0.)
	{
		const double full = dim.x / draw_scale;
		// When the height limits the scale, the lines can spread over the whole box width: 300
		// pixels at scale 2 allow 150 units even if the fit found 100. The lines are recounted
		// because the vertical placing depends on their number. Differences of rounding size are
		// ignored.
		if (full > thresh && double_diff_ulp(full, thresh) > 40)
		{
			thresh = full;
			lines = find_line_count_for_thresh(font, mode, thresh, &stats, NULL);
		}
		draw_string_maxwidth(font, string, colour, mode, lines, NULL, draw_scale, intensity, thickness, thresh,
		                     &stats, inner);
	}
	free_word_stats(stats);
}

void draw_string_fixed_thresh(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *pointer,
                              double thresh, double scale, double intensity, double thickness, rect_t box)
{
	if (font == NULL || string == NULL) return;
	word_stats_t stats;
	make_word_stats(&stats, font, string, mode);
	double widest = 0.;
	const int lines = find_line_count_for_thresh(font, mode, thresh, &stats, &widest);
	const xy_t dim = get_rect_dim(box);
	double s = scale;
	// An empty text can have a negative width, which would turn the scale negative.
	if (widest > 0.) s = fmin(s, dim.x / widest);
	s = fmin(s, dim.y / (lines * font->line_vspacing));
	draw_string_maxwidth(font, string, colour, mode, lines, pointer, s, intensity, thickness, thresh, &stats, box);
	free_word_stats(stats);
}

double find_string_maxwidth_and_nlines(vector_font_t *font, const char *string, int mode, int *count, int count_empty)
{
	int n = 0;
	double widest = 0.;
	if (font && string)
		for (const char *line = string;;)
		{
			const char *lf = strchr(line, '\n');
			const int len = lf ? (int)(lf - line) : (int)strlen(line);
			// A line feed at the end opens one more, empty line: "a" and a line feed count as 2
			// with count_empty and as 1 without.
			if (len > 0 || count_empty) n++;
			widest = fmax(widest, calc_strwidth_len(font, line, mode, len, 1.));
			if (lf == NULL) break;
			line = lf + 1;
		}
	if (count) *count = n;
	return widest;
}

double draw_string_bestfit_asis(vector_font_t *font, const char *string, lrgb_t colour, int mode, void *pointer,
                                double margin_frac, double max_scale, double intensity, double thickness, rect_t box)
{
	if (font == NULL || string == NULL) return 0.;
	box = sort_rect(box);
	const rect_t inner = rect_add_margin(box, set_xy(-rect_min_side(box) * margin_frac));
	const xy_t dim = sub_xy(inner.p1, inner.p0);
	int count = 0;
	const double widest = find_string_maxwidth_and_nlines(font, string, mode, &count, 1);
	// The 4 extra units leave 2 on either side of the widest line: 96 units in 200 pixels allow a
	// scale of 2.
	double scale = fmin(max_scale, fmin(dim.x / (widest + 4.), dim.y / (count * font->line_vspacing)));
	if (!(scale > 0.)) return 0.;
	double x = inner.p0.x + 2. * scale;
	// Right alignment moves the block as a whole: the widest line ends 2 units before the edge,
	// and the alignment bits are masked off below so that x stays a left edge.
	if (mode & 2) x = inner.p1.x - (widest + 4.) * scale + 2. * scale;
	draw_string_full(font, string, colour, mode & ~TEXT_ALIGN_MASK, -1, 2, x, inner.p0.y + 8. * scale, 0., 0.,
	                 scale, intensity, thickness, 0.2, 0.01, 0, pointer);
	return scale;
}
