// Commands on the whole document: clearing, sizes, analysis and synthesis settings, the original sound and image,
// opening, importing and saving files.
// Index: Clear and sizes, Analysis, frequency, time and synthesis settings, The original sound and image, Open,
//   Import, Save, Dispatch.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/document/compositing.h"
#include "app/document/redraw.h"
#include "app/document/doc_hooks.h"
#include "app/document/layers.h"
#include "app/document/resample.h"
#include "app/commands/controls.h"
#include "app/commands/archive.h"
#include "app/commands/config.h"
#include "app/commands/doc_files.h"
#include "app/commands/interp_internal.h"
#include "app/commands/interpreter.h"
#include "app/commands/quoted_args.h"
#include "app/commands/recording.h"
#include "app/commands/units.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/files.h"
#include "vantorlib/text/string_values.h"

// ---- Clear and sizes ----

// Empties the document, the frequency scale back to 2 unless keep_scale is set; the three locks are held.
static void clear_document(sound_t *s, int keep_scale)
{
	layered_image_t *doc = s->image;
	free_image(doc, 1);
	doc->width = doc->height = 0;
	doc->gradient_display = 1;
	if (!keep_scale)
	{
		s->logbase = 2.f;
		interp_knob(CTRL_LOGBASE, 2.f);
	}
	doc->selected = -1;
	doc->count = 0;
}

static void clear_line(sound_t *s)
{
	interp_lock_document(s);
	clear_document(s, 0);
	interp_unlock_document(s);
	interp.ctx = CTX_NONE;
}

// The width and height a size line asks for, computed on the document as it is (or as an emptied one when
// emptied is set); 0 after a message when the line is incomplete or the size invalid.
static int line_size(char *line, sound_t *s, int emptied, const char *what, int *w, int *h)
{
	char xv[128], xu[32], yv[128], yu[32];
	if (sscanf(line, "%*s %127s %31s x %127s %31s", xv, xu, yv, yu) != 4)
	{
		interp_report("%s: a size \"<value> <unit> x <value> <unit>\" is expected\n", what);
		return 0;
	}
	layered_image_t *doc = s->image;
	const int ow = doc->width, oh = doc->height;
	if (emptied) doc->width = doc->height = 0;
	const float fx = interp_value_px(xv, xu, s, AXIS_TIME_STAMP);
	const float fy = interp_value_px(yv, yu, s, AXIS_FREQ);
	doc->width = ow;
	doc->height = oh;
	const double x = nearbyintf(fx) + (strcmp(xu, "px") != 0 ? 1. : 0.), y = nearbyintf(fy);
	if (!std::isfinite(x) || !std::isfinite(y) || x < 1. || y < 1. || x > (double)DOC_MAX_SIDE ||
	    y > (double)DOC_MAX_SIDE)
	{
		interp_report("%s: %s %s x %s %s is not a valid size\n", what, xv, xu, yv, yu);
		return 0;
	}
	if (!interp_size_allowed((int64_t)x, (int64_t)y, 0, what)) return 0;
	if (!interp_document_fits(emptied ? NULL : s->image, (int64_t)x, (int64_t)y, 0, what)) return 0;
	*w = (int)x;
	*h = (int)y;
	return 1;
}

static void dimensions_line(char *line, sound_t *s, int crop)
{
	interp.ctx = CTX_NONE;
	layered_image_t *doc = s->image;
	const char *what = crop ? "Crop" : "Dimensions";
	interp_lock_document(s);
	const int reset = interp.doc_version < 1.0f || doc->image == NULL;
	int w = 0, h = 0;
	if (line_size(line, s, reset, what, &w, &h))
	{
		// A status file sets the scale before its dimensions: the emptied document keeps it
		if (reset) clear_document(s, 1);
		float **before = doc->image;
		if (!new_dimensions(doc, w, h, crop))
			interp_report("%s of %d x %d pixels refused: the document is left as it was\n", what, w, h);
		if (doc->image != before)
		{
			free(doc->display);
			doc->display = NULL;
		}
		doc->layers_dirty = 1;
	}
	interp_unlock_document(s);
}

