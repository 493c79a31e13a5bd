#include "vantorlib/graphics/opencl_errors.h"

#include <cstdio>

#include "vantorlib/core/log.h"

// 0 down to -19
static const char *const core_names[] = {
    "CL_SUCCESS",
    "CL_DEVICE_NOT_FOUND",
    "CL_DEVICE_NOT_AVAILABLE",
    "CL_COMPILER_NOT_AVAILABLE",
    "CL_MEM_OBJECT_ALLOCATION_FAILURE",
    "CL_OUT_OF_RESOURCES",
    "CL_OUT_OF_HOST_MEMORY",
    "CL_PROFILING_INFO_NOT_AVAILABLE",
    "CL_MEM_COPY_OVERLAP",
    "CL_IMAGE_FORMAT_MISMATCH",
    "CL_IMAGE_FORMAT_NOT_SUPPORTED",
    "CL_BUILD_PROGRAM_FAILURE",
    "CL_MAP_FAILURE",
    "CL_MISALIGNED_SUB_BUFFER_OFFSET",
    "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST",
    "CL_COMPILE_PROGRAM_FAILURE",
    "CL_LINKER_NOT_AVAILABLE",
    "CL_LINK_PROGRAM_FAILURE",
    "CL_DEVICE_PARTITION_FAILED",
    "CL_KERNEL_ARG_INFO_NOT_AVAILABLE",
};

// -30 down to -70
static const char *const invalid_names[] = {
    "CL_INVALID_VALUE",
    "CL_INVALID_DEVICE_TYPE",
    "CL_INVALID_PLATFORM",
    "CL_INVALID_DEVICE",
    "CL_INVALID_CONTEXT",
    "CL_INVALID_QUEUE_PROPERTIES",
    "CL_INVALID_COMMAND_QUEUE",
    "CL_INVALID_HOST_PTR",
    "CL_INVALID_MEM_OBJECT",
    "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR",
    "CL_INVALID_IMAGE_SIZE",
    "CL_INVALID_SAMPLER",
    "CL_INVALID_BINARY",
    "CL_INVALID_BUILD_OPTIONS",
    "CL_INVALID_PROGRAM",
    "CL_INVALID_PROGRAM_EXECUTABLE",
    "CL_INVALID_KERNEL_NAME",
    "CL_INVALID_KERNEL_DEFINITION",
    "CL_INVALID_KERNEL",
    "CL_INVALID_ARG_INDEX",
    "CL_INVALID_ARG_VALUE",
    "CL_INVALID_ARG_SIZE",
    "CL_INVALID_KERNEL_ARGS",
    "CL_INVALID_WORK_DIMENSION",
    "CL_INVALID_WORK_GROUP_SIZE",
    "CL_INVALID_WORK_ITEM_SIZE",
    "CL_INVALID_GLOBAL_OFFSET",
    "CL_INVALID_EVENT_WAIT_LIST",
    "CL_INVALID_EVENT",
    "CL_INVALID_OPERATION",
    "CL_INVALID_GL_OBJECT",
    "CL_INVALID_BUFFER_SIZE",
    "CL_INVALID_MIP_LEVEL",
    "CL_INVALID_GLOBAL_WORK_SIZE",
    "CL_INVALID_PROPERTY",
    "CL_INVALID_IMAGE_DESCRIPTOR",
    "CL_INVALID_COMPILER_OPTIONS",
    "CL_INVALID_LINKER_OPTIONS",
    "CL_INVALID_DEVICE_PARTITION_COUNT",
    "CL_INVALID_PIPE_SIZE",
    "CL_INVALID_DEVICE_QUEUE",
};

// -1000 down to -1013
static const char *const khr_names[] = {
    "CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR",
    "CL_PLATFORM_NOT_FOUND_KHR",
    "CL_INVALID_D3D10_DEVICE_KHR",
    "CL_INVALID_D3D10_RESOURCE_KHR",
    "CL_D3D10_RESOURCE_ALREADY_ACQUIRED_KHR",
    "CL_D3D10_RESOURCE_NOT_ACQUIRED_KHR",
    "CL_INVALID_D3D11_DEVICE_KHR",
    "CL_INVALID_D3D11_RESOURCE_KHR",
    "CL_D3D11_RESOURCE_ALREADY_ACQUIRED_KHR",
    "CL_D3D11_RESOURCE_NOT_ACQUIRED_KHR",
    "CL_INVALID_D3D9_DEVICE_NV/INTEL",
    "CL_INVALID_D3D9_RESOURCE_NV/INTEL",
    "CL_D3D9_RESOURCE_ALREADY_ACQUIRED_NV/INTEL",
    "CL_D3D9_RESOURCE_NOT_ACQUIRED_NV/INTEL",
};

// -1092 down to -1101
static const char *const media_names[] = {
    "CL_EGL_RESOURCE_NOT_ACQUIRED_KHR",
    "CL_INVALID_EGL_OBJECT_KHR",
    "CL_INVALID_ACCELERATOR_INTEL",
    "CL_INVALID_ACCELERATOR_TYPE_INTEL",
    "CL_INVALID_ACCELERATOR_DESCRIPTOR_INTEL",
    "CL_ACCELERATOR_TYPE_NOT_SUPPORTED_INTEL",
    "CL_INVALID_VA_API_MEDIA_ADAPTER_INTEL",
    "CL_INVALID_VA_API_MEDIA_SURFACE_INTEL",
    "CL_VA_API_MEDIA_SURFACE_ALREADY_ACQUIRED_INTEL",
    "CL_VA_API_MEDIA_SURFACE_NOT_ACQUIRED_INTEL",
};

// clFFT's own codes from 4096 up
static const char *const clfft_names[] = {
    "CLFFT_BUGCHECK",       "CLFFT_NOTIMPLEMENTED",      "CLFFT_TRANSPOSED_NOTIMPLEMENTED",
    "CLFFT_FILE_NOT_FOUND", "CLFFT_FILE_CREATE_FAILURE", "CLFFT_VERSION_MISMATCH",
    "CLFFT_INVALID_PLAN",   "CLFFT_DEVICE_NO_DOUBLE",    "CLFFT_DEVICE_MISMATCH",
};

#define VN_COUNT(a) ((int)(sizeof(a) / sizeof(a[0])))

const char *get_cl_error_string(int code)
{
	if (code <= 0 && -code < VN_COUNT(core_names)) return core_names[-code];
	if (code <= -30 && -code - 30 < VN_COUNT(invalid_names)) return invalid_names[-code - 30];
	if (code <= -1000 && -code - 1000 < VN_COUNT(khr_names)) return khr_names[-code - 1000];
	if (code <= -1092 && -code - 1092 < VN_COUNT(media_names)) return media_names[-code - 1092];
	if (code >= 4096 && code - 4096 < VN_COUNT(clfft_names)) return clfft_names[code - 4096];
	if (code == -1024) return "clew initialisation failed";
	if (code == -9999) return "NVidia clEnqueueNDRangeKernel Illegal read or write to a buffer";
	return "Unknown OpenCL error";
}

void print_cl_failure(const char *description, int code)
{
	wrfprintf(stderr, "%s failed (err %d: %s)\n", description, code, get_cl_error_string(code));
}
