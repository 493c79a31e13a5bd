/*
 * Reads the system clocks, sleeps, converts between time_t and calendar fields, and smooths frame
 * durations. The New York functions treat a wall clock as if it were UTC, so gmtime_r and timegm
 * do the field arithmetic without consulting the process time zone, while the period stepping uses
 * mktime and does depend on it. The two-speed estimator carries its averages between calls in
 * file-level statics, which a non-zero reset seeds.
 */
#include "vantorlib/core/timing.h"

#include <cmath>
#include <cstdio>
#include <sys/time.h>

// ---- Clocks ----

uint32_t get_time_ms(void)
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	return (uint32_t)tv.tv_sec * 1000u + (uint32_t)(tv.tv_usec / 1000);
}

uint32_t get_time_diff(uint32_t *last)
{
	uint32_t now = get_time_ms();
	uint32_t diff = time_ms_elapsed(now, *last);
	*last = now;
	return diff;
}

double get_time_hr(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double get_thread_time_hr(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double get_time_diff_hr(double *last)
{
	double now = get_time_hr();
	double diff = now - *last;
	*last = now;
	return diff;
}

int sleep_ms(int ms)
{
	struct timespec ts;
	ts.tv_sec = ms / 1000;
	ts.tv_nsec = (long)(ms % 1000) * 1000000L;
	return nanosleep(&ts, NULL);
}

int sleep_hr(double seconds)
{
	struct timespec ts;
	double whole = floor(seconds);
	ts.tv_sec = (time_t)whole;
	ts.tv_nsec = (long)((seconds - whole) * 1e9);
	// nanosleep accepts at most 999999999 here, so a product that rounds up to a full second must
	// be capped.
	if (ts.tv_nsec > 999999999L) ts.tv_nsec = 999999999L;
	return nanosleep(&ts, NULL);
}

// ---- Calendar ----

double convert_time_to_jd(time_t t) { return (double)(t - 1483228800) / 86400. + 2457754.5; }

double get_time_day_fraction(time_t t, int utc)
{
	struct tm ts;
	if (utc)
		gmtime_r(&t, &ts);
	else
		localtime_r(&t, &ts);
	return (((double)ts.tm_sec / 60. + ts.tm_min) / 60. + ts.tm_hour) / 24.;
}

// A wall-clock date and time encoded as UTC
static time_t utc_time(int year, int mon, int mday, int hour)
{
	struct tm ts = {};
	ts.tm_year = year;
	ts.tm_mon = mon;
	ts.tm_mday = mday;
	ts.tm_hour = hour;
	return timegm(&ts);
}

// A Sunday returns t itself, because the % 7 turns its 7 into 0. A Wednesday (3) gives (7 - 3) % 7
// = 4 days, with the time of day kept.
static time_t next_sunday(time_t t)
{
	struct tm ts;
	gmtime_r(&t, &ts);
	return t + (time_t)((7 - ts.tm_wday) % 7) * 86400;
}

// The second Sunday falls on the 8th to the 14th, so the search starts at the 8th. In 2024 that is
// a Friday, and two days on gives 10 March.
void get_new_york_summer_time_bounds(int year, time_t *start, time_t *end)
{
	// 02:00 on the second Sunday of March, 01:00 (standard time) on the first Sunday of November
	*start = next_sunday(utc_time(year, 2, 8, 2));
	*end = next_sunday(utc_time(year, 10, 1, 1));
}

time_t new_york_time(time_t t, struct tm *tm)
{
	time_t local = t - 18000, start, end;
	struct tm ts;
	gmtime_r(&local, &ts);
	get_new_york_summer_time_bounds(ts.tm_year, &start, &end);

	// local is still standard time here, the scale of both bounds, so the test comes before the
	// added hour.
	int summer = start <= local && local < end;
	if (summer) local += 3600;
	if (tm)
	{
		gmtime_r(&local, tm);
		tm->tm_isdst = summer;
	}
	return local;
}

time_t time_new_york(struct tm tm)
{
	time_t w = timegm(&tm), start, end; // timegm normalises tm
	get_new_york_summer_time_bounds(tm.tm_year, &start, &end);
	// In the repeated hour from 01:00 on the November Sunday, w is not below end, so the time
	// counts as standard, five hours behind UTC.
	return (start <= w && w < end) ? w + 14400 : w + 18000;
}

time_t parse_date_time_string(const char *text)
{
	if (text == NULL) return 0;
	struct tm ts = {};
	int year = 0, mon = 0, day = 0, hour = 0, min = 0, sec = 0;
	sscanf(text, "%d-%d-%d %d%*c%d%*c%d", &year, &mon, &day, &hour, &min, &sec);
	ts.tm_year = year - 1900;
	ts.tm_mon = mon - 1;
	ts.tm_mday = day;
	ts.tm_hour = hour;
	ts.tm_min = min;
	ts.tm_sec = sec;
	return timegm(&ts);
}

double parse_date_time_string_hr(const char *text)
{
	if (text == NULL) return 0.;
	struct tm ts = {};
	int year = 0, mon = 0, day = 0, hour = 0, min = 0;
	double sec = 0.;
	sscanf(text, "%d-%d-%d %d%*c%d%*c%lg", &year, &mon, &day, &hour, &min, &sec);
	ts.tm_year = year - 1900;
	ts.tm_mon = mon - 1;
	ts.tm_mday = day;
	ts.tm_hour = hour;
	ts.tm_min = min;
	return (double)timegm(&ts) + sec;
}

void time_struct_minimise_elem(struct tm *tm, int level)
{
	if (level >= 1 && level <= 5)
	{
		tm->tm_sec = 0;
		if (level >= 2) tm->tm_min = 0;
		if (level >= 3) tm->tm_hour = 0;
		if (level >= 4) tm->tm_mday = 1;
		if (level >= 5) tm->tm_mon = 0;
	}
	// The old flag may not hold for the changed fields; -1 makes mktime work it out.
	tm->tm_isdst = -1;
}

time_t time_struct_local_get_next_period(int level, struct tm tm)
{
	struct tm ts = tm;
	time_t t = mktime(&ts); // ts now normalised, with its summer-time flag
	if (level == 0) return t + 1;
	if (level < 0 || level > 5) return t;

	if (level <= 2)
	{
		// Minutes and hours: from the start of the current period (same offset as t), go one period
		// plus a second ahead and round down; keeping the flag of that instant resolves repeated hours
		ts.tm_sec = 0;
		if (level == 2) ts.tm_min = 0;
		time_t start = mktime(&ts);
		// At level 2, 14:25 gives a start of 14:00, then 15:00:01, which rounds down to 15:00.
		time_t inside = start + (level == 1 ? 61 : 3601);
		localtime_r(&inside, &ts);
		int isdst = ts.tm_isdst;
		time_struct_minimise_elem(&ts, level);
		ts.tm_isdst = isdst;
		return mktime(&ts);
	}

	// Days, months and years: step the calendar fields; midnight is never a repeated time
	time_struct_minimise_elem(&ts, level);
	// mktime carries overflow, such as month 12 into January of the next year. The day is already
	// 1 when the month steps, so 31 January cannot spill past February.
	if (level == 3) ts.tm_mday++;
	if (level == 4) ts.tm_mon++;
	if (level == 5) ts.tm_year++;
	return mktime(&ts);
}

// ---- Frame-duration estimators ----

double fps_estimate_simple(double estimate, double value, double rate)
{
	double k = fmin(rate * value, 1.);
	return estimate * (1. - k) + value * k;
}

static double fps_slow, fps_fast, fps_progress;
static int fps_transition;

double fps_estimate_2speeds(int reset, double d)
{
	double ka = fmin(0.4 * d, 1.), kb = fmin(4. * d, 1.);
	if (reset)
	{
		fps_slow = fps_fast = d;
		fps_transition = 0;
		fps_progress = 0.;
	}
	else
	{
		fps_slow = ka * d + (1. - ka) * fps_slow;
		fps_fast = kb * d + (1. - kb) * fps_fast;
	}

	double r = fabs(fps_slow / fps_fast);
	// Inverting makes the test symmetric: a ratio of 0.8 becomes 1.25 and also passes 1.2.
	if (r < 1.) r = 1. / r;
	if (r > 1.2)
	{
		fps_transition = 1;
		fps_progress = 0.;
	}
	if (fps_transition == 0) return fps_slow;

	// Move the slow estimate towards the fast one, reaching it when the progress completes
	double x = fmin(fmax(d / 0.2, 0.), 1.);
	// Dividing by what remains closes the gap evenly: with d = 0.02, x is 0.1 and the steps are
	// 0.1, then 0.1 / 0.9, up to 1 on the last.
	double step = fmin(x / (1. - fps_progress), 1.);
	fps_slow += (fps_fast - fps_slow) * step;
	fps_progress += x;
	if (fps_progress >= 0.999) fps_transition = 0;
	return fps_slow;
}
