// Running a frame of the draw queue: drain the recording queue, compile the lists, then hand them to the software
// renderer or place them in the data buffer, upload and launch the OpenCL kernel.
#include <cstdio>

#include "vantorlib/core/log.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/graphics/cl_data_table.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_kernel.h"
#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/drawq_thread.h"
#include "vantorlib/graphics/opencl_errors.h"
#include "vantorlib/graphics/opencl_program.h"
#include "vantorlib/math/random.h"

const char *drawq_cl_source = drawq_kernel_source;

static void stamp(framebuffer_t *f, int which)
{
	if (f->timing && f->timing_as > 0) f->timing[f->timing_index].t[which] = get_time_hr();
}

// Sizes the buffer for the larger of maxdim and the current window, in whole sectors: 1920 x 1080
// with 16-pixel sectors gives 1920 x 1088, or 2088960 pixels.
size_t drawq_cl_output_pixels(void)
{
	const int64_t side = (int64_t)1 << fb->sector_size;
	const int64_t mx = fb->maxdim.x > fb->w ? fb->maxdim.x : fb->w,
	              my = fb->maxdim.y > fb->h ? fb->maxdim.y : fb->h;
	return (size_t)(((mx + side - 1) / side) * side * (((my + side - 1) / side) * side));
}

// The kernel, built on the first run; 0 when there is none.
static int drawq_cl_kernel_ready(framebuffer_t *f)
{
	if (f->clctx.kernel) return 1;
	if (f->first_frame_done || drawq_cl_source == NULL || f->clctx.command_queue == NULL) return 0;
	// Set before building, so a failed build is not tried again on later frames.
	f->first_frame_done = 1;

	int ret = build_cl_program_filecache(&f->clctx, &f->clctx.program, drawq_cl_source);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("build_cl_program_filecache (in drawq_run)", ret);
		return 0;
	}
	ret = create_cl_kernel(&f->clctx, f->clctx.program, &f->clctx.kernel, "draw_queue_srgb_buf_kernel");
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("create_cl_kernel (in drawq_run)", ret);
		f->clctx.kernel = NULL;
		return 0;
	}

	// without GL sharing the kernel writes a plain buffer that the caller reads back
	if (f->cl_srgb == NULL)
	{
		f->cl_srgb = vn_ocl.clCreateBuffer(f->clctx.context, CL_MEM_READ_WRITE, drawq_cl_output_pixels() * 4,
		                                   NULL, &ret);
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("clCreateBuffer (in drawq_run, for fb->cl_srgb)", ret);
			f->cl_srgb = NULL;
			// The kernel is given up too, because a non-null kernel alone makes later calls report
			// ready, and it would then run without an output buffer.
			vn_ocl.clReleaseKernel(f->clctx.kernel);
			f->clctx.kernel = NULL;
			return 0;
		}
	}
	return 1;
}

// Reads the previous kernel's profiling times and completes the previous timing record.
static void drawq_cl_previous_frame(framebuffer_t *f)
{
	// Waits for the previous kernel to end before anything new is uploaded. The profiling times
	// are complete only then, and the wait keeps at most one kernel in flight.
	if (f->clctx.kernel_event == NULL) return; // first run: no kernel yet
	cl_event ev = f->clctx.kernel_event;
	vn_ocl.clWaitForEvents(1, &ev);
	cl_ulong q = 0, s = 0, e = 0;
	vn_ocl.clGetEventProfilingInfo(ev, CL_PROFILING_COMMAND_QUEUED, sizeof q, &q, NULL);
	vn_ocl.clGetEventProfilingInfo(ev, CL_PROFILING_COMMAND_START, sizeof s, &s, NULL);
	vn_ocl.clGetEventProfilingInfo(ev, CL_PROFILING_COMMAND_END, sizeof e, &e, NULL);
	f->clctx.time_queued = q, f->clctx.time_start = s, f->clctx.time_end = e;
	vn_ocl.clReleaseEvent(ev);
	f->clctx.kernel_event = NULL;

	if (f->timing && f->timing_as > 0)
	{
		// Steps back one place in the ring; adding timing_as first keeps index 0 from going
		// negative, so with 60 records it leads to 59.
		frame_timing_t *prev = &f->timing[(f->timing_index + f->timing_as - 1) % f->timing_as];
		prev->t[FRAME_T_GPU_START] = prev->t[FRAME_T_DQ_FLUSHED];
		// Device times are in nanoseconds on a clock of their own, so only their difference is
		// used, added to the host's flush time: 4000000 ns adds 0.004. It counts from queueing and
		// so includes any wait before the start.
		prev->t[FRAME_T_GPU_END] = prev->t[FRAME_T_DQ_FLUSHED] + (double)(e - q) * 1e-9;
	}
}