static void rescale_line(char *line, sound_t *s)
{
	interp.ctx = CTX_NONE;
	char xv[128], xu[32], yv[128], yu[32];
	if (sscanf(line, "Rescale image %127s %31s x %127s %31s", xv, xu, yv, yu) != 4)
	{
		interp_report("Rescale: a size \"<value> <unit> x <value> <unit>\" is expected\n");
		return;
	}
	const double x = nearbyintf(interp_value_px(xv, xu, s, AXIS_TIME_STAMP)) + (strcmp(xu, "px") != 0 ? 1. : 0.);
	const double y = nearbyintf(interp_value_px(yv, yu, s, AXIS_FREQ));
	if (!std::isfinite(x) || !std::isfinite(y))
	{
		interp_report("Rescale: %s %s x %s %s is not a valid size\n", xv, xu, yv, yu);
		return;
	}
	const int64_t w = x < 1. ? 1 : (int64_t)std::min(x, 2. * DOC_MAX_SIDE);
	const int64_t h = y < 1. ? 1 : (int64_t)std::min(y, 2. * DOC_MAX_SIDE);
	if (!interp_size_allowed(w, h, 0, "Rescale") || !interp_document_fits(s->image, w, h, 0, "Rescale")) return;
	interp_lock_document(s);
	const int done = rescale_image(s->image, (int)w, (int)h);
	interp_unlock_document(s);
	if (!done)
		interp_report("Rescale of %lld x %lld pixels refused: the document is left as it was\n", (long long)w,
		              (long long)h);
}

// ---- Analysis, frequency, time and synthesis settings ----

static void analysis_line(char *line, sound_t *s)
{
	interp.ctx = CTX_NONE;
	analysis_params_t *p = &s->anal_params;
	char second[32] = "", third[32] = "";
	sscanf(line, "%*s %31s %31s", second, third);
	double a = 0., b = 0.;
	int ok = 1;
	if (strcmp(second, "frequency") == 0 && strcmp(third, "range") == 0)
	{
		int at = -1;
		sscanf(line, "Analysis frequency range %lg Hz - %n", &a, &at);
		ok = at >= 0 && parse_number_with_unit(line + at, "Hz", &b);
		if (ok && !((float)b > (float)a))
		{
			interp_report("Analysis: the frequency range %g Hz - %g Hz is %s, the lower frequency first is "
			              "expected\n",
			              a, b, (float)a == (float)b ? "empty" : "reversed");
			return;
		}
		if (ok)
		{
			p->min_freq = (float)a;
			p->max_freq = (float)b;
		}
	}
	else if (strcmp(second, "frequency") == 0 && strcmp(third, "scale") == 0)
	{
		if ((ok = interp_number_after(line, "Analysis frequency scale", "", &a))) p->logbase = (float)a;
	}
	else if (strcmp(second, "time") == 0)
	{
		if ((ok = interp_number_after(line, "Analysis time resolution", "px/s", &a))) p->pps = (float)a;
	}
	else if (strcmp(second, "pitch") == 0)
	{
		if ((ok = interp_number_after(line, "Analysis pitch resolution", "px/octave", &a))) p->bpo = (float)a;
	}
	else if (strcmp(second, "minimum") == 0)
	{
		if ((ok = interp_number_after(line, "Analysis minimum pitch resolution", "px/octave", &a)))
			p->min_bpo = (float)a;
	}
	else if (strcmp(second, "transition") == 0)
	{
		if ((ok = interp_number_after(line, "Analysis transition time resolution", "px/s", &a)))
			p->transition_pps = (float)a;
	}
	else if (strcmp(second, "left") == 0)
		key[KEY_LEFT_CHANNEL] = 1;
	else if (strcmp(second, "right") == 0)
		key[KEY_RIGHT_CHANNEL] = 1;
	else
	{
		interp_report("Analysis: \"%s\" is not an analysis setting\n", second);
		return;
	}
	if (!ok) interp_report("Analysis: the value of \"%s %s\" is missing or unreadable\n", second, third);
	sanitize_analysis_params(p);
}

