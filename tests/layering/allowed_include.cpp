// Compiled against the graphics area alone: areas below it are reachable.
#include "vantorlib/core/log.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/vnip/builtins.h"

int layering_allowed_include(void) { return 0; }
