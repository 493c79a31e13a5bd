// Editable text fields.
// Index: Globals and helpers, Fields, Word and line positions, Editing, Keys, Focus and mouse.
#include "vantorlib/gui/text_edit.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vantorlib/core/memory.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/text_undo.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_input.h"
#include "vantorlib/text/unicode.h"

// ---- Globals and helpers ----

textedit_t *cur_textedit = NULL;
textedit_t *prev_textedit = NULL;
textedit_t *next_textedit = NULL;

// Falls back to the high-resolution timer when no input clock is installed.
double textedit_time(void) { return input_sys.time ? input_sys.time() : get_time_hr(); }

static int is_ws(char c) { return c == ' ' || c == '\t' || c == '\n'; }

static int te_len(const textedit_t *te) { return te->string ? (int)strlen(te->string) : 0; }

static int clamp_pos(int pos, int len) { return pos < 0 ? 0 : pos > len ? len : pos; }

// Positions an owner may have left beyond a shortened text are brought back inside it.
static void te_clamp(textedit_t *te)
{
	// Only the caret is clamped at both ends. A negative selection end stays negative, which
	// textedit_erase_selection reads as no selection.
	const int len = te_len(te);
	te->curpos = clamp_pos(te->curpos, len);
	if (te->sel0 > len) te->sel0 = len;
	if (te->sel1 > len) te->sel1 = len;
}

static void te_ensure_string(textedit_t *te)
{
	if (te->string) return;
	te->alloc = 16;
	te->string = (char *)calloc(te->alloc, 1);
	if (te->max_scale == 0.) te->max_scale = 1e30;
}

// Start of the code point before pos; a stray byte counts alone, so no sequence is ever split.
static int prev_codepoint(const char *s, int pos)
{
	// For the bytes 61 C3 A9 and pos 3, the lead byte is found at 1 and its size 2 equals 3 - 1,
	// so 1 is returned. When the size disagrees, the step is one byte.
	if (pos <= 0) return 0;
	const int p = find_prev_utf8_char(s, pos);
	if (utf8_char_size(s + p) == pos - p) return p;
	return pos - 1;
}

static int is_mark(const char *s, int pos)
{
	if (utf8_char_size(s + pos) <= 1) return 0;
	const uint32_t cp = utf8_to_unicode32(s + pos, NULL);
	if (cp == UTF8_INVALID) return 0;
	return get_unicode_data(cp).bidi_category == bidicat_NSM;
}

// A character and the marks drawn over it are stepped over together, since the caret is only ever drawn before
// a base character.
static int next_cluster(const char *s, int pos)
{
	// At the terminator the position stays put, so the caret cannot leave the text.
	if (s[pos] == 0) return pos;
	pos = find_next_utf8_char(s, pos);
	while (s[pos] && is_mark(s, pos)) pos = find_next_utf8_char(s, pos);
	return pos;
}

static int prev_cluster(const char *s, int pos)
{
	// With 65 CC 81 (e and a combining acute) and pos 3, the first step lands on the mark at 1 and
	// the loop goes on to the base at 0.
	pos = prev_codepoint(s, pos);
	while (pos > 0 && is_mark(s, pos)) pos = prev_codepoint(s, pos);
	return pos;
}

// Every invalid byte of text replaced by U+FFFD.
static std::string utf8_sanitised(const char *text)
{
	std::string out;
	for (const char *p = text; *p;)
	{
		const int n = utf8_char_size(p);
		if (n <= 0 || utf8_to_unicode32(p, NULL) == UTF8_INVALID)
		{
			out += "\xEF\xBF\xBD";
			// Skipping a single byte, not the length the lead byte claims, keeps a valid character
			// that follows a broken sequence.
			p++;
			continue;
		}
		out.append(p, (size_t)n);
		p += n;
	}
	return out;
}

// Leaves caret, selection and undo alone; callers record the old text before this call and put the
// positions right after it.
static void te_set_text(textedit_t *te, const char *text)
{
	if (text == NULL) text = "";
	const size_t len = strlen(text);
	te->alloc = alloc_enough_pattern(&te->string, len + 1, te->alloc, 1, 0, 1.2);
	memmove(te->string, text, len + 1);
}

