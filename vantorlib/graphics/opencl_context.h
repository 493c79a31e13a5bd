// OpenCL context and command queue on the first GPU device, the process-wide availability test, and the
// framebuffer's own context. Every OpenCL call goes through the run-time loader; functions return the OpenCL status
// (0 success, CLEW_LOAD_FAILED when the library cannot be loaded) and print each failure themselves.
#pragma once

#include "vantorlib/platform/opencl_loader.h"
#include "vantorlib/graphics/cl_types.h"
#include "vantorlib/graphics/framebuffer.h"

// Fills device, context and command_queue (in order, with profiling) of c. The device is the first GPU of the
// first platform that has one; with the environment variable VN_OPENCL_DEVICE=cpu a CPU device counts too.
// With share_gl the context is shared with the current OpenGL context, which this build cannot do.
int init_cl_context(clctx_t *c, int share_gl);
// The GL-sharing part of the above: fills device and context. Always fails here (no GL sharing is built).
int init_cl_context_from_gl(clctx_t *c, cl_platform_id platform);
// Releases kernel then program when with_program is set, then command_queue and context. Fields are kept.
void deinit_clctx(clctx_t *c, int with_program);

// 1 when a context can be created, else 0; tries once per process, a failure reported once.
int check_opencl(void);

// (Re)creates the framebuffer's context, unshared; the status of the creation.
int init_fb_cl(void);
// When the framebuffer's clctx_t has no command queue copies *c into it; returns the framebuffer.
framebuffer_t *init_framebuffer_cl(clctx_t *c);
// Reads the device's preferred interop user sync into the framebuffer; no GL texture is shared in this build, so
// cl_srgb stays null.
void cl_make_srgb_tex(void);
