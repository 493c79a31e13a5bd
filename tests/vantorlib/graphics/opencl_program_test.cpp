/*
 * Checks that compiled programs are cached on disk under a name made from the device, the source
 * and the options, and that an unusable cache file leads to a build from source. The tests write
 * the cache file themselves from a freshly built scale kernel, then call
 * build_cl_program_filecache. Stubs in vn_ocl count or reject the driver calls and forward the
 * rest through real_ocl, which must be copied before they go in. The counters tell which way was
 * taken, and running the kernel shows that the resulting program works.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "vantorlib/core/buffer.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/core/sorting.h"
#include "vantorlib/files/files.h"
#include "vantorlib/graphics/opencl_program.h"
#include "opencl_test_helpers.h"
#include "support/test_env.h"

static decltype(vn_ocl) real_ocl;

// Gives the test its own application-support folder, as tests of one program may run at once.
class OpenCLCacheTest : public OpenCLTest
{
      protected:
	std::string saved_data_home, data_home;
	void SetUp() override
	{
		OpenCLTest::SetUp();
		saved_data_home = getenv("XDG_DATA_HOME");
		data_home = vn_test_tmpdir("clcache");
		setenv("XDG_DATA_HOME", data_home.c_str(), 1);
	}
	void TearDown() override
	{
		setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
		// The error_code overload reports a failed removal without throwing, so the base TearDown
		// still runs and restores the table.
		std::error_code ec;
		std::filesystem::remove_all(data_home, ec);
		OpenCLTest::TearDown();
	}
};

// Copies the string and frees the original, which the caller of cl_get_device_string owns; null
// becomes an empty string.
static std::string device_string(clctx_t *c, cl_device_info what)
{
	char *s = cl_get_device_string(c, what);
	std::string r = s ? s : "";
	free(s);
	return r;
}

static std::string cache_path(clctx_t *c, const char *source, const char *options)
{
	char *p = make_cl_filecache_path(c, source, options);
	std::string r = p ? p : "";
	free(p);
	return r;
}

// Reads the binary of a program built for one device. The first query gives its size; the second
// takes an array of pointers, so it is passed the size of one pointer and not of the data.
static std::vector<uint8_t> program_binary(cl_program program)
{
	size_t size = 0;
	EXPECT_EQ(vn_ocl.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, NULL), CL_SUCCESS);
	std::vector<uint8_t> bin(size);
	unsigned char *p = bin.data();
	EXPECT_EQ(vn_ocl.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof p, &p, NULL), CL_SUCCESS);
	return bin;
}

// An ASSERT_ macro needs a function returning void, and it leaves this helper only, not the
// calling test. Old contents are cut off, and empty data gives an empty file.
static void write_file(const std::string &path, const std::vector<uint8_t> &data)
{
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	if (data.size()) fwrite(data.data(), 1, data.size(), f);
	fclose(f);
}

static std::vector<uint8_t> read_file(const std::string &path)
{
	size_t size = 0;
	uint8_t *d = load_raw_file(path.c_str(), &size);
	std::vector<uint8_t> r(d, d + size);
	free(d);
	return r;
}

// A stub of clGetDeviceInfo that changes the last byte of one string.
static cl_device_info altered_info;
// Flips the lowest bit of the last character, so the length stays and the content differs. A pure
// size query passes through unchanged because value is null there.
static cl_int CL_API_CALL altered_device_info(cl_device_id d, cl_device_info what, size_t size, void *value,
                                              size_t *size_ret)
{
	cl_int ret = real_ocl.clGetDeviceInfo(d, what, size, value, size_ret);
	if (ret == CL_SUCCESS && what == altered_info && value && size >= 2)
		((char *)value)[strlen((char *)value) - 1] ^= 1;
	return ret;
}

TEST_F(OpenCLCacheTest, CacheFileNameHashesTheDeviceTheSourceAndTheOptions)
{
	const cl_device_info infos[] = {CL_DEVICE_NAME, CL_DEVICE_VERSION, CL_DRIVER_VERSION,
	                                CL_DEVICE_OPENCL_C_VERSION, CL_DEVICE_EXTENSIONS};
	std::string text;
	// Order matters, since the hash runs over the joined text; each part ends in a newline.
	for (cl_device_info info : infos) text += device_string(&c, info) + "\n";
	text += std::string(scale_kernel_source) + "\n" + CL_BUILD_OPTIONS "\n";
	char name[80];
	// The hash is written in hex without padding. At its longest, 16 digits, the name takes 53
	// characters and fits the 80.
	snprintf(name, sizeof name, "/vantorlib/OpenCL cached program %llx.bin",
	         (unsigned long long)get_string_hash(text.c_str()));

	std::string base = cache_path(&c, scale_kernel_source, CL_BUILD_OPTIONS);
	EXPECT_EQ(base, std::string(getenv("XDG_DATA_HOME")) + name);
	EXPECT_TRUE(check_dir_exists((std::string(getenv("XDG_DATA_HOME")) + "/vantorlib").c_str()));

	std::set<std::string> names = {base};
	std::string source = scale_kernel_source, options = CL_BUILD_OPTIONS;
	// One flipped bit keeps the length, so the names can differ only through the content.
	source[source.size() / 2] ^= 1;
	options[3] ^= 1;
	names.insert(cache_path(&c, source.c_str(), CL_BUILD_OPTIONS));
	names.insert(cache_path(&c, scale_kernel_source, options.c_str()));

	real_ocl = vn_ocl;
	vn_ocl.clGetDeviceInfo = altered_device_info;
	for (cl_device_info info : infos)
	{
		altered_info = info;
		names.insert(cache_path(&c, scale_kernel_source, CL_BUILD_OPTIONS));
	}
	// One base name, one for the source, one for the options and five for the device strings make
	// 8. The set drops duplicates, so a part left out of the hash would give fewer.
	EXPECT_EQ(names.size(), 8u);
}

static int source_creations;
// A count of 0 means the cached binary was used, 1 means one build from source.
static cl_program CL_API_CALL counting_create_with_source(cl_context ctx, cl_uint n, const char **s, const size_t *len,
                                                          cl_int *ret)
{
	source_creations++;
	return real_ocl.clCreateProgramWithSource(ctx, n, s, len, ret);
}

// Builds the scale kernel and writes its binary as the cache file; the path.
static std::string write_cached_binary(clctx_t *c)
{
	cl_program program = NULL;
	EXPECT_EQ(build_cl_program(c, &program, scale_kernel_source), CL_SUCCESS);
	std::vector<uint8_t> bin = program_binary(program);
	vn_ocl.clReleaseProgram(program);
	// The damage test cuts a binary to 12 bytes and alters the first 16 of another copy, so it
	// needs more than that.
	EXPECT_GT(bin.size(), 16u);

	std::string path = cache_path(c, scale_kernel_source, CL_BUILD_OPTIONS);
	write_file(path, bin);
	return path;
}

TEST_F(OpenCLCacheTest, ACachedBinaryIsUsedWithoutASourceBuild)
{
	std::string path = write_cached_binary(&c);

	real_ocl = vn_ocl;
	vn_ocl.clCreateProgramWithSource = counting_create_with_source;
	source_creations = 0;
	cl_program program = NULL;
	testing::internal::CaptureStderr();
	ASSERT_EQ(build_cl_program_filecache(&c, &program, scale_kernel_source), CL_SUCCESS);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(source_creations, 0);
	EXPECT_TRUE(run_scale_kernel(&c, program));
	vn_ocl.clReleaseProgram(program);

	// without a file: from source
	remove(path.c_str());
	ASSERT_EQ(build_cl_program_filecache(&c, &program, scale_kernel_source), CL_SUCCESS);
	EXPECT_EQ(source_creations, 1);
	EXPECT_TRUE(run_scale_kernel(&c, program));
	vn_ocl.clReleaseProgram(program);
}

TEST_F(OpenCLCacheTest, ADamagedCacheFileFallsBackToTheSourceAndStays)
{
	std::string path = write_cached_binary(&c);
	std::vector<uint8_t> good = read_file(path);
	// PoCL aborts on a binary cut after its header, so the cut is inside it.
	std::vector<uint8_t> truncated(good.begin(), good.begin() + 12), garbage(good.size()), flipped = good;
	// A fixed byte pattern of the right size: 7, 138, then 2 * 131 + 7 = 269, cut to 13.
	for (size_t i = 0; i < garbage.size(); i++) garbage[i] = (uint8_t)(i * 131 + 7);
	for (size_t i = 0; i < 16; i++) flipped[i] ^= 0x5a;

	const struct
	{
		const char *what;
		std::vector<uint8_t> data;
	} cases[] = {{"truncated", truncated}, {"garbage", garbage}, {"flipped header", flipped}, {"empty", {}}};

	real_ocl = vn_ocl;
	vn_ocl.clCreateProgramWithSource = counting_create_with_source;
	for (const auto &t : cases)
	{
		write_file(path, t.data);
		source_creations = 0;
		cl_program program = NULL;
		testing::internal::CaptureStderr();
		// EXPECT_ keeps the loop going, so one failing case does not hide the rest.
		EXPECT_EQ(build_cl_program_filecache(&c, &program, scale_kernel_source), CL_SUCCESS) << t.what;
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("clCreateProgramWithBinary() in build_cl_program_filecache() failed with ret = "),
		          std::string::npos)
		    << t.what << ": " << err;
		EXPECT_EQ(source_creations, 1) << t.what;
		EXPECT_TRUE(run_scale_kernel(&c, program)) << t.what;
		// The fallback leaves the bad file as it is, so a later call would meet it again.
		EXPECT_EQ(read_file(path), t.data) << t.what;
		vn_ocl.clReleaseProgram(program);
	}
	remove(path.c_str());
}

// A stub of clBuildProgram that rejects programs made from a binary. A rejected handle is forgotten at once:
// the driver may give its address to the program built next.
static std::set<cl_program> binary_programs;
static int binary_creations;
static cl_program CL_API_CALL remembering_create_with_binary(cl_context ctx, cl_uint n, const cl_device_id *d,
                                                             const size_t *len, const unsigned char **bin,
                                                             cl_int *status, cl_int *ret)
{
	cl_program p = real_ocl.clCreateProgramWithBinary(ctx, n, d, len, bin, status, ret);
	binary_programs.insert(p);
	binary_creations++;
	return p;
}

static cl_int CL_API_CALL rejecting_build(cl_program p, cl_uint n, const cl_device_id *d, const char *options,
                                          void(CL_CALLBACK *notify)(cl_program, void *), void *user)
{
	// erase returns how many entries it removed, so one call both recognises a binary program and
	// forgets it.
	if (binary_programs.erase(p)) return CL_BUILD_PROGRAM_FAILURE;
	return real_ocl.clBuildProgram(p, n, d, options, notify, user);
}

TEST_F(OpenCLCacheTest, ABinaryTheBuildRejectsFallsBackToTheSource)
{
	std::string path = write_cached_binary(&c);
	std::vector<uint8_t> bin = read_file(path);

	real_ocl = vn_ocl;
	vn_ocl.clCreateProgramWithBinary = remembering_create_with_binary;
	vn_ocl.clBuildProgram = rejecting_build;
	vn_ocl.clCreateProgramWithSource = counting_create_with_source;
	source_creations = 0;
	binary_programs.clear();
	binary_creations = 0;
	cl_program program = NULL;
	testing::internal::CaptureStderr();
	EXPECT_EQ(build_cl_program_filecache(&c, &program, scale_kernel_source), CL_SUCCESS);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(
	    err.find("clBuildProgram (in build_cl_program_filecache) failed (err -11: CL_BUILD_PROGRAM_FAILURE)\n"),
	    std::string::npos)
	    << err;
	// One try with the binary, then one build from source, with no second try of the binary.
	EXPECT_EQ(binary_creations, 1);
	EXPECT_EQ(source_creations, 1);
	EXPECT_EQ(binary_programs.count(program), 0u);
	EXPECT_TRUE(run_scale_kernel(&c, program));
	EXPECT_EQ(read_file(path), bin);
	vn_ocl.clReleaseProgram(program);
	remove(path.c_str());
}
