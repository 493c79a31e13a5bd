/*
 * Turns OpenCL source into built programs and kernels for the device held in a clctx_t, and asks
 * that device about itself. Calls go through the vn_ocl table only after clewInit() has returned
 * 0; the static helpers rely on their callers for that check. The cached route hashes the device
 * strings, source and options into a file name, tries the binary stored there, and falls back to
 * the source on any failure. Statuses travel back as return values, while messages and build logs
 * go to standard error.
 */
#include "vantorlib/graphics/opencl_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vantorlib/core/buffer.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/sorting.h"
#include "vantorlib/files/files.h"
#include "vantorlib/graphics/opencl_errors.h"

// Asks twice: first for the size alone, then for the text into a zeroed block of that size. c must
// not be null here, unlike in cl_get_device_type().
char *cl_get_device_string(clctx_t *c, cl_device_info what)
{
	if (clewInit() != 0) return NULL;

	size_t size = 0;
	int ret = vn_ocl.clGetDeviceInfo(c->device, what, 0, NULL, &size);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clGetDeviceInfo (in cl_get_device_string)", ret);
		return NULL;
	}
	if (size == 0) return NULL;

	char *s = (char *)calloc(size + 1, 1); // one more byte in case the device leaves out the terminator
	ret = vn_ocl.clGetDeviceInfo(c->device, what, size, s, NULL);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clGetDeviceInfo (in cl_get_device_string)", ret);
		free(s);
		return NULL;
	}
	return s;
}

// The result is a bit field, so test it with & and not ==. 0 has no kind bit set and therefore
// matches no test.
cl_device_type cl_get_device_type(const clctx_t *c)
{
	if (c == NULL || c->device == NULL || clewInit() != 0) return 0;
	cl_device_type type = 0;
	const int ret = vn_ocl.clGetDeviceInfo(c->device, CL_DEVICE_TYPE, sizeof type, &type, NULL);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clGetDeviceInfo (in cl_get_device_type)", ret);
		return 0;
	}
	return type;
}

// The result names the cache file, so a driver update or changed options lead to another file
// instead of a stale binary. Changing the order of the fields or their separators makes existing
// cache files unreachable.
uint64_t cl_make_program_and_device_hash(clctx_t *c, const char *source, const char *options)
{
	static const cl_device_info infos[] = {CL_DEVICE_NAME, CL_DEVICE_VERSION, CL_DRIVER_VERSION,
	                                       CL_DEVICE_OPENCL_C_VERSION, CL_DEVICE_EXTENSIONS};
	std::string text;
	for (cl_device_info info : infos)
	{
		char *s = cl_get_device_string(c, info);
		if (s) text += s;
		// Added even when the string is missing, so that each field keeps its line and text cannot
		// slide from one field into the next unnoticed.
		text += "\n";
		free(s);
	}
	text += source ? source : "";
	text += "\n";
	text += options ? options : "";
	text += "\n";

	return get_string_hash(text.c_str());
}

char *make_cl_filecache_path(clctx_t *c, const char *source, const char *options)
{
	// The longest name takes 22 characters of text, 16 hex digits, 4 of extension and the
	// terminator: 43 bytes.
	char name[64];
	snprintf(name, sizeof name, "OpenCL cached program %llx.bin",
	         (unsigned long long)cl_make_program_and_device_hash(c, source, options));
	return make_appdata_path("vantorlib", name, 1);
}

static int create_program_from_source(clctx_t *c, cl_program *out, const char *source, const char *desc)
{
	int ret = CL_SUCCESS;
	// source must be a NUL-terminated string and not null, since its length is measured here.
	size_t len = strlen(source);
	*out = vn_ocl.clCreateProgramWithSource(c->context, 1, &source, &len, &ret);
	if (ret != CL_SUCCESS) print_cl_failure(desc, ret);
	return ret;
}

// With no callback given, clBuildProgram returns only once the build is over, so the log can be
// read straight after it.
static int build_for_device(clctx_t *c, cl_program program, const char *desc)
{
	int ret = vn_ocl.clBuildProgram(program, 1, &c->device, CL_BUILD_OPTIONS, NULL, NULL);
	if (ret != CL_SUCCESS)
	{
		check_compilation_log(c, program);
		print_cl_failure(desc, ret);
	}
	return ret;
}