// Without a focused field this passes NULL, which textedit_add ignores, so the typed text is
// dropped.
static void text_input_hook(const char *utf8) { textedit_add(cur_textedit, utf8); }
// A press anywhere drops the focus; the field that finds the press in its own box takes it back in
// ctrl_textedit_invis.
static void left_press_hook(void) { cur_textedit = NULL; }

// ---- Fields ----

void textedit_init(textedit_t *te, int make_string)
{
	if (te == NULL) return;
	if (make_string && te->string == NULL)
	{
		te->alloc = 16;
		te->string = (char *)calloc(te->alloc, 1);
	}
	if (te->max_scale == 0.) te->max_scale = 1e30;
}

void textedit_free(textedit_t *te)
{
	if (te == NULL) return;
	// The globals outlive the field and are dereferenced by the tab order and the typing hook, so
	// they must let go of it before its memory is released.
	if (cur_textedit == te) cur_textedit = NULL;
	if (prev_textedit == te) prev_textedit = NULL;
	if (next_textedit == te) next_textedit = NULL;
	textundo_free(te);
	free(te->string);
	memset(te, 0, sizeof(*te));
}

void string_to_textedit(textedit_t *te, char *str)
{
	if (te == NULL) return;
	textundo_free(te);
	// The field may be handed the string it already owns, which must then survive the reset.
	if (te->string != str) free(te->string);
	memset(te, 0, sizeof(*te));
	te->string = str;
	te->alloc = str ? strlen(str) + 1 : 0;
	te->curpos = str ? (int)strlen(str) : 0;
	te->max_scale = 1e30;
}

void textedit_set_new_text(textedit_t *te, const char *text)
{
	if (te == NULL) return;
	te_ensure_string(te);
	// Has to run before the text is replaced, since it records the present string. read_only is
	// not consulted, so an owner can still fill a read-only field.
	textundo_update(te, 1);
	te_set_text(te, text);
	te->curpos = te_len(te);
	te->sel0 = te->sel1 = 0;
}

void textedit_clear_then_set_new_text(textedit_t *te, const char *text)
{
	if (te == NULL) return;
	textundo_clear_all(te);
	te_set_text(te, text);
	// A read-only field keeps its caret and selection across the new text, only cut back to its
	// length by te_clamp.
	if (te->read_only == 0)
	{
		te->curpos = te_len(te);
		te->sel0 = te->sel1 = 0;
	}
	te_clamp(te);
}

// ---- Word and line positions ----

int textedit_find_prev_wordstart(const char *s, int pos)
{
	if (s == NULL) return 0;
	// Starts one before pos, so a caret already on a word's start goes to the word before: in "ab
	// cd", 5 gives 3 and 3 gives 0.
	for (int i = pos - 1; i >= 1; i--)
		if (is_ws(s[i - 1]) && !is_ws(s[i])) return i;
	return 0;
}

int textedit_find_next_wordstart(const char *s, int pos)
{
	if (s == NULL) return 0;
	int i = pos;
	// The terminator counts as non-whitespace, so trailing blanks lead to the end of the text. In
	// "ab  cd" with two spaces, 0 gives 4.
	for (; s[i]; i++)
		if (is_ws(s[i]) && !is_ws(s[i + 1])) return i + 1;
	return i;
}

int textedit_find_next_wordend(const char *s, int pos)
{
	if (s == NULL) return 0;
	int i = pos;
	while (s[i] && !is_ws(s[i])) i++;
	return i;
}

int textedit_find_prev_linebreak(const char *s, int pos)
{
	if (s == NULL) return 0;
	// A position just after a line feed is returned unchanged, so repeated Home presses stay on
	// the line.
	for (int i = pos - 1; i >= 0; i--)
		if (s[i] == '\n') return i + 1;
	return 0;
}

int textedit_find_next_linebreak(const char *s, int pos)
{
	if (s == NULL) return 0;
	int i = pos;
	while (s[i] && s[i] != '\n') i++;
	return i;
}

// ---- Editing ----