static int begins_with_note(const char *t) { return t[0] >= 'A' && t[0] <= 'G'; }

// 1 when the word names a unit ("Hz", "note"...), in any case.
static int names_unit(const std::string &word)
{
	for (int u = 1; u < UNIT_COUNT; u++)
		if (strcasecmp(word.c_str(), unit_name[u]) == 0) return 1;
	return 0;
}

// The words of "Frequency range" that give its two values: "<value> <unit>" or a note (it begins with A to G) for
// the first, with "-" after it; then "<value> <unit>", or a note alone or followed by a unit's word, which a note
// does not need ("A5 Hz", "A5 note"). 0 when the text after "Frequency range" is not that, or has more after it.
static int range_values(const char *line, std::string *v1, std::string *u1, std::string *v2, std::string *u2)
{
	std::vector<std::string> w;
	for (const char *p = line; *p;)
	{
		const size_t blank = strspn(p, " \t\r\n\v\f"), len = strcspn(p + blank, " \t\r\n\v\f");
		if (len) w.emplace_back(p + blank, len);
		p += blank + len;
	}
	size_t i = 2; // past "Frequency range"
	auto value = [&](std::string *v, std::string *u, bool note_may_say_so)
	{
		if (i >= w.size()) return false;
		*v = w[i++];
		if (begins_with_note(v->c_str()))
		{
			*u = "note";
			if (note_may_say_so && i < w.size() && names_unit(w[i])) i++;
			return true;
		}
		if (i >= w.size()) return false;
		*u = w[i++];
		return true;
	};
	if (!value(v1, u1, false) || i >= w.size() || w[i++] != "-" || !value(v2, u2, true)) return 0;
	return i == w.size();
}

static void frequency_line(char *line, sound_t *s)
{
	interp.ctx = CTX_NONE;
	char second[32] = "";
	sscanf(line, "%*s %31s", second);
	if (strcmp(second, "range") == 0)
	{
		std::string v1, u1, v2, u2;
		if (!range_values(line, &v1, &u1, &v2, &u2))
		{
			interp_report("Frequency range: \"<value> <unit> - <value> <unit>\" is expected\n");
			return;
		}
		const float fmin = interp_value_to(v1.c_str(), u1.c_str(), UNIT_HZ, s, AXIS_FREQ);
		if (!(fmin > 0.f) || !std::isfinite(fmin))
		{
			interp_report("Frequency range: %s %s is not a valid frequency\n", v1.c_str(), u1.c_str());
			return;
		}
		const float old_min = s->freq_min;
		s->freq_min = fmin;
		const float fmax = interp_value_to(v2.c_str(), u2.c_str(), UNIT_HZ, s, AXIS_FREQ);
		if (!(fmax > 0.f) || !std::isfinite(fmax))
		{
			s->freq_min = old_min;
			interp_report("Frequency range: %s %s is not a valid frequency\n", v2.c_str(), u2.c_str());
			return;
		}
		if (!(fmax > fmin))
		{
			s->freq_min = old_min;
			interp_report("Frequency range: %s %s - %s %s is %s, the lower frequency first is expected\n",
			              v1.c_str(), u1.c_str(), v2.c_str(), u2.c_str(),
			              fmax == fmin ? "empty" : "reversed");
			return;
		}
		s->freq_max = fmax;
		interp_knob(CTRL_MIN_FREQ, fmin);
		interp_knob(CTRL_MAX_FREQ, fmax);
	}
	else if (strcmp(second, "scale") == 0)
	{
		double b = 0.;
		// the bases that synthesis and analysis serve, as the setting allows
		if (interp_number_after(line, "Frequency scale", "", &b) && b >= 1. && b <= 1000.)
		{
			s->logbase = (float)b;
			interp_knob(CTRL_LOGBASE, (float)b);
		}
		else
			interp_report("Frequency scale: a number from 1 to 1000 is expected\n");
	}
	else
		interp_report("Frequency: \"range\" or \"scale\" is expected\n");
}

