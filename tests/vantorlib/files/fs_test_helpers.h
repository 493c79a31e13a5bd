// Small file helpers for the file-system tests.
#pragma once

#include <cstdio>
#include <string>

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
