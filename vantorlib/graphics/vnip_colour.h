// The colour curves as built-in functions of expressions.
#pragma once

// Registers lab_to_linear, linear_to_lab, lab_invert, lsrgb and slrgb into the expression built-ins.
// Idempotent and thread-safe; call once at start-up, before expressions are compiled.
void graphics_register_vnip_builtins(void);
