// The software renderer of the draw queue: a worker thread that renders the compiled queue into the output.
#pragma once

// Hands the compiled queue of the current framebuffer to the worker.
void drawq_soft_run(void);
// Waits for the pending frame, when there is one.
void drawq_soft_finish(void);
// Stops and joins the worker; nothing when it was never started.
void drawq_soft_quit(void);
