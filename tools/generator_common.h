// What the resource generators share: the command line ("OUT_DIR" writes, "--check DIR" compares with what is
// there), the record of the packages they read, writing 8-bit RGBA pixels as PNG and comparing a file's decoded pixels
// with them.
#pragma once

#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "vantorlib/files/files.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_write.h"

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

// The record dir/name of the packages (a space-separated list) the outputs are made from: written beside them, or
// when checking compared with what is installed. 0 when written or the same; else, having said why, 77 when the
// installed packages differ (the check's "skipped") or 1 when the record cannot be written or read.
static inline int generator_inputs(const std::string &dir, const char *name, const char *packages, int check)
{
	const std::string cmd =
	    std::string("bash '") + VN_SOURCE_DIR + "/tools/generated_inputs.sh' " +
	    (check ? "--check '" + dir + "/" + name + "'" : "'" + dir + "/" + name + "' " + packages);
	const int status = system(cmd.c_str());
	if (status == 0) return 0;
	return WIFEXITED(status) && WEXITSTATUS(status) == 1 && check ? 77 : 1;
}

// Writes w x h pixels of 4 bytes (sRGB) as a PNG through the library's saver; 1 on success.
static inline int write_rgba_png(const std::string &path, int w, int h, const uint8_t *rgba)
{
	raster_t r = make_raster(NULL, xyi(w, h), xyi(0, 0), RASTER_MODE_SRGB);
	if (!r.srgb) return 0;
	memcpy(r.srgb, rgba, (size_t)w * h * 4);
	const int ok = save_image(path.c_str(), 0, r);
	free_raster(&r);
	return ok;
}

// 1 when the file decodes to w x h pixels whose bytes each lie within tolerance of rgba's; else a message.
static inline int png_matches(const std::string &path, int w, int h, const uint8_t *rgba, int tolerance)
{
	raster_t r = load_image_lib(NULL, path.c_str(), RASTER_MODE_SRGB);
	int same = r.srgb && r.dim.x == w && r.dim.y == h;
	const uint8_t *got = (const uint8_t *)r.srgb;
	for (size_t i = 0; same && i < (size_t)w * h * 4; i++) same = abs((int)got[i] - (int)rgba[i]) <= tolerance;
	if (!same) fprintf(stderr, "%s differs from what the generator makes\n", path.c_str());
	free_raster(&r);
	return same;
}
