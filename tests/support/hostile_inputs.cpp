#include "support/hostile_inputs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "support/lzw_encode.h"
#include "support/test_env.h"
#include "support/test_files.h"

const hostile_input hostile_inputs[] = {
    {"opens-itself", "is a project file", false},
    {"two-open-each-other", "is a project file", false},
    {"line-of-100-MB", "a line of 100000000 bytes is too long to be a command", false},
    {"a-million-lines", "more problems follow, not shown", false},
    {"sizes-of-1e9", "1000000000 px x 1000000000 px is not a valid size", false},
    {"base85-cut", "the data line is cut short", false},
    {"base85-huge", "does not fit its target", false},
    {"invalid-utf8", "was not found", false},
    {"fits-named-as-sound", "is a FITS image, not a sound", false},
    {"png-16384-squared", "16384 x 16384 pixels", true},
    {"tiff-lzw-16384-squared", "16384 x 16384 pixels", true},
    {"bmp-declares-12000-squared", "holds less pixel data than its header declares", false},
    {"psd-declares-12000-squared", "holds less pixel data than its header declares", false},
    {"pnm-declares-12000-squared", "holds less pixel data than its header declares", false},
    {"tga-declares-12000-squared", "holds less pixel data than its header declares", false},
    {"hdr-declares-12000-squared", "the HDR data ends inside a scanline", false},
    {"png-1x1-inflating-to-1-GB", "the PNG data holds more than its image", false},
    {"jpeg-of-20000-scans", "more than 500 scans", false},
    {"pipe-opened-and-imported", "'pipe.wav' is a pipe, not a regular file", false},
    {"wav-at-1-Hz", "r1.wav' would give an image of 800000 x 571 pixels, which is too large to open", false},
    {"wav-at-2147483647-Hz", "rmax.wav' is too short to give an image: 0 samples at 44100 Hz", false},
    {"aiff-flac-ogg-at-1-Hz", "r1.ogg' would give an image of 800000 x 571 pixels", false},
    {"project-samplerate-2147483647", "Samplerate 2147483647 Hz: 4 samples would become 0 at 44100 Hz", false},
    {"wav-of-65535-channels", "many.wav' is too short to give an image", false},
    // the data folder's own files made special (see make_hostile_data_folder), and special files on Open lines
    {"data-folder-config-is-a-pipe", "config.txt cannot be used (it is a pipe)", false, nullptr, 100 * 1024},
    {"data-folder-logfile-is-a-pipe", "logfile.txt cannot be used (it is a pipe)", false, nullptr, 100 * 1024},
    // a batch records into a history of its own and never meets history.gqa or its lock: nothing to say
    {"data-folder-history-is-a-pipe", "", false, nullptr, 100 * 1024},
    {"data-folder-history-is-a-folder", "", false, nullptr, 100 * 1024},
    {"data-folder-lock-is-a-folder", "", false, nullptr, 100 * 1024},
    {"data-folder-lock-is-a-socket", "", false, nullptr, 100 * 1024},
    {"data-folder-lock-links-outside", "", false, nullptr, 100 * 1024},
    {"open-a-link-loop", "'loop.wav' is a link loop, not a regular file", false, nullptr, 100 * 1024},
    {"open-a-socket", "'sock.wav' is a socket, not a regular file", false, nullptr, 100 * 1024},

    // A half-second sound opened with settings at the ends of their ranges: refused at once when their analysis
    // would be far too long or large, else opened at its size (an empty reason: nothing has to be said); at the
    // highest time resolution a 5-second one, whose image is too large
    {"pitch-resolution-10000", "its analysis would take", false, "Analysis\n\tPitch resolution: 10000 pixels/octave\n",
     100 * 1024},
    {"pitch-resolution-a-tenth", "", false, "Analysis\n\tPitch resolution: 0.1 pixels/octave\n", 0, nullptr,
     "\nDimensions 50 px x 2 px\n"},
    {"pitch-resolution-line-10000", "its analysis would take", false, nullptr, 100 * 1024},
    {"frequency-range-from-a-hundredth-Hz", "its analysis would take", true,
     "Analysis\n\tFrequency range: 0.01 - 20000 Hz\n", 100 * 1024},
    {"frequency-range-to-1e6-Hz", "", false, "Analysis\n\tFrequency range: 27.5 - 1e+06 Hz\n", 0, nullptr,
     "\nDimensions 50 px x 910 px\n"},
    {"time-resolution-100000",
     "short.wav' would give an image of 500000 x 571 pixels, which is too large to open: more than the 268435456 "
     "pixels a document may have; lower the time resolution (100000 px/s) to at most 94000 px/s",
     false, "Analysis\n\tTime resolution: 100000 pixels/second\n", 100 * 1024},
    // the ends of the noise loop's duration: used as they are (a batch builds its loop only if it plays), and
    // nothing is said of the setting
    {"loop-duration-60", "", false, "Audio output\n\tLive synthesis noise loop duration: 60 sec\n", 0,
     "\tLive synthesis noise loop duration: 60 sec\n"},
    {"loop-duration-half-a-second", "", false, "Audio output\n\tLive synthesis noise loop duration: 0.5 sec\n", 0,
     "\tLive synthesis noise loop duration: 0.5 sec\n"},
    // the ends of the buffer's range: used as they are (the audio output writes back the length it opened with),
    // and nothing is said
    {"buffer-length-32768", "", false, "Audio output\n\tBuffer length: 32768 samples\n", 0,
     "\tBuffer length: 32768 samples\n"},
    {"buffer-length-200", "", false, "Audio output\n\tBuffer length: 200 samples\n", 0,
     "\tBuffer length: 200 samples\n"},
    {"pitch-resolution-nan", "\"nan pixels/octave\" of \"Analysis:Pitch resolution\" is not a number, 60 is used",
     false, "Analysis\n\tPitch resolution: nan pixels/octave\n"},
    {"pitch-resolution-empty", "\"\" of \"Analysis:Pitch resolution\" is not a number, 60 is used", false,
     "Analysis\n\tPitch resolution:\n"},
    {"frequency-range-malformed",
     "\"-5x-5 Hz\" of \"Analysis:Frequency range\" is not two numbers, 27.5 - 20000 Hz is used", false,
     "Analysis\n\tFrequency range: -5x-5 Hz\n"},

    // numbers followed by text that is not their unit, once read as the number before it, and the log file as a
    // link to a file elsewhere, which once was emptied and filled with the log
    {"config-pitch-resolution-letter-O",
     "\"1O0 pixels/octave\" of \"Analysis:Pitch resolution\" is not a number, 60 is used", false,
     "Analysis\n\tPitch resolution: 1O0 pixels/octave\n", 0, "\tPitch resolution: 60 pixels/octave\n"},
    {"config-pitch-resolution-decimal-comma",
     "\"100,5 pixels/octave\" of \"Analysis:Pitch resolution\" is not a number, 60 is used", false,
     "Analysis\n\tPitch resolution: 100,5 pixels/octave\n", 0, "\tPitch resolution: 60 pixels/octave\n"},
    {"config-sample-rate-trailing-letters",
     "\"48000abc Hz\" of \"Audio output:Sample rate\" is not a number, 44100 is used", false,
     "Audio output\n\tSample rate: 48000abc Hz\n", 0, "\tSample rate: 44100 Hz\n"},
    {"config-time-resolution-invalid-utf8",
     "\"1\xc0\xaf"
     "00 pixels/second\" of \"Analysis:Time resolution\" is not a number, 100 is used",
     false,
     "Analysis\n\tTime resolution: 1\xc0\xaf"
     "00 pixels/second\n",
     0, "\tTime resolution: 100 pixels/second\n"},
    {"config-hex-empty", "\"0x1p pixels/octave\" of \"Analysis:Pitch resolution\" is not a number, 60 is used", false,
     "Analysis\n\tPitch resolution: 0x1p pixels/octave\n", 0, "\tPitch resolution: 60 pixels/octave\n"},
    {"config-frequency-range-trailing-letters",
     "\"27.5 - 20000xyz Hz\" of \"Analysis:Frequency range\" is not two numbers, 27.5 - 20000 Hz is used", false,
     "Analysis\n\tFrequency range: 27.5 - 20000xyz Hz\n", 0, "\tFrequency range: 27.5 - 20000 Hz\n"},
    {"data-folder-logfile-links-outside", "logfile.txt cannot be used (it is a symbolic link that another user owns)",
     false},
    // the same for the settings file; a hard link (a snapshot's) is replaced by a file of its own, its other name
    // keeping what it held
    {"data-folder-logfile-hard-link", "", false},
    {"data-folder-config-links-outside", "config.txt cannot be used (it is a symbolic link that another user owns)",
     false},
    {"data-folder-config-hard-link", "", false},

    // project lines and settings whose values were once taken silently: text after a range, a base beyond what
    // synthesis serves, a window of no size
    {"frequency-range-line-with-trailing-text", "Frequency range: \"<value> <unit> - <value> <unit>\" is expected",
     false},
    {"frequency-scale-line-1e38", "Frequency scale: a number from 1 to 1000 is expected", false},
    {"data-folder-config-window-dimensions-negative",
     "\"640x-5\" of \"Interface:Window dimensions\" is not a window size", false,
     "Interface\n\tWindow dimensions: 640x-5\n"},
    {"data-folder-config-window-dimensions-kept", "", false, "Interface\n\tWindow dimensions: 700x500\n", 0,
     "\tWindow dimensions: 700x500\n"},

    // image headers that once cost far more than their files, and features said by name
    {"png-window-field-15-inflating-to-1-GB", "the PNG data holds more than its image", false, nullptr, 100 * 1024},
    {"bmp-os2-8192-squared-in-4-KB", "holds less pixel data than its header declares", false, nullptr, 100 * 1024},
    {"bmp-8-bit-a-byte-short", "holds less pixel data than its header declares", false, nullptr, 100 * 1024},
    {"psd-no-channels-8192-squared", "the PSD image has no channels", false, nullptr, 100 * 1024},
    {"psd-no-channels-8192-squared-rle", "the PSD image has no channels", false, nullptr, 100 * 1024},
    {"hdr-rle-a-byte-short", "the HDR data ends inside a scanline", false, nullptr, 100 * 1024},
    {"jpeg-8192-squared-of-500-scans", "500 scans over 8192 x 8192 pixels are too many", false, nullptr, 100 * 1024},
    {"bmp-rle", "RLE-compressed BMP is not supported", false, nullptr, 100 * 1024},
    {"psd-greyscale", "greyscale PSD is not supported", false, nullptr, 100 * 1024},
    {"tiff-tiled-8192-squared", "tiled TIFF is not supported", false, nullptr, 100 * 1024},

    // valid images of a column and many rows (frequencies), which open at the cost of their pixels, a top-down
    // BMP, cut PNGs (read when their image data is whole) and a CMYK JPEG; opened only (an import would extend
    // the document to 40 columns of those rows)
    {"tall-png-1-x-20000", "", false, nullptr, 100 * 1024, nullptr, "Dimensions 1 px x 20000 px\n"},
    {"tall-png-1-x-200000", "", false, nullptr, 100 * 1024, nullptr, "Dimensions 1 px x 200000 px\n"},
    {"tall-png-1-x-1000000", "", false, nullptr, 100 * 1024, nullptr, "Dimensions 1 px x 1000000 px\n"},
    {"tall-tiff-1-x-20000-strips", "", false, nullptr, 100 * 1024, nullptr, "Dimensions 1 px x 20000 px\n"},
    {"tall-tiff-1-x-200000-strips", "", false, nullptr, 100 * 1024, nullptr, "Dimensions 1 px x 200000 px\n"},
    {"tall-tiff-1-x-1000000-strips", "", false, nullptr, 100 * 1024, nullptr, "Dimensions 1 px x 1000000 px\n"},
    {"top-down-bmp-24-bit", "", false, nullptr, 100 * 1024, nullptr, "Dimensions 301 px x 203 px\n"},
    {"top-down-bmp-a-pixel-byte-short", "holds less pixel data than its header declares", false, nullptr, 100 * 1024},
    {"cut-png-after-IHDR", "the PNG file ends before its image data", false, nullptr, 100 * 1024},
    {"cut-png-IDAT-without-its-CRC", "ends before its IEND chunk, after all of its image data", false, nullptr,
     100 * 1024, nullptr, "Dimensions 64 px x 48 px\n"},
    {"cut-png-without-IEND", "ends before its IEND chunk, after all of its image data", false, nullptr, 100 * 1024,
     nullptr, "Dimensions 64 px x 48 px\n"},
    {"cmyk-jpeg", "CMYK JPEG is not supported", false, nullptr, 100 * 1024},
};
const int hostile_input_count = (int)(sizeof hostile_inputs / sizeof hostile_inputs[0]);

