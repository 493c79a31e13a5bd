/*
 * Fills the table vn_ocl with OpenCL functions from a library opened at run time, doing the work
 * once however many threads call clewInit.
 */
#include "vantorlib/platform/opencl_loader.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vantorlib/files/files.h"

opencl_loader_t vn_ocl;

static int load_entry_points(void *lib, opencl_loader_t *t)
{
	int ok = 1;
#define VN_OCL_LOAD(name)                                                                                              \
	t->name = (decltype(t->name))dynlib_find_symbol(lib, #name);                                                   \
	ok &= t->name != NULL;
	VN_OCL_ENTRY_POINTS(VN_OCL_LOAD)
#undef VN_OCL_LOAD
	return ok;
}

static int load_status = CLEW_LOAD_FAILED;

static void load_library(void)
{
	const char *name = getenv("VN_OPENCL_LIBRARY");
	if (name == NULL || name[0] == 0) name = "libOpenCL.so.1";

	void *lib = dynlib_open(name);
	if (lib == NULL) return;

	// Filled as a local first, so a missing entry point leaves vn_ocl untouched instead of half
	// set, and no pointer into the closed library survives.
	opencl_loader_t t;
	memset(&t, 0, sizeof t);
	if (load_entry_points(lib, &t) == 0)
	{
		dynlib_close(&lib);
		return;
	}

	vn_ocl = t; // the library stays loaded for the whole process
	load_status = 0;
}

int clewInit(void)
{
	static std::once_flag once;
	std::call_once(once, load_library);
	return load_status;
}
