/*
 * Exercises the wrappers for threads, semaphores, mutexes, atomics, signals, queues, priorities
 * and timers, using real threads. Values travel back through the thread's return value, which the
 * join gives as an int, or through a shared struct that is read after the join. Creating a thread
 * reports success as 1, while the init calls report it as 0. Lower limits on elapsed time sit
 * slightly under the requested wait, and most waits that depend on another thread end with an
 * event instead of a fixed sleep.
 */
#include <gtest/gtest.h>
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"
#include "support/wait.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Hands its argument back, so that a test chooses what the join will see.
static void *return_argument(void *arg) { return arg; }

TEST(Threads, JoinReturnsLow32BitsAndNullsHandle)
{
	// A null pointer and a zero handle both give 0, the same as a thread that returned 0.
	EXPECT_EQ(vn_thread_join_and_null(NULL), 0);
	vn_thread_t h = 0;
	EXPECT_EQ(vn_thread_join_and_null(&h), 0);

	ASSERT_EQ(vn_thread_create(&h, return_argument, (void *)(intptr_t)5), 1);
	EXPECT_NE(h, (vn_thread_t)0);
	EXPECT_EQ(vn_thread_join_and_null(&h), 5);
	EXPECT_EQ(h, (vn_thread_t)0);
	EXPECT_EQ(vn_thread_join_and_null(&h), 0);

	// 0x700000009 is 7 * 2^32 + 9, and only the low half, 9, comes through the join.
	ASSERT_EQ(vn_thread_create(&h, return_argument, (void *)(intptr_t)0x700000009LL), 1);
	EXPECT_EQ(vn_thread_join_and_null(&h), 9);

	thread_handle_t t = th_thread_create(return_argument, (void *)(intptr_t)5);
	ASSERT_NE(t, (thread_handle_t)0);
	EXPECT_EQ(thread_join(t), 5);

	// Leaving through thread_exit must reach the join like a plain return, with the negative sign
	// kept.
	t = th_thread_create([](void *) -> void * { thread_exit(-3); }, NULL);
	ASSERT_NE(t, (thread_handle_t)0);
	EXPECT_EQ(thread_join(t), -3);
}

TEST(Threads, DetachedThreadAndSemaphore)
{
	static vn_sem_t sem; // outlives the detached thread's last touch
	ASSERT_EQ(vn_sem_init(&sem, 0), 0);
	ASSERT_EQ(vn_thread_create_detached(
	              [](void *) -> void *
	              {
		              for (int i = 0; i < 3; i++) vn_sem_post(&sem);
		              return NULL;
	              },
	              NULL),
	          1);
	// The thread can't be joined, so these three waits are what tells the test that it has run.
	for (int i = 0; i < 3; i++) EXPECT_EQ(vn_sem_wait(&sem), 0);
	EXPECT_EQ(sem_trywait(&sem), -1); // exactly three posts
}

