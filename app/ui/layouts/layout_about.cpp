// Layout text of the About dialog.
#include "app/ui/dialog_about.h"

// Holds a window element and four labels as layout text. Labels 20, 40 and 30 each take their
// position from the label listed just before them.
const char *const about_layout_src[] = {
    "elem 0",     "type none",         "label About",   "pos\t-4\t0",     "dim\t8\t4;6", "off\t0\t1", "",
    "elem 10",    "type label",        "pos\t0\t-0;10", "dim\t7\t0;8",    "off\t0;6\t1", "",          "elem 20",
    "type label", "link_pos_id 10.cb", "pos\t0\t-0;1",  "dim\t6\t0;3;6",  "off\t0;6\t1", "",          "elem 40",
    "type label", "link_pos_id 20.cb", "pos\t0\t-0;3",  "dim\t7;4\t0;10", "off\t0;6\t1", "",          "elem 30",
    "type label", "link_pos_id 40.cb", "pos\t0\t-0;4",  "dim\t7\t0;7",    "off\t0;6\t1", "",
};
// Taken from the array itself, so added or removed strings are counted.
const int about_layout_line_count = (int)(sizeof about_layout_src / sizeof *about_layout_src);
