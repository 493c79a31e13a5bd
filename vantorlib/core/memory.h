// Growable arrays, 2-D arrays (arrays of row pointers), copies, fills, swaps, allocation lists,
// circular buffers, and the memory this process may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vantorlib/core/threads.h"
#include "vantorlib/core/vector_types.h"

// ---- Growth ----
// buffer is the address of the array's pointer (any T **). Elements from as up to the new allocated count are
// filled with fill. Returns the new allocated count, or as when needed <= as. A failed allocation (or a byte size
// that does not fit in size_t) prints a message and aborts.
size_t alloc_enough_pattern(void *buffer, size_t needed, size_t as, size_t elem_size, uint8_t fill, double factor);
// Grows to count elements (fill 0) and copies count elements from src to the start.
size_t alloc_enough_and_copy2(void *buffer, const void *src, size_t count, size_t as, size_t elem_size, double factor);
// As alloc_enough_pattern with fill 0; the reallocation runs with mutex locked when a mutex is given.
size_t alloc_enough_mutex2(void *buffer, size_t needed, size_t as, size_t elem_size, vn_mutex_t *mutex, double factor);

// offset rounded up to a multiple of alignment (a power of two)
static inline size_t next_aligned_offset(size_t offset, size_t alignment)
{
	if (offset & (alignment - 1)) return (offset | (alignment - 1)) + 1;
	return offset;
}

// ---- 2-D arrays ----
// The arrays are returned as void * to be cast to T **. Byte sizes are 64-bit; NULL on allocation failure.
void *calloc_2d(size_t rows, size_t cols, size_t elem_size);                // separately allocated zeroed rows
void *calloc_2d_contig_fullarg(size_t rows, size_t cols, size_t elem_size); // one zeroed block, rows >= 1
static inline void *calloc_2d_contig(size_t rows, size_t cols, size_t elem_size)
{
	return calloc_2d_contig_fullarg(rows, cols, elem_size);
}
// Row pointers into block (which the result then owns; free with free_2d(array, 1)); rows >= 1.
void *array_1d_to_2d_contig(void *block, size_t rows, size_t row_bytes);
void *memcpy_2d(void *dst, void *src, size_t rows, size_t row_bytes);        // dst, or NULL when either is NULL
void *copy_2d(void *src, size_t rows, size_t row_bytes);                     // separately allocated copy
void *copy_2d_contig(void *src, size_t rows, size_t cols, size_t elem_size); // contiguous copy
void *memset_2d(void *array, int byte, size_t row_bytes, size_t rows);
void free_2d(void *array, size_t rows); // frees rows rows then the pointer array; contiguous arrays use rows = 1

// ---- Copies, fills and swaps ----
void *copy_alloc(const void *src, size_t size); // NULL when size is 0 or src is NULL
char *make_string_copy_fullarg(const char *string, const char *file, const char *function, int line);
#define make_string_copy(string) make_string_copy_fullarg((string), __FILE__, __func__, __LINE__)
void *memset32(void *dst, uint32_t value, size_t count);
void *memset64(void *dst, uint64_t value, size_t count);

static inline void swap_float(float *a, float *b)
{
	float t = *a;
	*a = *b;
	*b = t;
}

static inline void swap_i32(int32_t *a, int32_t *b)
{
	int32_t t = *a;
	*a = *b;
	*b = t;
}

static inline void swap_int(int *a, int *b)
{
	int t = *a;
	*a = *b;
	*b = t;
}

// a and b are the addresses of two pointers of the same type
static inline void swap_ptr(void *a, void *b)
{
	void *t;
	memcpy(&t, a, sizeof(void *));
	memcpy(a, b, sizeof(void *));
	memcpy(b, &t, sizeof(void *));
}

static inline void swap_char(char *a, char *b)
{
	char t = *a;
	*a = *b;
	*b = t;
}

static inline void swap_byte(uint8_t *a, uint8_t *b)
{
	uint8_t t = *a;
	*a = *b;
	*b = t;
}

static inline void swap_xy_xy(xy_t *a, xy_t *b)
{
	xy_t t = *a;
	*a = *b;
	*b = t;
}

void swap_mem(void *a, void *b, size_t size); // 4 bytes at a time, then the rest byte by byte

// ---- Lists of allocations freed together ----
typedef struct
{
	void **ptr;
	size_t count, as;
} alloc_list_t;

void add_to_alloc_list(void *block, alloc_list_t *list);
void *malloc_list(size_t size, alloc_list_t *list);
void *calloc_list(size_t count, size_t size, alloc_list_t *list);
void free_alloc_list(alloc_list_t *list); // frees every block and the list, and zeroes the list

// ---- Circular buffers ----
// i brought into 0 .. size-1 (also for negative i); 0 when size is 0
static inline int64_t circ_index(int64_t i, int64_t size)
{
	if (size <= 0) return 0;
	int64_t r = i % size;
	return r < 0 ? r + size : r;
}

// start may be any integer. count should not exceed size; a larger count keeps wrapping.
void memset_circular(void *ring, int byte, size_t elem_size, size_t count, int64_t start, size_t size);
void memcpy_circular(void *dst, const void *ring, size_t elem_size, size_t count, int64_t start, size_t size);
// Returns the circular index just after the last element written (0 when size is 0).
size_t memcpy_to_circular(void *ring, const void *src, size_t elem_size, size_t count, int64_t start, size_t size);

