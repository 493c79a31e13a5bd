// Small OpenCL helpers for callers that do not include the loader's table: a buffer fill and forwarders that pass
// their arguments unchanged to the OpenCL function of the same name and return its result (CLEW_LOAD_FAILED when
// the library is not loaded).
#pragma once

#include "vantorlib/platform/opencl_loader.h"
#include "vantorlib/graphics/cl_types.h"

// Enqueues on the queue of c a fill of size bytes of buffer from offset 0 with a 4-byte zero pattern, without
// waiting.
int zero_cl_mem(clctx_t *c, cl_mem buffer, size_t size);

cl_int clFinish_wrap(cl_command_queue command_queue);
cl_int clFlush_wrap(cl_command_queue command_queue);
cl_int clWaitForEvents_wrap(cl_uint num_events, const cl_event *event_list);
cl_int clReleaseEvent_wrap(cl_event event);
cl_int clGetEventProfilingInfo_wrap(cl_event event, cl_profiling_info param_name, size_t param_value_size,
                                    void *param_value, size_t *param_value_size_ret);
cl_int clSetKernelArg_wrap(cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void *arg_value);
cl_int clEnqueueNDRangeKernel_wrap(cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
                                   const size_t *global_work_offset, const size_t *global_work_size,
                                   const size_t *local_work_size, cl_uint num_events_in_wait_list,
                                   const cl_event *event_wait_list, cl_event *event);
cl_int clEnqueueWriteBuffer_wrap(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, size_t offset,
                                 size_t size, const void *ptr, cl_uint num_events_in_wait_list,
                                 const cl_event *event_wait_list, cl_event *event);
cl_int clEnqueueReadBuffer_wrap(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, size_t offset,
                                size_t size, void *ptr, cl_uint num_events_in_wait_list,
                                const cl_event *event_wait_list, cl_event *event);
cl_int clEnqueueAcquireGLObjects_wrap(cl_command_queue command_queue, cl_uint num_objects, const cl_mem *mem_objects,
                                      cl_uint num_events_in_wait_list, const cl_event *event_wait_list,
                                      cl_event *event);
cl_int clEnqueueReleaseGLObjects_wrap(cl_command_queue command_queue, cl_uint num_objects, const cl_mem *mem_objects,
                                      cl_uint num_events_in_wait_list, const cl_event *event_wait_list,
                                      cl_event *event);