// A semaphore wait that signal handlers interrupt goes on until the post (the software renderer's handshake took
// such a return for its frame being done, and copied the next frame while the last one was drawn).
TEST(Threads, SemaphoreWaitOutlastsSignalHandlers)
{
	// Static, because a signal handler must be a plain function and the lambda can't capture a
	// local.
	static std::atomic<int> handled{0};
	struct sigaction sa = {}, old = {};
	sa.sa_handler = [](int) { handled++; };
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0; // no SA_RESTART: the harder case
	ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
	struct waiter_t
	{
		vn_sem_t sem;
		// posted is set by the test, the others by the waiter. posted_at_return keeps what posted
		// was when the wait ended, which is how an early return is told from a proper one.
		std::atomic<bool> waiting{false}, posted{false}, returned{false}, posted_at_return{false};
		// -2 is neither the 0 nor the -1 that a semaphore wait can give, so a result never written
		// would show.
		std::atomic<int> result{-2};
	} w;
	ASSERT_EQ(vn_sem_init(&w.sem, 0), 0);
	vn_thread_t h = 0;
	ASSERT_EQ(vn_thread_create(
	              &h,
	              [](void *arg) -> void *
	              {
		              waiter_t *p = (waiter_t *)arg;
		              // Set just before the wait, so a first signal may still land ahead of it.
		              // That is why the test sends many.
		              p->waiting = true;
		              p->result = vn_sem_wait(&p->sem);
		              // Read straight after the wait and before returned is set, so that a later
		              // post can't hide an early return.
		              p->posted_at_return = p->posted.load();
		              p->returned = true;
		              return NULL;
	              },
	              &w),
	          1);
	ASSERT_TRUE(vn_wait_sleeping("the thread to wait", [&] { return w.waiting.load(); }));
	// signals until twenty have been handled, one a millisecond: most land in the wait
	ASSERT_TRUE(vn_wait_sleeping("twenty handled signals",
	                             [&]
	                             {
		                             // After an early return there is nothing left to interrupt.
		                             // The loop stops and the last expectation reports it.
		                             if (w.returned) return true;
		                             pthread_kill((pthread_t)h, SIGUSR1);
		                             return handled >= 20;
	                             }));
	// Must come before the post, or the waiter could wake and still read false.
	w.posted = true;
	vn_sem_post(&w.sem);
	// The join comes before the old handler is put back and the semaphore destroyed. A SIGUSR1
	// still pending for the thread would otherwise meet the old action, which by default ends the
	// process, and w lives on this stack.
	vn_thread_join_and_null(&h);
	sigaction(SIGUSR1, &old, NULL);
	vn_sem_destroy(&w.sem);
	EXPECT_EQ(w.result, 0);
	EXPECT_TRUE(w.posted_at_return) << "the wait returned before the post, after " << handled << " signals";
}

// Returns 1 if the lock was free and 0 if it was held. It unlocks only what it took, so the
// caller's count of locks stays as it was.
static void *trylock_in_thread(void *m)
{
	int got = vn_mutex_trylock((vn_mutex_t *)m);
	if (got) vn_mutex_unlock((vn_mutex_t *)m);
	return (void *)(intptr_t)got;
}

// Tries the lock from a fresh thread, since a recursive mutex would let its holder in again and
// prove nothing.
static int trylock_elsewhere(vn_mutex_t *m)
{
	vn_thread_t h;
	vn_thread_create(&h, trylock_in_thread, m);
	return vn_thread_join_and_null(&h);
}

TEST(Threads, RecursiveMutex)
{
	vn_mutex_t m;
	ASSERT_EQ(vn_mutex_init(&m), 0);
	ASSERT_EQ(vn_mutex_lock(&m), 0);
	ASSERT_EQ(vn_mutex_lock(&m), 0); // same thread again: no deadlock
	EXPECT_EQ(trylock_elsewhere(&m), 0);
	ASSERT_EQ(vn_mutex_unlock(&m), 0);
	EXPECT_EQ(trylock_elsewhere(&m), 0); // still held once
	ASSERT_EQ(vn_mutex_unlock(&m), 0);
	EXPECT_EQ(trylock_elsewhere(&m), 1);
	EXPECT_EQ(vn_mutex_destroy(&m), 0);

	vn_mutex_t *pm = vn_mutex_init_alloc();
	ASSERT_NE(pm, nullptr);
	EXPECT_EQ(vn_mutex_trylock(pm), 1);
	vn_mutex_unlock(pm);
	// Destroying also nulls the pointer, so the repeated call below finds NULL and must do
	// nothing.
	vn_mutex_destroy_free(&pm);
	EXPECT_EQ(pm, nullptr);
	vn_mutex_destroy_free(&pm);
	vn_mutex_destroy_free(NULL);
}

// What the counting threads share. guarded is a plain integer that relies on m, while the two
// atomic fields are changed with no lock held.
struct shared_counts_t
{
	vn_mutex_t *m;
	int64_t guarded;
	int32_t atomic32;
	thread_atomic_t atomic64;
};