static void time_line(char *line, sound_t *s)
{
	char second[32] = "";
	sscanf(line, "%*s %31s", second);
	if (strcmp(second, "resolution") != 0) return; // time stamps
	interp.ctx = CTX_NONE;
	double v = 0.;
	const float pps = interp_number_after(line, "Time resolution", "px/s", &v) ? (float)v : NAN;
	if (!std::isfinite(pps))
	{
		interp_report("Time resolution: a number of px/s is expected\n");
		return;
	}
	end_sound_threads(s);
	s->pps = clamp_time_resolution(s, pps);
	interp_knob(CTRL_TIME_RES, s->pps);
	s->block_width = calc_block_width(s->pps, s->image->height, key[KEY_LONG_BLOCKS].load() != 0);
}

static void synthesis_line(char *line)
{
	interp.ctx = CTX_NONE;
	char second[32] = "";
	sscanf(line, "%*s %31s", second);
	const int live = key[KEY_LIVE_SYNTH].load() != 0;
	if (strcmp(second, "lossless") == 0)
	{
		lossless_mode = 1;
		key[KEY_LIVE_SYNTH_REQ] = live;
	}
	else if (strcmp(second, "live") == 0 || strcmp(second, "noise") == 0)
	{
		lossless_mode = 0;
		key[KEY_LIVE_SYNTH_REQ] = !live;
	}
	else
		interp_report("Synthesis: \"live\", \"noise\" or \"lossless\" is expected\n");
}

// ---- The original sound and image ----

// The original sound's buffer for len samples: whole half blocks past the last block, at least len and 1.
static int64_t orig_sound_total(sound_t *s, int64_t len)
{
	int L = 0;
	init_block_len(s->block_width, &L, s->pps);
	int64_t total = len;
	if (L > 0)
	{
		const int64_t blocks = 2 * len / L + 1;
		total = (blocks + 1) * (L / 2);
		if (total < len) total = len; // an odd block length
	}
	return total < 1 ? 1 : total;
}

int interp_pad_orig_sound(sound_t *s, float **samples, int64_t len)
{
	if (samples == NULL || *samples == NULL || len < 0 || len > SND_MAX_LEN) return 0;
	const int64_t total = orig_sound_total(s, len);
	float *snd = (float *)room_realloc(*samples, (size_t)len * sizeof(float), (size_t)total * sizeof(float),
	                                   "The original sound");
	if (snd == NULL) return 0;
	memset(snd + len, 0, (size_t)(total - len) * sizeof(float));
	*samples = snd;
	return 1;
}

int interp_take_orig_sound(sound_t *s, float *samples, int64_t len)
{
	if (!interp_pad_orig_sound(s, &samples, len)) return 0;
	end_sound_threads(s); // lossless synthesis reads the original
	free(orig_snd);
	orig_snd = samples;
	orig_len = (int)len;
	return 1;
}

int interp_size_orig_sound(sound_t *s, int64_t len)
{
	if (len < 0 || len > SND_MAX_LEN) return 0;
	const int64_t total = orig_sound_total(s, len);
	float *snd = (float *)room_calloc((size_t)total, sizeof(float), "The original sound");
	if (snd == NULL)
	{
		interp_report("%s\n", vn_last_error_text()); // the rule's words, naming the line
		return 0;
	}
	end_sound_threads(s); // lossless synthesis reads the original
	if (orig_snd && orig_len > 0) memcpy(snd, orig_snd, (size_t)std::min<int64_t>(orig_len, len) * sizeof(float));
	free(orig_snd);
	orig_snd = snd;
	orig_len = (int)len;
	return 1;
}

