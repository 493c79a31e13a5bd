// The linear-light ICC profile of float TIFF files.

#include "vantorlib/graphics/icc_profile.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/text/utf.h"

static const char *icc_text_desc(int channels) { return channels == 1 ? "greyscale-linear" : "sRGB-linear"; }
static const char icc_text_cprt[] = ".";

int icc_mluc_size(const char *text)
{
	// Counted in UTF-16 units, so a character above U+FFFF counts twice.
	const int n = strlen_utf8_to_utf16((const uint8_t *)text);
	// Adding 3 and clearing the low two bits rounds up to 4: "." gives 28 + 2 = 30, stored as 32,
	// and "sRGB-linear" gives 50, stored as 52.
	return (28 + 2 * n + 3) & ~3;
}

int get_icc_profile_size(int channels)
{
	// The constants cover all but the two texts: header 128, tag count 4, 12 per tag, then the
	// fixed-size data. Grey is 128 + 4 + 48 + 20 + 16 = 216; RGB is 128 + 4 + 132 + 176 = 440. A
	// tag added to the writer must be added here too.
	return icc_mluc_size(icc_text_desc(channels)) + (channels == 1 ? 216 : 440) + icc_mluc_size(icc_text_cprt);
}

static size_t write_sig(FILE *f, const char *sig) { return fwrite_override(sig, 1, 4, f); }

size_t write_icc_profile_mluc(FILE *f, const char *text)
{
	size_t w = 0;
	const int n = strlen_utf8_to_utf16((const uint8_t *)text);
	w += write_sig(f, "mluc");
	w += fwrite_BE32(f, 0);
	// One record of 12 bytes follows; its string length is in bytes, not characters, and its
	// string starts at byte 28, right after the record.
	w += fwrite_BE32(f, 1);
	w += fwrite_BE32(f, 12);
	w += write_sig(f, "enUS");
	w += fwrite_BE32(f, (uint32_t)(2 * n));
	w += fwrite_BE32(f, 28);
	// UTF-16 big-endian, surrogate pairs above U+FFFF; code points beyond U+10FFFF are dropped
	const uint8_t *s = (const uint8_t *)text;
	uint16_t *u = utf8_to_utf16(s, NULL);
	// If the conversion gives NULL the text is skipped, and the returned count falls short by 2n
	// bytes.
	for (int i = 0; u && i < n; i++) w += fwrite_BE16(f, u[i]);
	free(u);
	// Pads to the size icc_mluc_size promised, since the tag table's offsets rely on it; with n =
	// 1 it writes bytes 30 and 31.
	for (int i = 28 + 2 * n; i % 4; i++) w += fwrite_byte8(f, 0);
	return w;
}

size_t write_icc_profile_tag(FILE *f, const char *signature, uint32_t *offset, uint32_t size)
{
	size_t w = write_sig(f, signature);
	w += fwrite_BE32(f, *offset);
	w += fwrite_BE32(f, size);
	*offset += size;
	return w;
}

static size_t write_xyz(FILE *f, uint32_t x, uint32_t y, uint32_t z)
{
	size_t w = write_sig(f, "XYZ ");
	w += fwrite_BE32(f, 0);
	w += fwrite_BE32(f, x);
	w += fwrite_BE32(f, y);
	w += fwrite_BE32(f, z);
	return w;
}

// The linear tone curve: a parametric curve of type 0 with gamma 1
static size_t write_para_linear(FILE *f)
{
	size_t w = write_sig(f, "para");
	w += fwrite_BE32(f, 0);
	w += fwrite_BE16(f, 0);
	w += fwrite_BE16(f, 0);
	w += fwrite_BE32(f, 0x10000);
	return w;
}

