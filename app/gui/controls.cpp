/*
 * Defines the global control pointer, which is null at startup.
 */
#include "app/gui/controls.h"

control_t *ctrl = nullptr;
