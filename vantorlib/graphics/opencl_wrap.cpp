/*
 * Gives callers plain functions in place of the loader's vn_ocl table. Each function first checks
 * clewInit() and returns CLEW_LOAD_FAILED if that fails, before the table is touched. The
 * forwarders print nothing, so reporting an error is left to their caller, whereas zero_cl_mem()
 * prints its own failure and returns the status as well.
 */
#include "vantorlib/graphics/opencl_wrap.h"

#include <cstdint>

#include "vantorlib/graphics/opencl_errors.h"

// size must be a multiple of the 4-byte pattern: 4096 is accepted, 4098 is refused by OpenCL with
// an error status.
int zero_cl_mem(clctx_t *c, cl_mem buffer, size_t size)
{
	if (clewInit() != 0) return CLEW_LOAD_FAILED;

	// May be a local variable although the fill runs later, because OpenCL has taken its copy of
	// the pattern when the enqueue returns.
	const uint32_t zero = 0;
	int ret = vn_ocl.clEnqueueFillBuffer(c->command_queue, buffer, &zero, sizeof zero, 0, size, 0, NULL, NULL);
	if (ret != CL_SUCCESS) print_cl_failure("clEnqueueFillBuffer (in zero_cl_mem)", ret);
	return ret;
}

// Expands to two statements, both able to return, so it has to be the whole body of a function
// that returns cl_int. The load check is repeated on each call, which lets the wrappers be called
// in any order.
#define VN_FORWARD(name, ...)                                                                                          \
	if (clewInit() != 0) return CLEW_LOAD_FAILED;                                                                  \
	return vn_ocl.name(__VA_ARGS__);

// Blocks until the commands queued so far have completed; clFlush_wrap() only submits them.
cl_int clFinish_wrap(cl_command_queue command_queue){VN_FORWARD(clFinish, command_queue)}

cl_int clFlush_wrap(cl_command_queue command_queue){VN_FORWARD(clFlush, command_queue)}

cl_int clWaitForEvents_wrap(cl_uint num_events,
                            const cl_event *event_list){VN_FORWARD(clWaitForEvents, num_events, event_list)}

// Drops one reference; events handed out by the enqueue wrappers below need this call, or they
// stay allocated.
cl_int clReleaseEvent_wrap(cl_event event){VN_FORWARD(clReleaseEvent, event)}

// Gives times only for events of a queue created with profiling enabled; otherwise an error status
// comes back.
cl_int clGetEventProfilingInfo_wrap(cl_event event, cl_profiling_info param_name, size_t param_value_size,
                                    void *param_value, size_t *param_value_size_ret){
    VN_FORWARD(clGetEventProfilingInfo, event, param_name, param_value_size, param_value, param_value_size_ret)}

// The value behind arg_value is copied during the call, so it may be changed afterwards without
// touching kernels already enqueued.
cl_int clSetKernelArg_wrap(cl_kernel kernel, cl_uint arg_index, size_t arg_size,
                           const void *arg_value){VN_FORWARD(clSetKernelArg, kernel, arg_index, arg_size, arg_value)}

cl_int clEnqueueNDRangeKernel_wrap(cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
                                   const size_t *global_work_offset, const size_t *global_work_size,
                                   const size_t *local_work_size, cl_uint num_events_in_wait_list,
                                   const cl_event *event_wait_list, cl_event *event){
    VN_FORWARD(clEnqueueNDRangeKernel, command_queue, kernel, work_dim, global_work_offset, global_work_size,
               local_work_size, num_events_in_wait_list, event_wait_list, event)}

// With blocking_write false, ptr has to stay valid and unchanged until the command has completed.
cl_int clEnqueueWriteBuffer_wrap(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, size_t offset,
                                 size_t size, const void *ptr, cl_uint num_events_in_wait_list,
                                 const cl_event *event_wait_list, cl_event *event){
    VN_FORWARD(clEnqueueWriteBuffer, command_queue, buffer, blocking_write, offset, size, ptr, num_events_in_wait_list,
               event_wait_list, event)}

// With blocking_read false, the data at ptr may be used only after the command has completed, for
// instance after clWaitForEvents_wrap() on its event.
cl_int clEnqueueReadBuffer_wrap(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, size_t offset,
                                size_t size, void *ptr, cl_uint num_events_in_wait_list,
                                const cl_event *event_wait_list, cl_event *event){
    VN_FORWARD(clEnqueueReadBuffer, command_queue, buffer, blocking_read, offset, size, ptr, num_events_in_wait_list,
               event_wait_list, event)}

// Shared GL objects must be acquired before the kernels that use them, and handed back with
// clEnqueueReleaseGLObjects_wrap() before GL uses them again.
cl_int
    clEnqueueAcquireGLObjects_wrap(cl_command_queue command_queue, cl_uint num_objects, const cl_mem *mem_objects,
                                   cl_uint num_events_in_wait_list, const cl_event *event_wait_list, cl_event *event){
        VN_FORWARD(clEnqueueAcquireGLObjects, command_queue, num_objects, mem_objects, num_events_in_wait_list,
                   event_wait_list, event)}

cl_int clEnqueueReleaseGLObjects_wrap(cl_command_queue command_queue, cl_uint num_objects, const cl_mem *mem_objects,
                                      cl_uint num_events_in_wait_list, const cl_event *event_wait_list, cl_event *event)
{
	VN_FORWARD(clEnqueueReleaseGLObjects, command_queue, num_objects, mem_objects, num_events_in_wait_list,
	           event_wait_list, event)
}
