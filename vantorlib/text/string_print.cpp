// Text printers. Index: growing strings, sizes and durations, time stamps, numbers in words, dates.
#include "vantorlib/text/string_print.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

// ---- Growing strings ----

char *vsprintf_realloc(char **str, size_t *alloc, int append, const char *fmt, va_list args)
{
	char *local = NULL;
	// With a NULL str the work is done on a local pointer, so the same code makes a fresh string
	// that the caller gets as the return value and must free.
	char **sp = str ? str : &local;

	// A va_list can be walked once, so the measuring pass uses a copy and args stays unread for
	// the real print at the end.
	va_list measure;
	va_copy(measure, args);
	int len = vsnprintf(NULL, 0, fmt, measure);
	va_end(measure);
	// A format error leaves the string and *alloc as they were.
	if (len < 0) return *sp;

	// When replacing, the offset is 0 and the new text overwrites the old. Appending "de" to "abc"
	// gives offset 3 and needed 3 + 2 + 1 = 6. The arguments must not point into *str, because the
	// block may move before they are read.
	size_t offset = (append && *sp) ? strlen(*sp) : 0;
	size_t needed = offset + (size_t)len + 1;

	if (alloc)
	{
		if (*sp == NULL) // an allocated size without a string means nothing
			*alloc = 0;
		*alloc = alloc_enough_pattern(sp, needed, *alloc, 1, 0, *alloc ? 1.5 : 1.);
	}
	else
	{
		// Exactly the needed size, keeping the text before the offset
		char *p = (char *)realloc(*sp, needed);
		// A failed realloc leaves the old block valid, so *sp is not overwritten and the caller
		// keeps its old text.
		if (p == NULL)
		{
			wrfprintf(stderr, "realloc(*buffer=%p, size=%zu) failed.\n", (void *)*sp, needed);
			return *sp;
		}
		*sp = p;
	}

	// The print starts on the old terminator when appending, and the size len + 1 leaves room for
	// the new one.
	vsnprintf(*sp + offset, (size_t)len + 1, fmt, args);
	return *sp;
}

char *sprintf_realloc(char **str, size_t *alloc, int append, const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	char *r = vsprintf_realloc(str, alloc, append, fmt, args);
	va_end(args);
	return r;
}

// Measures with a copy of args, then prints into a zeroed block of that size. The result is NULL
// after a format error or a failed allocation; otherwise the caller frees it.
char *vsprintf_alloc(const char *fmt, va_list args)
{
	va_list measure;
	va_copy(measure, args);
	int len = vsnprintf(NULL, 0, fmt, measure);
	va_end(measure);
	if (len < 0) return NULL;

	char *s = (char *)calloc((size_t)len + 1, 1);
	if (s) vsnprintf(s, (size_t)len + 1, fmt, args);
	return s;
}

// dst must have room for src and its terminator and must not overlap it. src must come from the
// malloc family and is dead after the call; a NULL src leaves dst untouched.
char *strcpy_then_free(char *dst, char *src)
{
	if (src == NULL) return dst;
	strcpy(dst, src);
	free(src);
	return dst;
}

// With b equal to '\0' the scan still runs to the original end, since the loop tests the byte
// after the one just written; this splits s in place at each a.
char *replace_char(char *s, char a, char b)
{
	if (s)
		for (char *p = s; *p; p++)
			if (*p == a) *p = b;
	return s;
}

char *string_tolower(char *s)
{
	// The cast to unsigned char is needed because tolower is undefined for negative values other
	// than EOF, which bytes above 127 would give where char is signed.
	if (s)
		for (char *p = s; *p; p++) *p = (char)tolower((unsigned char)*p);
	return s;
}

// ---- Sizes and durations ----

const char *plural_s(long long n) { return n == 1 ? "" : "s"; }

