// Entry point of every test program: a private home, dummy SDL drivers, the CPU OpenCL device; every test's
// temporary folders removed when it ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <climits>
#include <unistd.h>
#include <sys/stat.h>

#include "support/test_env.h"
#include "vantorlib/graphics/vnip_colour.h"

// clFFT deletes its plans' actions through a base class without a virtual destructor. The leak checker's record of
// dynamically loaded libraries' thread-local blocks goes wrong with this C library once OpenCL's drivers are loaded
// (the checker then crashes scanning a bogus range); our own thread-locals are static and still scanned.
extern "C" const char *__asan_default_options()
{
	return "detect_leaks=1:new_delete_type_mismatch=0:intercept_tls_get_addr=0";
}
// PoCL, the LLVM it compiles with and clFFT keep allocations of their own until exit.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libpocl.so\nleak:libLLVM-15.so\nleak:libclFFT.so\nleak:libdbus-1.so\n";
}
// clFFT takes its own two locks in either order within one thread (plan creation against deletion); Mesa's
// llvmpipe frees its threads' mutexes and conditions with no synchronisation ThreadSanitizer can see.
extern "C" const char *__tsan_default_suppressions() { return "deadlock:libclFFT.so\nrace:swrast_dri.so\n"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Each test's temporary folders go when it ends, whatever its result.
struct remove_test_folders : testing::EmptyTestEventListener
{
	void OnTestEnd(const testing::TestInfo &) override { vn_test_tmpdirs_remove(false); }
};

static std::string self_path()
{
	char buf[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
	if (n <= 0) return std::string("./test");
	buf[n] = 0;
	return std::string(buf);
}

int main(int argc, char **argv)
{
	// Tests never touch the user's files: HOME and XDG_DATA_HOME live beside the test program.
	std::string exe = self_path();
	size_t slash = exe.rfind('/');
	std::string dir = exe.substr(0, slash), name = exe.substr(slash + 1);
	std::string home = dir + "/testhome/" + name;
	mkdir((dir + "/testhome").c_str(), 0755);
	mkdir(home.c_str(), 0755);
	mkdir((home + "/share").c_str(), 0755);
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
	setenv("SDL_AUDIODRIVER", "dummy", 0);
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	setenv("VN_OPENCL_DEVICE", "cpu", 0);
	// PoCL compiles each kernel on first use; one cache in the build tree serves every test program.
	mkdir((dir + "/pocl-cache").c_str(), 0755);
	setenv("POCL_CACHE_DIR", (dir + "/pocl-cache").c_str(), 1);
	setenv("VN_SOURCE_DIR", VN_SOURCE_DIR, 0);

	graphics_register_vnip_builtins();

	testing::InitGoogleTest(&argc, argv);
	testing::UnitTest::GetInstance()->listeners().Append(new remove_test_folders);
	return RUN_ALL_TESTS();
}
