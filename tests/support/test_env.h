// Helpers shared by the test programs.
#pragma once

#include <string>
#include <sys/types.h>

// A new empty folder under the system's temporary folder ($TMPDIR, else /tmp), unique to this process and call. It
// goes with everything in it when the test that made it ends, passed or failed; one made outside a test (a suite's
// set-up, a static) when the program ends.
std::string vn_test_tmpdir(const char *tag);
// The same, kept until the program ends: for a folder that a static hands to every test of the program.
std::string vn_test_lasting_tmpdir(const char *tag);
// Removes the folders of the test that ended (the test programs' listener), or all that are left.
void vn_test_tmpdirs_remove(bool all);

// The working folder is dir until the end of the scope, then the one before; ok tells whether it changed.
struct vn_test_scoped_cwd
{
	std::string old;
	bool ok;
	explicit vn_test_scoped_cwd(const std::string &dir);
	~vn_test_scoped_cwd();
};

// A unix socket's file at path, however long: a child binds it from within its folder, as a socket's address holds
// 108 bytes. True once it exists.
bool vn_test_make_socket(const std::string &path);

// The unprivileged user that tests run a program as where root could do anything.
constexpr uid_t vn_test_nobody_uid = 65534;
constexpr gid_t vn_test_nobody_gid = 65534;
// Why the user nobody cannot reach path with the access mode (R_OK, W_OK, X_OK), e.g. a folder on the way that it
// may not search; "" when it can.
std::string vn_test_unreachable_by_nobody(const std::string &path, int mode);
// A copy of the program at exe and of the resources folder beside it, in a new folder of mode 755 under the
// temporary folder (removed as vn_test_tmpdir's are): a program that another user runs, wherever the checkout is.
// Its path, or "" after a failure of the test.
std::string vn_test_program_copy(const std::string &exe);

// Sets an environment variable (or unsets it, for a null value) until the end of its scope, then restores it.
struct vn_test_scoped_env
{
	std::string name, old;
	bool had;
	vn_test_scoped_env(const char *n, const char *value);
	~vn_test_scoped_env();
};

// Leaves the calling thread (and the processes it starts from now) at most the first n processors of those it may
// run on; for a child whose memory is measured: every pool of workers takes a thread, with its scratch, for each
// core the process may use, so a figure measured on all of a large machine's cores is that machine's.
void vn_test_at_most_cpus(int n);

// A VN_PHYSICAL_MEMORY value: a machine on which this process, as resident as it is now, has about room bytes left
// (memory_room_bytes) when no other limit is lower.
std::string vn_test_machine_leaving(long long room);

// The folder of this process's own cgroup under the mounted controller ("memory", "cpu"; *v2: in the unified
// hierarchy), "" when none is mounted.
std::string vn_test_own_cgroup(const char *controller, bool *v2);

// The source tree's root (for committed fixtures and generated files).
std::string vn_test_source_dir();

// For programs that run without an OpenCL platform: points the ICD loader at an empty vendors folder (and keeps
// VN_OPENCL_DEVICE=cpu). Call it before anything loads OpenCL.
int vn_test_hide_opencl_vendors();

// Starts a virtual X server of the given screen ("1280x800x24"), writing its screen into fbdir unless that is NULL,
// on a display it finds free and tells through a pipe once it is ready (so that servers of tests running beside it are
// never taken for it). It never resets: a server that resets when its last client leaves drops a connection being set
// up at that moment, as a client polling it and a program starting can do. Its pid and *display, or -1.
pid_t vn_test_start_xvfb(const char *screen, const char *fbdir, int *display);

// What a child's peak memory is multiplied by under the sanitizer of this build: ThreadSanitizer's shadow and
// metadata of the memory it touches count in the peak, some four times the memory itself (a tall image's row tables:
// 54 MB beyond an idle run, 236-298 MB under it).
#if defined(__SANITIZE_THREAD__)
constexpr long vn_test_memory_factor = 5;
#else
constexpr long vn_test_memory_factor = 1;
#endif