// One round adds 1 under a doubly taken lock, 1 to atomic32 and a net -1 to atomic64 (plus 1,
// minus 2). A lost update in any of them shows in the totals.
static void *count_many(void *arg)
{
	shared_counts_t *s = (shared_counts_t *)arg;
	for (int i = 0; i < 5000; i++)
	{
		vn_mutex_lock(s->m);
		vn_mutex_lock(s->m);
		s->guarded++;
		vn_mutex_unlock(s->m);
		vn_mutex_unlock(s->m);
		vn_atomic_add_i32(&s->atomic32, 1);
		thread_atomic_int_inc(&s->atomic64);
		thread_atomic_int_sub(&s->atomic64, 2);
	}
	return NULL;
}

TEST(Threads, MutexAndAtomicsUnderContention)
{
	shared_counts_t s = {vn_mutex_init_alloc(), 0, 0, 0};
	vn_thread_t h[4];
	for (auto &t : h) ASSERT_EQ(vn_thread_create(&t, count_many, &s), 1);
	for (auto &t : h) vn_thread_join_and_null(&t);
	// Four threads of 5000 rounds make 20000, and -20000 for the cell that loses 1 a round.
	EXPECT_EQ(s.guarded, 20000);
	EXPECT_EQ(vn_atomic_load_i32(&s.atomic32), 20000);
	EXPECT_EQ(thread_atomic_int_load(&s.atomic64), -20000);
	vn_mutex_destroy_free(&s.m);
}

TEST(Threads, AtomicOperationResults)
{
	int32_t v = 5;
	// This call returns the new value, 5 + 3 = 8, unlike the thread_atomic_int calls below, which
	// return the old one.
	EXPECT_EQ(vn_atomic_add_i32(&v, 3), 8);
	vn_atomic_store_i32(&v, 5);
	EXPECT_EQ(vn_atomic_get_and_set(&v, 7), 5);
	EXPECT_EQ(vn_atomic_load_i32(&v), 7);

	thread_atomic_t c = 0;
	thread_atomic_int_store(&c, 9);
	EXPECT_EQ(thread_atomic_int_load(&c), 9);
	EXPECT_EQ(thread_atomic_int_swap(&c, 4), 9);
	// Each result is the value before the step: the cell goes 4, 5, 4, 14, -6 while the calls
	// return 4, 5, 4 and 14.
	EXPECT_EQ(thread_atomic_int_inc(&c), 4);
	EXPECT_EQ(thread_atomic_int_dec(&c), 5);
	EXPECT_EQ(thread_atomic_int_add(&c, 10), 4);
	EXPECT_EQ(thread_atomic_int_sub(&c, 20), 14);
	EXPECT_EQ(c, -6);
	EXPECT_EQ(thread_atomic_int_compare_and_swap(&c, 1, 2), -6); // no match: unchanged
	EXPECT_EQ(c, -6);
	EXPECT_EQ(thread_atomic_int_compare_and_swap(&c, -6, 2), -6);
	EXPECT_EQ(c, 2);
	int neg = -1;
	thread_atomic_int_store(&c, neg); // sign-extended into the cell
	EXPECT_EQ(c, -1LL);

	int a, b;
	thread_atomic_ptr_store(&c, &a);
	EXPECT_EQ(thread_atomic_ptr_load(&c), &a);
	EXPECT_EQ(thread_atomic_ptr_swap(&c, &b), &a);
	// The cell holds &b, so comparing with &a fails, returns &b and changes nothing. The next call
	// matches and stores NULL.
	EXPECT_EQ(thread_atomic_ptr_compare_and_swap(&c, &a, NULL), &b);
	EXPECT_EQ(thread_atomic_ptr_compare_and_swap(&c, &b, NULL), &b);
	EXPECT_EQ(thread_atomic_ptr_load(&c), nullptr);
}

