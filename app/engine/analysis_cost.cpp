// An analysis' cost from its plan: the bytes at its peak, the operations of its transforms, weights and
// resampling, and their seconds at a fixed speed a thread. Nothing is timed, so the answer does not depend on the
// moment or on what else the machine runs.
#include "app/engine/analysis_cost.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/engine/analysis.h" // anal_thread_count, of the plan
#include "app/engine/analysis_plan.h"
#include "vantorlib/core/bytes_text.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/platform/system_info.h"

// An analysis whose seconds pass this is refused.
static const double ANAL_SECONDS_MAX = 120.;

// A thread's speed on a fast machine, in the operations counted below: over three times the fastest measured on a
// 2020s server core (1.3 to 9.2 10^9 a second across pitch resolutions and sound lengths, on one thread and on eight),
// so that no analysis a machine does within the limit is refused, and only one far past it.
static const double ANAL_FAST_OPS_PER_SECOND = 3e10;

static double fft_ops(int64_t m) { return m > 1 ? 2.5 * (double)m * log2((double)m) : 1.; }

// The kinds of an analysis' work: operations of its transforms (2.5 n log2 n for one of length n, and a few for
// each of its points), bins weighted by their band's window, and values the resampling makes and reads. As work,
// a bin, a value made and a value read count as the operations they take about as long as.
typedef struct
{
	double op, bin, out, in;
} anal_units_t;
static const anal_units_t ANAL_UNIT_OPS = {1., 250., 300., 25.};

static double units_work(const anal_units_t &n)
{
	const anal_units_t &k = ANAL_UNIT_OPS;
	return n.op * k.op + n.bin * k.bin + n.out * k.out + n.in * k.in;
}

// The work of row rp of the plan.
static double row_work(const anal_shared_t *as, const row_plan_t &rp)
{
	anal_units_t n = {(double)as->width, 0., 0., 0.}; // the row written or zeroed
	if (rp.b.w >= 1 && rp.b.hi > rp.b.lo)
	{
		const double m = (double)rp.m;
		n.op += 2. * fft_ops(rp.m) + 6. * m;
		n.bin = (double)rp.b.w;
		if (rp.m > as->c3) n.out = (double)as->c3, n.in = 2. * m;
	}
	return units_work(n);
}

// Floats an FFTW plan of length n keeps (its twiddles and its own buffers, measured across fast lengths from 10^3
// to 2 10^7 at 0.5 to 1.2 n plus a few thousand).
// Lengths from 2^22 on (sounds resampled whole: rates times whole seconds) were measured at 0.84 to 1.03 n.
static double fftw_plan_floats(int64_t n) { return (n >= ((int64_t)1 << 22) ? 1.1 : 1.3) * (double)n + 4096.; }

// Points of plans the plan cache keeps beyond those in use, and its bound in bytes (its points' plans and a few
// thousand floats for each of its entries).
static const int64_t PLAN_CACHE_POINTS = (int64_t)1 << 24;
static double plan_cache_bytes(void) { return sizeof(float) * (fftw_plan_floats(PLAN_CACHE_POINTS) + 512. * 4096.); }

static double plan_bytes(int64_t n) { return sizeof(float) * fftw_plan_floats(n); }

// Floats of one row worker's scratch: the two envelopes, the band's bins, its plan's complex values and a
// resampled row.
static double worker_floats(const anal_shared_t *as, int64_t max_m, int64_t max_w)
{
	const double stride = (double)(((max_m + 15) & ~(int64_t)15));
	return 2. * stride + 2. * (double)max_w + (double)max_m + 2. + (double)as->c3;
}

// A thread's speed: the positive number of operations a second that VN_ANALYSIS_OPS_PER_SECOND names (for
// tests), else ANAL_FAST_OPS_PER_SECOND.
static double ops_per_second(void)
{
	const char *named = getenv("VN_ANALYSIS_OPS_PER_SECOND");
	if (named && named[0])
	{
		char *end = NULL;
		const double v = strtod(named, &end);
		if (end && *end == 0 && v > 0. && std::isfinite(v)) return v;
	}
	return ANAL_FAST_OPS_PER_SECOND;
}

