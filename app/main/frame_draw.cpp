// The frame's drawing into the screen buffer and its presentation: the background, scales and view when the
// screen is dirty, then every control, label and overlay that changed, then the copy below the menu bar.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/waveform.h"
#include "app/engine/audio_out.h"
#include "app/engine/live_noise.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/dialog_audio.h"
#include "app/ui/import_thread.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/ui/scales.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/commands/config.h"
#include "app/commands/recording.h"
#include "app/commands/opening.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/screen_convert.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/mouse_cursor.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_field.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/vnip/expression.h"

constexpr int LABEL_COLOUR = 0; // palette pixel of label ink
constexpr int LABEL_TEXT_MAX = 2048;

static int label_changed(const text_label_t *l)
{
	return l->text && l->prev_text &&
	       (strncmp(l->text, l->prev_text, LABEL_TEXT_MAX) != 0 || l->x != l->prev_x || l->y != l->prev_y);
}

static void label_draw(text_label_t *l, int screen_dirty, int greyed)
{
	if (!l->text || !l->prev_text) return;
	blit_text(l, sfb0, LABEL_COLOUR, !screen_dirty, greyed ? 1 : 0);
	memcpy(l->prev_text, l->text, LABEL_TEXT_MAX);
	l->prev_text[LABEL_TEXT_MAX - 1] = 0;
	l->prev_x = l->x;
	l->prev_y = l->y;
}

void frame_knob_entry_apply(frame_t *f, int knob, const char *entered)
{
	if (!ctrl || knob < 1 || knob > 9) return;
	control_t *c = &ctrl[knob];
	// typed in the knob's unit, as its field shows it
	double v = vnip_expression_interp_double(entered ? entered : "", NULL) / knob_unit_scale(knob);
	if (std::isnan(v))
		v = c->value_at_init;
	else
	{
		// the knob's range is what its angles reach
		double lo = angle_to_value(knob, &f->snd, 0.f), hi = angle_to_value(knob, &f->snd, 1.5f * (float)M_PI);
		if (lo > hi) std::swap(lo, hi);
		if (v < lo) v = lo;
		if (v > hi) v = hi;
	}
	c->value = (float)v;
	if (knob == CTRL_VOLUME) f->snd.gain = (float)pow(10., c->value * 0.05);
	if (knob == 5) print_cmd_and_run(0, 1, &f->snd, ctrl, &f->screen_dirty, "Gamma %g\n", (double)c->value.load());
	refresh_knobs(ctrl, &f->screen_dirty);
}

// What a knob's value field showed when it was last presented: its text, caret and selection.
struct entry_shown_t
{
	std::string text;
	int curpos = -1, sel0 = -1, sel1 = -1;
};
static entry_shown_t entry_shown[CTRL_COUNT];

// 1 when the field shows something else than it showed before (typed text, a caret moved).
static int entry_changed(int i, const textedit_t *te)
{
	entry_shown_t &e = entry_shown[i];
	const char *t = te->string ? te->string : "";
	if (e.text == t && e.curpos == te->curpos && e.sel0 == te->sel0 && e.sel1 == te->sel1) return 0;
	e.text = t;
	e.curpos = te->curpos, e.sel0 = te->sel0, e.sel1 = te->sel1;
	return 1;
}

rect_t frame_knob_entry_box(const frame_t *f, int knob)
{
	const control_t *c = &ctrl[knob];
	const xy_t centre = to_world_coord_xy(xy(c->x + c->w * 0.5, c->y + c->h * 0.5 + f->menu_bar_h));
	return make_rect_centred(centre, xy(3., 1.));
}

