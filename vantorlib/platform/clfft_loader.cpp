/*
 * Resolves clFFT's functions by name at run time into a table that is published only when
 * complete; std::call_once makes concurrent first callers wait for the single attempt.
 */
#include "vantorlib/platform/clfft_loader.h"

#include <cstring>
#include <mutex>

#include "vantorlib/files/files.h"

clfft_loader_t vn_clfft;

static int load_entry_points(void *lib, clfft_loader_t *t)
{
	// The lookups go on after a miss; ok just remembers it.
	int ok = 1;
#define VN_CLFFT_LOAD(name)                                                                                            \
	t->name = (decltype(t->name))dynlib_find_symbol(lib, #name);                                                   \
	ok &= t->name != NULL;
	VN_CLFFT_ENTRY_POINTS(VN_CLFFT_LOAD)
#undef VN_CLFFT_LOAD
	return ok;
}

// Starts as failed, so the early returns in load_library need not set it.
static int load_status = CLEW_LOAD_FAILED;

static void load_library(void)
{
	void *lib = dynlib_open("libclFFT.so.2");
	if (lib == NULL) return;

	clfft_loader_t t;
	memset(&t, 0, sizeof t);
	if (load_entry_points(lib, &t) == 0)
	{
		dynlib_close(&lib);
		return;
	}

	vn_clfft = t; // the library stays loaded for the whole process
	load_status = 0;
}

int clfft_loader_init(void)
{
	static std::once_flag once;
	std::call_once(once, load_library);
	return load_status;
}