static void new_original_line(char *line, sound_t *s, const char *third)
{
	layered_image_t *doc = s->image;
	if (strcmp(third, "sound") == 0)
	{
		long long n = -1;
		if (sscanf(line, "New original sound (%lld samples)", &n) != 1 || n < 0 ||
		    (interp.depth > 0 && n > interp.bytes_left / 5) || n > SND_MAX_LEN)
		{
			interp_report("New original sound: a sample count from 0 to what the file holds is expected\n");
			interp.ctx = CTX_NONE;
			return;
		}
		if (interp_size_orig_sound(s, n))
			interp.ctx = CTX_ORIG_SOUND;
		else
			interp.ctx = CTX_NONE;
	}
	else if (strcmp(third, "image") == 0)
	{
		int w = 0, h = 0;
		interp.ctx = CTX_NONE;
		if (sscanf(line, "New original image (%d x %d)", &w, &h) != 2)
		{
			interp_report("New original image: \"(<width> x <height>)\" is expected\n");
			return;
		}
		if (!interp_size_allowed(w, h, 1, "New original image")) return;
		float **im = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
		if (im == NULL)
		{
			interp_report("New original image: out of memory for %d x %d pixels\n", w, h);
			return;
		}
		orig_image_free(doc);
		doc->orig_image = im;
		doc->orig_w = w;
		doc->orig_h = h;
		interp.ctx = CTX_ORIG_IMAGE;
	}
	else
	{
		interp.ctx = CTX_NONE;
		interp_report("New original: \"sound\" or \"image\" is expected\n");
	}
}

// ---- Open, Import ----

// A line of the replayed file that named its file otherwise than by the absolute path opened is recorded naming it
// by that path, so that a replay of the running history from anywhere finds it.
static void record_opened_as(const char *line, const char *opened)
{
	char arg[VN_PATH_MAX];
	const char *quote = strchr(line, '"'), *after = quote_scan_first(line, arg, sizeof arg);
	std::string full = opened;
	if (opened[0] != '/')
	{
		char cwd[VN_PATH_MAX];
		if (getcwd(cwd, sizeof cwd) == NULL) return;
		full = std::string(cwd) + "/" + opened;
	}
	if (quote == NULL || after == NULL || full == arg) return;
	char *q = quote_escape(full.c_str());
	if (q == NULL) return;
	std::string text(line, (size_t)(quote - line));
	text += std::string("\"") + q + "\"" + after;
	free(q);
	const size_t end = text.find_last_not_of("\r\n");
	text.resize(end == std::string::npos ? 0 : end + 1);
	interp.opened_as.emplace_back(interp.line_no, text);
}

// Fills the loader slot for a load of the quoted path; 1 when the path resolves.
static int prepare_load(char *line, sound_t *s, const char *what)
{
	char arg[VN_PATH_MAX];
	if (quote_scan_first(line, arg, sizeof arg) == NULL)
	{
		interp_report("%s: the quoted path is missing or not closed\n", what);
		return 0;
	}
	file_loader_t *l = &s->loader;
	file_loader_clear(l);
	l->params = s->anal_params;
	sanitize_analysis_params(&l->params);
	if (resolve_open_path(arg, l->path, current_doc_directory) == NULL || l->path[0] == 0)
	{
		// something that cannot be opened for reading is named for what it is (a link loop, a socket)
		char beside[VN_PATH_MAX];
		const char *kind = file_kind_not_regular(arg), *name = get_filename_from_path(arg);
		if (kind == NULL && name && append_name_to_path(beside, current_doc_directory, name))
			kind = file_kind_not_regular(beside);
		l->path[0] = 0;
		if (kind)
		{
			interp_report("%s: '%s' is %s, not a regular file, and is not read\n", what, arg, kind);
			return 0;
		}
		if (interp.depth > 0 && interp.missing[0] == 0)
			snprintf(interp.missing, sizeof interp.missing, "%s", arg);
		interp_report("%s: '%s' was not found\n", what, arg);
		return 0;
	}
	if (const char *kind = file_kind_not_regular(l->path))
	{
		interp_report("%s: '%s' is %s, not a regular file, and is not read\n", what, arg, kind);
		l->path[0] = 0;
		return 0;
	}
	if (file_type(l->path) == FILE_TYPE_GQA)
	{
		interp_report("%s: '%s' is a project file, which a command line cannot open\n", what, arg);
		l->path[0] = 0;
		return 0;
	}
	if (interp.depth == 1) record_opened_as(line, l->path);
	return 1;
}

