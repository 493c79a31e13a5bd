// The user guide names every menu, menu entry and shortcut of the menu table and every key the main window acts
// on (found by pressing each key), the image formats it says the editor opens are those the loader decodes, its
// pictures are there, and the build puts a copy beside the resources.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/commands/doc_files.h"
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "support/regex.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/graphics/image_decode.h"

namespace
{
std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
	for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size()))
		s.replace(i, from.size(), to);
	return s;
}

std::string latin1_to_utf8(const char *s)
{
	std::string out;
	for (const unsigned char *p = (const unsigned char *)s; *p; p++)
		if (*p < 0x80)
			out += (char)*p;
		else
			out += {(char)(0xC0 | (*p >> 6)), (char)(0x80 | (*p & 0x3F))};
	return out;
}

struct Guide : testing::Test
{
	std::string html, text;     // the file, and its text with the entities read
	std::set<std::string> keys; // the texts of its <kbd> elements
	std::vector<std::string> images;
	void SetUp() override
	{
		html = vn_test_read_file(vn_test_source_dir() + "/docs/index.html");
		ASSERT_FALSE(html.empty());
		text = html;
		for (auto [from, to] : {std::pair{"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}, {"&amp;", "&"}})
			text = replace_all(text, from, to);
		const std::regex kbd("<kbd>([^<]*)</kbd>"), img("<img src=\"([^\"]*)\"");
		for (std::sregex_iterator i(text.begin(), text.end(), kbd), end; i != end; ++i) keys.insert((*i)[1]);
		for (std::sregex_iterator i(html.begin(), html.end(), img), end; i != end; ++i)
			images.push_back((*i)[1]);
	}
};

// The name the guide gives a key code, "" for a key it has no name for.
std::string key_name(int k)
{
	if (k >= 'a' && k <= 'z') return std::string(1, (char)toupper(k));
	if (k >= 0x4000003A && k <= 0x40000045) return "F" + std::to_string(k - 0x4000003A + 1);
	switch (k)
	{
	case 27:
		return "Esc";
	case 32:
		return "Space";
	case 127:
		return "Delete";
	case 0x4000004B:
		return "Page Up";
	case 0x4000004E:
		return "Page Down";
	case 0x4000004D:
		return "End";
	case 0x4000004A:
		return "Home";
	case 0x4000004F:
		return "Right";
	case 0x40000050:
		return "Left";
	case 0x40000051:
		return "Down";
	case 0x40000052:
		return "Up";
	case 0x400000E0:
	case 0x400000E4:
		return "Ctrl";
	case 0x400000E1:
	case 0x400000E5:
		return "Shift";
	default:
		return "";
	}
}

// What one press of k with the modifiers mod does: the action flags, the tool, the slow pointer and the redraw.
std::vector<int> press_effect(int k, int mod)
{
	for (auto &v : key) v = 0;
	mouse_function = 5;
	slow_mouse = 0;
	mac_redraw = 0;
	frame_t *f = new frame_t{};
	vn_event_t ev{};
	ev.type = VN_EV_KEY_DOWN;
	ev.keycode = k;
	ev.key_mod = mod;
	frame_key_event(f, &ev);
	delete f;
	std::vector<int> e;
	for (auto &v : key) e.push_back(v.exchange(0));
	e.push_back(mouse_function.exchange(0));
	e.push_back(slow_mouse.exchange(0));
	e.push_back(mac_redraw);
	mac_redraw = 0;
	return e;
}
} // namespace

TEST_F(Guide, NamesEveryMenuEntryAndShortcut)
{
	int saved[KEY_COUNT];
	for (int i = 0; i < KEY_COUNT; i++) saved[i] = key[i].exchange(0);
	key[KEY_HISTORY_MENU] = 1; // the History menu too
	bitmap_font_t font{};
	const std::string dir = vn_test_source_dir() + "/app/resources/generated/gfx/font/";
	ASSERT_TRUE(font_load(&font, (dir + "font16.png").c_str(), (dir + "font16_limits.png").c_str(), -7));
	int count = 0;
	menu_t *m = menu_init(&count, &font);
	ASSERT_NE(m, nullptr);
	int entries = 0;
	for (int i = 0; i < count; i++)
	{
		EXPECT_NE(text.find("<h3>" + std::string(m[i].title) + "</h3>"), std::string::npos) << m[i].title;
		for (int k = 0; k < m[i].count; k++)
		{
			const menu_entry_t &e = m[i].entries[k];
			if (strcmp(e.label, "-") == 0) continue;
			entries++;
			const std::string label = latin1_to_utf8(e.label);
			EXPECT_NE(text.find(label), std::string::npos) << m[i].title << " > " << label;
			if (e.shortcut_text)
			{
				EXPECT_NE(text.find(e.shortcut_text), std::string::npos)
				    << label << ": " << e.shortcut_text;
			}
			if (e.key_hint[0] && !e.greyed)
			{
				EXPECT_TRUE(keys.count("Ctrl+" + std::string(1, (char)toupper(e.key_hint[0]))))
				    << label << ": Ctrl+" << e.key_hint;
			}
		}
	}
	EXPECT_GT(entries, 100);
	menu_free(m, count);
	font_free(&font);
	for (int i = 0; i < KEY_COUNT; i++) key[i] = saved[i];
}

TEST_F(Guide, NamesEveryKeyTheWindowTakes)
{
	int saved[KEY_COUNT];
	for (int i = 0; i < KEY_COUNT; i++) saved[i] = key[i];
	std::vector<int> codes;
	for (int k = 1; k < 128; k++) codes.push_back(k);
	for (int k = 0x40000039; k <= 0x40000052; k++) codes.push_back(k); // function, navigation and arrow keys
	for (int k = 0x400000E0; k <= 0x400000E7; k++) codes.push_back(k); // modifiers
	const std::vector<int> none = press_effect(0, 0);
	int named = 0;
	for (int k : codes)
	{
		const std::vector<int> plain = press_effect(k, 0), shifted = press_effect(k, 1);
		const std::string name = key_name(k);
		if (plain != none)
		{
			EXPECT_FALSE(name.empty()) << "key code " << k << " acts but has no name here";
			EXPECT_TRUE(keys.count(name)) << name << " is not in the guide";
			named++;
		}
		if (shifted != plain && shifted != none)
		{
			EXPECT_TRUE(keys.count("Shift+" + name)) << "Shift+" << name;
		}
	}
	EXPECT_GT(named, 25);
	for (int i = 0; i < KEY_COUNT; i++) key[i] = saved[i];
}

// The list "image formats (A, B, ...)" names exactly the decoded formats that the editor opens as images (by one of
// their extensions).
TEST_F(Guide, ListsTheImageFormatsThatOpen)
{
	const std::regex list("image formats \\(([^)]*)\\)");
	std::smatch m;
	ASSERT_TRUE(std::regex_search(text, m, list));
	std::set<std::string> listed;
	const std::string names = m[1];
	const std::regex name("[A-Z]+");
	for (std::sregex_iterator i(names.begin(), names.end(), name), end; i != end; ++i) listed.insert(i->str());
	std::set<std::string> opened;
	for (const image_format_t &f : image_decoded_formats)
		for (int k = 0; k < 4 && f.extensions[k]; k++)
			if (file_type((std::string("picture.") + f.extensions[k]).c_str()) == FILE_TYPE_IMAGE)
				opened.insert(f.name);
	EXPECT_EQ(listed, opened);
	EXPECT_GE(opened.size(), 8u);
}

TEST_F(Guide, PicturesAreThereAndTheBuildInstallsTheGuide)
{
	EXPECT_GE(images.size(), 4u);
	for (const std::string &src : images)
	{
		EXPECT_EQ(src.find(".."), std::string::npos) << src;
		EXPECT_TRUE(vn_test_file_exists(vn_test_source_dir() + "/docs/" + src)) << src;
	}
	// nothing outside the guide's own folder: no web addresses among the links, scripts or styles
	EXPECT_EQ(html.find("src=\"http"), std::string::npos);
	EXPECT_EQ(html.find("<link"), std::string::npos);
	EXPECT_EQ(html.find("<script"), std::string::npos);
	EXPECT_EQ(vn_test_read_file(std::string(GQ_BUILD_DIR) + "/docs/index.html"), html);
	for (const std::string &src : images)
		EXPECT_TRUE(vn_test_file_exists(std::string(GQ_BUILD_DIR) + "/docs/" + src)) << src;
}