namespace
{
const char *const ending = "Save \"out.gqa\"\nQuit\n";

void put32be(std::string &s, uint32_t v)
{
	for (int k = 3; k >= 0; k--) s += (char)(v >> (8 * k));
}

void put16le(std::string &s, uint32_t v)
{
	s += (char)v;
	s += (char)(v >> 8);
}

void put32le(std::string &s, uint32_t v)
{
	for (int k = 0; k < 4; k++) s += (char)(v >> (8 * k));
}

std::string png_chunk(const char *type, const std::string &data)
{
	std::string c;
	put32be(c, (uint32_t)data.size());
	const std::string body = std::string(type, 4) + data;
	c += body;
	put32be(c, (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
	return c;
}

// A grey 8-bit PNG of w x h pixels whose data stream is count copies of chunk, deflated a copy at a time
std::string grey_png_of(uint32_t w, uint32_t h, const std::vector<uint8_t> &chunk, uint32_t count)
{
	std::string ihdr;
	put32be(ihdr, w);
	put32be(ihdr, h);
	ihdr += std::string("\x08\x00\x00\x00\x00", 5);
	z_stream z = {};
	deflateInit(&z, 9);
	std::string idat;
	std::vector<uint8_t> out(1 << 16);
	for (uint32_t k = 0; k <= count; k++)
	{
		const bool last = k == count;
		z.next_in = last ? NULL : (Bytef *)chunk.data();
		z.avail_in = last ? 0 : (uInt)chunk.size();
		do
		{
			z.next_out = out.data();
			z.avail_out = (uInt)out.size();
			deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
			idat.append((const char *)out.data(), out.size() - z.avail_out);
		} while (z.avail_out == 0);
	}
	deflateEnd(&z);
	return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) +
	       png_chunk("IEND", "");
}

// A grey PNG of w x h pixels of one level
std::string grey_png(uint32_t w, uint32_t h)
{
	std::vector<uint8_t> row(w + 1, 0x80);
	row[0] = 0; // no filter
	return grey_png_of(w, h, row, h);
}

// A grey 8-bit LZW TIFF of w x h pixels, a strip a row, every strip the same compressed row
std::string grey_lzw_tiff(uint32_t w, uint32_t h)
{
	const std::vector<uint8_t> code = lzw_encode(std::vector<uint8_t>(w, 0x80));
	const std::string strip(code.begin(), code.end());
	const int entries = 9;
	const uint32_t ifd = 8, arrays = ifd + 2 + entries * 12 + 4, counts = arrays + 4 * h, data = counts + 4 * h;
	std::string t("II*\0", 4);
	t.reserve(data + strip.size()); // a tall one's arrays are megabytes
	put32le(t, ifd);
	put16le(t, entries);
	auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value)
	{
		put16le(t, tag);
		put16le(t, type);
		put32le(t, count);
		if (type == 3 && count == 1)
		{
			put16le(t, value);
			put16le(t, 0);
		}
		else
			put32le(t, value);
	};
	entry(256, 4, 1, w);      // width
	entry(257, 4, 1, h);      // height
	entry(258, 3, 1, 8);      // bits per sample
	entry(259, 3, 1, 5);      // LZW
	entry(262, 3, 1, 1);      // black is zero
	entry(273, 4, h, arrays); // strip offsets
	entry(277, 3, 1, 1);      // samples per pixel
	entry(278, 4, 1, 1);      // rows per strip
	entry(279, 4, h, counts); // strip byte counts
	put32le(t, 0);
	for (uint32_t i = 0; i < h; i++) put32le(t, data);
	for (uint32_t i = 0; i < h; i++) put32le(t, (uint32_t)strip.size());
	t += strip;
	return t;
}

// Headers of five formats declaring 12000 x 12000 pixels, followed by 16 KB of zeros (index 0 to 4: BMP, PSD, PNM,
// TGA, HDR)
std::string short_image(int format)
{
	const uint32_t side = 12000;
	std::string h;
	if (format == 0)
	{
		h = "BM";
		put32le(h, 0), put32le(h, 0), put32le(h, 54), put32le(h, 40), put32le(h, side), put32le(h, side);
		put16le(h, 1), put16le(h, 24);
		h += std::string(24, '\0');
	}
	else if (format == 1)
	{
		h = std::string("8BPS\0\x01", 6) + std::string(6, '\0');
		h += std::string("\0\x03", 2);
		put32be(h, side), put32be(h, side);
		h += std::string("\0\x08\0\x03", 4) + std::string(12, '\0') + std::string(2, '\0');
	}
	else if (format == 2)
		h = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
	else if (format == 3)
	{
		h = std::string("\0\0\x02", 3) + std::string(9, '\0');
		put16le(h, side), put16le(h, side);
		h += std::string("\x18\0", 2);
	}
	else
		h = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(side) + " +X " + std::to_string(side) +
		    "\n";
	return h + std::string(16384, '\0');
}

// A 1 x 1 grey PNG whose data stream inflates to 1 GB
std::string png_inflating_far(void) { return grey_png_of(1, 1, std::vector<uint8_t>(1 << 20, 0), 1024); }

} // namespace

