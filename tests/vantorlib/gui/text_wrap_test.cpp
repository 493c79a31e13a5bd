#include "text_fixture.h"

#include <cmath>

#include "vantorlib/gui/text_wrap.h"

static const char *sentence = "EEE EE E EEEE EE EEE E EE EEEE E EE EEE EE E EEE EE";

TEST_F(TextTest, WordStatistics)
{
	word_stats_t st;
	make_word_stats(&st, tf, "EE  E\tE\nE ", 0);
	ASSERT_EQ(st.word_count, 3);
	EXPECT_EQ(st.static_flag, 1);
	EXPECT_DOUBLE_EQ(st.words[0].length, 9.5);
	EXPECT_EQ(st.words[1].start, 3);
	EXPECT_EQ(st.words[1].end, 2);
	EXPECT_DOUBLE_EQ(st.words[1].length, -1.5);                       // two spaces make an empty word
	EXPECT_DOUBLE_EQ(st.words[2].length, 44 + 5.5 + 5.5 + 3.5 - 1.5); // tab and line feed belong to it
	EXPECT_EQ(st.words[2].end, 9);                                    // with the trailing space
	EXPECT_DOUBLE_EQ(st.longest_word, st.words[2].length);
	EXPECT_DOUBLE_EQ(st.average_word, (st.full_length - 2 * 5.) / 3);
	free_word_stats(st);

	make_word_stats(&st, tf, sentence, 0);
	EXPECT_EQ(st.word_count, 16);
	EXPECT_EQ(st.static_flag, 0);
	free_word_stats(st);
	make_word_stats(&st, tf, NULL, 0);
	EXPECT_EQ(st.word_count, 0);
	free_word_stats(st);
}

TEST_F(TextTest, BestWidthProperties)
{
	word_stats_t st;
	int lines;
	double scale;

	// a single word: one line at min(1, W / length, H / 10)
	make_word_stats(&st, tf, "EEEE", 0);
	const double len = 4 * 5.5 - 1.5;
	struct
	{
		double W, H, scale;
	} one[] = {{10, 100, 10 / len}, {100, 5, 0.5}, {100, 100, 1}, {0, 0, 1}, {0, 2, 0.2}};
	for (auto &c : one)
	{
		EXPECT_DOUBLE_EQ(find_best_string_width(tf, 0, &lines, &scale, c.W, c.H, &st), len);
		EXPECT_EQ(lines, 1);
		EXPECT_DOUBLE_EQ(scale, c.scale) << c.W << " x " << c.H;
	}
	free_word_stats(st);

	// a wide low box gets few long lines, a tall narrow one many short lines; every result fits its box
	make_word_stats(&st, tf, sentence, 0);
	struct
	{
		double W, H;
		int min_lines, max_lines;
	} boxes[] = {{400, 20, 1, 2}, {40, 400, 6, 16}, {120, 120, 2, 8}, {1e4, 1e4, 2, 8}, {10, 10, 1, 16}};
	for (auto &b : boxes)
	{
		const double w = find_best_string_width(tf, 0, &lines, &scale, b.W, b.H, &st);
		EXPECT_GE(lines, b.min_lines) << b.W << " x " << b.H;
		EXPECT_LE(lines, b.max_lines) << b.W << " x " << b.H;
		EXPECT_GT(scale, 0);
		EXPECT_LE(scale, 1);
		EXPECT_LE(w * scale, b.W * (1 + 1e-9));
		EXPECT_LE(lines * 10. * scale, b.H * (1 + 1e-9));
		EXPECT_EQ(find_line_count_for_thresh(tf, 0, w, &st, NULL), lines);
	}
	double wide, tall;
	find_best_string_width(tf, 0, &lines, &scale, 400, 20, &st);
	const int wide_lines = lines;
	wide = scale;
	find_best_string_width(tf, 0, &lines, &scale, 40, 400, &st);
	tall = scale;
	EXPECT_LT(wide_lines, lines);
	EXPECT_GT(wide, 0);
	EXPECT_GT(tall, 0);

	// for n lines the narrowest width that takes at most n lines
	for (int n : {2, 3, 5, 8})
	{
		int got = n;
		double lower;
		const double w = find_string_width_for_nlines(tf, &got, 0, &lower, &st);
		EXPECT_LE(got, n);
		EXPECT_EQ(find_line_count_for_thresh(tf, 0, w, &st, NULL), got);
		EXPECT_GT(find_line_count_for_thresh(tf, 0, w - 8, &st, NULL), got) << n; // not much narrower
	}
	free_word_stats(st);

	// a word longer than the threshold stands alone
	make_word_stats(&st, tf, "E EEEEEEEEEE E E", 0);
	int last;
	EXPECT_DOUBLE_EQ(find_line_for_thresh(tf, 0, 1, &last, 20, &st), 10 * 5.5 - 1.5);
	EXPECT_EQ(last, 1);
	EXPECT_DOUBLE_EQ(find_line_for_thresh(tf, 0, 2, &last, 20, &st), 4 + 5 + 4);
	EXPECT_EQ(last, 3);
	EXPECT_EQ(find_line_count_for_thresh(tf, 0, 20, &st, NULL), 3);
	EXPECT_DOUBLE_EQ(get_word_length(tf, 0, &st, 2, 0), 4 + 5);
	free_word_stats(st);
}