// The value field of a knob, drawn by the toolkit over the window in every frame; what typing changes in it is
// presented, an unchanged field is not presented again.
static void knob_entry(frame_t *f, int i)
{
	control_t *c = &ctrl[i];
	if (c->entry.string == NULL) textedit_init(&c->entry, 1);
	if (c->entry_state == 2)
	{
		char buf[32];
		snprintf(buf, sizeof buf, "%.6g", (double)c->value.load() * knob_unit_scale(i));
		textedit_set_new_text(&c->entry, buf);
		cur_textedit = &c->entry;
	}
	f->gui_drawn = 1;
	const rect_t box = frame_knob_entry_box(f, i);
	const int ret = ctrl_textedit_invis(&c->entry, box);
	draw_black_rect(sort_rect(to_screen_coord_rect(box)), drawing_thickness, 0.98);
	ctrl_textedit_draw(&c->entry, gui_col_def, box);
	if (entry_changed(i, &c->entry) || c->entry_state == 2) f->display_dirty = 1;
	if (c->entry_state == 2) c->entry_state = 1;
	if (ret == TE_RET_RETURN || ret == TE_RET_FOCUS_LOST || ret == TE_RET_TAB)
	{
		c->entry_state = 0;
		f->gui_drawn = 0;
		if (cur_textedit == &c->entry) cur_textedit = NULL;
		frame_knob_entry_apply(f, i, c->entry.string);
		f->screen_dirty = 1;
	}
}

static void draw_controls(frame_t *f, std::vector<char> &relabel)
{
	const int greyed_mode = lossless_mode ? 1 : 0;
	for (int i = 0; i < CTRL_COUNT; i++)
	{
		control_t *c = &ctrl[i];
		if (c->kind == 0 && c->entry_state > 0)
		{
			knob_entry(f, i);
			continue;
		}
		for (int k = 0; k < c->label_count; k++)
			if ((c->labels[k].flags & 4) && label_changed(&c->labels[k])) c->drawn_state = c->state - 1;
		if (c->kind == 5 || (c->state == c->drawn_state && !f->screen_dirty)) continue;
		if (!c->sprite || c->frames < 1) continue;
		f->display_dirty = 1;
		int state = c->state;
		if (state >= c->frames) state = c->frames - 1;
		if (state < 0) state = 0;
		c->state = state;
		c->drawn_state = state;
		const int mode = greyed_mode && c->lossless_disabled ? 1 : 0;
		if (c->kind == 0 || c->kind == 3)
		{
			if (!f->screen_dirty)
				for (int k = 0; k < c->label_count; k++)
					if (c->labels[k].flags & 4) erase_text(&c->labels[k], sfb0);
			const control_t *body = c->body >= 0 && c->body < CTRL_COUNT ? &ctrl[c->body] : c;
			if (body->sprite)
				blit_sprite_gq(sfb0, body->sprite, body->w, body->h, c->x, c->y, c->blit_flags & ~8,
				               mode);
			relabel[i] = 1;
		}
		blit_sprite_gq(sfb0, c->sprite + (size_t)state * c->w * c->h, c->w, c->h, c->x, c->y, c->blit_flags,
		               mode);
	}
}

// The status line: why nothing can be heard, or why live playback is silent or shortened; "" while it plays as
// asked.
static void live_loop_status(const frame_t *f, char *line)
{
	line[0] = 0;
	const sound_t *s = &f->snd;
	if (s->audio_device == 0 && !audio_output_failure().empty())
	{
		snprintf(line, LABEL_TEXT_MAX,
		         "Nothing can be heard: %s. Options > Audio Output Device... chooses another output",
		         audio_output_failure().c_str());
		return;
	}
	const int h = f->doc.height;
	if (!key[KEY_LIVE_SYNTH] || lossless_mode || f->doc.image == NULL || h < 1) return;
	int asked = 0;
	const int fit = live_loop_length_of_state(s, h, &asked);
	const int rate = SOUND_SAMPLERATE;
	if (live_noise_preparing.load())
	{
		const std::string done = noise_loop_progress(1, s->live_bands_done.load(), s->live_bands_total.load());
		snprintf(line, LABEL_TEXT_MAX, "Live playback is silent until its noise loop is ready%s%s",
		         done.empty() ? "" : ": ", done.c_str());
	}
	else if (fit == 0 && asked > 0)
		snprintf(
		    line, LABEL_TEXT_MAX,
		    "Live playback stays silent: a noise loop for the %d rows of this document does not fit in memory",
		    h);
	else if (fit < asked && rate > 0)
		snprintf(line, LABEL_TEXT_MAX,
		         "The live noise loop lasts %.2f sec instead of %.2f sec, to fit in memory", (double)fit / rate,
		         (double)asked / rate);
}

