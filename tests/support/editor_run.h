// The editor run as a child of the test: a batch headless, its output kept, waited for with the shared bound; and a
// memory cgroup to run it in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct vn_editor_run
{
	int status = -1; // exit status, or 128 + signal
	std::string out, err;
};

// Runs the editor at exe in dir with args (HOME and its data folder under dir/home, SDL's dummy video and audio,
// env set beside them), in_child run in the child before the editor starts (limits, a cgroup). One not ended within
// the wait's bound fails the test and is killed.
vn_editor_run vn_test_run_editor(const char *exe, const std::string &dir, const std::vector<std::string> &args,
                                 const std::vector<std::pair<std::string, std::string>> &env = {},
                                 const std::function<void()> &in_child = nullptr);

// A memory cgroup of limit bytes made under this process's own, removed at the end; skip says why none could be
// made (no controller mounted, no right to make one). enter() is what a child runs to go into it.
struct vn_test_memory_cgroup
{
	std::string path, skip;
	explicit vn_test_memory_cgroup(int64_t limit);
	~vn_test_memory_cgroup();
	std::function<void()> enter() const;
};
