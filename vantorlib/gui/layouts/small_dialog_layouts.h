// Layout texts of the zoom overlay and the OpenCL/GL options dialog.
#pragma once

// Holds constant string tables that main_loop.cpp passes to make_gui_layout with their entry
// counts. The drawing code finds each control by the number after elem, so an id changed here has
// to be changed in the matching ctrl_ or label call too. In this first table 10 to 13 move the
// view and 20 and 21 zoom it.
static const char *const zoom_overlay_layout_src[] = {
    "v 1\t1;3", "",
    "elem 10", "type button", "label \342\207\247", "pos\t0\t3", "dim\tv1", "off\t0;6", "",
    "elem 11", "type button", "label \342\207\251", "pos\t0\t-3", "dim\tv1", "off\t0;6", "",
    "elem 12", "type button", "label \342\207\246", "pos\t-3\t0", "dim\tv1", "off\t0;6", "",
    "elem 13", "type button", "label \342\207\250", "pos\t3\t0", "dim\tv1", "off\t0;6", "",
    "elem 20", "type button", "label -", "pos\t-2\t3", "dim\tv1", "off\t0;6", "",
    "elem 21", "type button", "label +", "pos\t2\t3", "dim\tv1", "off\t0;6", "",
};

// The dialog binds ids 10 to 13 to checkboxes and prints its own text into labels 20 and 21 on
// each drawn frame.
static const char *const cl_gl_options_layout_src[] = {
    "v 1\t4;6\t0;6", "",
    "elem 0", "type rect", "label OpenCL/GL Interop Options", "pos\t0\t0", "dim\t5\t4;3", "off\t0\t1", "",
    "elem 10", "type checkbox", "label clFinish()", "pos\t0;3\t-0;9", "dim\tv1", "off\t0\t1", "",
    "elem 11", "type checkbox", "label glFinish()", "pos\t0;3\t-1;6", "dim\tv1", "off\t0\t1", "",
    "elem 12", "type checkbox", "label Interop sync", "pos\t0;3\t-2;3", "dim\tv1", "off\t0\t1", "",
    "elem 13", "type checkbox", "label Test pattern", "pos\t0;3\t-3", "dim\tv1", "off\t0\t1", "",
    "elem 20", "type label", "label FPS", "pos\t0;3\t-3;6", "dim\t2\t0;3", "off\t0\t1", "",
    "elem 21", "type label", "label Interop", "pos\t2;6\t-3;6", "dim\t2;3\t0;3", "off\t0\t1",
};
