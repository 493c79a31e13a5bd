// Set-up shared by the fuzzing harnesses: a private temporary home and quiet library messages.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// The harness's temporary folder (HOME points at it), removed at exit.
static std::string fuzz_tmpdir;
// The real standard error, for the harness's own messages.
static FILE *fuzz_err = stderr;

static int fuzz_remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
	remove(path);
	return 0;
}

// Removes a folder tree.
static inline void fuzz_remove_tree(const std::string &path)
{
	nftw(path.c_str(), fuzz_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

static void fuzz_remove_tmpdir() { fuzz_remove_tree(fuzz_tmpdir); }

// Makes a new temporary folder (under TMPDIR, else /tmp), points HOME and XDG_DATA_HOME into it, and sends what the
// library prints on stdout and stderr to /dev/null; libFuzzer and the sanitizers keep the real standard error.
// FUZZ_VERBOSE=1 keeps the library's messages.
static inline void fuzz_setup(const char *name)
{
	const char *tmp = getenv("TMPDIR");
	std::string templ = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vn_fuzz_" + name + "_XXXXXX";
	if (mkdtemp(&templ[0]) == NULL)
	{
		fprintf(stderr, "fuzz_%s: no temporary folder at %s\n", name, templ.c_str());
		exit(1);
	}
	fuzz_tmpdir = templ;
	std::string share = fuzz_tmpdir + "/share";
	mkdir(share.c_str(), 0700);
	setenv("HOME", fuzz_tmpdir.c_str(), 1);
	setenv("XDG_DATA_HOME", share.c_str(), 1);
	atexit(fuzz_remove_tmpdir);

	const char *verbose = getenv("FUZZ_VERBOSE");
	if (verbose == NULL || strcmp(verbose, "1") != 0)
	{
		FILE *null = fopen("/dev/null", "w");
		if (null)
		{
			fuzz_err = stderr;
			stdout = null;
			stderr = null;
		}
	}
}

// Reads every byte of n bytes so that the sanitizers check the whole block; returns a sum that the optimiser keeps.
static inline unsigned fuzz_touch(const void *p, size_t n)
{
	const volatile unsigned char *b = (const volatile unsigned char *)p;
	unsigned sum = 0;
	for (size_t i = 0; i < n; i++) sum += b[i];
	return sum;
}