char *sprint_size(char *buf, size_t size)
{
	static const char *const units[5] = {"B", "kB", "MB", "GB", "TB"};

	// SIZE_MAX is what -1 becomes when stored in a size_t, so it is shown as -1 and not as a huge
	// size.
	if (size == SIZE_MAX)
	{
		snprintf(buf, VN_SPRINT_BUF_SIZE, "-1");
		return buf;
	}
	if (size < 9000)
	{
		snprintf(buf, VN_SPRINT_BUF_SIZE, "%zu bytes", size);
		return buf;
	}

	// A unit takes over once the value reaches 9000 of the smaller one
	int k = 1;
	// unit is kept equal to 1024^k, so it stays the divisor that belongs to units[k]. For 10000000
	// bytes the limit 9000 * 1024 = 9216000 is passed, k becomes 2 and the result is "9.54 MB".
	double unit = 1024.;
	while (k < 4 && (double)size >= 9000. * unit)
	{
		k++;
		unit *= 1024.;
	}
	// Reached with k at 4, the last unit, when even that one would show 9000 or more.
	if ((double)size >= 9000. * unit)
	{
		snprintf(buf, VN_SPRINT_BUF_SIZE, "%.4g B", (double)size);
		return buf;
	}

	double v = (double)size / unit;
	// v starts near 8.79 (9000 / 1024), so these steps keep three or four significant digits:
	// 100000 bytes is 97.656 kB and prints as "97.7 kB".
	int decimals = v < 90. ? 2 : v < 900. ? 1 : 0;
	snprintf(buf, VN_SPRINT_BUF_SIZE, "%.*f %s", decimals, v, units[k]);
	return buf;
}

char *sprint_duration(char *buf, double seconds)
{
	// The limits rise from branch to branch, so each test relies on the earlier ones having
	// failed. Negative values take the first branch, and NaN fails each comparison and ends in the
	// last.
	const size_t n = VN_SPRINT_BUF_SIZE;

	if (seconds < 60.)
		snprintf(buf, n, "%.0f sec", seconds);
	else if (seconds < 180.)
		snprintf(buf, n, "%.1f min", seconds / 60.);
	else if (seconds < 3600.)
		snprintf(buf, n, "%.0f min", seconds / 60.);
	else if (seconds < 86400.)
		snprintf(buf, n, "%.1f hours", seconds / 3600.);
	else if (seconds < 172800.)
		snprintf(buf, n, "1 day and %.1f hours", (seconds - 86400.) / 3600.);
	else if (seconds < 7776000.)
	{
		// Whole days are taken off first so that the rest is below 24 hours: 200000 seconds is 2
		// days and 27200 seconds, printed as "2 days and 7.6 hours".
		double days = floor(seconds / 86400.);
		snprintf(buf, n, "%0.f days and %.1f hours", days, (seconds - days * 86400.) / 3600.);
	}
	else if (seconds / 31557600. < 1e12)
		snprintf(buf, n, "%.2f years", seconds / 31557600.);
	else // absurd lengths (and NaN) in a form that fits
		snprintf(buf, n, "%.3g years", seconds / 31557600.);
	return buf;
}

// ---- Time stamps ----

// The magnitude of seconds rounded to 10^-decimals, split into whole seconds and the fraction digits.
static void split_timestamp(double seconds, int *decimals, int *neg, int64_t *whole, int64_t *frac)
{
	static const int64_t pow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

	// The clamped value is written back because the callers use it as the width of the fraction.
	// It also keeps the index into pow10 in range.
	if (*decimals < 0) *decimals = 0;
	if (*decimals > 9) *decimals = 9;
	*neg = seconds < 0.;

	// Bounded so that the count of 10^-decimals units stays within 64 bits
	double m = fabs(seconds);
	if (std::isnan(m)) m = 0.;
	// Infinity is brought down to 1e15 here too. The loop below then drops decimals until the
	// product fits: 1e15 with 9 decimals ends with 3, as 1e18 is below 9e18 and 1e19 is not.
	m = std::min(m, 1e15);
	while (*decimals > 0 && m * (double)pow10[*decimals] >= 9e18) (*decimals)--;

	int64_t scale = pow10[*decimals];
	// Rounding happens before the split so that a carry reaches the whole seconds: 59.996 with 2
	// decimals becomes 6000 units, which is 60 seconds and fraction 0, never 59 and 100.
	int64_t total = (int64_t)nearbyint(m * (double)scale);
	*whole = total / scale;
	*frac = total % scale;
}

