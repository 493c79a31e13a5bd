// Compiled against the graphics area alone: including the GUI toolkit from there must not compile.
#include "vantorlib/gui/zoom.h"

int layering_forbidden_include(void) { return 0; }