TEST_F(TextTest, SearchesEndForAnyWidths)
{
	// infinite, NaN and huge word lengths: every search finishes within its cap of steps
	word_t words[5] = {{0, 0, 1e300}, {2, 2, 1e12}, {4, 4, 1}, {6, 6, NAN}, {8, 8, INFINITY}};
	struct
	{
		int count;
		double full, longest, average;
	} cases[] = {
	    {3, 1e300, 1e300, 3e299},          {3, 2e12, 1e12, 6e11}, {4, NAN, NAN, NAN},
	    {5, INFINITY, INFINITY, INFINITY}, {3, 3e12, 1e12, 1e12},
	};
	for (auto &c : cases)
	{
		word_stats_t st = {words, c.count, 1, c.longest, c.full, c.average};
		for (int n : {1, 2, 3})
		{
			int got = n;
			double lower;
			find_string_width_for_nlines(tf, &got, 0, &lower, &st);
			EXPECT_GE(got, 0);
		}
		int lines;
		double scale;
		find_best_string_width(tf, 0, &lines, &scale, 100, 100, &st);
		find_best_string_width(tf, 0, &lines, &scale, NAN, 100, &st);
		find_best_string_width(tf, 0, &lines, &scale, 1e308, 1e308, &st);
		EXPECT_GE(lines, 1);
	}
}

TEST_F(TextTest, DrawingFittedText)
{
	// a short text in a large box is drawn at the base scale, never larger
	auto p = bounds(picture("", 0, 0, 1));
	drawn.clear();
	draw_string_bestfit(tf, "E EE", white, 1, 0, 2., 1., 0.8, rect(xy(0, 0), xy(399, 199)));
	p = bounds(drawn.px);
	EXPECT_NEAR(p[3] - p[2], 12, 4);
	EXPECT_NEAR(p[1] - p[0], (4 + 5 + 9.5) * 2, 4);
	EXPECT_NEAR((p[0] + p[1]) / 2., 199.5, 2); // centred

	// a sentence in a tall narrow box fills its height more than its width allows in one line
	drawn.clear();
	draw_string_bestfit(tf, sentence, white, 0, 0, 1., 1., 0.8, rect(xy(100, 0), xy(160, 199)));
	p = bounds(drawn.px);
	EXPECT_GE(p[0], 97);
	EXPECT_LE(p[1], 163);
	EXPECT_GT(p[3] - p[2], 30); // several lines
	drawn.clear();
	draw_string_bestfit(tf, "", white, 0, 0, 1., 1., 0.8, rect(xy(100, 0), xy(160, 199)));
	draw_string_bestfit(tf, NULL, white, 0, 0, 1., 1., 0.8, rect(xy(100, 0), xy(160, 199)));
	EXPECT_TRUE(drawn.px.empty());

	// mode bit 5: the last line sits 2 x scale above the box's bottom
	word_stats_t st;
	make_word_stats(&st, tf, "EE EE", 0);
	drawn.clear();
	draw_string_maxwidth(tf, "EE EE", white, TEXT_BOTTOM_UP, 2, NULL, 2., 1., 0.8, 10, &st,
	                     rect(xy(0, 0), xy(200, 150)));
	EXPECT_NEAR(bounds(drawn.px)[3], 150 - 4, 1);
	EXPECT_NEAR(bounds(drawn.px)[2], 150 - 4 - 20 - 12, 1);
	free_word_stats(st);

	// a fixed threshold at a scale limited by the box
	drawn.clear();
	draw_string_fixed_thresh(tf, "EE EE EE", white, 0, NULL, 10, 100., 1., 0.8, rect(xy(0, 0), xy(190, 150)));
	p = bounds(drawn.px);
	EXPECT_NEAR(p[3] - p[2], (20 + 6) * 5, 3); // three lines at scale 150 / 30
}

TEST_F(TextTest, AsIsFitCountsEmptyLines)
{
	int count = 0;
	EXPECT_DOUBLE_EQ(find_string_maxwidth_and_nlines(tf, "EE\n\nE", 0, &count, 1), 9.5);
	EXPECT_EQ(count, 3);
	find_string_maxwidth_and_nlines(tf, "EE\n\nE", 0, &count, 0);
	EXPECT_EQ(count, 2);

	const rect_t box = rect(xy(0, 0), xy(300, 60));
	drawn.clear();
	const double s = draw_string_bestfit_asis(tf, "EE\n\nE", white, 0, NULL, 0., 1e30, 1., 0.8, box);
	EXPECT_DOUBLE_EQ(s, 60. / 30.); // three lines of 10, the empty one included
	auto p = bounds(drawn.px);
	EXPECT_NEAR(p[0], 2 * s, 2.5);         // 2 x scale from the left
	EXPECT_NEAR(p[2], 8 * s - 6 * s, 2.5); // first baseline 8 x scale below the top
	EXPECT_NEAR(p[3], 8 * s + 20 * s, 2.5);
	EXPECT_DOUBLE_EQ(draw_string_bestfit_asis(tf, "EE", white, 0, NULL, 1. / 12, 0.5, 1., 0.8, box), 0.5);
}