// The memory, work and seconds of a planned analysis: the sound's transform on one thread, then the rows on as
// many of the analysis' threads as may run at once.
static anal_cost_t plan_cost(const anal_shared_t *as, const std::vector<row_plan_t> &plans, int64_t max_m,
                             int64_t max_w)
{
	const int threads = std::max(1, std::min(anal_thread_count(), (int)plans.size()));
	anal_cost_t c;
	// Two phases: the sound's transform beside the rows' plans (made meanwhile), then the rows beside the image
	// and the workers' scratch, the transform's plan still kept when the plan cache keeps one of its length (the
	// estimate is of plans not yet made: kept ones make the peak lower)
	std::vector<int64_t> lengths;
	for (const row_plan_t &rp : plans) lengths.push_back(rp.m);
	std::sort(lengths.begin(), lengths.end());
	lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
	double row_plans = 0.;
	c.points = (double)as->N;
	for (int64_t m : lengths) row_plans += fftw_plan_floats(m), c.points += (double)m;
	const double spectrum = 2. * (double)(as->N / 2 + 1), spectrum_plan = fftw_plan_floats(as->N);
	const double transform = spectrum + spectrum_plan + row_plans;
	const double rows = spectrum + (double)plans.size() * as->width + row_plans +
	                    threads * worker_floats(as, max_m, max_w) +
	                    (as->N <= PLAN_CACHE_POINTS ? spectrum_plan : 0.);
	c.bytes = sizeof(float) * (std::max(transform, rows) + 262144.); // and 1 MB of small allocations
	// the row workers but the calling thread, and the rows' planner, each with its guard page
	c.stacks = (double)threads * ((double)ANAL_THREAD_STACK_BYTES + 4096.);
	// the blocks a worker frees below the size that has a mapping of its own (its scratch, or its plan's and
	// bins' smaller blocks beside a larger scratch) stay in its thread's heap, resident after the analysis
	const double worker = sizeof(float) * worker_floats(as, max_m, max_w);
	c.left_resident = threads * std::min(worker, (double)MEMORY_OWN_MAPPING_BYTES);
	// the plans the cache keeps after it, within the cache's bound on their points
	const double kept = row_plans + (as->N <= PLAN_CACHE_POINTS ? spectrum_plan : 0.);
	c.kept = std::min(sizeof(float) * kept, plan_cache_bytes());

	const double spectrum_work = units_work(anal_units_t{fft_ops(as->N) + 2. * (double)as->N, 0., 0., 0.});
	double rows_work = 0.;
	for (const row_plan_t &rp : plans) rows_work += row_work(as, rp);
	c.work = spectrum_work + rows_work;
	const double one = ops_per_second();
	c.seconds = spectrum_work / one + rows_work / (one * std::min(threads, vn_usable_cpu_count()));
	return c;
}

// An analysis of n samples as anal takes it with fft_size 0.
typedef struct
{
	int n, rate, height;
	float fmax_n, pps_n, fmin_n, bpo, min_bpo, transition_pps, logbase;
} anal_request_t;

// The cost of r; 0, or -1 after a message (none when quiet) for parameters that cannot be planned.
static int request_cost(const anal_request_t &r, anal_cost_t *c, int quiet)
{
	anal_shared_t as;
	std::vector<row_plan_t> plans;
	int64_t max_m = 1, max_w = 1;
	if (anal_make_plan(r.n, r.rate, r.height, 0, r.fmax_n, r.pps_n, r.fmin_n, r.bpo, r.min_bpo, r.transition_pps,
	                   r.logbase, &as, &plans, &max_m, &max_w, quiet) != 0)
		return -1;
	*c = plan_cost(&as, plans, max_m, max_w);
	return 0;
}

// Rows that bpo pixels an octave give from fmin_n to fmax_n, as the loader counts them.
static int rows_for(float bpo, float fmin_n, float fmax_n)
{
	const double octaves = log2((double)fmax_n / fmin_n);
	if (!(bpo > 0.f) || !(octaves > 0.)) return 1;
	return (int)std::min(nearbyint(bpo * octaves + 1.), (double)INT_MAX);
}

double doc_plane_bytes(int64_t w, int64_t h) { return (double)h * ((double)w * sizeof(float) + sizeof(float *)); }

// The sound's block peaks, which the document makes when it takes a sound or an image (beside them a megabyte of
// small blocks).
static const double BLOCK_PEAKS_BYTES = 10.5e6;

