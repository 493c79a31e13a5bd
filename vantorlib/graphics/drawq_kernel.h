// The draw queue's OpenCL program: the kernels "draw_queue_srgb_kernel" (into an image) and
// "draw_queue_srgb_buf_kernel" (into a buffer of w x h pixels, two more arguments w and h), generated from
// drawq_types.h and drawq_kernel.cl by tools/gen_drawq_kernel.py.
#pragma once

extern const char drawq_kernel_source[];
