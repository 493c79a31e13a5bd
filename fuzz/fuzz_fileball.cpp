// Fileballs, plain or zlib-compressed (an input starting with a zlib header byte): parsed into entries, searched,
// and extracted into a fresh folder that must hold every file written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>

#include "fuzz/fuzz_common.h"
#include "vantorlib/files/fileball.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("fileball");
	return 0;
}

// A new buffer holding a copy of the bytes (and a zero after them).
static buffer_t copy_buffer(const uint8_t *data, size_t size)
{
	buffer_t b = {};
	b.buf = (char *)malloc(size + 1);
	if (b.buf == NULL) abort();
	if (size) memcpy(b.buf, data, size);
	b.buf[size] = 0;
	b.len = size;
	b.as = size + 1;
	return b;
}

// Checks the entries, and that the archive written again from them reads back as the same entries.
static void check_struct(fileball_t *fb)
{
	buffer_t again = {};
	bufprintf(&again, "fileball 1.0");
	for (int i = 0; i < fb->subfile_count; i++)
	{
		fileball_subfile_t *e = &fb->subfile[i];
		fuzz_touch(e->path, strlen(e->path) + 1);
		fuzz_touch(e->data, e->size + 1); // a zero byte follows every content
		if (fileball_find_subfile(fb, e->path) == NULL) abort();
		bufprintf(&again, "\n%s\n%zu\n", e->path, e->size);
		bufwrite(&again, e->data, e->size);
	}

	fileball_t fb2 = fileball_extract_mem_to_struct(&again);
	if (fb->buffer && fb2.subfile_count != fb->subfile_count) abort();
	for (int i = 0; i < fb2.subfile_count; i++)
		if (strcmp(fb2.subfile[i].path, fb->subfile[i].path) || fb2.subfile[i].size != fb->subfile[i].size ||
		    memcmp(fb2.subfile[i].data, fb->subfile[i].data, fb->subfile[i].size))
			abort();
	free_fileball_struct(&fb2);
	free_buf(&again);
	free_fileball_struct(fb);
}

// Every name in the temporary folder other than "share" and "out" was written by the extraction outside its folder.
static void check_nothing_outside(void)
{
	DIR *d = opendir(fuzz_tmpdir.c_str());
	if (d == NULL) return;
	while (struct dirent *e = readdir(d))
		if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && strcmp(e->d_name, "share") &&
		    strcmp(e->d_name, "out"))
		{
			fprintf(fuzz_err, "fuzz_fileball: '%s' was written outside the extraction folder\n", e->d_name);
			abort();
		}
	closedir(d);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	buffer_t b = copy_buffer(data, size);
	std::string out = fuzz_tmpdir + "/out/x";

	if (size && data[0] == 0x78)
	{
		fileball_t fb = fileball_extract_z_mem_to_struct(&b);
		check_struct(&fb);
		fileball_extract_z_mem_to_path(&b, out.c_str());
	}
	else
	{
		fileball_extract_mem_to_path(&b, out.c_str());
		fileball_t fb = fileball_extract_mem_to_struct(&b);
		check_struct(&fb);
	}
	free_buf(&b);

	check_nothing_outside();
	fuzz_remove_tree(fuzz_tmpdir + "/out");
	return 0;
}