// Cuts the label's text (ending it with "...") so that it is at most width pixels wide.
static void cut_to_width(text_label_t *l, int width)
{
	if (!l->text || !l->font || text_width(l->text, l->font) <= width) return;
	// the longest start that fits with the dots, found by halving
	const std::string whole = l->text;
	auto fits = [&](size_t n) { return text_width((whole.substr(0, n) + "...").c_str(), l->font) <= width; };
	size_t lo = 0, hi = whole.size();
	if (!fits(0))
	{
		l->text[0] = 0;
		return;
	}
	while (lo < hi)
	{
		const size_t mid = lo + (hi - lo + 1) / 2;
		if (fits(mid))
			lo = mid;
		else
			hi = mid - 1;
	}
	snprintf(l->text, LABEL_TEXT_MAX, "%s...", whole.substr(0, lo).c_str());
}

// The status line's two texts each in a place of its own, apart: the pointer's read-out (text 3, from its x) and
// the state (text 5, ending at its x). When both do not fit, the read-out keeps at most a third of the line and the
// state the rest.
static void status_line_apart(void)
{
	text_label_t *readout = &text[3], *state = &text[5];
	if (!readout->text || !state->text || !readout->font || !state->font) return;
	constexpr int gap = 24;
	const int line = state->x - readout->x;
	const int readout_w = readout->text[0] ? std::min(text_width(readout->text, readout->font), line / 3) + gap : 0;
	cut_to_width(state, line - readout_w);
	const int taken = state->text[0] ? text_width(state->text, state->font) + gap : 0;
	cut_to_width(readout, line - taken);
}

static void state_texts(frame_t *f)
{
	if (text[5].text) live_loop_status(f, text[5].text);
	status_line_apart();
	control_t *play = &ctrl[CTRL_PLAY_PAUSE];
	if (play->label_count > 0 && play->labels[0].text)
		snprintf(play->labels[0].text, LABEL_TEXT_MAX, "%s", f->snd.stopped ? "Play" : "Pause");
	control_t *lossless = &ctrl[31];
	if (lossless->label_count > 3 && lossless->labels[2].text && lossless->labels[3].text)
	{
		snprintf(lossless->labels[2].text, LABEL_TEXT_MAX, "%s", lossless_mode ? "ON" : "OFF");
		if (lossless_mode)
			snprintf(lossless->labels[3].text, LABEL_TEXT_MAX, "(Reference audio : %.2000s)",
			         input_audio_name);
		else
			lossless->labels[3].text[0] = 0;
	}
}

