// Recording the live output: a lock-free ring filled by the audio callback, drained by a writer thread into a WAV.
#include "app/engine/live_output.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/files.h"
#include "vantorlib/core/log.h"

// Counted in stereo frames, so each index into the float array below is a frame index times 2.
static const int64_t RING = LIVE_OUTPUT_RING_FRAMES;
static const uint64_t WAV_DATA_MAX = 0xFFFFFFFFULL - 36; // the RIFF size must fit in 32 bits

// The ring: frames [read, write) hold samples; only the callback moves write, only the writer moves read.
static float ring[RING * 2];
// Both are running frame counts that never wrap at RING; the slot is the count % RING. Equal
// counts mean empty and a difference of RING means full, so no slot is kept free to tell them
// apart.
static std::atomic<int64_t> ring_write{0}, ring_read{0};

static std::atomic<int> rec_on{0};        // the callback may push
static std::atomic<int> rec_stage{1};     // 0 before the limiter, 1 after
static std::atomic<int> rec_suspended{0}; //
// Set before rec_on is tested again and cleared after the copy, so live_output_stop can wait out a
// push that got past the test.
static std::atomic<int> pushing{0};       // the callback is inside live_output_push
static std::atomic<int> writer_stop{0};
static std::atomic<int64_t> frames_written{0}, frames_dropped{0};

// Main thread only.
static vn_thread_t writer;
// While the writer thread runs it alone uses the stream; the main thread touches it only before
// the thread is created and after the join.
static FILE *out_file;
static char *out_tmp;
static std::string out_path;
// 1 while all is well, 0 once a write failed, 2 when the size limit was reached. A 0 sticks for
// the rest of the recording, and only 0 makes live_output_stop fail the file.
static int write_ok;

static int write_frames(const float *p, int64_t n)
{
	if (std::endian::native == std::endian::little)
		return fwrite(p, sizeof(float) * 2, (size_t)n, out_file) == (size_t)n;
	for (int64_t i = 0; i < 2 * n; i++)
	{
		uint32_t u;
		memcpy(&u, &p[i], 4);
		if (fwrite_LE32(out_file, u) != 4) return 0;
	}
	return 1;
}

// Writes what the ring holds; 0 when nothing was there.
static int drain_ring(void)
{
	const int64_t r = ring_read.load(std::memory_order_relaxed);
	// Acquire pairs with the release store in live_output_push, so the samples below w are visible
	// before they are read.
	const int64_t w = ring_write.load(std::memory_order_acquire);
	if (w == r) return 0;
	int64_t n = w - r;
	// Whole 8-byte frames still fitting: an empty file has room for 4294967259 / 8 = 536870907 of
	// them, about 3 h 23 min at 44.1 kHz.
	const uint64_t room = (WAV_DATA_MAX - (uint64_t)frames_written.load() * 8) / 8;
	if ((uint64_t)n > room)
	{
		if (write_ok == 1)
			wrfprintf(stderr, "The live output file '%s' is full, the rest is not written.\n",
			          out_path.c_str());
		frames_dropped += n - (int64_t)room;
		if (write_ok == 1) write_ok = 2; // said once, the file stays valid
		n = (int64_t)room;
	}
	// A run crossing the end of the ring is written in two parts: with r = 262140 and 10 frames,
	// first is 4 and the other 6 come from the ring's start.
	const int64_t start = r % RING;
	const int64_t first = n < RING - start ? n : RING - start;
	int ok = write_frames(&ring[start * 2], first);
	if (ok && n > first) ok = write_frames(ring, n - first);
	if (!ok) write_ok = 0;
	frames_written += n;
	// Moves to w rather than r + n, so frames cut off by the size limit leave the ring too.
	// Release comes after the write, since the callback may reuse the slots from here on.
	ring_read.store(w, std::memory_order_release);
	return 1;
}

// A loop for the recording's life rather than a coalescing job: its producer is the audio callback, which may take
// no lock and wake nobody, so the writer looks at the ring every few milliseconds instead of being requested.
static void *writer_main(void *)
{
	for (;;)
	{
		// Read before draining: if stop was already set and the ring is then empty, no later frame
		// can be left behind. Reading it afterwards could miss frames pushed in between.
		const int stop = writer_stop.load();
		if (drain_ring() == 0)
		{
			if (stop) break;
			sleep_ms(5);
		}
	}
	return NULL;
}

// Writes the 44-byte header at the current file position: first with size 0 to reserve the space,
// then again over it once the size is known.
static int write_header(uint64_t data_bytes, int samplerate)
{
	size_t w = 0;
	w += fwrite("RIFF", 1, 4, out_file);
	w += fwrite_LE32(out_file, (uint32_t)(data_bytes + 36));
	w += fwrite("WAVEfmt ", 1, 8, out_file);
	w += fwrite_LE32(out_file, 16);
	w += fwrite_LE16(out_file, 3); // IEEE float
	w += fwrite_LE16(out_file, 2);
	w += fwrite_LE32(out_file, (uint32_t)samplerate);
	w += fwrite_LE32(out_file, (uint32_t)samplerate * 8);
	w += fwrite_LE16(out_file, 8);
	w += fwrite_LE16(out_file, 32);
	w += fwrite("data", 1, 4, out_file);
	w += fwrite_LE32(out_file, (uint32_t)data_bytes);
	return w == 44;
}

static int rec_samplerate;