int textedit_erase_selection(textedit_t *te, int *len)
{
	if (te == NULL || te->string == NULL || te->read_only) return 0;
	if (te->sel0 < 0 || te->sel1 < 0 || te->sel0 == te->sel1) return 0;
	const int n = te_len(te);
	const int a = clamp_pos(te->sel0 < te->sel1 ? te->sel0 : te->sel1, n);
	const int b = clamp_pos(te->sel0 < te->sel1 ? te->sel1 : te->sel0, n);
	if (a == b) return 0;

	textundo_update(te, 1);
	// The count includes the terminator. For "hello" with ends 4 and 1, a is 1, b is 4 and two
	// bytes move, leaving "ho" with the caret at 1.
	memmove(te->string + a, te->string + b, (size_t)(n - b) + 1);
	te->curpos = a;
	te->sel0 = te->sel1 = 0;
	te->return_code = TE_RET_MODIFIED;
	if (len) *len = n - (b - a);
	return 1;
}

void textedit_copy_selection_clipboard(textedit_t *te)
{
	if (te == NULL || te->string == NULL) return;
	const int n = te_len(te);
	const int a = clamp_pos(te->sel0 < te->sel1 ? te->sel0 : te->sel1, n);
	const int b = clamp_pos(te->sel0 < te->sel1 ? te->sel1 : te->sel0, n);
	if (a == b) return; // an empty selection leaves the clipboard as it is
	const std::string part(te->string + a, (size_t)(b - a));
	vn_clipboard_set(part.c_str());
}

// Bytes inserted at the caret as one typed change.
static void te_insert(textedit_t *te, const char *text, size_t n)
{
	// Callers guarantee a writable field, an existing string and a clamped caret. The undo update
	// comes first to see the text with its selection, and the length is measured only after the
	// selection is gone.
	textundo_update(te, 0);
	textedit_erase_selection(te, NULL);
	const size_t len = strlen(te->string);
	te->alloc = alloc_enough_pattern(&te->string, len + n + 1, te->alloc, 1, 0, 1.2);
	// Taken after the allocation, which may have moved the string.
	char *at = te->string + te->curpos;
	memmove(at + n, at, len - (size_t)te->curpos + 1);
	memcpy(at, text, n);
	te->curpos += (int)n;
	te->return_code = TE_RET_MODIFIED;
}

// Needs a <= b within the text. Records no undo state and sets no return code; te_keys does both.
static void te_remove(textedit_t *te, int a, int b)
{
	const int n = te_len(te);
	memmove(te->string + a, te->string + b, (size_t)(n - b) + 1);
	te->curpos = a;
}

static void te_add_text(textedit_t *te, const char *text)
{
	if (te->read_only) return;
	te_ensure_string(te);
	te_clamp(te);
	std::string t = utf8_sanitised(text);
	if (te->multiline == 0)
	{
		const size_t cut = t.find_first_of("\n\t");
		if (cut != std::string::npos) t.resize(cut);
	}
	// Returning here keeps the selection when nothing is left to insert, for example when the text
	// began with a line feed in a single-line field.
	if (t.empty()) return;
	te_insert(te, t.data(), t.size());
}

// ---- Keys ----

static int key_pressed(const char *name)
{
	const int s = get_key_state_by_name(name);
	return s == 2 || s == 3;
}

static void te_paste(textedit_t *te)
{
	char *t = sdl_get_clipboard_dos_conv();
	if (t == NULL) return;
	// te_add_text would cut a single-line field's text at the first line feed; as spaces,
	// "one\ntwo" arrives whole as "one two". A tab still cuts it.
	if (te->multiline == 0)
		for (char *p = t; *p; p++)
			if (*p == '\n') *p = ' ';
	te_add_text(te, t);
	free(t);
}

