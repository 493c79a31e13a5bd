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

// A new scratch folder (vn_test_tmpdir), removed with its contents when the test program ends
inline std::string fs_scratch(const char *tag)
{
	struct registry_t
	{
		std::vector<std::string> paths;
		~registry_t()
		{
			for (auto &p : paths)
			{
				std::error_code ec;
				std::filesystem::remove_all(p, ec); // does not follow links
			}
		}
	};
	static registry_t registry;
	std::string path = vn_test_tmpdir(tag);
	registry.paths.push_back(path);
	return path;
}
