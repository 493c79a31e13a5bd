#include "test_env.h"

#include <cstdlib>
#include <cstdio>
#include <atomic>
#include <unistd.h>
#include <sys/stat.h>

std::string vn_test_tmpdir(const char *tag)
{
	static std::atomic<int> counter{0};
	const char *base = getenv("TMPDIR");
	if (base == NULL || base[0] == 0) base = "/tmp";
	char templ[512];
	snprintf(templ, sizeof templ, "%s/vntest-%s-%d-%d-XXXXXX", base, tag, (int)getpid(), counter++);
	if (mkdtemp(templ) == NULL) return std::string();
	return std::string(templ);
}

std::string vn_test_source_dir()
{
	const char *s = getenv("VN_SOURCE_DIR");
	return s ? std::string(s) : std::string(".");
}

int vn_test_hide_opencl_vendors()
{
	static std::string dir = vn_test_tmpdir("no-opencl-vendors");
	setenv("OCL_ICD_VENDORS", dir.c_str(), 1);
	unsetenv("OCL_ICD_FILENAMES");
	setenv("VN_OPENCL_DEVICE", "cpu", 1);
	return 0;
}