// What the measured peaks of a reception hold beyond the blocks counted: a twentieth of them (10 to 22 MB at 10
// minutes of sound).
static const double RECEPTION_SLACK = 1.05;

double open_document_bytes(int64_t w, int64_t h, int colours)
{
	const double pixels = (double)w * (double)h;
	return 3. * doc_plane_bytes(w, h) + doc_plane_bytes(h, w) + (colours ? 4. * pixels : 0.) + BLOCK_PEAKS_BYTES +
	       1e6;
}

double image_load_bytes(int64_t w, int64_t h, int channels, int bytes_per_channel)
{
	const double pixels = (double)w * (double)h;
	const double decoded = pixels * std::max(channels, 1) * std::max(bytes_per_channel, 1);
	return std::max({2. * decoded + (double)h, decoded + 4. * pixels, 4. * pixels + doc_plane_bytes(w, h)});
}

double resample_bytes_beside(int64_t n, int64_t m)
{
	const double in = sizeof(float) * (double)n, out = sizeof(float) * (double)m;
	const double kept_in = n <= PLAN_CACHE_POINTS ? plan_bytes(n) : 0.;
	// the input's copy beside the complex scratch of its forward transform, then beside the output, and the
	// output beside the scratch of its inverse transform
	return std::max({2. * in + plan_bytes(n), in + out + plan_bytes(n), 2. * out + plan_bytes(m) + kept_in}) + 16.;
}

// Bytes of the resampler's plans of n and m points that the plan cache still keeps once plans of points more are
// made: it lets go of the oldest first while it holds more points than its bound.
static double resampler_kept_bytes(int64_t n, int64_t m, double points)
{
	if (n <= 0 || m <= 0) return 0.;
	const double bound = (double)PLAN_CACHE_POINTS;
	if ((double)(n + m) + points <= bound) return plan_bytes(n) + plan_bytes(m);
	if ((double)m + points <= bound) return plan_bytes(m);
	return 0.;
}

double import_reception_bytes(const open_import_t *im, int64_t src_w, int64_t src_h)
{
	const int64_t tw = im->target_w, th = im->target_h;
	const double target = doc_plane_bytes(tw, th);
	// the loaded image beside its copy fitted to the target
	const double fit = tw != src_w || th != src_h ? doc_plane_bytes(src_w, src_h) + target : 0.;
	// a document that grows remakes its layers at the new size, one at a time beside its old plane (its composite
	// planes are made again below)
	const bool empty = im->doc_w < 1 || im->doc_h < 1;
	const double before = empty ? 0. : doc_plane_bytes(im->doc_w, im->doc_h);
	// of each layer remade at the new size only the old pixels copied are touched: the rest of its plane stays
	// untouched zero pages until it is painted (the reception's own check counts the planes whole)
	const double growth = !empty && (tw != im->doc_w || th != im->doc_h)
	                          ? (std::max(im->layers, 0) + 1) * std::min(target, before)
	                          : 0.;
	// the image that becomes the new layer and its original, and as measured a plane more for each layer the
	// document has (the composite made again, the empty layers it reads); an empty document's layer, original and
	// composite planes
	const int planes = empty ? 4 : 2 + std::max(im->layers, 1);
	const double reception = planes * target + growth + BLOCK_PEAKS_BYTES;
	return RECEPTION_SLACK * std::max(fit, reception) + 1e6;
}

double image_open_bytes(int64_t w, int64_t h, int channels, int bytes_per_channel, const open_import_t *im)
{
	const double load = image_load_bytes(w, h, channels, bytes_per_channel);
	if (im) return std::max(load, import_reception_bytes(im, w, h));
	return std::max(load, RECEPTION_SLACK * open_document_bytes(w, h, 1));
}

// The open of o with the analysis r (its other fields o's).
static open_sound_t with_request(const open_sound_t *o, const anal_request_t &r)
{
	open_sound_t q = *o;
	q.n = r.n, q.rate = r.rate, q.height = r.height;
	q.fmax_n = r.fmax_n, q.pps_n = r.pps_n, q.fmin_n = r.fmin_n, q.bpo = r.bpo, q.min_bpo = r.min_bpo;
	q.transition_pps = r.transition_pps, q.logbase = r.logbase;
	return q;
}

static anal_request_t request_of(const open_sound_t *o)
{
	return anal_request_t{o->n,      o->rate, o->height,  o->fmax_n,         o->pps_n,
	                      o->fmin_n, o->bpo,  o->min_bpo, o->transition_pps, o->logbase};
}

