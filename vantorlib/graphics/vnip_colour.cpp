// The colour curves as built-in functions of expressions.
#include "vantorlib/graphics/vnip_colour.h"

#include <mutex>

#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/transfer.h"
#include "vantorlib/vnip/builtins.h"

// The cast drops the function's parameter and return types, so the compiler can't check a curve
// against the string registered with it.
template <typename F> static void *fp(F f) { return reinterpret_cast<void *>(f); }

void graphics_register_vnip_builtins(void)
{
	static std::once_flag once;
	// A later call registers nothing, and one arriving during the first waits until all five names
	// are in.
	std::call_once(once,
	               []
	               {
		               vnip_builtin_register("lab_to_linear", fp(Lab_L_to_linear), "fdd");
		               vnip_builtin_register("linear_to_lab", fp(linear_to_Lab_L), "fdd");
		               vnip_builtin_register("lab_invert", fp(Lab_L_invert), "fdd");
		               vnip_builtin_register("lsrgb", fp(lsrgb), "fdd");
		               vnip_builtin_register("slrgb", fp(slrgb), "fdd");
	               });
}
