#include "vantorlib/graphics/opencl_context.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/opencl_errors.h"

// Device types a context may be made on: GPUs, and CPUs too when VN_OPENCL_DEVICE=cpu.
static cl_device_type accepted_device_types(void)
{
	const char *s = getenv("VN_OPENCL_DEVICE");
	if (s && strcmp(s, "cpu") == 0) return CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU;
	return CL_DEVICE_TYPE_GPU;
}

int init_cl_context(clctx_t *c, int share_gl)
{
	int ret = clewInit();
	if (ret != 0)
	{
		wrfprintf(stderr, "clewInit() failed with code %d\n", ret);
		return CLEW_LOAD_FAILED;
	}

	cl_platform_id platforms[16];
	cl_uint platform_count = 0;
	ret = vn_ocl.clGetPlatformIDs(16, platforms, &platform_count);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clGetPlatformIDs (in init_cl_context)", ret);
		return ret;
	}
	if (platform_count > 16) platform_count = 16;

	// the first platform that reports a device
	cl_device_type types = accepted_device_types();
	cl_device_id devices[16];
	cl_uint device_count = 0, ip = 0;
	ret = CL_DEVICE_NOT_FOUND;
	for (ip = 0; ip < platform_count; ip++)
	{
		device_count = 0;
		ret = vn_ocl.clGetDeviceIDs(platforms[ip], types, 16, devices, &device_count);
		if (ret == CL_SUCCESS && device_count > 0) break;
	}
	if (ret == CL_SUCCESS && device_count == 0) ret = CL_DEVICE_NOT_FOUND;
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clGetDeviceIDs (in init_cl_context)", ret);
		return ret;
	}
	if (device_count > 16) device_count = 16;

	c->device = devices[0];

	if (share_gl)
	{
		ret = init_cl_context_from_gl(c, platforms[ip]);
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("init_cl_context_from_gl (in init_cl_context)", ret);
			return ret;
		}
	}
	else
	{
		c->context = vn_ocl.clCreateContext(NULL, device_count, devices, NULL, NULL, &ret);
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("clCreateContext (in init_cl_context)", ret);
			return ret;
		}
	}

	c->command_queue = vn_ocl.clCreateCommandQueue(c->context, c->device, CL_QUEUE_PROFILING_ENABLE, &ret);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clCreateCommandQueue (in init_cl_context)", ret);
		return ret;
	}

	return CL_SUCCESS;
}

int init_cl_context_from_gl(clctx_t *c, cl_platform_id platform)
{
	int ret = clewInit();
	if (ret != 0)
	{
		wrfprintf(stderr, "clewInit() failed with code %d\n", ret);
		return CLEW_LOAD_FAILED;
	}

	// No OpenGL context is shared with OpenCL in this build: it fails as when the GL-sharing extension is missing.
	wrfprintf(stderr, "In init_cl_context_from_gl(): clGetGLContextInfoKHR not found\n");
	return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
}

void deinit_clctx(clctx_t *c, int with_program)
{
	if (clewInit() != 0) return;

	if (with_program)
	{
		if (c->kernel) vn_ocl.clReleaseKernel(c->kernel);
		if (c->program) vn_ocl.clReleaseProgram(c->program);
	}
	if (c->command_queue) vn_ocl.clReleaseCommandQueue(c->command_queue);
	if (c->context) vn_ocl.clReleaseContext(c->context);
}

static std::atomic<int> opencl_known_good{0};

static void check_opencl_once(void)
{
	clctx_t c;
	memset(&c, 0, sizeof c);
	int ret = init_cl_context(&c, 0);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("check_opencl", ret);
		return;
	}

	deinit_clctx(&c, 0);
	opencl_known_good = 1;
}

int check_opencl(void)
{
	static std::once_flag once;
	std::call_once(once, check_opencl_once);
	return opencl_known_good;
}

int init_fb_cl(void)
{
	if (fb->clctx.command_queue)
	{
		if (fb->data_cl) vn_ocl.clReleaseMemObject(fb->data_cl);
		vn_ocl.clReleaseCommandQueue(fb->clctx.command_queue);
		vn_ocl.clReleaseContext(fb->clctx.context);
		fb->data_cl = NULL;
		fb->data_cl_as = 0;
		fb->clctx.command_queue = NULL;
		fb->clctx.context = NULL;
	}

	// Unshared: the draw queue's kernel writes into a buffer that the presentation copies.
	int ret = init_cl_context(&fb->clctx, 0);
	if (ret != CL_SUCCESS) print_cl_failure("init_cl_context", ret);

	return ret;
}

framebuffer_t *init_framebuffer_cl(clctx_t *c)
{
	if (fb->clctx.command_queue == NULL) fb->clctx = *c;

	return fb;
}

void cl_make_srgb_tex(void)
{
	if (clewInit() != 0) return;

	cl_bool sync = CL_FALSE;
	int ret =
	    vn_ocl.clGetDeviceInfo(fb->clctx.device, CL_DEVICE_PREFERRED_INTEROP_USER_SYNC, sizeof sync, &sync, NULL);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clGetDeviceInfo (in cl_make_srgb_tex())", ret);
		return;
	}
	fb->interop_user_sync = sync != CL_FALSE;
}
