// The message ring: a bounded queue of text slots, each with a sequence number telling whose turn it is (the
// producer of position p finds sequence p, the consumer finds p + 1). A slot stores its sequence less its own
// index, so that the zero-filled ring is the empty one and needs no set-up.
#include "vantorlib/core/msg_ring.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "vantorlib/core/log.h"

static_assert((MSG_RING_SLOTS & (MSG_RING_SLOTS - 1)) == 0, "the slot count is a power of two");

namespace
{
struct slot_t
{
	std::atomic<uint64_t> seq{0}; // sequence - slot index
	FILE *stream = nullptr;
	char text[MSG_RING_TEXT_LEN] = {};
};

struct ring_t
{
	slot_t slot[MSG_RING_SLOTS];
	std::atomic<uint64_t> head{0}; // next position to post to
	uint64_t tail = 0;             // next position to print, under drain_mutex
	std::atomic<uint64_t> dropped{0};
	uint64_t dropped_told = 0; // under drain_mutex
	std::mutex drain_mutex;
};

constinit ring_t ring; // in place before any constructor runs

inline uint64_t slot_index(uint64_t pos) { return pos & (MSG_RING_SLOTS - 1); }
} // namespace

int msg_ring_printf(FILE *stream, const char *format, ...)
{
	if (stream == NULL || format == NULL) return 0;
	uint64_t pos = ring.head.load(std::memory_order_relaxed);
	slot_t *sl;
	for (;;)
	{
		sl = &ring.slot[slot_index(pos)];
		const uint64_t seq = sl->seq.load(std::memory_order_acquire) + slot_index(pos);
		const int64_t diff = (int64_t)(seq - pos);
		if (diff == 0)
		{
			if (ring.head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
		}
		else if (diff < 0)
		{
			ring.dropped.fetch_add(1, std::memory_order_relaxed); // full: the oldest is not printed yet
			return 0;
		}
		else
			pos = ring.head.load(std::memory_order_relaxed);
	}
	sl->stream = stream;
	va_list args;
	va_start(args, format);
	vsnprintf(sl->text, sizeof sl->text, format, args);
	va_end(args);
	sl->seq.store(pos + 1 - slot_index(pos), std::memory_order_release);
	return 1;
}

int msg_ring_drain(void)
{
	std::lock_guard<std::mutex> lock(ring.drain_mutex);
	int printed = 0;
	for (;;)
	{
		const uint64_t i = slot_index(ring.tail);
		slot_t *sl = &ring.slot[i];
		if (sl->seq.load(std::memory_order_acquire) + i != ring.tail + 1) break; // empty, or being written
		wrfprintf(sl->stream, "%s", sl->text);
		sl->seq.store(ring.tail + MSG_RING_SLOTS - i, std::memory_order_release);
		ring.tail++;
		printed++;
	}
	const uint64_t dropped = ring.dropped.load(std::memory_order_relaxed);
	if (dropped != ring.dropped_told)
	{
		wrfprintf(stderr, "%llu messages were dropped, the message ring being full\n",
		          (unsigned long long)(dropped - ring.dropped_told));
		ring.dropped_told = dropped;
	}
	return printed;
}

uint64_t msg_ring_dropped(void) { return ring.dropped.load(std::memory_order_relaxed); }
