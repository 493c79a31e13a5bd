// What a run takes, for the tests and benchmarks that compare it with what was estimated: the heap's peak while it
// runs, and threads that keep the processors busy meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void); // the sanitizer runtime's (GCC ships no header)
#else
#include <malloc.h>
#endif

// Bytes the heap holds now: the sanitizer's count under one (it takes every allocation), else malloc's.
inline size_t vn_heap_bytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	return __sanitizer_get_current_allocated_bytes();
#else
	const struct mallinfo2 m = mallinfo2();
	return m.uordblks + m.hblkhd;
#endif
}

// The heap's peak from its construction to stop(), beyond what it held then: looked at every 100 µs by a thread of
// its own and at every vn_heap_peak::note() (from any thread, as a hook the run calls).
struct vn_heap_peak
{
	inline static std::atomic<size_t> peak{0};
	size_t before;
	std::atomic<bool> done{false};
	std::thread watch;

	vn_heap_peak() : before(vn_heap_bytes())
	{
		peak = before;
		watch = std::thread(
		    [this]()
		    {
			    while (!done.load())
			    {
				    note();
				    std::this_thread::sleep_for(std::chrono::microseconds(100));
			    }
		    });
	}
	~vn_heap_peak() { stop(); }

	static void note()
	{
		const size_t now = vn_heap_bytes();
		size_t p = peak.load(std::memory_order_relaxed);
		while (now > p && !peak.compare_exchange_weak(p, now, std::memory_order_relaxed))
		{
		}
	}

	// The peak's bytes beyond those at the start.
	double stop()
	{
		if (watch.joinable())
		{
			done = true;
			watch.join();
			note();
		}
		return (double)(peak.load() - before);
	}
};

// count threads that spin until the object goes, at the priority of the thread that makes it.
struct vn_busy_threads
{
	std::atomic<bool> stop{false};
	std::vector<std::thread> threads;

	explicit vn_busy_threads(int count)
	{
		for (int k = 0; k < count; k++)
			threads.emplace_back(
			    [this]()
			    {
				    volatile double v = 1.;
				    while (!stop.load(std::memory_order_relaxed)) v = v * 1.0000001 + 1e-9;
			    });
	}
	~vn_busy_threads()
	{
		stop = true;
		for (std::thread &t : threads) t.join();
	}
};
