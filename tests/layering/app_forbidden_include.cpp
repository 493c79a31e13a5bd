// Compiled against the editor's document area alone: including the command interpreter from there must not compile.
#include "app/commands/interpreter.h"

int layering_app_forbidden_include(void) { return 0; }
