/*
 * Wraps POSIX threads, mutexes and semaphores, and builds events and a bounded pointer queue on
 * them. An event is a flag guarded by a mutex, with a condition variable to wake its waiter; the
 * flag stays raised until a wait consumes it. The queue borrows the mutex and condition of one
 * event and the condition of another, so that producers and consumers sleep apart but share one
 * lock. Time-outs are turned into absolute deadlines on the monotonic clock, which the condition
 * variables must therefore also use. Events and queues must be initialised before use and
 * terminated when no thread uses them.
 */
#include "vantorlib/core/threads.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

// An int given to thread_exit comes back unchanged: -1 is widened to a pointer with all bits set,
// and its low 32 bits are -1 again.
static int32_t low_32_bits(void *result) { return (int32_t)(uint32_t)(uintptr_t)result; }

// ---- vn_ threads ----

int vn_thread_create(vn_thread_t *handle, vn_thread_func_t function, void *argument)
{
	if (pthread_create(handle, NULL, function, argument) != 0)
	{
		*handle = 0;
		return 0;
	}
	return 1;
}

int vn_thread_create_stack(vn_thread_t *handle, vn_thread_func_t function, void *argument, size_t stack_bytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	stack_bytes = 0;
#endif
	if (stack_bytes == 0) return vn_thread_create(handle, function, argument);
	pthread_attr_t attr;
	if (pthread_attr_init(&attr) != 0)
	{
		*handle = 0;
		return 0;
	}
	// A stack size the system refuses stops the chain before a thread is started. The attributes
	// can go in either case, as a running thread no longer needs them.
	const int made = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
	                 pthread_create(handle, &attr, function, argument) == 0;
	pthread_attr_destroy(&attr);
	if (!made) *handle = 0;
	return made;
}

int vn_thread_create_detached(vn_thread_func_t function, void *argument)
{
	pthread_t h;
	if (pthread_create(&h, NULL, function, argument) != 0) return 0;
	return pthread_detach(h) == 0;
}

int vn_thread_detach(vn_thread_t handle) { return pthread_detach(handle) == 0; }

int vn_thread_join_and_null(vn_thread_t *handle)
{
	if (handle == NULL || *handle == 0) return 0;

	void *result = NULL;
	int rc = pthread_join(*handle, &result);
	*handle = 0;
	// A result of 0 is ambiguous: the thread may have returned 0, the join may have failed, or
	// there was no thread.
	return rc == 0 ? low_32_bits(result) : 0;
}

int vn_thread_lower_priority(int steps)
{
	// On Linux the nice value belongs to the thread (threads it starts inherit it); the kernel clamps it to the
	// lowest priority (19)
	pid_t tid = gettid();
	// -1 is a valid nice value as well as the error result, so errno is cleared first and tested
	// afterwards.
	errno = 0;
	int nice = getpriority(PRIO_PROCESS, tid);
	if (nice == -1 && errno) nice = 0;
	return setpriority(PRIO_PROCESS, tid, nice + steps);
}

// Nice values run from -20 to 19, so 39 steps reach the lowest priority from any start.
int vn_thread_set_priority_low(void) { return vn_thread_lower_priority(39); }

int vn_thread_set_priority_background(void)
{
	// the main thread's id is the process's
	errno = 0;
	int main_nice = getpriority(PRIO_PROCESS, getpid());
	if (main_nice == -1 && errno) main_nice = 0;
	errno = 0;
	int nice = getpriority(PRIO_PROCESS, gettid());
	if (nice == -1 && errno) nice = 0;
	// With the main thread at 0 the target is 2: a thread at 0 is raised by 2, one at 5 is left
	// alone. With the main thread at 18 the target stops at 19.
	const int target = main_nice + VN_NICE_BACKGROUND < 19 ? main_nice + VN_NICE_BACKGROUND : 19;
	return nice < target ? vn_thread_lower_priority(target - nice) : 0;
}

// ---- Mutexes ----

int vn_mutex_init(vn_mutex_t *m)
{
	pthread_mutexattr_t attr;
	int rc = pthread_mutexattr_init(&attr);
	if (rc) return rc;
	// The owner may lock a recursive mutex again without deadlock, but must unlock it as many
	// times as it locked it.
	rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	if (rc == 0) rc = pthread_mutex_init(m, &attr);
	pthread_mutexattr_destroy(&attr);
	return rc;
}

int vn_mutex_lock(vn_mutex_t *m) { return pthread_mutex_lock(m); }
int vn_mutex_unlock(vn_mutex_t *m) { return pthread_mutex_unlock(m); }
int vn_mutex_destroy(vn_mutex_t *m) { return pthread_mutex_destroy(m); }
int vn_mutex_trylock(vn_mutex_t *m) { return pthread_mutex_trylock(m) == 0; }

vn_mutex_t *vn_mutex_init_alloc(void)
{
	vn_mutex_t *m = (vn_mutex_t *)calloc(1, sizeof(vn_mutex_t));
	if (m && vn_mutex_init(m) != 0)
	{
		free(m);
		return NULL;
	}
	return m;
}

