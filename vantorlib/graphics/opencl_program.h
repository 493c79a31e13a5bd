// OpenCL programs: building from source with the library's fixed options or from a cached program binary, kernels,
// build logs, device strings and the cache file's name. Functions return the OpenCL status and print failures.
#pragma once

#include <cstdint>

#include "vantorlib/platform/opencl_loader.h"
#include "vantorlib/graphics/cl_types.h"

// The options every program is built with.
#define CL_BUILD_OPTIONS                                                                                               \
	"-cl-single-precision-constant -cl-denorms-are-zero -cl-mad-enable -cl-no-signed-zeros "                       \
	"-cl-unsafe-math-optimizations -cl-finite-math-only -cl-fast-relaxed-math"

// A new NUL-terminated device string (free() it); NULL when the device reports size 0 or the query fails.
char *cl_get_device_string(clctx_t *c, cl_device_info what);
// The kind of c's device (CL_DEVICE_TYPE_GPU, _CPU, ...); 0 when it cannot be asked.
cl_device_type cl_get_device_type(const clctx_t *c);
// XXH64 of the device's name, version, driver version, OpenCL C version and extensions, the source and the options,
// each as a line ended by "\n".
uint64_t cl_make_program_and_device_hash(clctx_t *c, const char *source, const char *options);
// A new path "vantorlib/OpenCL cached program %llx.bin" in the application-support folder (the folder created when
// missing); NULL when the home folder cannot be found.
char *make_cl_filecache_path(clctx_t *c, const char *source, const char *options);

// Creates *out from source and builds it for the device of c.
int build_cl_program(clctx_t *c, cl_program *out, const char *source);
// The same from the cache file's binary when the device takes it; a binary that is rejected, at creation or at the
// build, is released and the program built from source, the file left as it is. The cache is only read.
int build_cl_program_filecache(clctx_t *c, cl_program *out, const char *source);
// *out = the kernel name of program; on failure prints the program's build log (the caller prints the failure).
int create_cl_kernel(clctx_t *c, cl_program program, cl_kernel *out, const char *name);
// Prints the program's build log for the device of c to standard error.
void check_compilation_log(clctx_t *c, cl_program program);
