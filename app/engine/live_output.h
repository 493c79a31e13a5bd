// Recording the live output to a file while it plays. The audio callback only copies each buffer into a lock-free
// ring (one producer, one consumer); a writer thread drains the ring into a 32-bit float stereo WAV, streamed
// through a temporary file that replaces the target when the recording ends.
#pragma once

#include <cstdint>

// The ring holds this many stereo frames (about 5.9 s at 44.1 kHz); what does not fit is dropped and counted.
static const int64_t LIVE_OUTPUT_RING_FRAMES = 1 << 18;

// Starts recording at samplerate Hz into path (a recording in progress is ended first). With unnormalised set the
// frames are taken before the limiter and the clipping. 1 when the file was opened and the writer runs, else 0
// after a message.
int live_output_start(const char *path, int samplerate, int unnormalised);
// Ends the recording: the writer drains what is left, completes the header and puts the file in place. 1 when a
// file was written, 0 when nothing recorded or the write failed (the old file is then kept).
int live_output_stop(void);
// Suspends (1) or resumes (0) the recording; nothing while none runs.
void live_output_suspend(int suspend);
int live_output_recording(void); // 1 while a recording runs (suspended or not)
int live_output_suspended(void);
// The frames written so far and the frames dropped because the ring was full, for the current or last recording.
int64_t live_output_frames_written(void);
int64_t live_output_frames_dropped(void);

// Audio thread: offers frames interleaved stereo frames taken before (stage 0) or after (stage 1) the limiter and
// the clipping; they go into the ring only when a recording of that stage runs and is not suspended. Never blocks,
// never allocates.
void live_output_push(const float *frames, int count, int stage);
