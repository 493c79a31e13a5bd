// The layout of the small dialog the main loop tests run: a button, a checkbox, a knob, a text field and a menu.
#pragma once

static const char *const dialog_src[] = {
    "elem 0",  "type rect",     "label Test dialog", "pos\t0\t0",           "dim\t8\t6",      "off\t0\t1", "",
    "elem 10", "type button",   "label Apply",       "pos\t0;6\t-1",        "dim\t3\t1",      "off\t0\t1", "",
    "elem 11", "type checkbox", "label Enabled",     "pos\t4\t-1",          "dim\t3;6\t1",    "off\t0\t1", "",
    "elem 12", "type knob",     "label Gain",        "knob 0 0.5 1 linear", "pos\t0;6\t-2;6", "dim\t2",    "off\t0\t1",
    "",        "elem 13",       "type textedit",     "pos\t3\t-2;6",        "dim\t4;6\t1",    "off\t0\t1", "",
    "elem 14", "type selmenu",  "pos\t3\t-4",        "dim\t4;6\t0;8",       "off\t0\t1",      "",
};
