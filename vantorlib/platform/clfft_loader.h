// Run-time loader of clFFT ("libclFFT.so.2", which itself needs libOpenCL.so.1): its entry points are looked up
// once into the table vn_clfft, so the program starts without clFFT installed.
#pragma once

#include "vantorlib/platform/opencl_loader.h"
#include <clFFT.h>

// Every entry point used, for the table and its loading.
#define VN_CLFFT_ENTRY_POINTS(X)                                                                                       \
	X(clfftGetVersion)                                                                                             \
	X(clfftSetup)                                                                                                  \
	X(clfftTeardown)                                                                                               \
	X(clfftCreateDefaultPlan)                                                                                      \
	X(clfftSetPlanPrecision)                                                                                       \
	X(clfftSetLayout)                                                                                              \
	X(clfftSetResultLocation)                                                                                      \
	X(clfftSetPlanScale)                                                                                           \
	X(clfftBakePlan)                                                                                               \
	X(clfftGetTmpBufSize)                                                                                          \
	X(clfftEnqueueTransform)                                                                                       \
	X(clfftDestroyPlan)

typedef struct
{
#define VN_CLFFT_ENTRY(name) decltype(&::name) name;
	VN_CLFFT_ENTRY_POINTS(VN_CLFFT_ENTRY)
#undef VN_CLFFT_ENTRY
} clfft_loader_t;

// The entry points; all null until clfft_loader_init succeeds.
extern clfft_loader_t vn_clfft;

// Loads clFFT and every entry point, once per process (later calls return the first outcome at once).
// 0 on success; CLEW_LOAD_FAILED when the library or any entry point is missing, the table then left all null.
int clfft_loader_init(void);