// An empty list counts as placed, which lets a frame without registrations go on; otherwise a
// negative index means there was no room.
static int place_list(void *host, size_t words, cl_ulong *offset)
{
	int32_t index = -1;
	*offset = cl_add_buffer_to_data_table(host, words * 4, 4, &index);
	return words == 0 || index >= 0;
}

static int set_arg(cl_kernel k, cl_uint i, size_t size, const void *v, const char *what)
{
	cl_int ret = vn_ocl.clSetKernelArg(k, i, size, v);
	if (ret == CL_SUCCESS) return 1;
	print_cl_failure(what, ret);
	return 0;
}

// Steps of an OpenCL run after compiling; 0 when the frame is abandoned.
static int drawq_cl_launch(framebuffer_t *f)
{
	drawq_cl_previous_frame(f);

	cl_ulong o_data, o_pos, o_list;
	// Word 0 of drawq_data gives the used length in words. The chain stops at the first failure,
	// leaving later offsets unset, so they may be read only when placed is 1.
	int placed = place_list(f->drawq_data, (size_t)f->drawq_data[0], &o_data) &&
	             place_list(f->sector_pos, (size_t)f->sector_count, &o_pos) &&
	             place_list(f->entry_list, (size_t)f->entry_list_size, &o_list);

	cl_event up = NULL;
	int ok = placed;
	// Sends only the bytes written since the last upload, which covers new images as well as the
	// three lists. The start moves on only after success, so a failed range is sent again next
	// time.
	if (placed && f->data_upload_start < f->data_write_pos)
	{
		cl_int ret = vn_ocl.clEnqueueWriteBuffer(f->clctx.command_queue, f->data_cl, CL_FALSE,
		                                         f->data_upload_start, f->data_write_pos - f->data_upload_start,
		                                         &f->data[f->data_upload_start], 0, NULL, &up);
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("clEnqueueWriteBuffer(in drawq_run, for fb->data_cl)", ret);
			up = NULL;
			ok = 0;
		}
		else
			f->data_upload_start = f->data_write_pos;
	}
	// the lists are placed afresh every frame
	cl_data_table_remove_entry_by_host_ptr(f->drawq_data);
	cl_data_table_remove_entry_by_host_ptr(f->sector_pos);
	cl_data_table_remove_entry_by_host_ptr(f->entry_list);
	// Leaves only after the table entries are removed, so an abandoned frame doesn't leave its
	// lists behind in the table.
	if (!ok) return 0;

	// Each launch takes the next state value, giving the kernel a new seed every frame.
	const cl_int seed = (cl_int)rand_xsm32(rand_xsm32_state.fetch_add(1));
	if (up)
	{
		// The write was started without blocking, so f->data must stay unchanged until this wait
		// ends. It also makes the stamp below mark a finished upload.
		vn_ocl.clWaitForEvents(1, &up);
		vn_ocl.clReleaseEvent(up);
	}
	stamp(f, FRAME_T_DQ_UPLOADED);

	cl_kernel k = f->clctx.kernel;
	const cl_int sw = f->sector_w, ss = f->sector_size;
	if (!set_arg(k, 0, sizeof o_data, &o_data, "clSetKernelArg (in drawq_run, for drawq_data_index)") ||
	    !set_arg(k, 1, sizeof o_pos, &o_pos, "clSetKernelArg (in drawq_run, for sector_pos_index)") ||
	    !set_arg(k, 2, sizeof o_list, &o_list, "clSetKernelArg (in drawq_run, for entry_list_index)") ||
	    !set_arg(k, 3, sizeof(cl_mem), &f->data_cl, "clSetKernelArg (in drawq_run, for fb->data_cl)") ||
	    !set_arg(k, 4, sizeof(cl_mem), &f->cl_srgb, "clSetKernelArg (in drawq_run, for fb->cl_srgb)") ||
	    !set_arg(k, 5, sizeof sw, &sw, "clSetKernelArg (in drawq_run, for fb->sector_w)") ||
	    !set_arg(k, 6, sizeof ss, &ss, "clSetKernelArg (in drawq_run, for fb->sector_size)") ||
	    !set_arg(k, 7, sizeof seed, &seed, "clSetKernelArg (in drawq_run, for randseed)"))
		return 0;
	// the buffer kernel writes only inside the window, rows of w pixels
	const cl_int ow = f->w, oh = f->h;
	if (!set_arg(k, 8, sizeof ow, &ow, "clSetKernelArg (in drawq_run, for fb->w)") ||
	    !set_arg(k, 9, sizeof oh, &oh, "clSetKernelArg (in drawq_run, for fb->h)"))
		return 0;

	const size_t side = (size_t)1 << f->sector_size;
	// Rounded up to whole sectors, so a height of 1080 becomes 1088 with 16-pixel sectors. OpenCL
	// before 2.0 needs each global size to be a multiple of the local one.
	size_t global[2] = {(f->w + side - 1) / side * side, (f->h + side - 1) / side * side};
	// The work group starts as one sector and is halved until its square fits the device: side 32
	// with a limit of 256 ends at 16. Powers of two keep the global size divisible, and a failed
	// query falls back to single items.
	size_t max_wg = 0, local = side;
	if (vn_ocl.clGetDeviceInfo(f->clctx.device, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof max_wg, &max_wg, NULL) !=
	    CL_SUCCESS)
		max_wg = 1;
	while (local > 1 && local * local > max_wg) local >>= 1;
	size_t local2[2] = {local, local};

	// The event is kept for drawq_cl_previous_frame, which waits on it and releases it in the next
	// run.
	cl_int ret = vn_ocl.clEnqueueNDRangeKernel(f->clctx.command_queue, k, 2, NULL, global, local2, 0, NULL,
	                                           &f->clctx.kernel_event);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clEnqueueNDRangeKernel (in drawq_run)", ret);
		f->clctx.kernel_event = NULL;
		return 0;
	}
	// Submits the work without waiting for it, so the output is not yet complete when the run
	// returns.
	ret = vn_ocl.clFlush(f->clctx.command_queue);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clFlush (in drawq_run)", ret);
		return 0;
	}
	stamp(f, FRAME_T_DQ_FLUSHED);
	return 1;
}

void drawq_run(void)
{
	framebuffer_t *f = fb;
	if (f->drawq_data == NULL) return;

	// a run that renders nothing still empties the queue
	if (f->use_drawq == 1 && !drawq_cl_kernel_ready(f))
	{
		// The recorder is drained before emptying, or its late entries would end up in the next
		// frame.
		if (f->use_dqnq && f->dqnq_data) dqnq_drain_wait();
		drawq_reinit();
		return;
	}

	stamp(f, FRAME_T_DQ_START);
	// Must come before compiling, as entries that arrive later would be missing from the sector
	// lists.
	if (f->use_dqnq && f->dqnq_data) dqnq_drain_wait();
	drawq_compile_lists();
	stamp(f, FRAME_T_DQ_COMPILED);

	if (f->use_drawq == 2)
		drawq_soft_run();
	else if (f->use_drawq == 1)
		drawq_cl_launch(f);
	// The result of the launch is not used: an abandoned frame is dropped, and its queue is
	// emptied just like a rendered one.
	f->first_frame_done = 1;
	drawq_reinit();
}
