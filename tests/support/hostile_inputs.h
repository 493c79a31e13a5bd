// Hand-made hostile project files, made at run time in a folder of their own: files that open themselves or each
// other, a line of 100 MB, a million lines, sizes of 10^9, cut and huge Base85 blocks, invalid UTF-8 in paths and
// names, a FITS image named as a sound, images of 16384 x 16384 pixels in a few hundred KB, a pipe nobody writes
// to, sounds and an original sound at rates of 1 Hz and 2^31 - 1 Hz, a sound of 65535 channels, Open lines naming a
// link loop and a socket, a data folder whose settings, log, history or lock are pipes, folders, sockets or links,
// a short sound opened with analysis, noise loop and audio settings at the ends of their ranges or unreadable (text
// after a number that is not its unit included; and a 5-second one at the highest time resolution), and
// images whose headers once misled the size checks (an OS/2 BMP, a PSD without channels, a JPEG of 500 scans over
// 8192 x 8192 pixels) or use features that are not read (run-length BMP, greyscale PSD, tiles in TIFF), and valid
// or cut images that were once refused or cost gigabytes (PNGs and TIFFs of one column and up to a million rows, a
// top-down BMP, PNGs cut before their IEND chunk, a CMYK JPEG).
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct hostile_input
{
	const char *name;
	const char *reason; // a text every run of it must print
	bool small_memory;  // run with HOSTILE_MEMORY_BYTES as the machine's memory
	// Preferences the case runs with: lines of config.txt after its first (sections and tab-indented keys); NULL
	// for the defaults. The harness writes them where the program reads them.
	const char *prefs = nullptr;
	long max_kib = 0; // when set, the most memory (KiB) a run may take beyond an idle one
	// A line config.txt must hold after the run: the value used. With an empty reason nothing may be said of any
	// setting.
	const char *prefs_after = nullptr;
	const char *saved = nullptr; // when set, a text the project the case saves must hold (what was opened)
};

// Bytes of memory the image cases are run with (VN_PHYSICAL_MEMORY): a machine the 16384 x 16384 images do not fit.
constexpr long long HOSTILE_MEMORY_BYTES = 4000000000LL;

extern const hostile_input hostile_inputs[];
extern const int hostile_input_count;

// Writes case i into the empty folder dir: the project file, the files it names, and a "keep.txt" beside them.
// Returns the project file's name within dir. The project ends by saving "out.gqa" and quitting.
std::string make_hostile_input(int i, const std::string &dir);

// 1 for the rows whose hostile part lies in the editor's data folder, which only a run of the program meets.
bool hostile_input_in_data_folder(int i);
// Makes that part of row i in data_dir (the editor's data folder), links pointing into dir; nothing for other rows.
// "" when made; else why the row cannot be made here (a link of another user's needs root), for the test to skip.
std::string make_hostile_data_folder(int i, const std::string &data_dir, const std::string &dir);

// The folder's regular files (names, sizes and contents' hash), one a line, sorted; sub-folders and pipes are not
// entered.
std::string hostile_folder_listing(const std::string &dir);

// A 16-bit WAV of nbytes of silence whose header gives rate and channels.
std::string silent_wav(uint32_t rate, uint32_t nbytes, uint32_t channels = 1);

// An 8 x 8 grey progressive JPEG whose first scan is repeated until there are scans in all, its frame then saying
// side x side pixels when side is set; "" without ImageMagick's convert. Made in dir, which it leaves as it was.
std::string jpeg_of_many_scans(const std::string &dir, int scans, uint32_t side);

// A 24-bit BMP of w x h pixels, every row padded to four bytes, the pixel at x, y (row 0 at the top) being
// bmp_pattern_pixel's red, green and blue: bright at the top, fading down; stored bottom-up, or top-down under its
// height negated.
std::string bmp24_pattern(uint32_t w, uint32_t h, bool top_down);
std::array<uint8_t, 3> bmp_pattern_pixel(uint32_t x, uint32_t y, uint32_t w, uint32_t h);

// A grey 64 x 48 PNG, each row a ramp across, cut short: how 0 after its IHDR chunk, 1 before the checksum of its
// IDAT chunk (the image data whole), 2 before its IEND chunk; 3 whole.
std::string cut_png(int how);

// A 16 x 16 JPEG of four channels made by ImageMagick, which codes them as YCCK, its Adobe marker patched to say
// plain CMYK unless ycck; "" without convert. Made in dir, which it leaves as it was.
std::string cmyk_jpeg(const std::string &dir, bool ycck);