std::string silent_wav(uint32_t rate, uint32_t nbytes, uint32_t channels)
{
	std::string fmt, wav = "WAVE";
	put16le(fmt, 1);
	put16le(fmt, channels);
	put32le(fmt, rate);
	put32le(fmt, rate * channels * 2);
	put16le(fmt, channels * 2);
	put16le(fmt, 16);
	wav += "fmt ";
	put32le(wav, (uint32_t)fmt.size());
	wav += fmt + "data";
	put32le(wav, nbytes);
	wav += std::string(nbytes, '\0');
	std::string riff = "RIFF";
	put32le(riff, (uint32_t)wav.size());
	return riff + wav;
}

std::string jpeg_of_many_scans(const std::string &dir, int scans, uint32_t side)
{
	const std::string src = dir + "/grey.pgm", dst = dir + "/prog.jpg";
	vn_test_write_file(dir, "grey.pgm", "P5\n8 8\n255\n" + std::string(64, '\x80'));
	const std::string cmd = "convert " + src + " -interlace JPEG " + dst + " >/dev/null 2>&1";
	if (system(cmd.c_str()) != 0) return "";
	const std::string j = vn_test_read_file(dst);
	remove(src.c_str()), remove(dst.c_str());
	// the first scan: its SOS segment and data, up to the next marker
	const size_t sos = j.find("\xff\xda");
	if (sos == std::string::npos) return "";
	size_t end = sos + 2 + ((uint8_t)j[sos + 2] << 8 | (uint8_t)j[sos + 3]);
	while (end + 1 < j.size() && !((uint8_t)j[end] == 0xFF && (uint8_t)j[end + 1] != 0 &&
	                               ((uint8_t)j[end + 1] < 0xD0 || (uint8_t)j[end + 1] > 0xD7)))
		end++;
	const std::string scan = j.substr(sos, end - sos);
	int have = 0; // the scans of the file as written
	for (size_t at = j.find("\xff\xda"); at != std::string::npos; at = j.find("\xff\xda", at + 2)) have++;
	std::string many = j.substr(0, end);
	many.reserve(j.size() + scan.size() * scans);
	for (int k = have; k < scans; k++) many += scan;
	// the frame's segment, walked to from the start
	size_t sof = 2;
	while (side && sof + 9 < many.size() && (uint8_t)many[sof] == 0xFF && (uint8_t)many[sof + 1] != 0xC2)
		sof += 2 + ((uint8_t)many[sof + 2] << 8 | (uint8_t)many[sof + 3]);
	if (side && sof + 9 < many.size() && (uint8_t)many[sof + 1] == 0xC2)
		for (int k : {5, 7}) many[sof + k] = (char)(side >> 8), many[sof + k + 1] = (char)side;
	return many + j.substr(end);
}
// A BMP of w x h pixels of bpp bits with a palette of palette entries (a 12-byte OS/2 header when os2), every
// byte of its rows 0x4D, the last row cut by short bytes; compression in the Windows header's field
std::string bmp_of(bool os2, uint32_t w, uint32_t h, uint32_t bpp, uint32_t palette, uint32_t short_by = 0,
                   uint32_t compression = 0)
{
	const uint32_t hsz = os2 ? 12 : 40, entry = os2 ? 3 : 4, offset = 14 + hsz + palette * entry;
	std::string b = "BM";
	put32le(b, 0), put32le(b, 0), put32le(b, offset), put32le(b, hsz);
	if (os2)
		put16le(b, w), put16le(b, h), put16le(b, 1), put16le(b, bpp);
	else
	{
		put32le(b, w), put32le(b, h), put16le(b, 1), put16le(b, bpp), put32le(b, compression);
		b += std::string(20, '\0');
	}
	for (uint32_t i = 0; i < palette; i++) b += std::string(entry, (char)i);
	const uint64_t stride = ((uint64_t)w * bpp + 31) / 32 * 4;
	b += std::string(stride * (h - 1) + ((uint64_t)w * bpp + 7) / 8 - short_by, '\x4d');
	return b;
}