// ---- The machine ----
// Bytes of physical memory (VN_PHYSICAL_MEMORY when it names a positive count), 0 when unknown.
int64_t physical_memory_bytes(void);
// Bytes this process may use: the least of physical_memory_bytes, the memory limit of its cgroup (v2 and v1, its own
// and its ancestors') and RLIMIT_AS and RLIMIT_DATA; 0 when unknown.
int64_t usable_memory_bytes(void);

// What bounds this process's memory, in bytes, 0 for none: the machine's memory, the limit of its cgroup (of its own
// and its ancestors' the one that leaves the least room), RLIMIT_AS and RLIMIT_DATA.
typedef struct
{
	int64_t machine, cgroup, address_space, data;
} vn_memory_limits_t;
// What is held, in bytes, as each limit's holder counts it: of the machine, its memory less what /proc/meminfo says is
// available (MemAvailable: the free memory and the caches it can reclaim; on a machine named by VN_PHYSICAL_MEMORY,
// this process's resident size); of the cgroup, its working set, every process in it counted (its usage less the
// file pages it drops before it kills; this process's resident size where the usage cannot be read); this process's
// mapped size (RLIMIT_AS: libraries, thread stacks and reserved heaps included) and data size (RLIMIT_DATA); and, told
// beside them, its resident size.
typedef struct
{
	int64_t machine, cgroup, mapped, data, resident;
} vn_memory_held_t;
// The limits and what is held of each now, read into buffers of the stack: nothing is allocated once the cgroup's
// files are known (the first call finds them).
void memory_now(vn_memory_limits_t *limits, vn_memory_held_t *held);
vn_memory_held_t memory_held(void); // memory_now's held; zeros for what is unreadable

// The bytes that still fit: for each limit, the limit less what is held as that limit's holder counts it, less a
// margin of a sixteenth of the limit and 16 MB for what no estimate counts (the allocator's slack, the stacks of
// threads still to come, the libraries' own buffers); the least of them, at least 0, INT64_MAX with no limit.
int64_t memory_room_of(const vn_memory_limits_t *limits, const vn_memory_held_t *held);
// memory_room_of this process now; under AddressSanitizer eight ninths of it, its shadow taking the rest.
int64_t memory_room_bytes(void);
// The one memory rule: 1 when bytes more (an estimate that bounds the peak of what is to be allocated) fit in
// memory_room_bytes(), else 0; the room goes into *room when given. stacks: bytes of the stacks of threads still to
// be started, beside bytes, which the address-space and data limits count in full and the resident size barely.
int memory_room_fits(double bytes, int64_t *room, double stacks = 0.);

// Under an address-space limit (RLIMIT_AS) the threads' allocations are all made from one heap: the C library
// reserves 64 MB of addresses for each further heap, which a limit of a few hundred MB runs out of before they are
// used. Blocks of MEMORY_OWN_MAPPING_BYTES and more are each given a mapping of their own, so that freeing one
// returns its memory and what the process holds after a large task is what it keeps. Under an address-space or data
// limit, threads that do not choose their stack get MEMORY_LIMITED_STACK_BYTES. Called before any thread starts.
void memory_fit_allocator_to_limits(void);
constexpr size_t MEMORY_LIMITED_STACK_BYTES = (size_t)1 << 20;
constexpr size_t MEMORY_OWN_MAPPING_BYTES = (size_t)1 << 20;

// Reads the file at path into buf (at most size - 1 bytes, NUL-terminated); the byte count, -1 when unreadable.
typedef int64_t (*vn_read_text_t)(const char *path, char *buf, size_t size, void *ctx);
// The memory limit in bytes that the texts of /proc/self/cgroup and /proc/self/mountinfo lead to, each limit file
// read through read: the least of memory.max (cgroup2) and memory.limit_in_bytes (cgroup v1 with the memory
// controller) of the process's cgroup and its ancestors up to the mount's root. 0 for none ("max", the v1 default).
int64_t cgroup_memory_limit(const char *proc_cgroup, const char *mountinfo, vn_read_text_t read, void *ctx);
// The processors the CPU quota of the same cgroups allows, rounded up to whole ones: the least quota over period
// of cpu.max (cgroup2: "quota period") and of cpu.cfs_quota_us over cpu.cfs_period_us (cgroup v1 with the cpu
// controller). 0 for none ("max", v1's -1).
int cgroup_cpu_limit(const char *proc_cgroup, const char *mountinfo, vn_read_text_t read, void *ctx);
// The cgroup of those of cgroup_memory_limit whose limit leaves the least room beside its working set: that limit into
// *limit and that working set into *held (usage less the file pages it can drop: memory.current less inactive_file
// and active_file of memory.stat less file_dirty, file_writeback and file_mapped in cgroup2; memory.usage_in_bytes
// less the same of v1's "total_" fields, else of its own, inactive_file, active_file less dirty, writeback and
// mapped_file, in v1; the usage whole where the statistics lack inactive_file; own where the usage cannot be read). 1
// when a cgroup has a limit, else 0
// (*limit and *held untouched).
int cgroup_memory_use(const char *proc_cgroup, const char *mountinfo, vn_read_text_t read, void *ctx, int64_t own,
                      int64_t *limit, int64_t *held);
// From the text of /proc/meminfo: MemTotal into *total and MemTotal less MemAvailable into *held. 1 when both are
// there, else 0.
int machine_memory_use(const char *meminfo, int64_t *total, int64_t *held);
// cgroup_cpu_limit of this process, 0 for none.
int cgroup_cpu_quota(void);