int live_output_start(const char *path, int samplerate, int unnormalised)
{
	if (writer) live_output_stop();
	if (path == NULL || path[0] == 0) return 0;
	// The upper limit keeps the header's bytes per second, samplerate * 8, within 32 bits.
	if (samplerate <= 0 || samplerate > 0x1FFFFFFF)
	{
		wrfprintf(stderr, "live_output_start(): a sample rate of %d Hz can't be written, '%s' not started.\n",
		          samplerate, path);
		return 0;
	}
	out_file = vn_save_stream_open(path, &out_tmp, "live_output_start");
	if (out_file == NULL) return 0;
	out_path = path;
	rec_samplerate = samplerate;
	write_ok = write_header(0, samplerate);
	// The counters can be reset plainly because rec_on is still 0 and the writer thread doesn't
	// exist yet.
	frames_written = 0;
	frames_dropped = 0;
	ring_read = 0;
	ring_write = 0;
	writer_stop = 0;
	if (vn_thread_create(&writer, writer_main, NULL) != 1 || writer == 0)
	{
		writer = 0;
		vn_save_stream_close(out_file, 0, path, out_tmp, NULL);
		out_file = NULL;
		out_tmp = NULL;
		wrfprintf(stderr, "live_output_start(): the writer thread didn't start, '%s' not written.\n", path);
		return 0;
	}
	rec_stage = unnormalised ? 0 : 1;
	rec_suspended = 0;
	// Set last, so a callback that sees it also sees the stage, the suspend flag and the reset
	// counters.
	rec_on.store(1, std::memory_order_seq_cst);
	return 1;
}

int live_output_stop(void)
{
	if (writer == 0) return 0;
	// The callback stores pushing and then reads rec_on, while this stores rec_on and then reads
	// pushing. With sequential consistency at least one side sees the other, so no push can slip
	// in after the wait.
	rec_on.store(0, std::memory_order_seq_cst);
	while (pushing.load(std::memory_order_seq_cst)) sleep_ms(0); // a push in flight finishes first
	writer_stop = 1;
	vn_thread_join_and_null(&writer);

	const uint64_t bytes = (uint64_t)frames_written.load() * 8;
	int ok = write_ok != 0 && fflush(out_file) == 0 && fseek(out_file, 0, SEEK_SET) == 0 &&
	         write_header(bytes, rec_samplerate);
	if (!ok)
		wrfprintf(stderr, "live_output_stop(): %s of '%s' failed.\n",
		          write_ok == 0 ? "writing the samples" : "completing the header", out_path.c_str());
	ok = vn_save_stream_close(out_file, ok, out_path.c_str(), out_tmp, "live_output_stop");
	out_file = NULL;
	out_tmp = NULL;
	rec_suspended = 0;
	if (frames_dropped.load() > 0)
		wrfprintf(stderr, "live_output_stop(): %lld frames of the live output could not be written in time.\n",
		          (long long)frames_dropped.load());
	return ok;
}

void live_output_suspend(int suspend)
{
	if (writer) rec_suspended = suspend ? 1 : 0;
}

int live_output_recording(void) { return writer != 0; }
int live_output_suspended(void) { return rec_suspended.load(); }
int64_t live_output_frames_written(void) { return frames_written.load(); }
int64_t live_output_frames_dropped(void) { return frames_dropped.load(); }

void live_output_push(const float *frames, int count, int stage)
{
	if (rec_on.load(std::memory_order_relaxed) == 0 || frames == NULL || count <= 0) return;
	pushing.store(1, std::memory_order_seq_cst);
	// This second test of rec_on is the one that counts; the relaxed one above only spares idle
	// buffers the handshake.
	if (rec_on.load(std::memory_order_seq_cst) && rec_stage.load(std::memory_order_relaxed) == stage &&
	    rec_suspended.load(std::memory_order_relaxed) == 0)
	{
		const int64_t w = ring_write.load(std::memory_order_relaxed);
		const int64_t r = ring_read.load(std::memory_order_acquire);
		int64_t n = count;
		// When space runs short the buffer's tail is dropped: with 262000 frames waiting, 144 are
		// free, so of 512 offered 368 are counted as dropped.
		if (n > RING - (w - r))
		{
			frames_dropped.fetch_add(n - (RING - (w - r)), std::memory_order_relaxed);
			n = RING - (w - r);
		}
		const int64_t start = w % RING;
		const int64_t first = n < RING - start ? n : RING - start;
		memcpy(&ring[start * 2], frames, (size_t)first * 2 * sizeof(float));
		if (n > first) memcpy(ring, frames + first * 2, (size_t)(n - first) * 2 * sizeof(float));
		ring_write.store(w + n, std::memory_order_release);
	}
	pushing.store(0, std::memory_order_seq_cst);
}

void live_output_request_start(int samplerate, int unnormalised)
{
	char *path = save_file_dialog("WAV files\x01*.wav\x01");
	if (path == NULL) return;
	live_output_start(path, samplerate, unnormalised);
	free(path);
}

void live_output_request_suspend(void)
{
	if (live_output_recording()) live_output_suspend(!live_output_suspended());
}

void live_output_frame_keys(void)
{
	// The exchange takes the key press as it reads it, so one press acts once.
	if (key[KEY_SAVE_LIVE].exchange(0)) live_output_request_start(SOUND_SAMPLERATE, key[KEY_UNNORMALISED].load());
	if (key[KEY_SUSPEND_LIVE_OUT].exchange(0)) live_output_request_suspend();
}
