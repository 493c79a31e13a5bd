// Small file helpers for the file-system tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"

static inline void fs_write(const std::string &path, const std::string &data) { vn_test_write_file(path, data); }

// The file's bytes, or "<missing>"
static inline std::string fs_read(const std::string &path)
{
	return vn_test_file_exists(path) ? vn_test_read_file(path) : "<missing>";
}

// A new scratch folder, removed with its contents when the test program ends
inline std::string fs_scratch(const char *tag) { return vn_test_lasting_tmpdir(tag); }