TEST(Threads, SignalWait)
{
	thread_signal_t s;
	ASSERT_EQ(thread_signal_init(&s), 0);
	// A limit of 0 only polls: 0 means not raised, 1 means raised and now used up.
	EXPECT_EQ(thread_signal_wait(&s, 0), 0);
	thread_signal_raise(&s);
	EXPECT_EQ(thread_signal_wait(&s, 0), 1);
	EXPECT_EQ(thread_signal_wait(&s, 0), 0); // consumed

	double t0 = get_time_hr();
	EXPECT_EQ(thread_signal_wait(&s, 30), 0);
	EXPECT_GE(get_time_hr() - t0, 0.029);

	// Raised from another thread while waiting without limit
	vn_thread_t h;
	ASSERT_EQ(vn_thread_create(
	              &h,
	              [](void *p) -> void *
	              {
		              // The pause makes it likely that the main thread is already waiting. If the
		              // raise came first it would be kept, as shown above, and the wait would
		              // still give 1.
		              sleep_ms(10);
		              thread_signal_raise((thread_signal_t *)p);
		              return NULL;
	              },
	              &s),
	          1);
	EXPECT_EQ(thread_signal_wait(&s, -1), 1);
	vn_thread_join_and_null(&h);
	EXPECT_EQ(thread_signal_term(&s), 0);
}

// Packs a small integer into the pointer that queues and thread results carry.
static void *V(intptr_t i) { return (void *)i; }

TEST(ThreadQueue, BoundedFifo)
{
	// The queue keeps its entries in this array of the caller's, which must live until
	// thread_queue_term.
	void *values[2] = {};
	thread_queue_t q;
	ASSERT_EQ(thread_queue_init(&q, 2, values, 0), 0);
	EXPECT_EQ(thread_queue_produce(&q, V(1), 0), 0);
	EXPECT_EQ(thread_queue_produce(&q, V(2), 0), 0);
	EXPECT_EQ(thread_queue_produce(&q, V(3), 0), -1); // full: not queued
	EXPECT_EQ(thread_queue_produce(&q, V(3), 5), -1); // still full after the wait: nothing overwritten
	EXPECT_EQ(thread_queue_count(&q), 2);
	EXPECT_EQ(thread_queue_consume(&q, 0), V(1));
	EXPECT_EQ(thread_queue_produce(&q, V(4), 0), 0); // wraps around the array
	EXPECT_EQ(thread_queue_consume(&q, 0), V(2));
	EXPECT_EQ(thread_queue_consume(&q, 0), V(4));
	// An empty queue gives NULL, so a queued NULL couldn't be told from a time-out.
	EXPECT_EQ(thread_queue_consume(&q, 0), nullptr);
	EXPECT_EQ(thread_queue_consume(&q, 5), nullptr); // time-out on an empty queue
	EXPECT_EQ(thread_queue_count(&q), 0);
	thread_queue_term(&q);

	// Pre-filled array
	void *pre[4] = {V(7), V(8), V(9), NULL};
	// The count of 3 makes the first three entries ready to consume without a produce. The fourth
	// slot is free.
	ASSERT_EQ(thread_queue_init(&q, 4, pre, 3), 0);
	EXPECT_EQ(thread_queue_count(&q), 3);
	EXPECT_EQ(thread_queue_consume(&q, 0), V(7));
	EXPECT_EQ(thread_queue_consume(&q, 0), V(8));
	EXPECT_EQ(thread_queue_consume(&q, 0), V(9));
	EXPECT_EQ(thread_queue_consume(&q, 0), nullptr);
	thread_queue_term(&q);

	// A count above the capacity is clamped; a zero capacity queues nothing
	ASSERT_EQ(thread_queue_init(&q, 2, values, 5), 0);
	EXPECT_EQ(thread_queue_count(&q), 2);
	thread_queue_term(&q);
	EXPECT_EQ(thread_queue_init(&q, 0, values, 0), -1);
	// Even with no time limit both calls must return at once, since a queue without room could
	// never wake them.
	EXPECT_EQ(thread_queue_produce(&q, V(1), -1), -1);
	EXPECT_EQ(thread_queue_consume(&q, -1), nullptr);
	thread_queue_term(&q);
}