static int mode_word(const char *w, const char *const names[3], int fallback)
{
	for (int i = 0; i < 3; i++)
		if (strcmp(w, names[i]) == 0) return i;
	return fallback;
}

// The fitting words after an "Import" line's quoted path: extend and fit unless both are given.
static void import_modes(const char *line, int *h_mode, int *v_mode)
{
	static const char *const hn[3] = {"hcrop", "hfit", "hextend"}, *const vn[3] = {"vcrop", "vfit", "vextend"};
	*h_mode = 2;
	*v_mode = 1;
	char hw[32] = "", vw[32] = "", quoted[VN_PATH_MAX];
	const char *after = quote_scan_first(line, quoted, sizeof quoted);
	if (after && sscanf(after, "%31s %31s", hw, vw) == 2)
	{
		*h_mode = mode_word(hw, hn, 2);
		*v_mode = mode_word(vw, vn, 1);
	}
}

static int open_line(char *line, sound_t *s)
{
	interp.ctx = CTX_NONE;
	return prepare_load(line, s, "Open") ? LINE_LOAD : LINE_REFRESH;
}

static int import_line(char *line, sound_t *s)
{
	interp.ctx = CTX_NONE;
	if (!prepare_load(line, s, "Import")) return LINE_REFRESH;
	file_loader_t *l = &s->loader;
	import_modes(line, &l->h_mode, &l->v_mode);
	l->is_import = 1;
	l->target_size = xyi(s->image->width, s->image->height);
	l->doc_layers = 0;
	for (int i = 0; i < s->image->count; i++) l->doc_layers += s->image->layers[i].data != NULL;
	return LINE_LOAD;
}

// The load a typed "Open" or "Import" line asks for, resolved as its run resolves it: 1 with *load filled when the
// line names a regular file that is not a project, else 0 (running the line answers it then).
int interp_load_line(const char *line, interp_load_t *load)
{
	if (line == NULL || load == NULL) return 0;
	const char *w = line + strspn(line, " \t");
	const size_t wl = strcspn(w, " \t");
	const int is_open = wl == 4 && strncmp(w, "Open", 4) == 0, is_import = wl == 6 && strncmp(w, "Import", 6) == 0;
	if (!is_open && !is_import) return 0;
	char arg[VN_PATH_MAX];
	const char *after = quote_scan_first(w, arg, sizeof arg);
	if (after == NULL || arg[0] == 0) return 0;
	if (resolve_open_path(arg, load->path, current_doc_directory) == NULL || load->path[0] == 0 ||
	    file_kind_not_regular(load->path) || file_type(load->path) == FILE_TYPE_GQA ||
	    file_type(load->path) == FILE_TYPE_NONE)
		return 0;
	load->is_import = is_import;
	import_modes(w, &load->h_mode, &load->v_mode);
	return 1;
}

// ---- Save ----

static int has_control_char(const char *p)
{
	for (; *p; p++)
		if ((unsigned char)*p < 0x20 || *p == 0x7f) return 1;
	return 0;
}

// 1 when real (a resolved path) is root or lies inside it.
static int inside(const char *real, const char *root)
{
	const size_t n = strlen(root);
	if (n == 0 || strncmp(real, root, n) != 0) return 0;
	return real[n] == 0 || real[n] == '/' || (n == 1 && root[0] == '/');
}

