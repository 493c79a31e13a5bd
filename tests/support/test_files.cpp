/*
 * Moves whole files between disk and memory in binary mode, and asks a shell script whether a
 * generated file's inputs still match. The byte reader goes through the string reader, so an
 * unreadable file looks like an empty one in both. The byte writer does its own writing because it
 * reports failure, which the string writers do not.
 */
#include "support/test_files.h"

#include "support/test_env.h"

#include <cstdio>
#include <unistd.h>

std::string vn_test_read_file(const std::string &path)
{
	std::string s;
	FILE *f = fopen(path.c_str(), "rb");
	if (f == NULL) return s;
	char chunk[4096];
	size_t n;
	while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) s.append(chunk, n);
	fclose(f);
	return s;
}

std::string vn_test_write_file(const std::string &path, const std::string &data)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f)
	{
		fwrite(data.data(), 1, data.size(), f);
		fclose(f);
	}
	return path;
}

std::string vn_test_write_file(const std::string &dir, const char *name, const std::string &data)
{
	return vn_test_write_file(dir + "/" + name, data);
}

std::vector<uint8_t> vn_test_read_bytes(const std::string &path)
{
	const std::string s = vn_test_read_file(path);
	return std::vector<uint8_t>(s.begin(), s.end());
}

bool vn_test_write_bytes(const std::string &path, const std::vector<uint8_t> &data)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == NULL) return false;
	bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
	// fclose stands first so that the file is closed even after a short write; buffered bytes may
	// also fail only at this point.
	return fclose(f) == 0 && ok;
}

bool vn_test_file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string vn_test_generated_inputs_differ(const std::string &record)
{
	const std::string src = vn_test_source_dir();
	const std::string cmd =
	    "bash '" + src + "/tools/generated_inputs.sh' --check '" + src + "/" + record + "' 2>&1";
	std::string said;
	FILE *p = popen(cmd.c_str(), "r");
	if (p == NULL) return "cannot run " + cmd;
	char chunk[512];
	size_t n;
	while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) said.append(chunk, n);
	const int status = pclose(p);
	// The script's output counts only when it fails, and a silent failure still gives a non-empty
	// answer.
	if (status == 0) return "";
	return said.empty() ? cmd + " failed" : said;
}