// Sizes of the queue run. A value is producer * 100000 + i with i up to QN, so the largest is
// 203000 and can't be mistaken for QSTOP.
enum
{
	QP = 3,        // producers
	QC = 3,        // consumers
	QN = 3000,     // values per producer
	QSTOP = 999999 // end marker, one per consumer
};

// Shared by all threads of the run. Each thread takes its number from a counter, and a consumer
// writes only its own entries of sum, got and ordered, so these need no lock and are read after
// the joins.
struct queue_run_t
{
	thread_queue_t q;
	std::atomic<int> next_producer{0}, next_consumer{0};
	int64_t sum[QC] = {}, got[QC] = {};
	bool ordered[QC] = {};
};

// Queues its numbered values in rising order, waiting without limit while the queue is full.
// Counting from 1 keeps 0 out, which a consumer reads as a time-out: producer 2 starts with
// 200001. A failure returns 1 to the join.
static void *queue_producer(void *arg)
{
	queue_run_t *r = (queue_run_t *)arg;
	int p = r->next_producer++;
	for (int i = 1; i <= QN; i++)
		if (thread_queue_produce(&r->q, V(p * 100000 + i), -1) != 0) return V(1);
	return NULL;
}

// Adds up what it receives until it meets one end marker, splitting each value to check its order:
// 200003 is value 3 of producer 2.
static void *queue_consumer(void *arg)
{
	queue_run_t *r = (queue_run_t *)arg;
	int c = r->next_consumer++;
	// Highest i seen so far from each producer. Gaps are normal, as other consumers take the
	// values between.
	int last[QP] = {};
	r->ordered[c] = true;
	for (;;)
	{
		// Waits without limit after an odd count of values and up to 50 ms after an even one, so
		// both kinds of wait run under load.
		intptr_t v = (intptr_t)thread_queue_consume(&r->q, (r->got[c] & 1) ? -1 : 50);
		if (v == 0) continue; // timed out, try again
		if (v == QSTOP) break;
		int p = (int)(v / 100000), i = (int)(v % 100000);
		if (p < 0 || p >= QP || i <= last[p])
			r->ordered[c] = false; // each producer's values arrive in order
		else
			last[p] = i;
		r->sum[c] += v;
		r->got[c]++;
	}
	return NULL;
}

TEST(ThreadQueue, ManyProducersAndConsumersChecksum)
{
	// Three slots for 9000 values keep producers and consumers running into a full or an empty
	// queue.
	void *values[3] = {};
	queue_run_t *r = new queue_run_t;
	ASSERT_EQ(thread_queue_init(&r->q, 3, values, 0), 0);

	vn_thread_t prod[QP], cons[QC];
	for (auto &h : cons) ASSERT_EQ(vn_thread_create(&h, queue_consumer, r), 1);
	for (auto &h : prod) ASSERT_EQ(vn_thread_create(&h, queue_producer, r), 1);
	for (auto &h : prod) EXPECT_EQ(vn_thread_join_and_null(&h), 0);
	// Queued only after the producers have been joined, so every value is ahead of the markers. A
	// consumer stops at its first one, so each gets exactly one.
	for (int i = 0; i < QC; i++) EXPECT_EQ(thread_queue_produce(&r->q, V(QSTOP), -1), 0);
	for (auto &h : cons) vn_thread_join_and_null(&h);

	int64_t sum = 0, got = 0, expected = 0;
	for (int c = 0; c < QC; c++)
	{
		sum += r->sum[c];
		got += r->got[c];
		EXPECT_TRUE(r->ordered[c]) << "consumer " << c;
	}
	// Producer p adds p * 100000 * 3000 plus 3000 * 3001 / 2 = 4501500, which makes 913504500 for
	// all three.
	for (int p = 0; p < QP; p++) expected += (int64_t)p * 100000 * QN + (int64_t)QN * (QN + 1) / 2;
	EXPECT_EQ(got, (int64_t)QP * QN);
	EXPECT_EQ(sum, expected);
	EXPECT_EQ(thread_queue_count(&r->q), 0);
	thread_queue_term(&r->q);
	delete r;
}

