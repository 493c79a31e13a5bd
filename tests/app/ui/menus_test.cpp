// The menu table, its actions, checks and layer list, and the in-window bar with its entry rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/document/blend_modes.h"
#include "app/document/layers.h"
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/ui/view_render.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "tests/support/test_env.h"

namespace
{
// Each test starts from zeroed keys and a freshly built table in the globals menu and menu_count.
// Menu actions answer by setting keys, so a value left by another test would spoil the exact
// numbers expected here.
struct MenuTest : testing::Test
{
	bitmap_font_t font{};
	int saved_keys[KEY_COUNT];
	void SetUp() override
	{
		for (int i = 0; i < KEY_COUNT; i++) saved_keys[i] = key[i], key[i] = 0;
		const std::string dir = vn_test_source_dir() + "/app/resources/generated/gfx/font/";
		ASSERT_TRUE(font_load(&font, (dir + "font16.png").c_str(), (dir + "font16_limits.png").c_str(), -7));
		// Comes after the zeroing, because it leaves key[66] at 30, and after the font load,
		// because the titles are placed by their measured width.
		menu = menu_init(&menu_count, &font);
	}
	void TearDown() override
	{
		menu_free(menu, menu_count);
		// The globals must not keep pointing at the freed table, and no menu may count as open.
		menu = NULL;
		menu_opened = -1;
		font_free(&font);
		for (int i = 0; i < KEY_COUNT; i++) key[i] = saved_keys[i];
		mouse_function = 0;
	}
};
} // namespace

TEST_F(MenuTest, TableCountsTitlesAndPositions)
{
	ASSERT_EQ(menu_count, 9);
	const int counts[9] = {9, 12, 19, 14, 5, 12, 30, 31, 6};
	for (int i = 0; i < 9; i++) EXPECT_EQ(menu[i].count, counts[i]) << i;
	EXPECT_STREQ(menu[3].title, ""); // the History menu is hidden by default
	EXPECT_EQ(menu[4].x, menu[3].x); // and takes no room
	EXPECT_EQ(menu[1].x, text_width("File", &font) + 12);
	EXPECT_EQ(key[66].load(), 30);
	EXPECT_STREQ(menu[6].entries[5].label, "Rotate Clockwise (90\xB0)");
	EXPECT_EQ(menu[0].entries[0].shortcut_text, nullptr);
	EXPECT_STREQ(menu[0].entries[0].key_hint, "n");
	EXPECT_GT(menu[2].width, text_width("Set Live Synthesis Noise Loop Duration...", &font));
	EXPECT_EQ(find_menu_entry(menu, menu_count, "No such entry"), nullptr);
	ASSERT_TRUE(find_menu_entry(menu, menu_count, "Addition"));
	EXPECT_TRUE(find_menu_entry(menu, menu_count, "Addition")->checked);
}

TEST_F(MenuTest, ActionsRaiseTheirRequests)
{
	menu_do_action(1010);
	EXPECT_EQ(key[7].load(), 1);
	menu_do_action(1070);
	EXPECT_EQ(key[15] + key[147], 2);
	menu_do_action(1061);
	EXPECT_EQ(key[13].load(), 1);
	menu_do_action(7060);
	EXPECT_EQ(key[33].load(), 3);
	menu_do_action(4022);
	EXPECT_EQ(key[129].load(), 4);
	EXPECT_EQ(key[131].load(), 1);
	menu_do_action(4040);
	menu_do_action(4040);
	EXPECT_EQ(key[132].load(), 0); // twice: as it was
	menu_do_action(6060);
	EXPECT_EQ(mouse_function.load(), 3);
	menu_do_action(8110);
	EXPECT_EQ(mouse_function.load(), 7);
	// Layer codes count from 10001 and store the code less 10000: 10003 stores 3, while 10000
	// itself names no layer and leaves 0.
	menu_do_action(10000);
	EXPECT_EQ(key[67].load(), 0);
	menu_do_action(10003);
	EXPECT_EQ(key[67].load(), 3);
	menu_do_action(1050); // Close and Paste: nothing
	menu_do_action(2030);
	menu_do_action(5555);
	EXPECT_EQ(menu_accelerator('n'), 1010);
	EXPECT_EQ(menu_accelerator('v'), 0); // Paste is greyed
	EXPECT_EQ(menu_accelerator('q'), 0);
}

