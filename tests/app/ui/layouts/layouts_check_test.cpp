// Every dialog the editor ships, run headless under the window manager at the editor's default window size and at
// two others. In each window, what it draws (the elements of its layouts, the controls its code places, the text
// lines the renderer draws) lies inside the window and below its title bar, and the window on the screen; no two
// elements overlap unless one frames the other; and every text line is readable at the default size.
//
// A program of its own: the text renderer is wrapped at link time so that every line it draws is seen here.
// GQ_LAYOUT_SHOTS=folder writes each captured frame there as a PNG, to look at.
// Index: Text lines drawn, The check, The dialogs, The import and analysis dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/ui/dialog_about.h"
#include "app/ui/dialog_analysis.h"
#include "app/ui/dialog_audio.h"
#include "app/ui/dialog_common.h"
#include "app/ui/dialog_duration.h"
#include "app/ui/dialog_import.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/dialog_save.h"
#include "support/dialog_frame.h"
#include "support/test_env.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/zoom.h"

// Before anything loads OpenCL (the About window asks for it): no vendors, so no kernels are built.
static int no_vendors = vn_test_hide_opencl_vendors();

// ---- Text lines drawn ----

namespace
{
// A text line as the renderer drew it, in screen pixels: from x0 to x1, baseline at base (y down), scale the size of
// one font unit (capitals are 6 units high).
struct text_line_t
{
	std::string text;
	double x0, x1, base, scale;
	const void *string; // where the text came from (a field's own buffer is told apart by it)
};
std::vector<text_line_t> *text_log = nullptr;
} // namespace

#define REAL_DRAW_STRING_FULL __real__Z16draw_string_fullP13vector_font_tPKc6lrgb_tiiidddddddddiPv
#define WRAP_DRAW_STRING_FULL __wrap__Z16draw_string_fullP13vector_font_tPKc6lrgb_tiiidddddddddiPv
extern "C" void REAL_DRAW_STRING_FULL(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len,
                                      int direction, double ox, double oy, double px, double py, double scale,
                                      double intensity, double thickness, double greek_scale, double min_scale,
                                      int level, void *pointer);
extern "C" void WRAP_DRAW_STRING_FULL(vector_font_t *font, const char *string, lrgb_t colour, int mode, int len,
                                      int direction, double ox, double oy, double px, double py, double scale,
                                      double intensity, double thickness, double greek_scale, double min_scale,
                                      int level, void *pointer)
{
	if (text_log && font && string && level == 0 && scale >= min_scale)
	{
		const int n = len < 0 ? (int)strlen(string) : len;
		const double w = calc_strwidth_len(font, string, mode, n, scale);
		const int align = mode & 3;
		const double x = ox + px + (align == 1 ? -w / 2. : align == 2 ? -w : 0.);
		if (n > 0) text_log->push_back({std::string(string, (size_t)n), x, x + w, oy + py, scale, string});
	}
	REAL_DRAW_STRING_FULL(font, string, colour, mode, len, direction, ox, oy, px, py, scale, intensity, thickness,
	                      greek_scale, min_scale, level, pointer);
}

// ---- The check ----