// When the build fails, *out still holds the created program and the caller has to release it.
int build_cl_program(clctx_t *c, cl_program *out, const char *source)
{
	if (clewInit() != 0) return CLEW_LOAD_FAILED;

	int ret = create_program_from_source(c, out, source, "clCreateProgramWithSource (in build_cl_program)");
	if (ret != CL_SUCCESS) return ret;

	return build_for_device(c, *out, "clBuildProgram (in build_cl_program)");
}

// *out from the cache file's binary, built; CL_SUCCESS, else *out is null and the source must be used.
static int build_from_cached_binary(clctx_t *c, cl_program *out, const char *path)
{
	*out = NULL;
	// A missing cache file is an ordinary case, so no message is printed here; the status only
	// sends the caller to the source.
	if (path == NULL || check_file_is_readable(path) == 0) return CL_INVALID_BINARY;

	size_t size = 0;
	uint8_t *data = load_raw_file(path, &size);
	if (data == NULL) return CL_INVALID_BINARY;

	int ret = CL_SUCCESS, binary_status = CL_SUCCESS;
	const unsigned char *bin = data;
	*out = vn_ocl.clCreateProgramWithBinary(c->context, 1, &c->device, &size, &bin, &binary_status, &ret);
	free(data);
	// ret judges the call as a whole and binary_status the binary for this one device; both must
	// succeed.
	if (ret != CL_SUCCESS || binary_status != CL_SUCCESS)
	{
		wrfprintf(stderr,
		          "clCreateProgramWithBinary() in build_cl_program_filecache() failed with ret = %s and "
		          "binary_status = %s\n",
		          get_cl_error_string(ret), get_cl_error_string(binary_status));
		// Without this a rejected binary would be returned as success.
		if (ret == CL_SUCCESS) ret = binary_status;
	}
	else
		ret = build_for_device(c, *out, "clBuildProgram (in build_cl_program_filecache)");

	// Released here because the caller's fallback overwrites *out with a new program and would
	// lose this one.
	if (ret != CL_SUCCESS && *out)
	{
		vn_ocl.clReleaseProgram(*out);
		*out = NULL;
	}
	return ret;
}

// The name is hashed with the same CL_BUILD_OPTIONS that build_for_device() passes, which keeps
// the file name and the build in step. The status of the cached attempt is dropped when it fails;
// the caller sees that of the source build.
int build_cl_program_filecache(clctx_t *c, cl_program *out, const char *source)
{
	if (clewInit() != 0) return CLEW_LOAD_FAILED;

	char *path = make_cl_filecache_path(c, source, CL_BUILD_OPTIONS);
	int ret = build_from_cached_binary(c, out, path);
	free(path);
	if (ret == CL_SUCCESS) return ret;

	ret = create_program_from_source(c, out, source, "clCreateProgramWithSource (in build_cl_program_filecache)");
	if (ret != CL_SUCCESS) return ret;

	return build_for_device(c, *out, "clBuildProgram (in build_cl_program_filecache)");
}

// program must already be built. A name that the program lacks fails here even though its build
// succeeded.
int create_cl_kernel(clctx_t *c, cl_program program, cl_kernel *out, const char *name)
{
	if (clewInit() != 0) return CLEW_LOAD_FAILED;

	int ret = CL_SUCCESS;
	*out = vn_ocl.clCreateKernel(program, name, &ret);
	if (ret != CL_SUCCESS) check_compilation_log(c, program);
	return ret;
}

void check_compilation_log(clctx_t *c, cl_program program)
{
	if (clewInit() != 0) return;

	size_t size = 0;
	if (vn_ocl.clGetProgramBuildInfo(program, c->device, CL_PROGRAM_BUILD_LOG, 0, NULL, &size) != CL_SUCCESS)
		size = 0;

	// The extra zero byte terminates the log; with size 0, also after a failed query, an empty
	// string is printed.
	char *log = (char *)calloc(size + 1, 1);
	if (size > 0) vn_ocl.clGetProgramBuildInfo(program, c->device, CL_PROGRAM_BUILD_LOG, size, log, NULL);
	wrfprintf(stderr, "OpenCL compilation failed:\n%s\n\n", log);
	free(log);
}