std::string bmp24_pattern(uint32_t w, uint32_t h, bool top_down)
{
	const uint32_t stride = (w * 3 + 3) / 4 * 4, bytes = stride * h;
	std::string b = "BM";
	put32le(b, 54 + bytes), put32le(b, 0), put32le(b, 54), put32le(b, 40);
	put32le(b, w), put32le(b, top_down ? (uint32_t) - (int32_t)h : h), put16le(b, 1), put16le(b, 24);
	put32le(b, 0), put32le(b, bytes), put32le(b, 2835), put32le(b, 2835), put32le(b, 0), put32le(b, 0);
	for (uint32_t k = 0; k < h; k++)
	{
		const uint32_t y = top_down ? k : h - 1 - k;
		for (uint32_t x = 0; x < w; x++)
		{
			const std::array<uint8_t, 3> p = bmp_pattern_pixel(x, y, w, h);
			b += (char)p[2], b += (char)p[1], b += (char)p[0]; // stored blue first
		}
		b += std::string(stride - w * 3, '\0');
	}
	return b;
}

std::array<uint8_t, 3> bmp_pattern_pixel(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
	return {(uint8_t)(255 * (h - 1 - y) / (h > 1 ? h - 1 : 1)), (uint8_t)(255 * x / (w > 1 ? w - 1 : 1)),
	        (uint8_t)((x * 7 + y * 3) & 255)};
}

