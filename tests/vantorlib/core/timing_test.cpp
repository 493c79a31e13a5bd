/*
 * Checks the clocks, sleeps, calendar conversions and frame time estimators of timing.h. Calendar
 * tests compare time_t values built by utc(), which ignores the time zone, so their expected
 * results don't depend on the machine. Tests that go through local time use the TimingLocalTime
 * fixture, which starts each of them in UTC and lets it switch with set_tz. Clock tests allow wide
 * upper limits for a busy machine, but hold the lower ones close.
 */
#include <gtest/gtest.h>
#include "vantorlib/core/timing.h"

#include <cmath>
#include <cstdlib>
#include <string>

// Sets TZ for one test and puts the previous value back afterwards
class TimingLocalTime : public ::testing::Test
{
      protected:
	std::string saved;
	// Tells an unset TZ from an empty one, since libc treats the two differently and TearDown must
	// restore the right one.
	bool had = false;
	void SetUp() override
	{
		const char *tz = getenv("TZ");
		had = tz != NULL;
		if (had) saved = tz;
		set_tz("UTC");
	}
	void TearDown() override
	{
		if (had)
			setenv("TZ", saved.c_str(), 1);
		else
			unsetenv("TZ");
		// Changing the environment isn't enough: tzset makes libc read TZ again, so later tests
		// don't run in this test's zone.
		tzset();
	}
	static void set_tz(const char *tz)
	{
		setenv("TZ", tz, 1);
		// localtime_r need not look at TZ by itself, so the new zone is loaded here.
		tzset();
	}
};

// Turns calendar fields, with months from 1 to 12, into a time_t without using the local zone.
// Tests also use it to write a wall clock reading as a number.
static time_t utc(int y, int mo, int d, int h, int mi, int s)
{
	struct tm ts = {};
	ts.tm_year = y - 1900;
	ts.tm_mon = mo - 1;
	ts.tm_mday = d;
	ts.tm_hour = h;
	ts.tm_min = mi;
	ts.tm_sec = s;
	return timegm(&ts);
}

// Breaks a time down in the zone set at the moment, including its summer time flag.
static struct tm local_tm(time_t t)
{
	struct tm ts;
	localtime_r(&t, &ts);
	return ts;
}

TEST(Timing, MillisecondDifferencesAcrossTheWrap)
{
	// The difference is taken modulo 2^32, so it survives the wrap: from 0xFFFFFFF0 it is 16 to
	// reach 0 and 5 more, 21.
	struct
	{
		uint32_t now, last, diff;
	} cases[] = {
	    {100, 40, 60}, {5, 0xFFFFFFF0u, 21}, {0, 0xFFFFFFFFu, 1}, {0x80000000u, 0x7FFFFFFFu, 1}, {7, 7, 0},
	};
	for (auto &c : cases) EXPECT_EQ(time_ms_elapsed(c.now, c.last), c.diff) << c.now << " " << c.last;

	// The clock agrees with time() (modulo 2^32) and the difference helper updates its argument
	uint32_t from_time = (uint32_t)time(NULL) * 1000u;
	// time() drops up to 999 ms of the current second. The rest of the 2000 is room for delay.
	EXPECT_LT(time_ms_elapsed(get_time_ms(), from_time), 2000u);
	uint32_t last = get_time_ms() - 10u;
	// Returns the time since last and moves last up to now, which the final check of this test
	// confirms.
	uint32_t d = get_time_diff(&last);
	EXPECT_GE(d, 10u);
	EXPECT_LT(d, 2000u);
	EXPECT_LT(time_ms_elapsed(get_time_ms(), last), 2000u);
}

TEST(Timing, HighResolutionClockAndSleeps)
{
	double t0 = get_time_hr(), last = t0;
	EXPECT_EQ(sleep_ms(0), 0);
	EXPECT_EQ(sleep_ms(20), 0);
	double d = get_time_diff_hr(&last);
	EXPECT_GE(d, 0.0199);
	EXPECT_LT(d, 1.);
	EXPECT_GT(last, t0);

	EXPECT_EQ(sleep_hr(0.015), 0);
	// Measures from the previous get_time_diff_hr call, which moved last, so the 20 ms sleep isn't
	// counted again.
	EXPECT_GE(get_time_diff_hr(&last), 0.0149);
	EXPECT_GE(get_time_hr(), last); // never goes back
}

