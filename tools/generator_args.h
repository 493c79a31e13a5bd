// The command line the resource generators share: "OUT_DIR" writes, "--check DIR" compares with what is there.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "vantorlib/files/files.h"

// Reads the arguments into *dir (DIR/sub) and *check; makes the folder when writing. 0 on success, else the exit
// status to return (2 for bad usage, 1 when the folder cannot be made).
static inline int generator_args(int argc, char **argv, const char *sub, std::string *dir, int *check)
{
	*check = argc == 3 && strcmp(argv[1], "--check") == 0;
	if (!(argc == 2 || *check))
	{
		fprintf(stderr, "usage: %s OUT_DIR | --check DIR\n", argv[0]);
		return 2;
	}
	*dir = std::string(argv[argc - 1]) + "/" + sub;
	if (!*check && create_dir_recursive(dir->c_str()) != 0)
	{
		fprintf(stderr, "cannot create %s\n", dir->c_str());
		return 1;
	}
	return 0;
}