char *sprint_timestamp(char *buf, int decimals, double seconds)
{
	int neg;
	int64_t whole, frac;
	split_timestamp(seconds, &decimals, &neg, &whole, &frac);

	// Hours are not wrapped into days, so long times show more than two hour digits.
	int64_t h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
	int len = snprintf(buf, VN_SPRINT_BUF_SIZE, "%s%02lld:%02lld:%02lld", neg ? "-" : "", (long long)h,
	                   (long long)m, (long long)s);
	// The fraction is an integer count of units, so it needs its leading zeros: 3661.05 with 2
	// decimals has frac 5 and gives "01:01:01.05".
	if (decimals > 0) snprintf(buf + len, VN_SPRINT_BUF_SIZE - len, ".%0*lld", decimals, (long long)frac);
	return buf;
}

char *sprint_timestamp_short(char *buf, int decimals, double seconds)
{
	int neg, len;
	int64_t whole, frac;
	split_timestamp(seconds, &decimals, &neg, &whole, &frac);
	const char *sign = neg ? "-" : "";

	// The branch is chosen from the rounded seconds, so 59.996 with 2 decimals prints as
	// "1:00.00". The leading field is not padded, the later ones are.
	if (whole < 60)
		len = snprintf(buf, VN_SPRINT_BUF_SIZE, "%s%lld", sign, (long long)whole);
	else if (whole < 3600)
		len = snprintf(buf, VN_SPRINT_BUF_SIZE, "%s%lld:%02lld", sign, (long long)(whole / 60),
		               (long long)(whole % 60));
	else
		len = snprintf(buf, VN_SPRINT_BUF_SIZE, "%s%lld:%02lld:%02lld", sign, (long long)(whole / 3600),
		               (long long)((whole / 60) % 60), (long long)(whole % 60));
	if (decimals > 0) snprintf(buf + len, VN_SPRINT_BUF_SIZE - len, ".%0*lld", decimals, (long long)frac);
	return buf;
}

// ---- Numbers in words ----

char *sprint_large_num_simple(char *buf, double x)
{
	// The result for a NULL buf is overwritten by the next such call on the same thread.
	thread_local char static_string[VN_SPRINT_BUF_SIZE];
	const size_t n = VN_SPRINT_BUF_SIZE;

	if (buf == NULL) buf = static_string;

	// Zero and non-finite values leave early because log10 gives them no exponent that fits an
	// int.
	if (x == 0.)
	{
		snprintf(buf, n, "0");
		return buf;
	}
	if (!std::isfinite(x))
	{
		snprintf(buf, n, "%g", x);
		return buf;
	}

	double m = fabs(x);
	int e = (int)log10(m);
	// The cast cuts toward zero, which is one too high for fractions: log10(0.05) is about -1.3,
	// cut to -1, and e must be -2.
	if (m < 1.) e--;
	// p is the multiple of 3 that selects the word. For 5e7, e is 7 and p is 6; for 0.00002, e is
	// -5 and p is -6, giving "20 millionths".
	int p = e > -3 ? 3 * (e / 3) : -3 * ((1 - e) / 3);

	switch (e)
	{
	case -2:
	case -1:
		snprintf(buf, n, "%.3f", x);
		return buf;
	case 0:
		snprintf(buf, n, "%.2f", x);
		return buf;
	case 1:
		snprintf(buf, n, "%.1f", x);
		return buf;
	case 2:
		snprintf(buf, n, "%.0f", x);
		return buf;
	case 3:
	{
		snprintf(buf, n, "%.3f", x / 1000.);
		char *dot = strchr(buf, '.');
		// Dividing by 1000 and swapping the point for a comma gives a thousands separator: 4567.8
		// prints as "4.568" and becomes "4,568".
		if (dot) *dot = ',';
		return buf;
	}
	}

	// 10^p in two halves so that neither overflows to infinity or underflows to zero near the range's ends
	double v = m / pow(10., p / 2) / pow(10., p - p / 2);
	v = copysign(v, x);

	static const char *const big[4] = {"thousand", "million", "billion", "trillion"};
	static const char *const small[4] = {"thousandths", "millionths", "billionths", "trillionths"};
	// The switch has dealt with e from -2 to 3, so p is at least 3 or at most -3 here and the
	// index runs from 0 to 3. Beyond trillions the power is printed: 2e16 gives "20 e+15".
	if (abs(p) < 15)
		snprintf(buf, n, "%.3g %s", v, e > 0 ? big[p / 3 - 1] : small[-p / 3 - 1]);
	else
		snprintf(buf, n, "%.3g e%+03d", v, p);
	return buf;
}