TEST(Timing, JulianDateAndDayFraction)
{
	// This is midnight UTC on 1 January 2017. Julian days begin at noon, so midnight ends in .5
	// and twelve hours earlier is a whole number.
	EXPECT_EQ(convert_time_to_jd(1483228800), 2457754.5);
	EXPECT_EQ(convert_time_to_jd(1483228800 + 86400), 2457755.5);
	EXPECT_EQ(convert_time_to_jd(1483228800 - 43200), 2457754.0);
	// The last argument 1 asks for UTC and 0 for local time. 18 of 24 hours is 0.75.
	EXPECT_DOUBLE_EQ(get_time_day_fraction(utc(2024, 5, 1, 18, 0, 0), 1), 0.75);
	EXPECT_DOUBLE_EQ(get_time_day_fraction(utc(2024, 5, 1, 6, 30, 36), 1), (6 + 30 / 60. + 36 / 3600.) / 24.);
}

TEST_F(TimingLocalTime, DayFractionInLocalTime)
{
	// Five hours behind UTC with no summer time, so 23:00 UTC is 18:00 locally, or 0.75 of the
	// day.
	set_tz("EST5");
	EXPECT_DOUBLE_EQ(get_time_day_fraction(utc(2024, 1, 15, 23, 0, 0), 0), 0.75);
	EXPECT_DOUBLE_EQ(get_time_day_fraction(utc(2024, 1, 15, 23, 0, 0), 1), 23. / 24.);
}

TEST(Timing, NewYorkSummerTime)
{
	struct
	{
		// Both bounds are New York standard time written as if it were UTC. Summer time ends at
		// 02:00 on the summer clock, which is 01:00 standard, hence the 1 in the end column.
		int year;
		time_t start, end;
	} bounds[] = {
	    {2024, utc(2024, 3, 10, 2, 0, 0), utc(2024, 11, 3, 1, 0, 0)},
	    {2021, utc(2021, 3, 14, 2, 0, 0), utc(2021, 11, 7, 1, 0, 0)},
	    {2026, utc(2026, 3, 8, 2, 0, 0), utc(2026, 11, 1, 1, 0, 0)}, // both earliest days are Sundays
	};
	for (auto &b : bounds)
	{
		time_t s, e;
		// The year is passed as in tm_year, counted from 1900.
		get_new_york_summer_time_bounds(b.year - 1900, &s, &e);
		EXPECT_EQ(s, b.start) << b.year;
		EXPECT_EQ(e, b.end) << b.year;
	}

	struct
	{
		// wall is the New York clock reading encoded as if it were UTC. The last four cases stand
		// on both sides of a change: 06:59:59 UTC in March reads 01:59:59, and a second later it
		// reads 03:00.
		time_t t, wall;
		int dst;
	} cases[] = {
	    {utc(2024, 7, 1, 12, 0, 0), utc(2024, 7, 1, 8, 0, 0), 1},
	    {utc(2024, 1, 15, 12, 0, 0), utc(2024, 1, 15, 7, 0, 0), 0},
	    {utc(2024, 3, 10, 6, 59, 59), utc(2024, 3, 10, 1, 59, 59), 0},
	    {utc(2024, 3, 10, 7, 0, 0), utc(2024, 3, 10, 3, 0, 0), 1},
	    {utc(2024, 11, 3, 5, 59, 59), utc(2024, 11, 3, 1, 59, 59), 1},
	    {utc(2024, 11, 3, 6, 0, 0), utc(2024, 11, 3, 1, 0, 0), 0},
	};
	for (auto &c : cases)
	{
		struct tm ts;
		EXPECT_EQ(new_york_time(c.t, &ts), c.wall) << c.t;
		EXPECT_EQ(ts.tm_isdst, c.dst) << c.t;
		EXPECT_EQ(timegm(&ts), c.wall);
		EXPECT_EQ(new_york_time(c.t, NULL), c.wall);
	}
	// The inverse, away from the changes of offset
	for (int i = 0; i < 2; i++)
	{
		// These are the July and the January case, so each offset is inverted once.
		struct tm ts;
		new_york_time(cases[i].t, &ts);
		EXPECT_EQ(time_new_york(ts), cases[i].t);
	}
}

TEST(Timing, ParseDateTimeString)
{
	struct
	{
		// Text is read as UTC, and parts left out count as zero: without a time the result is
		// midnight, 49530 seconds before 13:45:30.
		const char *text;
		time_t t;
	} cases[] = {
	    {"2020-02-29 13:45:30", 1582983930},
	    {"2020-02-29 13.45.30", 1582983930}, // any one character after hour
	                                         // and minute
	    {"2020-02-29 13:45", 1582983900},
	    {"2020-02-29", 1582934400},
	    {NULL, 0},
	};
	for (auto &c : cases) EXPECT_EQ(parse_date_time_string(c.text), c.t) << (c.text ? c.text : "NULL");

	EXPECT_DOUBLE_EQ(parse_date_time_string_hr("2020-02-29 13:45:30.25"), 1582983930.25);
	EXPECT_DOUBLE_EQ(parse_date_time_string_hr("2020-02-29 13:45:30"), 1582983930.);
	EXPECT_EQ(parse_date_time_string_hr(NULL), 0.);
}