void vn_mutex_destroy_free(vn_mutex_t **pm)
{
	if (pm == NULL || *pm == NULL) return;
	vn_mutex_destroy(*pm);
	free(*pm);
	*pm = NULL;
}

// ---- Semaphores ----

int vn_sem_init(vn_sem_t *s, unsigned int value) { return sem_init(s, 0, value); }
int vn_sem_destroy(vn_sem_t *s) { return sem_destroy(s); }
// A signal handler run meanwhile makes sem_wait fail with EINTR whatever SA_RESTART says: the wait goes on, as
// every caller takes a return for the post it waits for.
int vn_sem_wait(vn_sem_t *s)
{
	int r;
	while ((r = sem_wait(s)) != 0 && errno == EINTR)
	{
	}
	return r;
}
int vn_sem_post(vn_sem_t *s) { return sem_post(s); }

// ---- thread_ layer ----

thread_id_t thread_current_thread_id(void) { return pthread_self(); }
void thread_yield(void) { sched_yield(); }
void thread_exit(int result) { pthread_exit((void *)(intptr_t)result); }

thread_handle_t th_thread_create(vn_thread_func_t function, void *argument)
{
	pthread_t h;
	if (pthread_create(&h, NULL, function, argument) != 0) return 0;
	return h;
}

void thread_destroy(thread_handle_t handle) { pthread_join(handle, NULL); }

int thread_join(thread_handle_t handle)
{
	void *result = NULL;
	if (pthread_join(handle, &result) != 0) return 0;
	return low_32_bits(result);
}

int thread_set_high_priority(void)
{
	struct sched_param param = {};
	param.sched_priority = sched_get_priority_min(SCHED_RR);
	// Real-time scheduling usually needs a privilege; without it the call returns an error number
	// and the thread keeps its old policy.
	return pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

// ---- Events ----

// Absolute deadline ms milliseconds from now on the monotonic clock, which wall-clock changes do not move
static struct timespec deadline_after_ms(int ms)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// tv_nsec must stay below one second or the timed wait rejects the deadline, so the excess is
	// carried. With 600000000 ns on the clock and ms 1700, ns is 1300000000: the deadline is 2
	// seconds on, with tv_nsec 300000000.
	int64_t ns = (int64_t)now.tv_nsec + (int64_t)(ms % 1000) * 1000000;
	struct timespec d;
	d.tv_sec = now.tv_sec + ms / 1000 + (time_t)(ns / 1000000000);
	d.tv_nsec = (long)(ns % 1000000000);
	return d;
}

int thread_signal_init(thread_signal_t *s)
{
	s->value = 0;
	int rc = pthread_mutex_init(&s->mutex, NULL);
	if (rc) return rc;

	pthread_condattr_t attr;
	rc = pthread_condattr_init(&attr);
	if (rc == 0)
	{
		// Condition variables use the wall clock by default; the deadlines from deadline_after_ms
		// would then be measured against the wrong clock.
		pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
		rc = pthread_cond_init(&s->cond, &attr);
		pthread_condattr_destroy(&attr);
	}
	// Without the condition the event is unusable, so the mutex made above is released too.
	if (rc) pthread_mutex_destroy(&s->mutex);
	return rc;
}

int thread_signal_term(thread_signal_t *s)
{
	int rc = pthread_cond_destroy(&s->cond);
	int rc2 = pthread_mutex_destroy(&s->mutex);
	return rc ? rc : rc2;
}

int thread_signal_raise(thread_signal_t *s)
{
	pthread_mutex_lock(&s->mutex);
	// Set under the mutex so that a waiter cannot miss the raise between testing value and going
	// to sleep. A raise with no waiter is kept, but two raises before a wait count as one.
	s->value = 1;
	pthread_mutex_unlock(&s->mutex);
	return pthread_cond_signal(&s->cond);
}

int thread_signal_wait(thread_signal_t *s, int ms)
{
	pthread_mutex_lock(&s->mutex);
	if (ms < 0)
	{
		while (s->value == 0) pthread_cond_wait(&s->cond, &s->mutex);
	}
	else
	{
		// Worked out once, before the loop, so that spurious wake-ups do not lengthen the wait.
		struct timespec deadline = deadline_after_ms(ms);
		while (s->value == 0)
			if (pthread_cond_timedwait(&s->cond, &s->mutex, &deadline) == ETIMEDOUT) break;
	}

	// Read again even after a time-out: a raise that arrived just at the deadline still counts.
	// Clearing it under the same lock lets one waiter alone consume it.
	int raised = s->value;
	s->value = 0;
	pthread_mutex_unlock(&s->mutex);
	return raised;
}

// ---- Timer ----

thread_timer_t thread_timer_init(void) { return NULL; }
void thread_timer_term(thread_timer_t timer) {}

int thread_timer_wait(thread_timer_t timer, int64_t ns)
{
	if (ns <= 0) return 0;
	struct timespec req, rem;
	// 2500000000 ns becomes 2 s and 500000000 ns. After a signal, the loop sleeps for the
	// remainder that nanosleep reports.
	req.tv_sec = (time_t)(ns / 1000000000);
	req.tv_nsec = (long)(ns % 1000000000);
	while (nanosleep(&req, &rem) == -1 && errno == EINTR) req = rem;
	return 0;
}