namespace
{
// The editor's default window and two others: a smaller one of 16:10 and a large one.
struct size_case_t
{
	int w, h;
	bool is_default;
};
const size_case_t window_sizes[] = {{1280, 720, true}, {1024, 640, false}, {1920, 1080, false}};

// The smallest capital height, in pixels at the default size, of any text a dialog draws: the font at one pixel per
// unit at least, a line height of 10 pixels.
constexpr double min_cap_px = 6.;
constexpr double cap_units = 6.; // capital height in font units
constexpr double eps = 1e-6;     // world units: elements may touch

// One window of a dialog: the layout and element of its frame, the title bar's height in layout units, the other
// layouts drawn in it, and per layout the elements that its code draws elsewhere than their layout area.
struct window_spec_t
{
	std::string frame_layout;
	int frame_id;
	double title_height;
	std::vector<std::string> other_layouts;
	std::vector<std::pair<std::string, std::set<int>>> drawn_elsewhere;
};

enum item_kind_t
{
	ITEM_FRAME, // a "none" or "rect" element: a frame, a group or a text area, which may hold others
	ITEM_LABEL,
	ITEM_CONTROL, // an element drawn as a control
	ITEM_PLACED,  // a control placed by code (in the inserted rectangle of a text)
};

struct item_t
{
	std::string name;
	rect_t r; // world, sorted
	item_kind_t kind;
	bool inserts = false; // its text reserves inserted rectangles for controls
};

std::string fmt_rect(rect_t r)
{
	char b[128];
	snprintf(b, sizeof b, "(%.3f, %.3f)-(%.3f, %.3f)", r.p0.x, r.p0.y, r.p1.x, r.p1.y);
	return b;
}

bool inside(rect_t in, rect_t out, double e = eps)
{
	return in.p0.x >= out.p0.x - e && in.p1.x <= out.p1.x + e && in.p0.y >= out.p0.y - e && in.p1.y <= out.p1.y + e;
}

bool overlap(rect_t a, rect_t b)
{
	return fmin(a.p1.x, b.p1.x) - fmax(a.p0.x, b.p0.x) > eps && fmin(a.p1.y, b.p1.y) - fmax(a.p0.y, b.p0.y) > eps;
}

bool same_rect(rect_t a, rect_t b)
{
	const double e = 1e-9 * (1. + fabs(a.p0.x) + fabs(a.p1.y));
	return fabs(a.p0.x - b.p0.x) < e && fabs(a.p0.y - b.p0.y) < e && fabs(a.p1.x - b.p1.x) < e &&
	       fabs(a.p1.y - b.p1.y) < e;
}

gui_layout_t *registered_layout(const std::string &name)
{
	for (int i = 0; i < layout_reg.count; i++)
		if (layout_reg.entry[i].layout && name == layout_reg.entry[i].name) return layout_reg.entry[i].layout;
	return nullptr;
}

class LayoutsCheck : public DialogFrameTest
{
      public:
	std::vector<std::function<void()>> windows; // registers this frame's windows
	std::function<void()> before_collect;       // puts back what a window changes at the end of its frame
	std::vector<text_line_t> lines;
	int on = 0, import_on = 0;

	void register_windows() override
	{
		for (auto &w : windows) w();
	}
	void SetUp() override
	{
		DialogFrameTest::SetUp();
		if (font == NULL) vector_font_load_from_header(); // text, and the rectangles inserted in it
		gui_col_def = make_colour_hsl_l(1, 0, 220., 0.19, 0.4);
	}
	void TearDown() override
	{
		text_log = nullptr;
		layout_reg.enabled = 0;
		DialogFrameTest::TearDown();
	}
	// A dialog of the four arguments, open while `on` is set.
	void dialog(window_func_t wf)
	{
		windows.push_back(
		    [this, wf]
		    {
			    if (on)
				    window_register(1, wf, (void *)wf, &on, DIALOG_ARG_COUNT,
				                    rect(xy(NAN, NAN), xy(NAN, NAN)), fx->s, (control_t *)NULL,
				                    &screen_dirty, &gui_drawn);
		    });
	}
	void import_root()
	{
		windows.push_back([this] { dialog_import_root(fx->s, NULL, &screen_dirty, &import_on, &gui_drawn); });
	}
	void set_window_size(int w, int h)
	{
		free_raster(&f.r);
		f = init_framebuffer(xyi(w, h), xyi(0, 0), RASTER_MODE_LRGB);
		fb = &f;
		fake.win = recti(xyi(0, 0), xyi(w - 1, h - 1));
		calc_screen_limits(&zc);
	}
	// One frame drawn into a cleared framebuffer with the layouts it makes registered and its text recorded.
	void capture()
	{
		run(); // settle: the pointer's owner and the fields' sizes follow the previous frame
		for (int i = 0; i < layout_reg.count; i++)
		{
			gui_layout_t *L = layout_reg.entry[i].layout;
			for (size_t id = 0; L && id < L->elem_as; id++)
				if (L->elem[id]) L->elem[id]->used = 0;
		}
		gui_layout_registry_reset();
		memset(f.r.lrgb, 0, sizeof(lrgb_t) * (size_t)f.w * (size_t)f.h);
		lines.clear();
		text_log = &lines;
		run();
		text_log = nullptr;
		if (before_collect) before_collect();
		const char *dir = getenv("GQ_LAYOUT_SHOTS");
		if (dir && dir[0])
		{
			static int shot = 0;
			const std::string p = std::string(dir) + "/" +
			                      testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
			                      std::to_string(f.w) + "x" + std::to_string(f.h) + "_" +
			                      std::to_string(shot++) + ".png";
			save_image(p.c_str(), 0, f.r);
		}
	}

