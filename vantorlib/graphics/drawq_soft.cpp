#include "vantorlib/graphics/drawq_soft.h"

#include "vantorlib/core/log.h"

void drawq_soft_run(void) { noop_i("drawq_soft_run"); }

void drawq_soft_finish(void) {}

void drawq_soft_quit(void) {}