size_t write_icc_linear_profile(FILE *f, int channels)
{
	const int grey = channels == 1;
	const char *desc = icc_text_desc(channels);
	const uint32_t size = (uint32_t)get_icc_profile_size(channels);
	// The tag table comes before the data it points at, so the text sizes have to be known before
	// anything is written.
	const uint32_t desc_size = (uint32_t)icc_mluc_size(desc), cprt_size = (uint32_t)icc_mluc_size(icc_text_cprt);
	const int tag_count = grey ? 4 : 11;
	size_t w = 0;

	// Header
	w += fwrite_BE32(f, size);
	w += write_sig(f, "lcms");
	w += fwrite_BE32(f, 0x04400000);
	w += write_sig(f, "mntr");
	w += write_sig(f, grey ? "GRAY" : "RGB ");
	w += write_sig(f, "XYZ ");
	// Year, month, day, hour, minute and second are fixed, so equal channel counts give identical
	// profiles.
	for (int v : {2001, 1, 1, 1, 1, 1}) w += fwrite_BE16(f, (uint16_t)v);
	w += write_sig(f, "acsp");
	w += write_sig(f, "MSFT");
	for (int i = 0; i < 6; i++) w += fwrite_BE32(f, 0);
	w += fwrite_BE32(f, 0xF6D6);
	w += fwrite_BE32(f, 0x10000);
	w += fwrite_BE32(f, 0xD32D);
	w += write_sig(f, "lcms");
	// These 44 zero bytes bring the header to its required 128.
	for (int i = 0; i < 11; i++) w += fwrite_BE32(f, 0);

	// Tag table, the data following it in the same order
	w += fwrite_BE32(f, (uint32_t)tag_count);
	// First byte after the tag table: 180 for grey, 264 for RGB. From here each entry's offset is
	// the sum of the sizes before it, so the data below must keep both this order and these sizes.
	uint32_t offset = 128 + 4 + 12 * tag_count;
	w += write_icc_profile_tag(f, "desc", &offset, desc_size);
	w += write_icc_profile_tag(f, "cprt", &offset, cprt_size);
	w += write_icc_profile_tag(f, "wtpt", &offset, 20);
	if (grey)
		w += write_icc_profile_tag(f, "kTRC", &offset, 16);
	else
	{
		w += write_icc_profile_tag(f, "chad", &offset, 44);
		w += write_icc_profile_tag(f, "rXYZ", &offset, 20);
		w += write_icc_profile_tag(f, "bXYZ", &offset, 20);
		w += write_icc_profile_tag(f, "gXYZ", &offset, 20);
		// One curve for the three channels
		uint32_t trc = offset;
		// rTRC and gTRC advance only a copy of the offset, so all three entries point at the same
		// 16 bytes; bTRC then advances the real one past them.
		w += write_icc_profile_tag(f, "rTRC", &trc, 16);
		trc = offset;
		w += write_icc_profile_tag(f, "gTRC", &trc, 16);
		w += write_icc_profile_tag(f, "bTRC", &offset, 16);
		w += write_icc_profile_tag(f, "chrm", &offset, 36);
	}

	w += write_icc_profile_mluc(f, desc);
	w += write_icc_profile_mluc(f, icc_text_cprt);
	// The D50 white point in 16.16 fixed point: 0xF6D6 / 65536 = 0.9642, then 1 and 0.8249.
	w += write_xyz(f, 0xF6D6, 0x10000, 0xD32D);
	if (grey)
		w += write_para_linear(f);
	else
	{
		// Bradford adaptation from D65 to D50, row by row
		w += write_sig(f, "sf32");
		w += fwrite_BE32(f, 0);
		// Signed 16.16 values, negative ones as two's complement: 0x10C42 is 1.0479 and -0xCDB is
		// -0.0502.
		for (int32_t v : {0x10C42, 0x5DE, -0xCDB, 0x793, 0xFD90, -0x45F, -0x25E, 0x3DC, 0xC06E})
			w += fwrite_BE32(f, (uint32_t)v);
		// The sRGB primaries adapted to D50: red, blue, green
		w += write_xyz(f, 0x6FA0, 0x38F5, 0x390);
		w += write_xyz(f, 0x249F, 0xF84, 0xB6C4);
		w += write_xyz(f, 0x6297, 0xB787, 0x18D9);
		w += write_para_linear(f);
		w += write_sig(f, "chrm");
		w += fwrite_BE32(f, 0);
		w += fwrite_BE16(f, 3);
		w += fwrite_BE16(f, 0);
		// The x, y pairs of red, green and blue in 16.16 (0.64, 0.33; 0.30, 0.60; 0.15, 0.06), in
		// channel order, unlike the XYZ tags above.
		for (uint32_t v : {0xA3D7, 0x547C, 0x4CCD, 0x999A, 0x2667, 0xF5C}) w += fwrite_BE32(f, v);
	}
	return w;
}