	// The faults of one window in the frame just captured, one line each.
	std::vector<std::string> check_window(const window_spec_t &spec, bool readable_size,
	                                      std::vector<rect_t> *window_rects)
	{
		std::vector<std::string> faults;
		gui_layout_t *FL = registered_layout(spec.frame_layout);
		if (FL == nullptr) return {"the layout \"" + spec.frame_layout + "\" was not made this frame"};
		const rect_t win = sort_rect(gui_layout_elem_comp_area_os(FL, spec.frame_id, xy(0., 0.)));
		rect_t body = win;
		body.p1.y -= spec.title_height * FL->scale;
		window_rects->push_back(win);

		if (!inside(win, zc.visible))
			faults.push_back("the window " + fmt_rect(win) + " runs past the screen " +
			                 fmt_rect(zc.visible));

		// Layout elements drawn this frame
		std::vector<item_t> items;
		std::vector<std::string> names = {spec.frame_layout};
		names.insert(names.end(), spec.other_layouts.begin(), spec.other_layouts.end());
		for (const std::string &ln : names)
		{
			gui_layout_t *L = registered_layout(ln);
			if (L == nullptr)
			{
				faults.push_back("the layout \"" + ln + "\" was not made this frame");
				continue;
			}
			std::set<int> elsewhere;
			for (auto &de : spec.drawn_elsewhere)
				if (de.first == ln) elsewhere = de.second;
			for (size_t id = 0; id < L->elem_as; id++)
			{
				layout_elem_t *e = L->elem[id];
				if (e == NULL || e->type == 0 || e->type > 9 || !e->used) continue;
				if (L == FL && (int)id == spec.frame_id) continue;
				if (elsewhere.count((int)id)) continue;
				item_t it;
				it.name = "#" + std::to_string(id) + " " + layout_elem_type_name[e->type];
				if (e->label && e->label[0]) it.name += " \"" + std::string(e->label) + "\"";
				if (names.size() > 1) it.name += " of \"" + ln + "\"";
				it.r = sort_rect(gui_layout_elem_comp_area_os(L, (int)id, xy(0., 0.)));
				it.kind = e->type == 1 || e->type == 3 ? ITEM_FRAME
				          : e->type == 2               ? ITEM_LABEL
				                                       : ITEM_CONTROL;
				it.inserts = e->label && strstr(e->label, "\xF3\xA0\x84") != NULL; // U+E0100 to U+E013F
				items.push_back(it);
			}
		}

		// Controls registered this frame: those at an element's area are that element, the window frame's own
		// (whole window, title bar, close box, resize handle, a shield over everything) are left out, the rest
		// inside this window were placed by code.
		std::vector<bool> matched(items.size(), false);
		const ctrl_id_state_t *cs = mouse.ctrl_id;
		for (int64_t i = 0; cs && i < cs->stack_count; i++)
		{
			const ctrl_id_t &c = cs->stack[i];
			if (c.kind != CTRL_ID_BOX) continue;
			const rect_t r = sort_rect(c.box);
			bool is_elem = false;
			for (size_t k = 0; k < items.size(); k++)
				if (same_rect(r, items[k].r)) matched[k] = is_elem = true;
			if (is_elem) continue;
			const xy_t centre = get_rect_centre(r);
			if (!check_point_within_box(centre, win)) continue; // another window's
			if (inside(win, r) || !inside(r, body)) continue;   // the frame's own
			items.push_back({"a control placed by code", r, ITEM_PLACED});
			matched.push_back(true);
		}
		for (size_t k = 0; k < items.size(); k++)
			if (items[k].kind == ITEM_CONTROL && !matched[k])
				faults.push_back(items[k].name + " is not drawn where its layout puts it " +
				                 fmt_rect(items[k].r) + " (off the screen or too small)");

		for (const item_t &it : items)
			if (!inside(it.r, body))
				faults.push_back(it.name + " " + fmt_rect(it.r) + " lies outside the window's body " +
				                 fmt_rect(body));
		for (size_t a = 0; a < items.size(); a++)
			for (size_t b = a + 1; b < items.size(); b++)
			{
				const item_t &A = items[a], &B = items[b];
				if (!overlap(A.r, B.r)) continue;
				auto frames = [](const item_t &o, const item_t &i)
				{
					// a control placed in a text may stand out of the text's box a little
					if (i.kind == ITEM_PLACED && (o.inserts || o.kind == ITEM_FRAME))
						return check_point_within_box(get_rect_centre(i.r), o.r) != 0;
					return o.kind == ITEM_FRAME && inside(i.r, o.r);
				};
				if (frames(A, B) || frames(B, A)) continue;
				faults.push_back(A.name + " " + fmt_rect(A.r) + " overlaps " + B.name + " " +
				                 fmt_rect(B.r));
			}

		// Text lines drawn in this window: inside it, and readable at the default size
		const rect_t wpx = sort_rect(to_screen_coord_rect(win));
		std::vector<std::pair<const char *, const char *>> fields;
		for (const std::string &ln : names)
		{
			gui_layout_t *L = registered_layout(ln);
			for (size_t id = 0; L && id < L->elem_as; id++)
			{
				layout_elem_t *e = L->elem[id];
				if (e && e->type == 8 && e->data)
				{
					const textedit_t *te = (const textedit_t *)e->data;
					if (te->string) fields.push_back({te->string, te->string + te->alloc});
				}
			}
		}
		for (const text_line_t &t : lines)
		{
			const double cx = (t.x0 + t.x1) / 2., cy = t.base - cap_units / 2. * t.scale;
			if (!(cx >= wpx.p0.x && cx <= wpx.p1.x && cy >= wpx.p0.y && cy <= wpx.p1.y)) continue;
			bool in_field = false;
			for (auto &fr : fields)
				if ((const char *)t.string >= fr.first && (const char *)t.string < fr.second)
					in_field = true;
			const rect_t ink = rect(xy(t.x0, t.base - cap_units * t.scale), xy(t.x1, t.base));
			if (!in_field && !inside(ink, wpx, 1.))
				faults.push_back("the text \"" + t.text + "\" " + fmt_rect(ink) +
				                 " runs past the window " + fmt_rect(wpx) + " (pixels)");
			char b[96];
			snprintf(b, sizeof b, "%.1f px", cap_units * t.scale);
			if (readable_size && cap_units * t.scale < min_cap_px)
				faults.push_back("the text \"" + t.text + "\" is " + b + " high");
		}
		return faults;
	}