// A Save of a file from elsewhere writes only inside the file's folder: the target's folder, resolved, lies in
// it, the name is a plain name, and an existing target that is a symbolic link points inside as well.
static int save_confined(const char *path)
{
	char dir[VN_PATH_MAX], real[PATH_MAX];
	if (remove_name_from_path(dir, path) == NULL || realpath(dir, real) == NULL || !inside(real, interp.root))
		return 0;
	const char *name = get_filename_from_path(path);
	if (name == NULL || name[0] == 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
	struct stat st;
	if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
		if (realpath(path, real) == NULL || !inside(real, interp.root)) return 0;
	return 1;
}

thread_local int interp_last_save_ok = -1;
std::atomic<int> interp_failed_saves{0};

static void save_line(char *line, sound_t *s, char *title)
{
	interp_last_save_ok = 0;
	char arg[VN_PATH_MAX], path[VN_PATH_MAX];
	if (quote_scan_first(line, arg, sizeof arg) == NULL || arg[0] == 0)
	{
		interp_report("Save: the quoted path is missing or not closed\n");
		return;
	}
	// Relative paths are taken from the document's folder; the working folder stays
	if (arg[0] == '/' || current_doc_directory[0] == 0)
		snprintf(path, sizeof path, "%s", arg);
	else if (append_name_to_path(path, current_doc_directory, arg) == NULL)
		return;
	const int confined = interp.depth > 0 && interp.trust != LINES_TRUSTED;
	if (confined && (has_control_char(arg) || !save_confined(path)))
	{
		interp_report("Save refused: '%s' is outside the folder of the file being replayed\n", arg);
		return;
	}

	layered_image_t *doc = s->image;
	const int type = file_type(path);
	if (type == FILE_TYPE_IMAGE && !image_save_supported(path))
	{
		interp_report("Save: images can be saved as TIFF, PNG, JPEG or BMP only, '%s' was not written\n", arg);
		return;
	}
	if (type == FILE_TYPE_SOUND && !sound_save_supported(path))
	{
		interp_report("Save: sounds can be saved as WAV or AIFF only, '%s' was not written\n", arg);
		return;
	}
	if (doc->layers_dirty.load())
	{
		process_layers(s);
		live_volume_after_composite(s);
	}
	if (type == FILE_TYPE_IMAGE)
	{
		vn_mutex_lock(&doc->layers_mutex);
		interp_last_save_ok = save_image_gq(doc->image, doc->width, doc->height, path);
		vn_mutex_unlock(&doc->layers_mutex);
	}
	else if (type == FILE_TYPE_GQA)
	{
		interp_last_save_ok = save_archive_status(path, s, title ? title : "");
		if (interp_last_save_ok == 1)
			unsaved_edits = 0; // the project is saved; an image or a sound written is not
	}
	else if (type == FILE_TYPE_SOUND)
		interp_last_save_ok = save_sound_gq(s, path);
}

// ---- Dispatch ----

int interp_document_command(const char *word, char *line, sound_t *s, char *title)
{
	if (strcmp(word, "Clear") == 0)
		clear_line(s);
	else if (strcmp(word, "Dimensions") == 0)
		dimensions_line(line, s, 0);
	else if (strcmp(word, "Crop") == 0)
		dimensions_line(line, s, 1);
	else if (strcmp(word, "Rescale") == 0)
		rescale_line(line, s);
	else if (strcmp(word, "Analysis") == 0)
		analysis_line(line, s);
	else if (strcmp(word, "Frequency") == 0)
		frequency_line(line, s);
	else if (strcmp(word, "Time") == 0)
		time_line(line, s);
	else if (strcmp(word, "Synthesis") == 0)
		synthesis_line(line);
	else if (strcmp(word, "New") == 0)
	{
		char second[32] = "", third[32] = "";
		sscanf(line, "%*s %31s %31s", second, third);
		if (strcmp(second, "original") != 0) return LINE_NOT_MINE;
		new_original_line(line, s, third);
	}
	else if (strcmp(word, "Open") == 0)
		return open_line(line, s);
	else if (strcmp(word, "Import") == 0)
		return import_line(line, s);
	else if (strcmp(word, "Save") == 0)
	{
		save_line(line, s, title);
		if (interp_last_save_ok != 1 && interp.depth > 0 && interp.trust == LINES_SCRIPT) interp_failed_saves++;
	}
	else
		return LINE_NOT_MINE;
	return LINE_REFRESH;
}