static void te_keys(textedit_t *te)
{
	te_ensure_string(te);
	te_clamp(te);
	const int cmd = get_kb_command() > 0;
	const int shift = get_kb_shift() > 0;

	if (cmd)
	{
		const int c = key_pressed("c"), x = key_pressed("x");
		if (c || x)
		{
			textedit_copy_selection_clipboard(te);
			if (x && te->read_only == 0) textedit_erase_selection(te, NULL);
		}
		else if (key_pressed("a"))
		{
			te->sel0 = 0;
			te->sel1 = te->curpos = te_len(te);
		}
	}

	// Copying and select all are done by now; caret movement and everything that edits lies below.
	if (te->read_only) return;

	const int right = key_pressed("Right"), left = key_pressed("Left"), down = key_pressed("Down"),
	          up = key_pressed("Up"), home = key_pressed("Home"), end = key_pressed("End");
	if (right || left || down || up || home || end)
	{
		const char *s = te->string;
		const int len = te_len(te);
		// The anchor is fixed at the old caret before the move and only sel1 follows. From caret 3
		// in plain letters, Shift+Right twice gives 3 to 4, then 3 to 5.
		if (shift == 0)
			te->sel0 = te->sel1 = 0;
		else if (te->sel0 == te->sel1)
			te->sel0 = te->sel1 = te->curpos;

		if (left) te->curpos = cmd ? textedit_find_prev_wordstart(s, te->curpos) : prev_cluster(s, te->curpos);
		if (right) te->curpos = cmd ? textedit_find_next_wordstart(s, te->curpos) : next_cluster(s, te->curpos);
		// The targets belong to the caret as last drawn, so they are ignored once Left or Right
		// has moved it, and clamped because the text may have shrunk since.
		if (left == 0 && right == 0)
		{
			if (up) te->curpos = clamp_pos(te->up_target, len);
			if (down) te->curpos = clamp_pos(te->down_target, len);
		}
		if (home) te->curpos = textedit_find_prev_linebreak(s, te->curpos);
		if (end) te->curpos = textedit_find_next_linebreak(s, te->curpos);
		if (shift) te->sel1 = te->curpos;
	}

	if (key_pressed("Tab") && get_kb_ctrl() <= 0 && get_kb_alt() <= 0 && cmd == 0)
	{
		if (te->multiline)
			te_insert(te, "\t", 1);
		else
		{
			// The focus does not move yet: tab_dir stays pending until textedit_prev_next_logic
			// next runs for this field.
			te->return_code = TE_RET_TAB;
			te->tab_dir = shift ? -1 : 1;
		}
	}

	// Movement and Tab come earlier because they accept Shift. Past this block no modifier is
	// held, so Shift+Return or Shift+Backspace does nothing.
	if (shift || get_kb_ctrl() > 0 || get_kb_alt() > 0 || get_kb_guikey() > 0 || cmd)
	{
		if (cmd == 0) return;
		if (key_pressed("v")) te_paste(te);
		if (key_pressed("z"))
		{
			if (shift)
				textundo_redo(te);
			else
				textundo_undo(te);
		}
		else if (key_pressed("y"))
			textundo_redo(te);
		return;
	}

	const int enter = get_kb_enter();
	if (enter == 2 || enter == 3)
	{
		if (te->multiline)
			te_insert(te, "\n", 1);
		else if (cur_textedit == te)
			cur_textedit = NULL;
		// Replaces the modified code set by te_insert. In a single-line field it also keeps the
		// focus loss from being reported in its place.
		te->return_code = TE_RET_RETURN;
	}

	int erased = 0;
	const int backspace = key_pressed("Backspace"), del = key_pressed("Delete");
	if (backspace)
	{
		erased |= textedit_erase_selection(te, NULL);
		if (erased == 0 && te->string[0])
		{
			textundo_update(te, 0);
			// Backspace takes one code point, so after e and a combining acute it removes only the
			// accent, while Delete removes the base with its marks.
			if (te->curpos > 0) te_remove(te, prev_codepoint(te->string, te->curpos), te->curpos);
		}
	}
	if (del)
	{
		// erased is shared with Backspace, so a selection removed there does not cost a further
		// character here.
		erased |= textedit_erase_selection(te, NULL);
		if (erased == 0 && te->string[te->curpos])
		{
			textundo_update(te, 0);
			te_remove(te, te->curpos, next_cluster(te->string, te->curpos));
		}
	}

	if (get_key_state_by_name("Escape") == 2 && cur_textedit == te) cur_textedit = NULL;

	// te_remove leaves the return code alone, whereas textedit_erase_selection has already set it.
	if ((backspace || del) && erased == 0) te->return_code = TE_RET_MODIFIED;
}

void textedit_add(textedit_t *te, const char *text)
{
	if (te == NULL) return;
	if (text)
		te_add_text(te, text);
	else
		te_keys(te);
}

// ---- Focus and mouse ----

