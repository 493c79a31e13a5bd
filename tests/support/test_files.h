// Reading and writing whole files in the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
std::string vn_test_read_file(const std::string &path);
// Writes data to path, replacing the file; returns path.
std::string vn_test_write_file(const std::string &path, const std::string &data);
// Writes data to dir/name; returns that path.
std::string vn_test_write_file(const std::string &dir, const char *name, const std::string &data);
bool vn_test_file_exists(const std::string &path);

// The same for byte vectors; writing reports whether every byte and the close went through.
std::vector<uint8_t> vn_test_read_bytes(const std::string &path);
bool vn_test_write_bytes(const std::string &path, const std::vector<uint8_t> &data);

// Why the record of the packages a generated file was made from (source-relative, see tools/generated_inputs.sh) does
// not match what is installed; empty when it does, and the file can be checked against what is installed.
std::string vn_test_generated_inputs_differ(const std::string &record);