std::string cut_png(int how)
{
	std::vector<uint8_t> row(65, 0); // no filter
	for (int x = 0; x < 64; x++) row[1 + (size_t)x] = (uint8_t)(x * 4);
	const std::string png = grey_png_of(64, 48, row, 48);
	// the signature and IHDR; the IEND chunk and the IDAT's checksum; the IEND chunk
	return how == 0   ? png.substr(0, 8 + 25)
	       : how == 1 ? png.substr(0, png.size() - 16)
	       : how == 2 ? png.substr(0, png.size() - 12)
	                  : png;
}

std::string cmyk_jpeg(const std::string &dir, bool ycck)
{
	const std::string path = dir + "/cmyk.jpg";
	if (system(
	        ("convert -size 16x16 gradient:cyan-yellow -colorspace CMYK '" + path + "' >/dev/null 2>&1").c_str()))
		return "";
	std::string j = vn_test_read_file(path);
	remove(path.c_str());
	// the Adobe marker's transform: 2 YCCK, 0 CMYK for four channels
	const size_t at = j.find("Adobe");
	if (at == std::string::npos || at + 11 >= j.size()) return "";
	if (!ycck) j[at + 11] = 0;
	return j;
}

bool hostile_input_in_data_folder(int i) { return std::string(hostile_inputs[i].name).rfind("data-folder-", 0) == 0; }

std::string make_hostile_data_folder(int i, const std::string &data_dir, const std::string &dir)
{
	if (!hostile_input_in_data_folder(i)) return "";
	mkdir(data_dir.c_str(), 0755);
	const std::string name = hostile_inputs[i].name, at = data_dir + "/";
	if (name == "data-folder-config-is-a-pipe") mkfifo((at + "config.txt").c_str(), 0600);
	if (name == "data-folder-logfile-is-a-pipe") mkfifo((at + "logfile.txt").c_str(), 0600);
	// a link to a file of the project's folder, which must stay as it was: hard, or symbolic and planted by
	// another user
	if (name == "data-folder-logfile-hard-link" || name == "data-folder-config-hard-link" ||
	    name == "data-folder-config-links-outside" || name == "data-folder-logfile-links-outside")
	{
		vn_test_write_file(dir, "notes.txt", "the user's own notes\n");
		const std::string own = at + (name.find("config") != std::string::npos ? "config.txt" : "logfile.txt");
		const std::string notes = dir + "/notes.txt";
		const bool hard = name.find("hard") != std::string::npos;
		if (!hard && geteuid() != 0) return "only root can make a link that another user owns";
		if (hard ? link(notes.c_str(), own.c_str()) != 0
		         : symlink(notes.c_str(), own.c_str()) != 0 || lchown(own.c_str(), 65534, 65534) != 0)
			perror("link");
	}
	if (name == "data-folder-history-is-a-pipe") mkfifo((at + "history.gqa").c_str(), 0600);
	if (name == "data-folder-history-is-a-folder") mkdir((at + "history.gqa").c_str(), 0755);
	if (name == "data-folder-lock-is-a-folder") mkdir((at + "history.lock").c_str(), 0755);
	if (name == "data-folder-lock-is-a-socket") vn_test_make_socket(data_dir + "/history.lock");
	// a link to a file that is not there, in the project's folder, which must stay as it was
	if (name == "data-folder-lock-links-outside" &&
	    symlink((dir + "/made.txt").c_str(), (at + "history.lock").c_str()))
		perror("symlink");
	return "";
}

