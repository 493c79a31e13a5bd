// Threads, recursive mutexes, semaphores and atomics over POSIX threads.
// Two layers: the vn_ layer used throughout the library, and a self-contained thread_ layer
// (events with time-outs, 64-bit atomic cells, a sleeping timer and a bounded queue).
#pragma once

#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <semaphore.h>

// ---- vn_ layer ----

typedef pthread_t vn_thread_t;      // 0 means no thread
typedef pthread_mutex_t vn_mutex_t; // always of the recursive type
typedef sem_t vn_sem_t;             // unnamed, not shared between processes
typedef void *(*vn_thread_func_t)(void *);

// Threads
// 1 when started; the handle is 0 on failure
int vn_thread_create(vn_thread_t *handle, vn_thread_func_t function, void *argument);
// The same with a stack of stack_bytes (0: the default, 8 MB, which address-space and data limits count in full),
// except under a sanitizer, whose frames are several times larger: the default then
int vn_thread_create_stack(vn_thread_t *handle, vn_thread_func_t function, void *argument, size_t stack_bytes);
int vn_thread_create_detached(vn_thread_func_t function, void *argument); // 1 when started and detached
int vn_thread_detach(vn_thread_t handle);                                 // 1 on success
// 0 at once for a NULL pointer or handle; else waits, nulls the handle and gives the low 32 bits of the result
int vn_thread_join_and_null(vn_thread_t *handle);
int vn_thread_set_priority_low(void);    // lowest nice for the calling thread; 0 on success
int vn_thread_lower_priority(int steps); // the calling thread's nice raised by steps (19 at most); 0 on success
// Nice steps below the main thread for work a person waits for in the background: the window's thread comes
// first, but the work keeps its share of a machine that other programs keep busy.
enum
{
	VN_NICE_BACKGROUND = 2
};
// The calling thread VN_NICE_BACKGROUND steps below the process's main thread; a thread already lower is left as
// it is (without privileges a nice value is never decreased again). 0 on success.
int vn_thread_set_priority_background(void);

// Recursive mutexes
int vn_mutex_init(vn_mutex_t *m);
int vn_mutex_lock(vn_mutex_t *m);
int vn_mutex_unlock(vn_mutex_t *m);
int vn_mutex_destroy(vn_mutex_t *m);
int vn_mutex_trylock(vn_mutex_t *m); // 1 when acquired, 0 when held by another thread
vn_mutex_t *vn_mutex_init_alloc(void);
void vn_mutex_destroy_free(vn_mutex_t **pm); // destroys, frees and sets *pm to NULL; NULL pm is ignored

// Semaphores
int vn_sem_init(vn_sem_t *s, unsigned int value);
int vn_sem_destroy(vn_sem_t *s);
int vn_sem_wait(vn_sem_t *s);
int vn_sem_post(vn_sem_t *s);

// Atomics on aligned 32-bit ints. Load and store are whole-value (relaxed); add and exchange are
// sequentially consistent read-modify-writes.
static inline int32_t vn_atomic_load_i32(volatile int32_t *v) { return __atomic_load_n(v, __ATOMIC_RELAXED); }
static inline void vn_atomic_store_i32(volatile int32_t *v, int32_t x) { __atomic_store_n(v, x, __ATOMIC_RELAXED); }
static inline int32_t vn_atomic_add_i32(volatile int32_t *v, int32_t n) // returns the new value
{
	return __atomic_add_fetch(v, n, __ATOMIC_SEQ_CST);
}
static inline int32_t vn_atomic_get_and_set(volatile int32_t *v, int32_t x) // returns the old value
{
	return __atomic_exchange_n(v, x, __ATOMIC_SEQ_CST);
}

// ---- thread_ layer ----

typedef pthread_t thread_handle_t; // 0 means no thread
typedef pthread_t thread_id_t;
typedef int64_t thread_atomic_t; // an aligned 64-bit cell
typedef void *thread_timer_t;    // the timer needs no state

typedef struct
{
	pthread_mutex_t mutex;
	pthread_cond_t cond; // waits on the monotonic clock
	int value;           // 1 when raised and not yet consumed
} thread_signal_t;

typedef struct
{
	thread_signal_t data_ready, space_open;
	thread_atomic_t count, head, tail;
	void **values; // caller-owned array of size pointers
	int size;
	thread_atomic_t id_produce_is_set;
	thread_id_t id_produce;
	thread_atomic_t id_consume_is_set;
	thread_id_t id_consume;
} thread_queue_t;

