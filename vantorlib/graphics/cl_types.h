// The OpenCL handles of one user, declared without the OpenCL headers (the handle types are the same
// opaque pointers as the OpenCL headers' cl_device_id, cl_context, ...).
#pragma once

#include <cstdint>

struct _cl_device_id;
struct _cl_context;
struct _cl_command_queue;
struct _cl_program;
struct _cl_kernel;
struct _cl_event;
struct _cl_mem;

typedef struct
{
	struct _cl_device_id *device;
	struct _cl_context *context;
	struct _cl_command_queue *command_queue; // non-null once the record is set up
	struct _cl_program *program;
	struct _cl_kernel *kernel;
	struct _cl_event *kernel_event;
	uint64_t time_queued, time_start, time_end; // profiling times of the last kernel, in ns
} clctx_t;