// The peak of the open o whose analysis costs c: the most of its phases.
static double open_peak(const open_sound_t *o, const anal_cost_t &c, int64_t width)
{
	const int64_t rn = o->resample_in, rm = o->resample_out;
	const bool resampled = rn > 0 && rm > 0;
	// the decoded sound, freed once copied, then the resampler's buffers and plans
	const double resampling =
	    resampled ? std::max(o->decoded + sizeof(float) * (double)rn, resample_bytes_beside(rn, rm)) : 0.;
	const double resampler_kept = resampled ? resampler_kept_bytes(rn, rm, c.points) : 0.;
	// the samples at the document's rate: the decoded sound itself when it is not resampled
	const double samples = resampled ? (double)o->n * sizeof(float) : o->decoded;
	const double analysis = samples + c.bytes + resampler_kept; // its image among its bytes
	const double kept = std::min(c.kept + resampler_kept, plan_cache_bytes()) + c.left_resident;
	// an opened sound's samples stay beside its document; an imported one's go
	const double reception =
	    o->import
	        ? import_reception_bytes(o->import, width, o->height) + kept
	        : RECEPTION_SLACK * ((double)o->n * sizeof(float) + open_document_bytes(width, o->height, 0)) + kept;
	return std::max({resampling, analysis, reception});
}

// open_sound_estimate, with the analysis' cost into *cost.
static int open_estimate(const open_sound_t *o, double *bytes, anal_cost_t *cost)
{
	int width = 0;
	if (o == NULL ||
	    !anal_params_valid(NULL, 0, o->rate, &width, o->height, 0, o->fmax_n, o->pps_n, o->fmin_n, o->logbase))
		return -1;
	anal_shared_t as;
	std::vector<row_plan_t> plans;
	int64_t max_m = 1, max_w = 1;
	const anal_request_t r = request_of(o);
	if (anal_make_plan(r.n, r.rate, r.height, 0, r.fmax_n, r.pps_n, r.fmin_n, r.bpo, r.min_bpo, r.transition_pps,
	                   r.logbase, &as, &plans, &max_m, &max_w, 1) != 0)
		return -1;
	*cost = plan_cost(&as, plans, max_m, max_w);
	*bytes = open_peak(o, *cost, as.width);
	return 0;
}

int open_sound_estimate(const open_sound_t *o, double *bytes, double *seconds)
{
	double b = 0.;
	anal_cost_t c;
	if (open_estimate(o, &b, &c) != 0) return -1;
	if (bytes) *bytes = b;
	if (seconds) *seconds = c.seconds;
	return 0;
}

// What a request costs by the measure that refused it: its bytes beyond what is held, or its work.
typedef double (*request_measure_t)(const anal_request_t &r, const void *ctx);

