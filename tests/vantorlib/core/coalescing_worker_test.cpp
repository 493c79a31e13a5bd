#include <gtest/gtest.h>
#include "vantorlib/core/coalescing_worker.h"
#include "support/wait.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct probe_t
{
	std::atomic<int> requested{0}; // the last request number made
	std::atomic<int> seen{0};      // the request number the latest run started after
	std::atomic<int> runs{0};
	std::atomic<int> inside{0}, most_inside{0};
};

void probe_job(void *arg)
{
	probe_t *p = (probe_t *)arg;
	const int now = ++p->inside;
	int m = p->most_inside.load();
	while (now > m && !p->most_inside.compare_exchange_weak(m, now))
	{
	}
	p->seen = p->requested.load();
	p->runs++;
	std::this_thread::yield();
	p->inside--;
}
} // namespace

// Requests from several threads at once: no run overlaps another, the last request is always served, and the
// runs are merged (never more runs than requests).
TEST(CoalescingWorker, ServesEveryRequestWithOneRunnerAtATime)
{
	probe_t p;
	vn_coalescing_worker_t w;
	vn_worker_init(&w, probe_job, &p, 0);
	std::vector<std::thread> callers;
	const int per_thread = 2000, threads = 4;
	for (int t = 0; t < threads; t++)
		callers.emplace_back(
		    [&]
		    {
			    for (int i = 0; i < per_thread; i++)
			    {
				    p.requested++;
				    EXPECT_EQ(vn_worker_request(&w), 1);
			    }
		    });
	for (auto &c : callers) c.join();
	vn_worker_wait_idle(&w);
	EXPECT_EQ(p.seen.load(), threads * per_thread);
	EXPECT_EQ(p.most_inside.load(), 1);
	EXPECT_GE(p.runs.load(), 1);
	EXPECT_LE(p.runs.load(), threads * per_thread);
	EXPECT_EQ(vn_worker_busy(&w), 0);

	// A request after idle runs again
	p.requested++;
	const int before = p.runs.load();
	vn_worker_request(&w);
	vn_worker_wait_idle(&w);
	EXPECT_EQ(p.runs.load(), before + 1);
	EXPECT_EQ(p.seen.load(), p.requested.load());
	vn_worker_stop(&w);
}

namespace
{
struct gate_t
{
	std::atomic<int> entered{0}, release{0}, runs{0};
};
void gated_job(void *arg)
{
	gate_t *g = (gate_t *)arg;
	g->entered = 1;
	vn_wait_until(
	    "the job's release", [g]() { return g->release.load() != 0; }, []() { std::this_thread::yield(); });
	g->runs++;
}
} // namespace

// Requests made while the job runs merge into exactly one more run; stop serves it, joins and refuses more.
TEST(CoalescingWorker, MergesRequestsWhileRunningAndStopsCleanly)
{
	gate_t g;
	vn_coalescing_worker_t w;
	vn_worker_init(&w, gated_job, &g, 1);
	EXPECT_EQ(vn_worker_busy(&w), 0);
	vn_worker_request(&w);
	EXPECT_TRUE(vn_wait_until(
	    "the job to run", [&]() { return g.entered.load() != 0; }, []() { std::this_thread::yield(); }));
	for (int i = 0; i < 10; i++) EXPECT_EQ(vn_worker_request(&w), 1); // never waits for the running job
	EXPECT_EQ(vn_worker_busy(&w), 1);
	g.release = 1;
	vn_worker_stop(&w);
	EXPECT_EQ(g.runs.load(), 2);
	EXPECT_EQ(w.thread, (vn_thread_t)0);
	EXPECT_EQ(vn_worker_request(&w), 0);
	EXPECT_EQ(g.runs.load(), 2);
	vn_worker_stop(&w); // a second stop is harmless
}

// A worker that was never asked to run stops at once without a thread.
TEST(CoalescingWorker, StopsWithoutEverRunning)
{
	gate_t g;
	g.release = 1;
	vn_coalescing_worker_t w;
	vn_worker_init(&w, gated_job, &g, 0);
	vn_worker_stop(&w);
	EXPECT_EQ(g.runs.load(), 0);
}

// A halt drops what is pending, waits for the running job and joins; a later request starts a new thread.
TEST(CoalescingWorker, HaltDropsPendingRequestsAndAllowsANewStart)
{
	gate_t g;
	vn_coalescing_worker_t w;
	vn_worker_init(&w, gated_job, &g, 0);
	vn_worker_halt(&w); // never started: nothing to do
	vn_worker_request(&w);
	EXPECT_TRUE(vn_wait_until(
	    "the job to run", [&]() { return g.entered.load() != 0; }, []() { std::this_thread::yield(); }));
	vn_worker_request(&w); // merged into a run that the halt drops
	std::thread halter([&w] { vn_worker_halt(&w); });
	// refused once the halt began
	EXPECT_TRUE(vn_wait_until(
	    "a request refused", [&]() { return vn_worker_request(&w) != 1; }, []() { std::this_thread::yield(); }));
	g.release = 1;
	halter.join();
	EXPECT_EQ(g.runs.load(), 1);
	EXPECT_EQ(w.thread, (vn_thread_t)0);
	EXPECT_EQ(vn_worker_busy(&w), 0);

	EXPECT_EQ(vn_worker_request(&w), 1);
	vn_worker_wait_idle(&w);
	EXPECT_EQ(g.runs.load(), 2);
	EXPECT_NE(w.thread, (vn_thread_t)0);
	vn_worker_stop(&w);
}