void frame_draw(frame_t *f)
{
	if (key[KEY_REDRAW])
	{
		key[KEY_REDRAW] = 0;
		f->screen_dirty = 1;
	}
	if (f->snd.blocks_changed && menu_opened >= 0) f->screen_dirty = 1;
	if (ctrl == NULL || text == NULL || sfb0 == NULL) return;
	layered_image_t *doc = &f->doc;
	vn_mutex_lock(&doc->screen_mutex);
	if (f->screen_dirty)
	{
		screen_background(sfb0);
		image_rect(sfb0);
		draw_left_scale(sfb0, doc, &futura12, ctrl[CTRL_MIN_FREQ].value, ctrl[CTRL_MAX_FREQ].value,
		                ctrl[CTRL_LOGBASE].value);
		draw_right_scale(sfb0, doc, &futura12, ctrl[CTRL_MIN_FREQ].value, ctrl[CTRL_MAX_FREQ].value,
		                 ctrl[CTRL_LOGBASE].value);
		vn_mutex_lock(&doc->display_mutex); // the view redraw thread replaces the display under it
		const int shown = doc->display != NULL;
		vn_mutex_unlock(&doc->display_mutex);
		if (shown)
		{
			draw_bottom_scale(sfb0, crop_w, crop_x, &futura12, ctrl[CTRL_TIME_RES].value);
			vn_mutex_lock(&doc->display_mutex);
			// A display made before a resize keeps its own size until the next one replaces it
			if (doc->display && doc->display_w > 0 && doc->display_h > 0)
				blit_sprite_gq(sfb0, (const uint32_t *)doc->display, doc->display_w, doc->display_h,
				               doc->view_x, doc->view_y, 2, 0);
			vn_mutex_unlock(&doc->display_mutex);
		}
		else if (doc->image == NULL && !import_thread_running())
			draw_empty_view_hint(sfb0, &futura16);
	}
	if (f->snd.block_status && f->snd.image)
	{
		// the waveform thread replaces the strip under progress_mutex: it is read and drawn under it
		vn_mutex_lock(&f->snd.image->progress_mutex);
		draw_progress(sfb0, &f->snd, strip, &f->display_dirty, f->screen_dirty, f->progress_crop_x);
		vn_mutex_unlock(&f->snd.image->progress_mutex);
	}
	std::vector<char> relabel(CTRL_COUNT, 0);
	draw_controls(f, relabel);
	state_texts(f);
	// every old text goes before any new one is drawn, so that none takes away pixels of another
	std::vector<char> changed(WINDOW_LABEL_COUNT, 0);
	for (int i = 0; i < WINDOW_LABEL_COUNT; i++)
		if ((changed[i] = f->screen_dirty || label_changed(&text[i])) && !f->screen_dirty &&
		    (text[i].flags & 4))
			erase_text(&text[i], sfb0);
	for (int i = 0; i < WINDOW_LABEL_COUNT; i++)
	{
		if (!changed[i]) continue;
		label_draw(&text[i], 1, i == 6 && lossless_mode);
		f->display_dirty = 1;
	}
	for (int i = 0; i < CTRL_COUNT; i++)
		for (int k = 0; k < ctrl[i].label_count; k++)
		{
			text_label_t *l = &ctrl[i].labels[k];
			if (!f->screen_dirty && !relabel[i] && !label_changed(l)) continue;
			label_draw(l, f->screen_dirty, lossless_mode && ctrl[i].lossless_disabled);
			f->display_dirty = 1;
		}
	draw_overlays(sfb0, &f->snd, doc, mouse_ax, mouse_ay, (int)ctrl[8].value.load(), mouse_function,
	              &f->display_dirty);
	vn_mutex_unlock(&doc->screen_mutex);
	if (!f->headless)
	{
		mouse.cursor_mode = 1;
		mousecursor_logic_and_draw();
	}
	if (menu_opened >= 0)
	{
		ctrl_button_state_t st{};
		ctrl_button_invis(&st, make_rect_centred(xy(0., 0.), xy(1e30, 1e30)));
	}
}

void frame_present(frame_t *f)
{
	// a dialog's layer is presented when it comes, when it changed (display_dirty) and once more when it is gone
	if (!f->screen_dirty && !f->display_dirty && f->gui_drawn == f->gui_presented)
	{
		if (fbs.use_drawq) drawq_reinit(); // the screen already shows what the queue holds
		return;
	}
	f->gui_presented = f->gui_drawn;
	layered_image_t *doc = &f->doc;
	const int bar = f->menu_bar_h;
	const int win_w = f->headless ? SCRN_W : fbs.w, win_h = f->headless ? SCRN_H + bar : fbs.h;
	vn_mutex_lock(&doc->screen_mutex);
	if (sfb0 && sfb1 && (int64_t)win_w * win_h <= sfb_capacity && SCRN_W == win_w)
	{
		memcpy(sfb1 + (size_t)bar * win_w, sfb0, (size_t)SCRN_W * SCRN_H * 4);
		draw_menu(sfb1, win_w, win_h, &futura16, f->menu_highlight);
		if (f->gui_drawn && !f->headless && fb->r.lrgb)
		{
			thread_local std::vector<uint32_t> under;
			under.assign(sfb1, sfb1 + (size_t)win_w * win_h);
			blit_lrgb_on_srgb_n((const srgb_t *)under.data(), fb->r.lrgb, (srgb_t *)sfb1,
			                    (size_t)win_w * win_h);
		}
	}
	f->screen_dirty = 0;
	f->display_dirty = 0;
	// a dialog's layer is kept for the frames that skip the dialog step (blanked before the next step)
	if (!f->headless && f->layer_held)
		sdl_flip_fb_srgb_keep((srgb_t *)sfb1);
	else if (!f->headless)
		sdl_flip_fb_srgb((srgb_t *)sfb1);
	vn_mutex_unlock(&doc->screen_mutex);
	f->presented++;
}
