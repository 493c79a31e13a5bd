/*
 * Feeds message strings to pemu_vn_parse_inputs and checks their effect on the shared global mouse
 * and on the focused text field. The int passed by pointer is a change flag that some messages
 * write and others leave alone. A press that follows a release in the same frame takes effect only
 * at the next frame step, so the order of messages and steps matters.
 */
#include <cmath>

#include "input_fixture.h"
#include "vantorlib/gui/module_host.h"
#include "vantorlib/gui/text_edit.h"

class MessageTest : public InputTest
{
};

// A text as the host encodes it: '0' + b / 32 then '@' + b % 32 per byte.
static std::string encode(const std::string &s)
{
	std::string e = "Text input (0@) ";
	// The unsigned loop variable keeps bytes above 127 positive: 0xC3 is 195, which gives '6' and
	// 'C'.
	for (unsigned char b : s)
	{
		e += (char)('0' + b / 32);
		e += (char)('@' + b % 32);
	}
	return e;
}

TEST_F(MessageTest, MessagesTable)
{
	struct
	{
		const char *msg;
		int changed;
	} cases[] = {
	    {"Mouse position (pixels) 10 20", 1},
	    {"Mouse position (pixels) nan 20", 0},
	    {"Mouse delta 3 4", -7},
	    {"Key down: 0", 1},
	    {"Key up: 287", 1},
	    {"Key down: 4", 1},
	    {"Mouse scroll down 2", 1},
	    {"Unknown message", -7},
	};
	for (auto &c : cases)
	{
		// A flag still at -7 afterwards was not written, unlike the 0 expected for the NaN row.
		// The rows share one mouse, so the checks after the loop see their combined effect.
		int changed = -7;
		pemu_vn_parse_inputs(c.msg, &changed);
		EXPECT_EQ(changed, c.changed) << c.msg;
	}
	// the NaN position changed nothing
	EXPECT_DOUBLE_EQ(mouse.pos_px.x, 10);
	EXPECT_DOUBLE_EQ(mouse.pos_px.y, 20);
	EXPECT_DOUBLE_EQ(mouse.delta_px.x, 3);
	EXPECT_EQ(mouse.key_state[0], -1);
	EXPECT_EQ(mouse.key_state[4], 2);
	EXPECT_EQ(mouse.wheel, -2);
	// world position of pixel (10, 20) in the 180 x 90 view
	EXPECT_NEAR(mouse.pos.x, zc.offset_u.x + zc.iscrscale * (10 - 90 + 0.5), 1e-9);
	// World y grows upwards and pixel rows downwards, hence the minus; 45 is half the view height
	// and 0.5 aims at the pixel's centre.
	EXPECT_NEAR(mouse.pos.y, zc.offset_u.y - zc.iscrscale * (20 - 45 + 0.5), 1e-9);

	int changed = 0;
	pemu_vn_parse_inputs("Mouse capture", &changed);
	EXPECT_EQ(mouse.lock, 1);
	pemu_vn_parse_inputs("Mouse release", &changed);
	EXPECT_EQ(mouse.lock, 0);
	EXPECT_DOUBLE_EQ(mouse.pos.x, zc.offset_u.x);
}

TEST_F(MessageTest, PressAfterReleaseWaitsAsPending)
{
	int changed = 0;
	pemu_vn_parse_inputs("Mouse left button down", &changed);
	EXPECT_EQ(changed, 1);
	EXPECT_EQ(mouse.lmb, 2);
	frame();
	EXPECT_EQ(mouse.lmb, 1);
	pemu_vn_parse_inputs("Mouse left button up", &changed);
	EXPECT_EQ(mouse.lmb, -2);
	pemu_vn_parse_inputs("Mouse left button down", &changed);
	EXPECT_EQ(mouse.lmb, -2); // released this frame, the press waits
	mouse_pre_event_proc(&mouse);
	EXPECT_EQ(mouse.lmb, 2);
	changed = 0;
	pemu_vn_parse_inputs("Mouse back button down", &changed);
	EXPECT_EQ(changed, 1);
}

TEST_F(MessageTest, TextInputDecodesWholePairs)
{
	textedit_t te;
	textedit_init(&te, 1);
	cur_textedit = &te;
	int changed = 0;
	pemu_vn_parse_inputs(encode("h\xc3\xa9!").c_str(), &changed);
	EXPECT_EQ(changed, 1);
	EXPECT_STREQ(te.string, "h\xc3\xa9!");
	// an odd count: the last character is dropped; a blank ends the text
	std::string odd = encode("ab") + "3";
	pemu_vn_parse_inputs(odd.c_str(), &changed);
	EXPECT_STREQ(te.string, "h\xc3\xa9!ab");
	// 3A would decode to 3 * 32 + 1 = 97, an 'a', so its absence shows that decoding stopped at
	// the blank.
	pemu_vn_parse_inputs((encode("c") + " " + "3A").c_str(), &changed);
	EXPECT_STREQ(te.string, "h\xc3\xa9!abc");
	textedit_free(&te);
	EXPECT_EQ(cur_textedit, nullptr);
	pemu_vn_parse_inputs(encode("x").c_str(), &changed); // no focused field
}
