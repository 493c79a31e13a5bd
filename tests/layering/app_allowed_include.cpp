// Compiled against the editor's document area alone: the engine and the library below it are reachable.
#include "app/document/layers.h"
#include "app/engine/sound.h"
#include "vantorlib/gui/zoom.h"

int layering_app_allowed_include(void) { return 0; }
