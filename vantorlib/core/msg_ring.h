// Messages from threads that must never wait or allocate (the audio callback): a fixed ring of fixed-size text
// slots filled without a lock, printed later through wrfprintf by the thread that drains it (the main loop, or a
// test). Any number of threads may post; a message that finds the ring full is dropped and counted.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int MSG_RING_SLOTS = 64;     // messages held at most (a power of two)
constexpr int MSG_RING_TEXT_LEN = 256; // bytes of a slot's text; longer messages are cut to fit

// printf into a free slot, for stream (stdout or stderr) once drained. Never blocks, never allocates. Returns 1
// when posted, 0 when the ring was full (the message is then dropped and counted) or stream is NULL.
int msg_ring_printf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Prints every posted message in posting order through wrfprintf, then a line telling how many were dropped
// since the last drain, if any. Returns the number printed (the drop line not counted). Drains are serialised
// among themselves; posting goes on meanwhile.
int msg_ring_drain(void);

// Messages dropped since start-up.
uint64_t msg_ring_dropped(void);