TEST(Timing, MinimiseElements)
{
	// Every field is above its lowest value and the summer time flag is set, so that each reset
	// shows.
	const struct tm full = []
	{
		struct tm t = {};
		t.tm_year = 124, t.tm_mon = 6, t.tm_mday = 15, t.tm_hour = 10, t.tm_min = 30, t.tm_sec = 59;
		t.tm_isdst = 1;
		return t;
	}();
	struct
	{
		// A higher level clears more, from the seconds at 1 up to the month at 5. The lowest day
		// is 1 while the lowest month is 0. The unknown level 9 leaves these fields alone.
		int level, mon, mday, hour, min, sec;
	} cases[] = {
	    {0, 6, 15, 10, 30, 59}, {1, 6, 15, 10, 30, 0}, {2, 6, 15, 10, 0, 0},   {3, 6, 15, 0, 0, 0},
	    {4, 6, 1, 0, 0, 0},     {5, 0, 1, 0, 0, 0},    {9, 6, 15, 10, 30, 59},
	};
	for (auto &c : cases)
	{
		struct tm t = full;
		time_struct_minimise_elem(&t, c.level);
		EXPECT_EQ(t.tm_year, 124);
		EXPECT_EQ(t.tm_mon, c.mon) << c.level;
		EXPECT_EQ(t.tm_mday, c.mday) << c.level;
		EXPECT_EQ(t.tm_hour, c.hour) << c.level;
		EXPECT_EQ(t.tm_min, c.min) << c.level;
		EXPECT_EQ(t.tm_sec, c.sec) << c.level;
		// -1 makes mktime work out for itself whether summer time applies, since clearing fields
		// can move the time across a change.
		EXPECT_EQ(t.tm_isdst, -1);
	}
}

TEST_F(TimingLocalTime, NextPeriodUtc)
{
	struct
	{
		// The result is strictly later than the start, even from an exact boundary: 10:30:00 at
		// level 1 gives 10:31:00. Level 0 steps one second, and carries run through to the year.
		time_t from;
		int level;
		time_t next;
	} cases[] = {
	    {utc(2024, 1, 31, 10, 30, 59), 0, utc(2024, 1, 31, 10, 31, 0)},
	    {utc(2024, 1, 31, 10, 30, 59), 1, utc(2024, 1, 31, 10, 31, 0)},
	    {utc(2024, 1, 31, 10, 30, 0), 1, utc(2024, 1, 31, 10, 31, 0)},
	    {utc(2024, 1, 31, 10, 59, 59), 2, utc(2024, 1, 31, 11, 0, 0)},
	    {utc(2024, 1, 31, 10, 30, 0), 2, utc(2024, 1, 31, 11, 0, 0)},
	    {utc(2024, 1, 31, 10, 30, 0), 3, utc(2024, 2, 1, 0, 0, 0)},
	    {utc(2024, 1, 31, 23, 59, 59), 3, utc(2024, 2, 1, 0, 0, 0)},
	    {utc(2024, 1, 31, 10, 30, 0), 4, utc(2024, 2, 1, 0, 0, 0)},
	    {utc(2024, 1, 1, 0, 0, 0), 4, utc(2024, 2, 1, 0, 0, 0)},
	    {utc(2024, 2, 29, 12, 0, 0), 4, utc(2024, 3, 1, 0, 0, 0)},
	    {utc(2024, 1, 1, 0, 0, 0), 5, utc(2025, 1, 1, 0, 0, 0)},
	    {utc(2024, 12, 31, 23, 59, 59), 5, utc(2025, 1, 1, 0, 0, 0)},
	    {utc(2024, 12, 31, 23, 59, 59), 0, utc(2025, 1, 1, 0, 0, 0)},
	    {utc(2024, 12, 31, 23, 59, 59), 1, utc(2025, 1, 1, 0, 0, 0)},
	    {utc(2024, 12, 31, 23, 59, 59), 2, utc(2025, 1, 1, 0, 0, 0)},
	    {utc(2024, 12, 31, 23, 59, 59), 4, utc(2025, 1, 1, 0, 0, 0)},
	    {utc(2024, 1, 31, 10, 30, 0), 8, utc(2024, 1, 31, 10, 30, 0)}, // unknown level
	};
	for (auto &c : cases)
		EXPECT_EQ(time_struct_local_get_next_period(c.level, local_tm(c.from)), c.next)
		    << "level " << c.level << " from " << c.from;
}