TEST(Threads, Priorities)
{
	errno = 0;
	// On Linux the nice value belongs to a thread, so it is asked for by thread id.
	int main_nice = getpriority(PRIO_PROCESS, gettid());
	vn_thread_t h;
	// Background work: a little below the main thread however often it is asked (a long-lived worker asks at
	// every run), whoever started the thread; a thread already at the lowest priority stays there
	const int background = main_nice + VN_NICE_BACKGROUND < 19 ? main_nice + VN_NICE_BACKGROUND : 19;
	// Each case runs in a thread of its own, because an unprivileged thread usually can't raise
	// its priority again after lowering it.
	const struct
	{
		const char *what;
		void *(*run)(void *); // the thread's nice value, -100 on a failure
		int nice;
	} cases[] = {
	    {"low",
	     [](void *) -> void *
	     {
		     int rc = vn_thread_set_priority_low();
		     return V(rc == 0 ? getpriority(PRIO_PROCESS, gettid()) : -100);
	     },
	     19},
	    {"background, asked three times",
	     [](void *) -> void *
	     {
		     // Repeated calls must not add up: the thread ends one background step below the main
		     // thread, not three.
		     for (int i = 0; i < 3; i++)
			     if (vn_thread_set_priority_background() != 0) return V(-100);
		     return V(getpriority(PRIO_PROCESS, gettid()));
	     },
	     background},
	    {"background, started by a lowered thread",
	     [](void *) -> void *
	     {
		     vn_thread_t inner;
		     // A new thread inherits its creator's nice value on Linux. The inner thread must
		     // still land on the level counted from the main thread, not one step further down.
		     vn_thread_lower_priority(1); // a creator a step lower than the main thread
		     if (vn_thread_create(
		             &inner,
		             [](void *) -> void *
		             {
			             vn_thread_set_priority_background();
			             return V(getpriority(PRIO_PROCESS, gettid()));
		             },
		             NULL) != 1)
			     return V(-100);
		     return V(vn_thread_join_and_null(&inner));
	     },
	     background},
	    {"background after low",
	     [](void *) -> void *
	     {
		     // At 19 already, the background call must not lift the thread back up to the
		     // background level.
		     vn_thread_set_priority_low();
		     vn_thread_set_priority_background();
		     return V(getpriority(PRIO_PROCESS, gettid()));
	     },
	     19},
	};
	for (const auto &c : cases)
	{
		ASSERT_EQ(vn_thread_create(&h, c.run, NULL), 1) << c.what;
		EXPECT_EQ(vn_thread_join_and_null(&h), c.nice) << c.what;
		EXPECT_EQ(getpriority(PRIO_PROCESS, gettid()), main_nice) << c.what; // only the calling thread changes
	}

	// Real-time scheduling needs privileges; either outcome is a POSIX result
	ASSERT_EQ(vn_thread_create(
	              &h, [](void *) -> void * { return V(thread_set_high_priority()); }, NULL),
	          1);
	int rc = vn_thread_join_and_null(&h);
	EXPECT_TRUE(rc == 0 || rc == EPERM) << rc;
}

TEST(Threads, TimerWait)
{
	thread_timer_t timer = thread_timer_init();
	double t0 = get_time_hr();
	// The wait is given in nanoseconds: 3000000 is 3 ms, checked against 2.9 ms.
	EXPECT_EQ(thread_timer_wait(timer, 3000000), 0);
	EXPECT_GE(get_time_hr() - t0, 0.0029);
	EXPECT_EQ(thread_timer_wait(timer, 0), 0);
	thread_timer_term(timer);
}
