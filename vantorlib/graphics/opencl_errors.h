// Names of OpenCL and clFFT status codes, and the one-line report of a failed call.
#pragma once

// The constant name of an OpenCL, extension or clFFT status code; "Unknown OpenCL error" for any other code.
const char *get_cl_error_string(int code);

// Prints "<description> failed (err <code>: <name>)" to standard error, the description naming the call and its
// caller, as "clCreateContext (in init_cl_context)".
void print_cl_failure(const char *description, int code);