thread_id_t thread_current_thread_id(void);
void thread_yield(void);
[[noreturn]] void thread_exit(int result);
thread_handle_t th_thread_create(vn_thread_func_t function, void *argument); // 0 on failure
void thread_destroy(thread_handle_t handle);                                 // waits and discards the result
int thread_join(thread_handle_t handle); // waits and returns the low 32 bits of the result
int thread_set_high_priority(void);      // round-robin real-time at its minimum priority; POSIX result

// Events
int thread_signal_init(thread_signal_t *s);
int thread_signal_term(thread_signal_t *s);
int thread_signal_raise(thread_signal_t *s);
// ms < 0 waits without limit; 1 when raised (the raise is consumed), 0 on time-out
int thread_signal_wait(thread_signal_t *s, int ms);

// Atomics on 64-bit cells, sequentially consistent; loads follow a full fence
static inline int64_t thread_atomic_int_load(volatile thread_atomic_t *c)
{
#ifndef __SANITIZE_THREAD__ // the sanitizer does not model fences; the load is sequentially consistent anyway
	__atomic_thread_fence(__ATOMIC_SEQ_CST);
#endif
	return __atomic_load_n(c, __ATOMIC_SEQ_CST);
}
static inline void *thread_atomic_ptr_load(volatile thread_atomic_t *c)
{
	return (void *)(intptr_t)thread_atomic_int_load(c);
}
static inline void thread_atomic_int_store(volatile thread_atomic_t *c, int64_t x)
{
	__atomic_store_n(c, x, __ATOMIC_SEQ_CST);
}
static inline void thread_atomic_ptr_store(volatile thread_atomic_t *c, void *x)
{
	thread_atomic_int_store(c, (int64_t)(intptr_t)x);
}
static inline int64_t thread_atomic_int_swap(volatile thread_atomic_t *c, int64_t x)
{
	return __atomic_exchange_n(c, x, __ATOMIC_SEQ_CST);
}
static inline void *thread_atomic_ptr_swap(volatile thread_atomic_t *c, void *x)
{
	return (void *)(intptr_t)thread_atomic_int_swap(c, (int64_t)(intptr_t)x);
}
// Arithmetic returns the value before the operation
static inline int64_t thread_atomic_int_add(volatile thread_atomic_t *c, int64_t n)
{
	return __atomic_fetch_add(c, n, __ATOMIC_SEQ_CST);
}
static inline int64_t thread_atomic_int_sub(volatile thread_atomic_t *c, int64_t n)
{
	return __atomic_fetch_sub(c, n, __ATOMIC_SEQ_CST);
}
static inline int64_t thread_atomic_int_inc(volatile thread_atomic_t *c) { return thread_atomic_int_add(c, 1); }
static inline int64_t thread_atomic_int_dec(volatile thread_atomic_t *c) { return thread_atomic_int_sub(c, 1); }
// Writes desired when the cell holds expected; returns the value found
static inline int64_t thread_atomic_int_compare_and_swap(volatile thread_atomic_t *c, int64_t expected, int64_t desired)
{
	__atomic_compare_exchange_n(c, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
	return expected;
}
static inline void *thread_atomic_ptr_compare_and_swap(volatile thread_atomic_t *c, void *expected, void *desired)
{
	return (void *)(intptr_t)thread_atomic_int_compare_and_swap(c, (int64_t)(intptr_t)expected,
	                                                            (int64_t)(intptr_t)desired);
}

// Timer
thread_timer_t thread_timer_init(void);
void thread_timer_term(thread_timer_t timer);
int thread_timer_wait(thread_timer_t timer, int64_t ns); // sleeps ns, resuming after interruptions; returns 0

// Bounded queue of pointers. Producers and consumers may be several threads; the first of each is recorded.
// values may already hold count entries; -1 for a capacity below 1 or no array
int thread_queue_init(thread_queue_t *q, int size, void **values, int count);
int thread_queue_term(thread_queue_t *q);
// ms 0 does not wait, negative waits without limit.
// 0 when queued, -1 when the queue was still full after ms
int thread_queue_produce(thread_queue_t *q, void *value, int ms);
// NULL when the queue was still empty after ms
void *thread_queue_consume(thread_queue_t *q, int ms);
int thread_queue_count(thread_queue_t *q);