// ---- Dates ----

const char *get_english_ordinal(int n)
{
	static const char *const suffix[4] = {"th", "st", "nd", "rd"};
	// Negating as unsigned keeps INT_MIN from overflowing.
	unsigned a = n < 0 ? 0u - (unsigned)n : (unsigned)n;
	unsigned last = a % 10, tens = (a / 10) % 10;
	// The tens digit overrides the last one: 12 and 112 take "th", while 22 takes "nd".
	if (last > 3 || tens == 1) return "th";
	return suffix[last];
}

// The match is case-sensitive and looks at three letters, so longer words with the same start
// match too and shorter ones do not. The result is a static string and must not be freed.
const char *short_month_to_long_month(const char *s)
{
	static const char *const months[12] = {"January", "February", "March",     "April",   "May",      "June",
	                                       "July",    "August",   "September", "October", "November", "December"};
	if (s == NULL) return NULL;
	for (int i = 0; i < 12; i++)
		if (strncmp(s, months[i], 3) == 0) return months[i];
	return NULL;
}

// Reads "word int int" (the build-date form "Jan  2 2024"); 1 when all three fields are there.
static int read_date_macro(const char *s, std::string *month, long *day, long *year)
{
	if (s == NULL) return 0;
	while (isspace((unsigned char)*s)) s++;
	const char *w = s;
	while (*s && !isspace((unsigned char)*s)) s++;
	if (s == w) return 0;
	month->assign(w, (size_t)(s - w));

	char *end;
	*day = strtol(s, &end, 10);
	// strtol skips the padding spaces before a one-digit day and leaves end at s when it finds no
	// number. The outputs may be partly set by then, so callers must test the result first.
	if (end == s) return 0;
	s = end;
	*year = strtol(s, &end, 10);
	if (end == s) return 0;
	*day = std::clamp(*day, (long)INT_MIN, (long)INT_MAX);
	*year = std::clamp(*year, (long)INT_MIN, (long)INT_MAX);
	return 1;
}

char *date_macro_to_nice_date(char *buf, const char *s)
{
	std::string month;
	long day, year;

	// Emptied first so that an unreadable date returns "" and not old buffer contents.
	buf[0] = '\0';
	if (read_date_macro(s, &month, &day, &year) == 0) return buf;

	// An unknown month is written as given
	const char *name = short_month_to_long_month(month.c_str());
	if (name == NULL) name = month.c_str();
	snprintf(buf, VN_SPRINT_BUF_SIZE, "%s %d%s, %d", name, (int)day, get_english_ordinal((int)day), (int)year);
	return buf;
}

int get_date_macro_year(const char *s)
{
	std::string month;
	long day, year;
	if (read_date_macro(s, &month, &day, &year) == 0) return -1;
	return (int)year;
}

char *sprint_compile_date_fullarg(char *buf, const char *location, const char *date, const char *time)
{
	char nice[VN_SPRINT_BUF_SIZE];
	const size_t n = VN_COMPILE_DATE_BUF_SIZE;

	date_macro_to_nice_date(nice, date);
	// snprintf returns the length the full text would have had, so len can reach n or more after
	// truncation. Each later step checks this first, as n - len would otherwise wrap to a huge
	// size.
	int len = snprintf(buf, n, "Compiled on %s at %s", nice, time ? time : "");
	if (location && len >= 0 && (size_t)len < n) len += snprintf(buf + len, n - len, " in %s", location);
	if (len >= 0 && (size_t)len < n)
		snprintf(buf + len, n - len, "\nC++ standard revision %ld\nCompiler version %s\nGNU C version %d.%d.%d",
		         (long)__cplusplus, __VERSION__, __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
	return buf;
}

char *sprint_localtime_now(char *buf)
{
	time_t now = time(NULL);
	struct tm t;
	// Stays empty if the local time cannot be obtained.
	buf[0] = '\0';
	if (localtime_r(&now, &t)) strftime(buf, 9, "%H.%M.%S", &t);
	return buf;
}

void fprint_localtime_now(FILE *file)
{
	char buf[16];
	wrfprintf(file, "%s", sprint_localtime_now(buf));
}