// What to change so that r costs less, into text: of its settings beyond the defaults (60 and 24 px/octave, 100 px/s,
// 100 px/s of transition, from 27.5 Hz), the one whose default alone lowers the measure most, when that brings it
// within limit; else, for the memory, a lower time resolution that does (nothing when none does), and for the time
// that setting all the same, or the time resolution and the sound's length.
static void setting_to_change(const anal_request_t &r, request_measure_t measure, const void *ctx, double limit,
                              int by_memory, char *text, size_t size)
{
	struct candidate
	{
		const char *format;
		float now;
		anal_request_t with_default;
	} list[5];
	int count = 0;
	const float hz = (float)r.rate;
	auto add = [&](const char *format, float now) -> anal_request_t &
	{
		list[count] = candidate{format, now, r};
		return list[count++].with_default;
	};
	if (r.bpo > 60.f)
	{
		anal_request_t &q = add("lower the pitch resolution (%g px/octave)", r.bpo);
		q.bpo = 60.f;
		q.height = rows_for(q.bpo, q.fmin_n, q.fmax_n);
	}
	if (r.pps_n * hz > 100.f) add("lower the time resolution (%g px/s)", r.pps_n * hz).pps_n = 100.f / hz;
	if (r.fmin_n * hz < 27.5f && r.fmax_n * hz > 27.5f)
	{
		anal_request_t &q = add("raise the frequency range's minimum (%g Hz)", r.fmin_n * hz);
		q.fmin_n = 27.5f / hz;
		q.height = rows_for(q.bpo, q.fmin_n, q.fmax_n);
	}
	if (r.transition_pps > 100.f)
		add("lower the transition time resolution (%g px/s)", r.transition_pps).transition_pps = 100.f;
	if (r.min_bpo < 24.f) add("raise the minimum pitch resolution (%g px/octave)", r.min_bpo).min_bpo = 24.f;
	int best = -1;
	double least = INFINITY;
	for (int k = 0; k < count; k++)
	{
		const double m = measure(list[k].with_default, ctx);
		if (m < least) least = m, best = k;
	}
	text[0] = 0;
	if (best >= 0 && least <= limit)
	{
		snprintf(text, size, list[best].format, list[best].now);
		return;
	}
	if (!by_memory)
	{
		// the work's settings, the time resolution and the sound's length, are all there is to name
		if (best >= 0)
			snprintf(text, size, list[best].format, list[best].now);
		else
			snprintf(text, size, "lower the time resolution (%g px/s) or open a shorter sound",
			         r.pps_n * hz);
		return;
	}
	// the time resolution's columns are what a sound's memory grows with beside its samples
	const double pps = r.pps_n * hz;
	for (double lower = floor(pps / 2.); lower >= 1.; lower = floor(lower / 2.))
	{
		anal_request_t q = r;
		q.pps_n = (float)(lower / hz);
		if (measure(q, ctx) <= limit)
		{
			snprintf(text, size, "lower the time resolution (%g px/s) to %g px/s or less", pps, lower);
			return;
		}
	}
}

// A request's seconds, INFINITY when it cannot be planned.
static double request_seconds(const anal_request_t &r, const void *)
{
	anal_cost_t c;
	return request_cost(r, &c, 1) == 0 ? c.seconds : INFINITY;
}

// Seconds as a person reads them: "95 s", "3 hours".
static void say_duration(double seconds, char *text, size_t size)
{
	if (seconds < 1e4)
		snprintf(text, size, "%.0f s", seconds);
	else if (seconds < 3.6e9)
		snprintf(text, size, "%.0f hours", seconds / 3600.);
	else
		snprintf(text, size, "a million hours");
}

// The refusal of a request whose bytes do not fit in room (held of them already held): the message beginning with
// what and the last error beginning with subject, each with change when there is one.
static void say_memory_refused(const char *what, const char *subject, double bytes, double held, int64_t room,
                               const char *change)
{
	char need[32], left[32];
	bytes_text(bytes - held, need, sizeof need);
	bytes_text((double)room, left, sizeof left);
	const char *sep = change[0] ? ": " : "";
	wrfprintf(stderr, "%s would take %s, more than the %s of memory this process has left%s%s\n", what, need, left,
	          sep, change);
	vn_set_last_error(VN_ERR_TOO_LARGE, "%s would take %s, more than the memory this process has left%s%s.",
	                  subject, need, sep, change);
}

// The refusal of a request whose seconds pass ANAL_SECONDS_MAX.
static void say_time_refused(const char *what, double seconds, const char *change)
{
	char took[64];
	say_duration(seconds, took, sizeof took);
	const char *sep = change[0] ? ": " : "";
	wrfprintf(stderr, "%s would take at least %s even on a fast machine, beyond the limit of %.0f s%s%s\n", what,
	          took, ANAL_SECONDS_MAX, sep, change);
	vn_set_last_error(VN_ERR_TOO_LARGE,
	                  "The analysis would take at least %s even on a fast machine, beyond the limit of %.0f s%s%s.",
	                  took, ANAL_SECONDS_MAX, sep, change);
}

// An analysis' bytes, INFINITY when it cannot be planned.
static double request_bytes(const anal_request_t &r, const void *)
{
	anal_cost_t c;
	return request_cost(r, &c, 1) == 0 ? c.bytes : INFINITY;
}

