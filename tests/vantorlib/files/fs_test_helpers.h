// Small file helpers for the file-system tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"

static inline void fs_write(const std::string &path, const std::string &data)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f)
	{
		fwrite(data.data(), 1, data.size(), f);
		fclose(f);
	}
}

// The file's bytes, or "<missing>"
static inline std::string fs_read(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL)
		return "<missing>";
	std::string s;
	char chunk[4096];
	size_t n;
	while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
		s.append(chunk, n);
	fclose(f);
	return s;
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
				std::filesystem::remove_all(p, ec);	// does not follow links
			}
		}
	};
	static registry_t registry;
	std::string path = vn_test_tmpdir(tag);
	registry.paths.push_back(path);
	return path;
}