TEST_F(TimingLocalTime, NextPeriodAcrossSummerTime)
{
	set_tz("EST5EDT,M3.2.0,M11.1.0");     // New York rules, no zone files needed
	// Adding E or D to a New York clock reading encoded by utc() gives the real time_t, so each
	// row names the offset in force at that moment.
	const int E = 5 * 3600, D = 4 * 3600; // UTC minus the local offsets
	struct
	{
		time_t from;
		int level;
		time_t next;
	} cases[] = {
	    // Days that are 23 and 25 hours long
	    {utc(2024, 3, 10, 10, 30, 0) + D, 3, utc(2024, 3, 11, 0, 0, 0) + D},
	    {utc(2024, 11, 3, 10, 30, 0) + E, 3, utc(2024, 11, 4, 0, 0, 0) + E},
	    {utc(2024, 3, 9, 10, 30, 0) + E, 3, utc(2024, 3, 10, 0, 0, 0) + E},
	    // Hours: 01:30 EST is followed by 03:00 EDT; the repeated 01:00 hour follows 01:30 EDT
	    {utc(2024, 3, 10, 1, 30, 0) + E, 2, utc(2024, 3, 10, 3, 0, 0) + D},
	    {utc(2024, 11, 3, 1, 30, 0) + D, 2, utc(2024, 11, 3, 1, 0, 0) + E},
	    {utc(2024, 11, 3, 1, 30, 0) + E, 2, utc(2024, 11, 3, 2, 0, 0) + E},
	    {utc(2024, 11, 3, 1, 59, 30) + D, 1, utc(2024, 11, 3, 1, 0, 0) + E},
	    // Months and years starting in the other offset
	    {utc(2024, 10, 15, 12, 0, 0) + D, 4, utc(2024, 11, 1, 0, 0, 0) + D},
	    {utc(2024, 11, 15, 12, 0, 0) + E, 4, utc(2024, 12, 1, 0, 0, 0) + E},
	    {utc(2024, 2, 20, 12, 0, 0) + E, 4, utc(2024, 3, 1, 0, 0, 0) + E},
	    {utc(2024, 7, 4, 12, 0, 0) + D, 5, utc(2025, 1, 1, 0, 0, 0) + E},
	};
	for (auto &c : cases)
		EXPECT_EQ(time_struct_local_get_next_period(c.level, local_tm(c.from)), c.next)
		    << "level " << c.level << " from " << c.from;
}

TEST(Timing, FrameDurationEstimators)
{
	// The new frame weighs ten times its own length: 0.04 * 10 = 0.4, leaving 0.6 for the old
	// estimate. A frame of 0.5 would weigh 5, so the cap makes it the whole result.
	EXPECT_DOUBLE_EQ(fps_estimate_simple(0.02, 0.04, 10), 0.02 * 0.6 + 0.04 * 0.4);
	EXPECT_DOUBLE_EQ(fps_estimate_simple(0.02, 0.5, 10), 0.5); // weight capped at 1

	// A first argument of 1 restarts the estimator at the given duration, and 0 feeds it one more
	// frame. It remembers between calls, so each sequence here begins with a restart.
	EXPECT_DOUBLE_EQ(fps_estimate_2speeds(1, 1. / 60.), 1. / 60.);
	for (int i = 0; i < 10; i++) EXPECT_DOUBLE_EQ(fps_estimate_2speeds(0, 1. / 60.), 1. / 60.);

	// A lasting change of frame rate is followed within a fraction of a second of frames,
	// and the estimate always stays between the shortest and the longest frame seen
	struct
	{
		double before, after;
	} steps[] = {{1. / 60., 1. / 30.}, {0.02, 0.15}, {0.15, 0.02}, {1. / 30., 0.13}};
	for (auto &s : steps)
	{
		double lo = fmin(s.before, s.after), hi = fmax(s.before, s.after), e = 0.;
		fps_estimate_2speeds(1, s.before);
		// Time is simulated by adding up frame lengths, so 1.5 seconds is about 45 frames at 1/30
		// but only about 10 at 0.15.
		for (double elapsed = 0.; elapsed < 1.5; elapsed += s.after)
		{
			e = fps_estimate_2speeds(0, s.after);
			// The small factors here and below allow for rounding when the estimate sits on a
			// limit.
			EXPECT_GE(e, lo * 0.9999) << s.before << " to " << s.after;
			EXPECT_LE(e, hi * 1.0001) << s.before << " to " << s.after;
		}
		EXPECT_NEAR(e, s.after, s.after * 0.1) << s.before << " to " << s.after;
	}
}