// 1 when bytes beyond held (with stacks of threads still to start) fit in what the process has left and seconds are
// within ANAL_SECONDS_MAX, else 0 after the refusal, beginning with what (the last error with subject), that names the
// setting of r to change where one would bring it within the limit: by_bytes measures r's bytes beyond what is held.
static int within_limits(double bytes, double held, double stacks, double seconds, const anal_request_t &r,
                         request_measure_t by_bytes, const void *ctx, const char *what, const char *subject)
{
	int64_t mem = 0;
	const int by_memory = !memory_room_fits(bytes - held, &mem, stacks);
	if (!by_memory && seconds <= ANAL_SECONDS_MAX) return 1;
	char change[128];
	if (by_memory)
	{
		setting_to_change(r, by_bytes, ctx, (double)mem, 1, change, sizeof change);
		say_memory_refused(what, subject, bytes, held, mem, change);
		return 0;
	}
	setting_to_change(r, request_seconds, NULL, ANAL_SECONDS_MAX, 0, change, sizeof change);
	say_time_refused(what, seconds, change);
	return 0;
}

// 1 when an analysis of cost c may run (within the memory the process has left and ANAL_SECONDS_MAX), else 0 after a
// message beginning with what that names the limit, the estimate and the setting of r to change.
static int cost_affordable(const anal_cost_t &c, const anal_request_t &r, const char *what)
{
	return within_limits(c.bytes, 0., c.stacks, c.seconds, r, request_bytes, NULL, what, "The analysis");
}

int anal_estimate(int n, int rate, int height, float fmax_n, float pps_n, float fmin_n, float bpo, float min_bpo,
                  float transition_pps, float logbase, anal_cost_t *cost)
{
	int width = 0;
	if (cost == NULL || !anal_params_valid(NULL, 0, rate, &width, height, 0, fmax_n, pps_n, fmin_n, logbase))
		return -1;
	const anal_request_t r = {n, rate, height, fmax_n, pps_n, fmin_n, bpo, min_bpo, transition_pps, logbase};
	return request_cost(r, cost, 1);
}

int anal_affordable(int n, int rate, int height, float fmax_n, float pps_n, float fmin_n, float bpo, float min_bpo,
                    float transition_pps, float logbase, const char *what)
{
	int width = 0;
	if (!anal_params_valid(NULL, 0, rate, &width, height, 0, fmax_n, pps_n, fmin_n, logbase))
		return 1; // said by anal
	const anal_request_t r = {n, rate, height, fmax_n, pps_n, fmin_n, bpo, min_bpo, transition_pps, logbase};
	anal_cost_t c;
	if (request_cost(r, &c, 0) != 0) return 0;
	return cost_affordable(c, r, what);
}

int anal_plan_affordable(const anal_shared_t *as, const std::vector<row_plan_t> &plans, int64_t max_m, int64_t max_w,
                         int n, int rate, float fmax_n, float pps_n, float fmin_n, float bpo, float min_bpo,
                         float transition_pps, float logbase, const char *what)
{
	const anal_request_t r = {n,      rate, (int)plans.size(), fmax_n,         pps_n,
	                          fmin_n, bpo,  min_bpo,           transition_pps, logbase};
	return cost_affordable(plan_cost(as, plans, max_m, max_w), r, what);
}

// The bytes beyond the decoded sound that the open *(const open_sound_t *)ctx would take with the analysis r.
static double open_bytes_beyond_held(const anal_request_t &r, const void *ctx)
{
	const open_sound_t *o = (const open_sound_t *)ctx;
	const open_sound_t q = with_request(o, r);
	double bytes = 0.;
	return open_sound_estimate(&q, &bytes, NULL) == 0 ? bytes - o->decoded : INFINITY;
}

int open_sound_affordable(const open_sound_t *o, const char *what)
{
	int width = 0;
	if (o == NULL ||
	    !anal_params_valid(NULL, 0, o->rate, &width, o->height, 0, o->fmax_n, o->pps_n, o->fmin_n, o->logbase))
		return 1; // said by anal
	const anal_request_t r = request_of(o);
	double bytes = 0.;
	anal_cost_t c;
	if (open_estimate(o, &bytes, &c) != 0)
	{
		request_cost(r, &c, 0); // says why
		return 0;
	}
	open_estimate_said(what, bytes - o->decoded);
	return within_limits(bytes, o->decoded, c.stacks, c.seconds, r, open_bytes_beyond_held, o, what,
	                     "The sound's open");
}

void open_estimate_said(const char *what, double bytes)
{
	const char *say = getenv("VN_SAY_MEMORY_ESTIMATES");
	if (say == NULL || strcmp(say, "1") != 0) return;
	wrfprintf(stderr, "Memory estimate of %s: %.0f B beyond %lld B resident\n", what, bytes,
	          (long long)memory_held().resident);
}