// A PSD header of w x h pixels, channels and colour mode, empty sections, then the compression field and data
std::string psd_of(uint32_t w, uint32_t h, uint32_t channels, uint32_t mode, uint32_t compression,
                   const std::string &data)
{
	std::string p = std::string("8BPS\0\x01", 6) + std::string(6, '\0');
	p += (char)(channels >> 8), p += (char)channels;
	put32be(p, h), put32be(p, w);
	p += std::string("\0\x08", 2);
	p += (char)(mode >> 8), p += (char)mode;
	p += std::string(12, '\0');
	p += (char)(compression >> 8), p += (char)compression;
	return p + data;
}

// A grey 8-bit TIFF of side x side pixels in tiles of 256 x 256, every tile the same 16 bytes of LZW
std::string tiled_tiff(uint32_t side)
{
	const std::vector<uint8_t> code = lzw_encode(std::vector<uint8_t>(16, 0x80));
	const uint32_t tiles = (side / 256) * (side / 256), entries = 10;
	const uint32_t arrays = 8 + 2 + entries * 12 + 4, counts = arrays + 4 * tiles, data = counts + 4 * tiles;
	std::string t("II*\0", 4);
	put32le(t, 8);
	put16le(t, entries);
	auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value)
	{
		put16le(t, tag), put16le(t, type), put32le(t, count);
		if (type == 3 && count == 1)
			put16le(t, value), put16le(t, 0);
		else
			put32le(t, value);
	};
	entry(256, 4, 1, side), entry(257, 4, 1, side), entry(258, 3, 1, 8), entry(259, 3, 1, 5);
	entry(262, 3, 1, 1), entry(277, 3, 1, 1), entry(322, 3, 1, 256), entry(323, 3, 1, 256);
	entry(324, 4, tiles, arrays), entry(325, 4, tiles, counts);
	put32le(t, 0);
	for (uint32_t i = 0; i < tiles; i++) put32le(t, data);
	for (uint32_t i = 0; i < tiles; i++) put32le(t, (uint32_t)code.size());
	return t + std::string(code.begin(), code.end());
}
// The file of a row of tall, top-down, cut or CMYK images, written into dir; its name, or "" for other rows.
static std::string valid_or_cut_image(const std::string &name, const std::string &dir)
{
	std::string file, data;
	if (name.rfind("tall-", 0) == 0)
	{
		const uint32_t rows = (uint32_t)atol(name.c_str() + name.find("-x-") + 3);
		const bool png = name.rfind("tall-png", 0) == 0;
		file = png ? "tall.png" : "tall.tif";
		data = png ? grey_png(1, rows) : grey_lzw_tiff(1, rows);
	}
	else if (name.rfind("top-down-bmp", 0) == 0)
	{
		// 301 columns: each row ends in a byte of padding, which the file may lack; the short one lacks a pixel
		file = "top_down.bmp", data = bmp24_pattern(301, 203, true);
		if (name != "top-down-bmp-24-bit") data.resize(data.size() - 2);
	}
	else if (name.rfind("cut-png-", 0) == 0)
		file = "cut.png", data = cut_png(name == "cut-png-after-IHDR"     ? 0
		                                 : name == "cut-png-without-IEND" ? 2
		                                                                  : 1);
	else if (name == "cmyk-jpeg")
		file = "cmyk.jpg", data = cmyk_jpeg(dir, false);
	else
		return "";
	vn_test_write_file(dir, file.c_str(), data);
	return file;
}

