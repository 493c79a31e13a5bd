// Run-time loader of the OpenCL library: nothing links libOpenCL, every entry point the library uses is looked up
// once in "libOpenCL.so.1" into the table vn_ocl, so the program starts without any OpenCL installed.
// Include this header before any other OpenCL header.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>
#include <CL/cl_gl.h>

// Status of a library or entry point that cannot be loaded.
#define CLEW_LOAD_FAILED (-1024)

// Every entry point used, for the table and its loading.
#define VN_OCL_ENTRY_POINTS(X)                                                                                         \
	X(clGetPlatformIDs)                                                                                            \
	X(clGetPlatformInfo)                                                                                           \
	X(clGetDeviceIDs)                                                                                              \
	X(clGetDeviceInfo)                                                                                             \
	X(clCreateContext)                                                                                             \
	X(clReleaseContext)                                                                                            \
	X(clCreateCommandQueue)                                                                                        \
	X(clReleaseCommandQueue)                                                                                       \
	X(clCreateBuffer)                                                                                              \
	X(clReleaseMemObject)                                                                                          \
	X(clGetMemObjectInfo)                                                                                          \
	X(clCreateProgramWithSource)                                                                                   \
	X(clCreateProgramWithBinary)                                                                                   \
	X(clBuildProgram)                                                                                              \
	X(clReleaseProgram)                                                                                            \
	X(clGetProgramInfo)                                                                                            \
	X(clGetProgramBuildInfo)                                                                                       \
	X(clCreateKernel)                                                                                              \
	X(clReleaseKernel)                                                                                             \
	X(clSetKernelArg)                                                                                              \
	X(clEnqueueNDRangeKernel)                                                                                      \
	X(clEnqueueWriteBuffer)                                                                                        \
	X(clEnqueueReadBuffer)                                                                                         \
	X(clEnqueueFillBuffer)                                                                                         \
	X(clFinish)                                                                                                    \
	X(clFlush)                                                                                                     \
	X(clWaitForEvents)                                                                                             \
	X(clReleaseEvent)                                                                                              \
	X(clGetEventProfilingInfo)                                                                                     \
	X(clEnqueueAcquireGLObjects)                                                                                   \
	X(clEnqueueReleaseGLObjects)                                                                                   \
	X(clGetExtensionFunctionAddressForPlatform)

typedef struct
{
#define VN_OCL_ENTRY(name) decltype(&::name) name;
	VN_OCL_ENTRY_POINTS(VN_OCL_ENTRY)
#undef VN_OCL_ENTRY
} opencl_loader_t;

// The entry points; all null until clewInit succeeds.
extern opencl_loader_t vn_ocl;

// Loads the library and every entry point, once per process (later calls return the first outcome at once).
// 0 on success; CLEW_LOAD_FAILED when the library or any entry point is missing, the table then left all null.
// The environment variable VN_OPENCL_LIBRARY, when set, names the library to load instead.
int clewInit(void);