	// Captures a frame at every window size, or at the default one only (after ready, which brings the dialog
	// to the state shown), and checks each window; windows shown together must not overlap either.
	void check_sizes(const std::vector<window_spec_t> &specs, const std::function<void()> &ready = {},
	                 bool every_size = true)
	{
		std::vector<std::pair<std::string, std::string>> faults; // fault, the sizes it shows at
		for (const size_case_t &sz : window_sizes)
		{
			if (!every_size && !sz.is_default) continue;
			set_window_size(sz.w, sz.h);
			if (ready) ready();
			capture();
			std::vector<std::string> found;
			std::vector<rect_t> wins;
			for (const window_spec_t &s : specs)
				for (const std::string &m : check_window(s, sz.is_default, &wins))
					found.push_back("\"" + s.frame_layout + "\": " + m);
			for (size_t a = 0; a < wins.size(); a++)
				for (size_t b = a + 1; b < wins.size(); b++)
					if (overlap(wins[a], wins[b]))
						found.push_back("the windows " + fmt_rect(wins[a]) + " and " +
						                fmt_rect(wins[b]) + " overlap");
			const std::string size = std::to_string(sz.w) + "x" + std::to_string(sz.h);
			for (const std::string &m : found)
			{
				auto it =
				    std::find_if(faults.begin(), faults.end(), [&](auto &f) { return f.first == m; });
				if (it == faults.end())
					faults.push_back({m, size});
				else
					it->second += " " + size;
			}
		}
		std::string all;
		for (auto &f : faults) all += "  [" + f.second + "] " + f.first + "\n";
		EXPECT_TRUE(faults.empty()) << all;
	}
	// Closed for a frame (its entry released), then open: the next frame is its first.
	void open()
	{
		on = 0;
		run();
		on = 1;
		run();
		run();
	}
};

// ---- The dialogs ----

TEST_F(LayoutsCheck, About)
{
	dialog(dialog_about_wf);
	open();
	check_sizes({{"About", 0, 0.75, {}, {}}});
	// the other OpenCL line, as on a machine that has it
	gui_printf_to_label(dialog_about_layout(), 40, 0, "%s", about_opencl_line(0));
	check_sizes({{"About", 0, 0.75, {}, {}}});
}

TEST_F(LayoutsCheck, NewFileAndConsole)
{
	dialog(dialog_new_file_wf);
	open();
	check_sizes({{"Glimmerquill New...", 0, 0.5, {}, {{"Glimmerquill New...", {72, 82, 83}}}}});
	on = 0;
	windows.clear();
	dialog(dialog_console_wf);
	open();
	check_sizes({{"Glimmerquill Console", 0, 0.5, {}, {}}});
}

TEST_F(LayoutsCheck, DurationDialogs)
{
	fx->run("Dimensions 1001 px x 10 px");
	dialog(dialog_crop_duration_wf);
	open();
	check_sizes({{"Extend/cut duration", 0, 0.5, {}, {}}});
	on = 0;
	windows.clear();
	dialog(dialog_change_duration_wf);
	open();
	check_sizes({{"Change duration", 0, 0.5, {}, {}}});
}

TEST_F(LayoutsCheck, AudioOutputLimiterAndNoiseLoop)
{
	dialog(dialog_audio_output_wf);
	open();
	// another rate typed: "Apply parameters" shows
	gui_layout_t *A = dialog_audio_output_layout();
	set_cur_textedit_fromlayout(A, 42);
	textedit_t *te = get_textedit_fromlayout(A, 42);
	ASSERT_NE(te, nullptr);
	te->sel0 = 0;
	te->sel1 = te->curpos = (int)strlen(te->string);
	type("12345");
	tap("Return");
	cur_textedit = NULL;
	check_sizes({{"Audio output", 0, 0.75, {}, {{"Audio output", {42, 43}}}}});

	for (window_func_t wf : {dialog_limiter_wf, dialog_live_noise_block_size_wf})
	{
		on = 0;
		run();
		windows.clear();
		dialog(wf);
		open();
		if (wf == dialog_limiter_wf)
			check_sizes({{"Volume limiter", 0, 2. / 3., {}, {}}});
		else
			check_sizes({{"Live synthesis noise loop duration", 0, 0.5, {}, {}}});
	}
}

TEST_F(LayoutsCheck, SaveFormatWithEveryDescription)
{
	dialog(dialog_save_format_all_types_wf);
	open();
	gui_layout_t *L = dialog_save_layout();
	for (int id = 30; id <= 37; id++)
	{
		SCOPED_TRACE(id);
		check_sizes(
		    {{"Save format all types", 0, 0.75, {}, {}}},
		    [&]
		    {
			    click(L, id);
			    fake.gx = fake.gy = 0; // the pointer off the dialog
		    },
		    id == 30); // the other descriptions at the default size only
	}
}

// ---- The import and analysis dialogs ----

// The import dialog in its three frames, with the rescale field, and beside it the analysis dialog.
class ImportLayouts : public LayoutsCheck
{
      public:
	int variant = 0;
	void SetUp() override
	{
		LayoutsCheck::SetUp();
		MIN_FREQ = 27.5f, MAX_FREQ = 20000.f, ANAL_BPO = 60.f;
		import_root();
		before_collect = [this]
		{
			gui_layout_t *L = dialog_import_layout();
			if (check_elem_id_validity(L, 50, 0)) L->elem[50]->link_pos_id = variant;
		};
	}
	std::vector<window_spec_t> import_window()
	{
		return {{"Glimmerquill Import", variant, 0.5, {}, {{"Glimmerquill Import", {72}}}}};
	}
	void TearDown() override
	{
		// the dialog cancelled: its chosen file released for the next case
		gui_layout_t *L = dialog_import_layout();
		if (import_on && L->made)
		{
			L->elem[50]->link_pos_id = variant;
			move_to_elem(L, 55);
			L->elem[50]->link_pos_id = 2;
			press_release();
			run(); // the analysis dialog closes with it
		}
		LayoutsCheck::TearDown();
	}
	void choose(const std::string &path)
	{
		script(path + "\n");
		::key[KEY_IMPORT] = 1;
		testing::internal::CaptureStdout();
		for (int i = 0; i < 3; i++) run(); // the panel opens by itself in the second frame
		testing::internal::GetCapturedStdout();
	}
};

TEST_F(ImportLayouts, AnImageWithoutADocument)
{
	choose(image_file("pic.png"));
	check_sizes(import_window());
}

TEST_F(ImportLayouts, NoFileAndTheWarningOverLoad)
{
	choose("");
	gui_layout_t *L = dialog_import_layout();
	check_sizes(import_window(),
	            [&]
	            {
		            L->elem[50]->link_pos_id = 0;
		            move_to_elem(L, 50);
		            L->elem[50]->link_pos_id = 2;
	            });
	EXPECT_TRUE(L->elem[51]->used); // the warning was drawn
}

TEST_F(ImportLayouts, AnImageIntoADocumentAsANewProjectOrAdded)
{
	fx->run("Dimensions 8 px x 6 px");
	choose(image_file("layer.png"));
	variant = 1;
	check_sizes(import_window());
	gui_layout_t *L = dialog_import_layout();
	L->elem[50]->link_pos_id = 1;
	click(L, 61);
	variant = 2;
	check_sizes(import_window());
	click(L, 60); // back to a new project for the cases after this one
}

TEST_F(ImportLayouts, ASoundShowsTheAnalysisDialogBeside)
{
	vn_event_t e{};
	e.type = VN_EV_DROP_FILE;
	e.file = strdup("/nope/tone.wav");
	dropfile_event_proc(e);
	free(e.file);
	run();
	run();
	std::vector<window_spec_t> specs = import_window();
	specs.push_back({"Sound analysis parameters (window)",
	                 0,
	                 0.25,
	                 {"Sound analysis parameters (main)"},
	                 {{"Sound analysis parameters (main)", {71, 220, 221, 230, 240, 250, 260, 270}}}});
	check_sizes(specs);
}

TEST_F(ImportLayouts, TheProgressWindow)
{
	import_thread_data()->progress = 2;
	check_sizes({{"Import load progress", 0, 0.5, {}, {}}});
	import_thread_data()->progress = 0;
}

} // namespace