void textedit_prev_next_logic(textedit_t *te)
{
	if (te->tab_dir)
	{
		textedit_t *target = te->tab_dir > 0 ? next_textedit : prev_textedit;
		// Cleared even without a target, so the request cannot fire later.
		te->tab_dir = 0;
		if (target)
		{
			cur_textedit = target;
			// Marks the focus as already noticed, so ctrl_textedit_invis does not run its own
			// select-all on arrival.
			target->was_focused = 1;
			te_ensure_string(target);
			target->sel0 = 0;
			target->sel1 = target->curpos = te_len(target);
		}
	}

	// The focused field resets next_textedit to NULL and the first field processed after it fills
	// the gap. With the last field focused, that is the first field of the next frame, so Tab
	// wraps around.
	if (next_textedit == NULL) next_textedit = te;
	if (cur_textedit == te)
		next_textedit = NULL;
	else
		prev_textedit = te;
}

int ctrl_textedit_invis(textedit_t *te, rect_t box)
{
	if (te == NULL) return 0;
	input_hooks.text_input = text_input_hook;
	input_hooks.left_press = left_press_hook;

	te_ensure_string(te);
	textedit_prev_next_logic(te);

	// Below one pixel the field ignores the mouse but has kept its place in the tab order; a
	// pending return code waits for a later frame.
	if (rect_min_side(box) * zc.scrscale < 1.) return 0;
	te_clamp(te);

	const int shift = get_kb_shift() > 0;
	const int len = te_len(te);
	ctrl_button_state_t b{};
	ctrl_button_invis(&b, box);

	te->locate = 0;
	if (b.from_inside && mouse.lmb > 0)
	{
		te->click = mouse.pos_px;
		te->locate = 1;
	}

	if (b.pressed)
	{
		cur_textedit = te;
		// Gives a Shift+click its anchor at the old caret; drawing later supplies the other end.
		if (te->sel0 == te->sel1) te->sel0 = te->sel1 = te->curpos;
		if (shift == 0)
		{
			const char *s = te->string;
			if (mouse.clicks == 3)
			{
				te->sel0 = textedit_find_prev_linebreak(s, te->curpos);
				te->sel1 = textedit_find_next_linebreak(s, te->curpos);
			}
			else if (mouse.clicks == 2)
			{
				// from just after the caret, so that a caret on a word's first byte selects that word
				te->sel0 = textedit_find_prev_wordstart(s, s[te->curpos] ? te->curpos + 1 : te->curpos);
				// In "ab cd" with the caret at 3, the start search from 4 finds 3 and the end is
				// 5, selecting "cd"; searching from 3 would have started at 0.
				te->sel1 = textedit_find_next_wordend(s, te->curpos);
			}
			else
				te->sel0 = te->sel1 = 0;
		}
	}

	const int focused = cur_textedit == te;
	if (focused && te->was_focused == 0 && te->multiline == 0 && te->no_select_all == 0)
	{
		te->sel0 = 0;
		te->sel1 = len;
		// Holds off the copies of the caret into the selection below, which would otherwise
		// collapse it on the click that gave the focus.
		te->select_all_state = 1;
	}
	if (focused) te->was_focused = 1;
	if (mouse.lmb == -2 && te->select_all_state == 1) te->curpos = te->sel1;
	if (focused == 0 && te->was_focused)
	{
		// A Return or Tab that caused the loss takes precedence over it.
		if (te->return_code == TE_RET_NONE) te->return_code = TE_RET_FOCUS_LOST;
		te->was_focused = 0;
	}

	// Defaults for when drawing finds no line above or below: Up then goes to the start of the
	// text and Down to its end.
	te->up_target = 0;
	te->down_target = len;
	// Saved before drawing updates caret_u; the scrolling view compares the two to follow a moved
	// caret.
	te->prev_caret_u = te->caret_u;
	te->set_sel0_after = te->set_sel1_after = 0;
	// The clicked position is known only after drawing. A plain press sets both ends to it, later
	// frames of the drag move sel1 alone, and a Shift+click keeps its anchor. Double and triple
	// clicks are left out so their selections survive.
	if (focused && mouse.clicks == 1 && te->select_all_state == 0)
	{
		if (b.pressed && shift == 0) te->set_sel0_after = 1;
		if (te->locate) te->set_sel1_after = 1;
	}
	if (mouse.lmb == -2) te->select_all_state = 0;

	// Set for the focused field too, unlike in textedit_prev_next_logic, so the next field sees it
	// as its predecessor.
	prev_textedit = te;
	const int rc = te->return_code;
	te->return_code = TE_RET_NONE;
	return rc;
}