// ---- Bounded queue ----
// The queue is guarded by data_ready's mutex; data_ready's condition wakes consumers and space_open's wakes
// producers. Every waiter re-tests the count after waking, so a wake-up without a change (spurious, or a slot
// taken by another thread first) only makes it wait again. count, head and tail are changed under the lock but
// kept atomic so that thread_queue_count can read them without it.

int thread_queue_init(thread_queue_t *q, int size, void **values, int count)
{
	// The signals and counters are set up even when the result is -1; produce and consume then
	// refuse at once because they test size and values themselves.
	q->values = values;
	thread_signal_init(&q->data_ready);
	thread_signal_init(&q->space_open);
	if (size < 0) size = 0;
	if (count < 0) count = 0;
	if (count > size) count = size;
	thread_atomic_int_store(&q->head, 0);
	// Existing entries fill values[0] to values[count - 1], so the next one goes to index count.
	// Between calls, tail - head equals count.
	thread_atomic_int_store(&q->tail, count);
	thread_atomic_int_store(&q->count, count);
	q->size = size;
	thread_atomic_int_store(&q->id_produce_is_set, 0);
	thread_atomic_int_store(&q->id_consume_is_set, 0);
	q->id_produce = 0;
	q->id_consume = 0;
	return size > 0 && values ? 0 : -1;
}

int thread_queue_term(thread_queue_t *q)
{
	int rc = thread_signal_term(&q->data_ready);
	int rc2 = thread_signal_term(&q->space_open);
	return rc ? rc : rc2;
}

// Waits on cond under the held lock until ready() or the deadline; ms 0 does not wait, negative has no limit
template <typename Ready> static bool queue_wait(thread_queue_t *q, pthread_cond_t *cond, int ms, Ready ready)
{
	// Tested before ms, so that a call with ms 0 still succeeds when no wait is needed.
	if (ready()) return true;
	if (ms == 0) return false;

	struct timespec deadline = deadline_after_ms(ms > 0 ? ms : 0);
	// The wait releases the mutex and takes it again before returning, so ready() runs under the
	// lock. On time-out it is asked once more, as the state may have changed while the lock was
	// being taken back.
	while (!ready())
	{
		if (ms < 0)
			pthread_cond_wait(cond, &q->data_ready.mutex);
		else if (pthread_cond_timedwait(cond, &q->data_ready.mutex, &deadline) == ETIMEDOUT)
			return ready();
	}
	return true;
}

int thread_queue_produce(thread_queue_t *q, void *value, int ms)
{
	if (q->size <= 0 || q->values == NULL) return -1;

	pthread_mutex_lock(&q->data_ready.mutex);
	// The swap returns the value it found, which is 0 for the first producer alone; later
	// producers leave the recorded id as it is.
	if (thread_atomic_int_compare_and_swap(&q->id_produce_is_set, 0, 1) == 0) q->id_produce = pthread_self();

	// The lock is held from this test until the slot is written, so no other producer can take the
	// free slot in between.
	if (!queue_wait(q, &q->space_open.cond, ms, [q] { return q->count < q->size; }))
	{
		pthread_mutex_unlock(&q->data_ready.mutex);
		return -1; // still full: nothing queued, nothing overwritten
	}

	// tail and head keep growing and are reduced to a slot only when used. With size 3, a tail of
	// 3 writes slot 0 and moves on to 4.
	int64_t t = thread_atomic_int_inc(&q->tail);
	q->values[t % q->size] = value;
	thread_atomic_int_inc(&q->count);
	pthread_mutex_unlock(&q->data_ready.mutex);
	// One value can serve one consumer, so waking a single waiter is enough.
	pthread_cond_signal(&q->data_ready.cond);
	return 0;
}

void *thread_queue_consume(thread_queue_t *q, int ms)
{
	if (q->size <= 0 || q->values == NULL) return NULL;

	pthread_mutex_lock(&q->data_ready.mutex);
	if (thread_atomic_int_compare_and_swap(&q->id_consume_is_set, 0, 1) == 0) q->id_consume = pthread_self();

	if (!queue_wait(q, &q->data_ready.cond, ms, [q] { return q->count > 0; }))
	{
		// A queued NULL pointer looks the same to the caller as this time-out.
		pthread_mutex_unlock(&q->data_ready.mutex);
		return NULL;
	}

	int64_t h = thread_atomic_int_inc(&q->head);
	// Read before the lock is released, because a producer may then reuse the slot.
	void *value = q->values[h % q->size];
	thread_atomic_int_dec(&q->count);
	pthread_mutex_unlock(&q->data_ready.mutex);
	pthread_cond_signal(&q->space_open.cond);
	return value;
}

// The count is a snapshot: other threads may change it before the caller acts on it.
int thread_queue_count(thread_queue_t *q) { return (int)thread_atomic_int_load(&q->count); }