std::string make_hostile_input(int i, const std::string &dir)
{
	vn_test_write_file(dir, "keep.txt", "keep");
	const std::string name = hostile_inputs[i].name;
	const std::string layer = "Dimensions 40 px x 30 px\nNew layer \"a\"\n";
	std::string project = "project.gqa", text;
	if (name == "opens-itself")
	{
		project = "self.gqa";
		text = "Open \"self.gqa\"\nImport \"self.gqa\"\n";
	}
	else if (name == "two-open-each-other")
	{
		project = "a.gqa";
		vn_test_write_file(dir, "b.gqa", "Open \"a.gqa\"\n" + std::string(ending));
		text = "Open \"b.gqa\"\n";
	}
	else if (name == "line-of-100-MB")
		text = layer + std::string(100000000, 'X') + "\n";
	else if (name == "a-million-lines")
	{
		text = layer;
		text.reserve(20000000);
		for (int k = 0; k < 1000000; k++) text += "Frequency range\n";
	}
	else if (name == "sizes-of-1e9")
		text = layer +
		       "Dimensions 1000000000 px x 1000000000 px\nCrop 1000000000 px x 1000000000 px\n"
		       "Rescale image 1000000000 px x 1000000000 px\nNew original image (1000000000 x 1000000000)\n"
		       "Original layer image (1000000000 x 1000000000)\n";
	else if (name == "base85-cut")
		text = layer + "Base85 1200 words\n" + std::string(2999, '%') + "\n";
	else if (name == "base85-huge")
		text = layer + "Base85 99999999999999 words\n" + std::string(50000000, '%') + "\n" +
		       "New original sound (99999999999999 samples)\nBase85 99999999999999 words\n%%%%%\n";
	else if (name == "invalid-utf8")
	{
		project = "\xff\xfe.gqa";
		text = "Title \"\xc3\x28\xff\"\n" + layer + "Rename layer \"\xe2\x82\xff\xf0\x9f\"\n" +
		       "New layer \"\xff\xfe\xfd\"\nOpen \"\xff\xfe.wav\"\nImport \"\xc0\xaf.png\"\n";
	}
	else if (name == "fits-named-as-sound")
	{
		std::string fits = "SIMPLE  =                    T";
		fits.resize(2880, ' ');
		vn_test_write_file(dir, "sky.fits", fits);
		text = layer + "Open \"sky.fits\"\nImport \"sky.fits\"\n";
	}
	else if (name == "png-16384-squared")
	{
		vn_test_write_file(dir, "big.png", grey_png(16384, 16384));
		// the import grows the document to the image's size on both axes
		text = "Open \"big.png\"\n" + layer + "Import \"big.png\" hextend vextend\n";
	}
	else if (name == "tiff-lzw-16384-squared")
	{
		vn_test_write_file(dir, "big.tif", grey_lzw_tiff(16384, 16384));
		text = "Open \"big.tif\"\n" + layer + "Import \"big.tif\" hextend vextend\n";
	}
	else if (name.find("-declares-12000-squared") != std::string::npos)
	{
		static const char *const kinds[] = {"bmp", "psd", "pnm", "tga", "hdr"};
		for (int k = 0; k < 5; k++)
			if (name.rfind(kinds[k], 0) == 0)
			{
				const std::string file = std::string("short.") + (k == 2 ? "ppm" : kinds[k]);
				vn_test_write_file(dir, file.c_str(), short_image(k));
				text = "Open \"" + file + "\"\n" + layer + "Import \"" + file + "\"\n";
			}
	}
	else if (name == "png-1x1-inflating-to-1-GB")
	{
		vn_test_write_file(dir, "far.png", png_inflating_far());
		text = "Open \"far.png\"\n" + layer + "Import \"far.png\"\n";
	}
	else if (name == "jpeg-of-20000-scans")
	{
		vn_test_write_file(dir, "scans.jpg", jpeg_of_many_scans(dir, 20000, 0));
		text = "Open \"scans.jpg\"\n" + layer + "Import \"scans.jpg\"\n";
	}
	else if (name == "png-window-field-15-inflating-to-1-GB")
	{
		// the zlib header's window field at 15, which zlib refuses and stb_image ignores
		std::string png = png_inflating_far();
		const size_t at = png.find("IDAT") + 4;
		png[at] = (char)0xF8;
		png[at + 1] = (char)(png[at + 1] & 0xE0);
		png[at + 1] = (char)((uint8_t)png[at + 1] + (31 - (0xF800 + (uint8_t)png[at + 1]) % 31) % 31);
		const uint32_t len = (uint32_t)(png.find("IEND") - 8 - at);
		const uint32_t crc = (uint32_t)crc32(0, (const Bytef *)png.data() + at - 4, len + 4);
		std::string c;
		put32be(c, crc);
		png.replace(at + len, 4, c);
		vn_test_write_file(dir, "window.png", png);
		text = "Open \"window.png\"\n" + layer + "Import \"window.png\"\n";
	}
	else if (const std::string file = valid_or_cut_image(name, dir); !file.empty())
		text = "Open \"" + file + "\"\n";
	else if (name.rfind("bmp-", 0) == 0 || name.rfind("psd-", 0) == 0 || name == "hdr-rle-a-byte-short" ||
	         name == "jpeg-8192-squared-of-500-scans" || name == "tiff-tiled-8192-squared")
	{
		std::string file, data;
		if (name == "bmp-os2-8192-squared-in-4-KB")
		{
			file = "os2.bmp", data = bmp_of(true, 8192, 1, 8, 256).substr(0, 4096);
			data[20] = 0, data[21] = 0x20; // 8192 rows
		}
		else if (name == "bmp-8-bit-a-byte-short")
			file = "short8.bmp", data = bmp_of(false, 1024, 1024, 8, 256, 1);
		else if (name == "bmp-rle")
			file = "rle.bmp", data = bmp_of(false, 64, 64, 8, 256, 0, 1);
		else if (name == "psd-no-channels-8192-squared")
			file = "none.psd", data = psd_of(8192, 8192, 0, 3, 0, std::string(8192, '\0'));
		else if (name == "psd-no-channels-8192-squared-rle")
			file = "none_rle.psd", data = psd_of(8192, 8192, 0, 3, 1, std::string(8192, '\0'));
		else if (name == "psd-greyscale")
			file = "grey.psd", data = psd_of(64, 64, 1, 1, 0, std::string(64 * 64, '\x4d'));
		else if (name == "hdr-rle-a-byte-short")
		{
			// two run-length scanlines of 16 pixels, each channel one run, the last run's value missing
			std::string rows;
			for (int y = 0; y < 2; y++)
				rows += std::string("\x02\x02\x00\x10", 4) +
				        std::string("\x90\x40\x90\x60\x90\x20\x90\x80", 8);
			file = "short.hdr";
			data = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 16\n" + rows.substr(0, rows.size() - 1);
		}
		else if (name == "jpeg-8192-squared-of-500-scans")
			file = "scans.jpg", data = jpeg_of_many_scans(dir, 500, 8192);
		else
			file = "tiled.tif", data = tiled_tiff(8192);
		vn_test_write_file(dir, file.c_str(), data);
		text = "Open \"" + file + "\"\n" + layer + "Import \"" + file + "\"\n";
	}
	else if (name == "pipe-opened-and-imported")
	{
		// nobody writes to it: a reader that opens it waits for ever
		mkfifo((dir + "/pipe.wav").c_str(), 0600);
		text = layer + "Open \"pipe.wav\"\nImport \"pipe.wav\"\n";
	}
	else if (name == "wav-at-1-Hz")
	{
		vn_test_write_file(dir, "r1.wav", silent_wav(1, 16000));
		text = layer + "Open \"r1.wav\"\nImport \"r1.wav\"\n";
	}
	else if (name == "wav-at-2147483647-Hz")
	{
		vn_test_write_file(dir, "rmax.wav", silent_wav(2147483647u, 2));
		text = layer + "Open \"rmax.wav\"\n";
	}
	else if (name == "aiff-flac-ogg-at-1-Hz")
	{
		vn_test_write_file(dir, "raw.pcm", std::string(16000, '\0'));
		const std::string d = "'" + dir + "/";
		const std::string made =
		    "sox -r 1 -n " + d +
		    "r1.aiff' synth 8000s sine 0.1 && flac -s -f --force-raw-format --endian=little "
		    "--sign=signed --channels=1 --bps=16 --sample-rate=1 -o " +
		    d + "r1.flac' " + d +
		    "raw.pcm' && "
		    "oggenc -Q -r -B 16 -C 1 -R 1 -o " +
		    d + "r1.ogg' " + d + "raw.pcm'";
		if (system(made.c_str()) != 0) text = "the tools did not make the sounds\n";
		text += layer + "Open \"r1.aiff\"\nOpen \"r1.flac\"\nOpen \"r1.ogg\"\n";
	}
	else if (name == "project-samplerate-2147483647")
		text = layer + "New original sound (4 samples)\nSamplerate 2147483647 Hz\nBase85 4 words\n" +
		       std::string(20, '%') + "\n";
	else if (name == "wav-of-65535-channels")
	{
		vn_test_write_file(dir, "many.wav", silent_wav(44100, 65535 * 2 * 3, 65535));
		text = layer + "Open \"many.wav\"\n";
	}
	else if (name == "open-a-link-loop")
	{
		if (symlink("loop.wav", (dir + "/loop.wav").c_str()) != 0) perror("symlink");
		text = layer + "Open \"loop.wav\"\n";
	}
	else if (name == "open-a-socket")
	{
		vn_test_make_socket(dir + "/sock.wav");
		text = layer + "Open \"sock.wav\"\n";
	}
	else if (name == "frequency-range-line-with-trailing-text")
		text = layer + "Frequency range 55 Hz - 20000 Hz junk\n";
	else if (name == "frequency-scale-line-1e38")
		text = layer + "Frequency scale 1e38\n";
	else if (hostile_input_in_data_folder(i))
		text = layer; // the project is plain: what is hostile is in the data folder
	else if (hostile_inputs[i].prefs || name == "pitch-resolution-line-10000")
	{
		const uint32_t halves = name == "time-resolution-100000" ? 10 : 1; // half-seconds of sound
		vn_test_write_file(dir, "short.wav", silent_wav(44100, halves * 44100));
		text = (hostile_inputs[i].prefs ? "" : "Analysis pitch resolution 10000 px/octave\n") +
		       std::string("Open \"short.wav\"\n\n");
	}
	vn_test_write_file(dir, project.c_str(), text + ending);
	return project;
}

std::string hostile_folder_listing(const std::string &dir)
{
	std::vector<std::string> lines;
	DIR *d = opendir(dir.c_str());
	if (d == NULL) return "";
	while (struct dirent *e = readdir(d))
	{
		const std::string n = e->d_name;
		if (n == "." || n == ".." || e->d_type != DT_REG) continue; // a pipe is never read
		const std::string data = vn_test_read_file(dir + "/" + n);
		lines.push_back(n + " " + std::to_string(data.size()) + " " +
		                std::to_string(std::hash<std::string>{}(data)));
	}
	closedir(d);
	std::sort(lines.begin(), lines.end());
	std::string all;
	for (auto &l : lines) all += l + "\n";
	return all;
}
