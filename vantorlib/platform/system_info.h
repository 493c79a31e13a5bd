// Facts about the machine and the running program.
#pragma once

#include <cstddef>

// Physical processor cores: distinct (physical id, core id) pairs of the kernel's cpuinfo, else the online
// processors; at least 1.
int vn_physical_core_count(void);
// Processors this process may run on: its affinity mask (else the online processors), no more than its cgroup's CPU
// quota allows (cgroup_cpu_quota); at least 1.
int vn_usable_cpu_count(void);
// Cores a pool of workers takes: the physical cores, but no more than the processors this process may run on.
int vn_worker_core_count(void);
// Counts the distinct (physical id, core id) pairs of a cpuinfo text; 0 when it lists none.
int vn_count_cpuinfo_cores(const char *cpuinfo);
// The folder of the running executable, without a trailing '/', into dir (size bytes); 1 on success.
int vn_executable_dir(char *dir, size_t size);