TEST_F(MenuTest, LayersMenuListsTheStackTopFirst)
{
	layered_image_t *doc = new layered_image_t();
	ASSERT_EQ(layered_image_init(doc), 0);
	doc->count = 3;
	// A layer counts as an image layer once its data pointer is set, so all three can share one
	// static pixel.
	static float pixel = 0, *row = &pixel;
	const char *names[3] = {"Bass", "Drums", "Lead"};
	const int modes[3] = {0, 2, 0};
	for (int i = 0; i < 3; i++)
	{
		doc->layers[i].data = &row; // image layers, no separator
		doc->layers[i].name = strdup(names[i]);
		doc->layers[i].blend = modes[i];
	}
	doc->selected = 1;
	refresh_layers_menu(menu, menu_count, doc, &font);
	const menu_t &m = menu[7];
	// 30 fixed entries come first, then one per layer with the top one first: layer i goes to
	// entry 30 + 2 - i, so the selected layer 1, Drums, is entry 31.
	ASSERT_EQ(m.count, 33);
	EXPECT_EQ(std::string(m.entries[30].label), std::string("Lead [") + blend_tag[0] + "]");
	EXPECT_EQ(m.entries[30].code, 10001);
	EXPECT_EQ(std::string(m.entries[31].label), std::string("Drums [") + blend_tag[2] + "]");
	EXPECT_TRUE(m.entries[31].checked);
	EXPECT_EQ(m.entries[32].code, 10003);
	// The mode entries start at 14 for mode 0, so mode 2 is ticked at 14 + 2 = 16.
	EXPECT_TRUE(m.entries[16].checked); // Division, the selected layer's mode
	EXPECT_FALSE(m.entries[14].checked);

	doc->layers[2].off = 1;
	doc->layers[2].blend = 20;
	refresh_layers_menu(menu, menu_count, doc, &font);
	EXPECT_STREQ(m.entries[30].label, "(off) Lead [?]");
	// The pixel is static storage, so the pointers are cleared before layered_image_free could try
	// to free them. The names came from strdup and are left to it.
	for (int i = 0; i < 3; i++) doc->layers[i].data = NULL;
	layered_image_free(doc);
	delete doc;
}

TEST_F(MenuTest, TheOpenListGivesItsEntriesRectanglesThatFindTheirCodes)
{
	const int w = 800, h = 600;
	std::vector<uint32_t> screen((size_t)w * h, 0);
	menu_opened = 1; // Edit
	// Drawing is what fills in the entry rectangles, so it has to come before menu_entry_at can
	// find anything.
	draw_menu(screen.data(), w, h, &font, -1);
	const menu_entry_t &copy = menu[1].entries[2];
	ASSERT_GT(copy.w, 0);
	EXPECT_GE(copy.y, menu_bar_height(&font));
	const int i = menu_entry_at(copy.x + 3, copy.y + copy.h / 2);
	ASSERT_EQ(i, 2);
	EXPECT_EQ(menu[1].entries[i].code, 2020);
	EXPECT_EQ(menu_entry_at(copy.x - 3, copy.y), -1);
	EXPECT_EQ(menu_title_at(&font, menu[1].x + 10, 4), 1);
	EXPECT_EQ(menu_title_at(&font, menu[1].x + 10, menu_bar_height(&font) + 1), -1);
	// the bar is drawn in the menu bar colour
	EXPECT_EQ(screen[(size_t)1 * w + w - 2], palette_pixel(6));
	// a long layers list scrolls within the screen: no entry rectangle reaches below it
	menu_opened = 7;
	draw_menu(screen.data(), w, 200, &font, 0);
	// An entry of zero width was not drawn, so it has no rectangle to check.
	for (int k = 0; k < menu[7].count; k++)
		if (menu[7].entries[k].w)
		{
			EXPECT_LE(menu[7].entries[k].y + menu[7].entries[k].h, 200);
		}
}

TEST(MenuText, Utf8NamesShowAsLatin1)
{
	char out[32];
	// A character outside Latin-1 gives one ? however many bytes it has: three for the first, four
	// for the second. The lone \xFF starts no valid sequence and gives one too.
	utf8_to_latin1(out, sizeof(out), "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xFF!");
	EXPECT_STREQ(out, "Caf\xE9 ? ? ?!");
}
