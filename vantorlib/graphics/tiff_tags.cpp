// TIFF field type sizes, tag names and the IFD entry printer.

#include "vantorlib/graphics/tiff_tags.h"

#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/tiff_read.h"

// Turns raw IFD entries into readable text: a type code gives the width of one value, a tag number
// gives its description, and the printer combines both to write one line per entry to stdout. The
// width decides whether the values sit in the entry itself or elsewhere in the file, and how far
// apart they are. Multi-byte integers go through the thread's read16 and read32 pointers, so
// load_tiff_info must already have set them on the same thread for the file being printed. The
// lookups keep no state and answer 0 or NULL for codes they don't know.
int tiff_tag_type_size(int type)
{
	// Indexed by type - 1, because TIFF type codes start at 1: SHORT (3) reads size[2] = 2 and
	// RATIONAL (5) reads size[4] = 8, two 32-bit halves. Codes 14 and 15 hold 0, the same answer
	// as a code outside the table.
	static const int size[18] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
	// The type comes straight from the file and may be any number, so the range is tested before
	// indexing. A caller must be ready for 0, which makes any byte count computed from it 0 as
	// well.
	return type >= 1 && type <= 18 ? size[type - 1] : 0;
}

// TIFF 6.0, the Adobe technotes, TIFF/FX, the EXIF and GPS pointers, DNG, Pixar, IT8, fax and JPEG tags, and
// pseudo-tags above 65535
const tifftag_t tifftag[] = {
    {254, "NEWSUBFILETYPE (subfile data descriptor)"},
    {255, "SUBFILETYPE (kind of data in subfile)"},
    {256, "IMAGEWIDTH (image width in pixels)"},
    {257, "IMAGELENGTH (image height in pixels)"},
    {258, "BITSPERSAMPLE (bits per channel (sample))"},
    {259, "COMPRESSION (data compression technique)"},
    {262, "PHOTOMETRIC (photometric interpretation)"},
    {263, "THRESHHOLDING (thresholding used on data)"},
    {264, "CELLWIDTH (dithering matrix width)"},
    {265, "CELLLENGTH (dithering matrix height)"},
    {266, "FILLORDER (data order within a byte)"},
    {269, "DOCUMENTNAME (name of doc. image is from)"},
    {270, "IMAGEDESCRIPTION (info about image)"},
    {271, "MAKE (scanner manufacturer name)"},
    {272, "MODEL (scanner model name/number)"},
    {273, "STRIPOFFSETS (offsets to data strips)"},
    {274, "ORIENTATION (image orientation)"},
    {277, "SAMPLESPERPIXEL (samples per pixel)"},
    {278, "ROWSPERSTRIP (rows per strip of data)"},
    {279, "STRIPBYTECOUNTS (bytes counts for strips)"},
    {280, "MINSAMPLEVALUE (minimum sample value)"},
    {281, "MAXSAMPLEVALUE (maximum sample value)"},
    {282, "XRESOLUTION (pixels/resolution in x)"},
    {283, "YRESOLUTION (pixels/resolution in y)"},
    {284, "PLANARCONFIG (storage organization)"},
    {285, "PAGENAME (page name image is from)"},
    {286, "XPOSITION (x page offset of image lhs)"},
    {287, "YPOSITION (y page offset of image lhs)"},
    {288, "FREEOFFSETS (byte offset to free block)"},
    {289, "FREEBYTECOUNTS (sizes of free blocks)"},
    {290, "GRAYRESPONSEUNIT (gray scale curve accuracy)"},
    {291, "GRAYRESPONSECURVE (gray scale response curve)"},
    {292, "GROUP3OPTIONS (32 flag bits)"},
    {292, "T4OPTIONS (TIFF 6.0 proper name alias)"},
    {293, "GROUP4OPTIONS (32 flag bits)"},
    {293, "T6OPTIONS (TIFF 6.0 proper name)"},
    {296, "RESOLUTIONUNIT (units of resolutions)"},
    {297, "PAGENUMBER (page numbers of multi-page)"},
    {300, "COLORRESPONSEUNIT (color curve accuracy)"},
    {301, "TRANSFERFUNCTION (colorimetry info)"},
    {305, "SOFTWARE (name & release)"},
    {306, "DATETIME (creation date and time)"},
    {315, "ARTIST (creator of image)"},
    {316, "HOSTCOMPUTER (machine where created)"},
    {317, "PREDICTOR (prediction scheme w/ LZW)"},
    {318, "WHITEPOINT (image white point)"},
    {319, "PRIMARYCHROMATICITIES (primary chromaticities)"},
    {320, "COLORMAP (RGB map for palette image)"},
    {321, "HALFTONEHINTS (highlight+shadow info)"},
    {322, "TILEWIDTH (tile width in pixels)"},
    {323, "TILELENGTH (tile height in pixels)"},
    {324, "TILEOFFSETS (offsets to data tiles)"},
    {325, "TILEBYTECOUNTS (byte counts for tiles)"},
    {326, "BADFAXLINES (lines w/ wrong pixel count)"},
    {327, "CLEANFAXDATA (regenerated line info)"},
    {328, "CONSECUTIVEBADFAXLINES (max consecutive bad lines)"},
    {330, "SUBIFD (subimage descriptors)"},
    {332, "INKSET (inks in separated image)"},
    {333, "INKNAMES (ascii names of inks)"},
    {334, "NUMBEROFINKS (number of inks)"},
    {336, "DOTRANGE (0% and 100% dot codes)"},
    {337, "TARGETPRINTER (separation target)"},
    {338, "EXTRASAMPLES (info about extra samples)"},
    {339, "SAMPLEFORMAT (data sample format)"},
    {340, "SMINSAMPLEVALUE (variable MinSampleValue)"},
    {341, "SMAXSAMPLEVALUE (variable MaxSampleValue)"},
    {343, "CLIPPATH (clipping path)"},
    {344, "XCLIPPATHUNITS (clipping path x units)"},
    {345, "YCLIPPATHUNITS (clipping path y units)"},
    {346, "INDEXED (palette indexes in a non-palette space)"},
    {347, "JPEGTABLES (JPEG table stream)"},
    {351, "OPIPROXY (OPI proxy image)"},
    {400, "GLOBALPARAMETERSIFD (TIFF/FX global parameters directory)"},
    {401, "PROFILETYPE (TIFF/FX profile type)"},
    {402, "FAXPROFILE (TIFF/FX fax profile)"},
    {403, "CODINGMETHODS (TIFF/FX coding methods)"},
    {404, "VERSIONYEAR (TIFF/FX version year)"},
    {405, "MODENUMBER (TIFF/FX mode number)"},
    {433, "DECODE (TIFF/FX sample decode range)"},
    {434, "IMAGEBASECOLOR (TIFF/FX image base colour)"},
    {435, "T82OPTIONS (TIFF/FX T.82 options)"},
    {512, "JPEGPROC (JPEG processing algorithm)"},
    {513, "JPEGIFOFFSET (pointer to SOI marker)"},
    {514, "JPEGIFBYTECOUNT (JFIF stream length)"},
    {515, "JPEGRESTARTINTERVAL (restart interval length)"},
    {517, "JPEGLOSSLESSPREDICTORS (lossless proc predictor)"},
    {518, "JPEGPOINTTRANSFORM (lossless point transform)"},
    {519, "JPEGQTABLES (Q matrix offsets)"},
    {520, "JPEGDCTABLES (DCT table offsets)"},
    {521, "JPEGACTABLES (AC coefficient offsets)"},
    {529, "YCBCRCOEFFICIENTS (RGB -> YCbCr transform)"},
    {530, "YCBCRSUBSAMPLING (YCbCr subsampling factors)"},
    {531, "YCBCRPOSITIONING (subsample positioning)"},
    {532, "REFERENCEBLACKWHITE (colorimetry info)"},
    {559, "STRIPROWCOUNTS (TIFF/FX rows per strip, per strip)"},
    {700, "XMLPACKET (XMP metadata packet)"},
    {32781, "OPIIMAGEID (OPI image identifier)"},
    {32956, "REGIONAFFINE (affine transformation mat)"},
    {32995, "MATTEING (use ExtraSamples)"},
    {32996, "DATATYPE (use SampleFormat)"},
    {32997, "IMAGEDEPTH (z depth of image)"},
    {32998, "TILEDEPTH (z depth/data tile)"},
    {33300, "PIXAR_IMAGEFULLWIDTH (full image size in x)"},
    {33301, "PIXAR_IMAGEFULLLENGTH (full image size in y)"},
    {33302, "PIXAR_TEXTUREFORMAT (texture map format)"},
    {33303, "PIXAR_WRAPMODES (s & t wrap modes)"},
    {33304, "PIXAR_FOVCOT (cotan(fov) for env. maps)"},
    {33305, "PIXAR_MATRIX_WORLDTOSCREEN (world to screen matrix)"},
    {33306, "PIXAR_MATRIX_WORLDTOCAMERA (world to camera matrix)"},
    {33405, "WRITERSERIALNUMBER (device serial number)"},
    {33421, "CFAREPEATPATTERNDIM (dimensions of CFA pattern)"},
    {33422, "CFAPATTERN (color filter array pattern)"},
    {33432, "COPYRIGHT (copyright string)"},
    {33723, "RICHTIFFIPTC (IPTC metadata)"},
    {34016, "IT8SITE (site name)"},
    {34017, "IT8COLORSEQUENCE (color seq. [RGB,CMYK,etc])"},
    {34018, "IT8HEADER (DDES header)"},
    {34019, "IT8RASTERPADDING (raster scanline padding)"},
    {34020, "IT8BITSPERRUNLENGTH (# of bits in short run)"},
    {34021, "IT8BITSPEREXTENDEDRUNLENGTH (# of bits in long run)"},
    {34022, "IT8COLORTABLE (LW colortable)"},
    {34023, "IT8IMAGECOLORINDICATOR (BP/BL image color switch)"},
    {34024, "IT8BKGCOLORINDICATOR (BP/BL bg color switch)"},
    {34025, "IT8IMAGECOLORVALUE (BP/BL image color value)"},
    {34026, "IT8BKGCOLORVALUE (BP/BL bg color value)"},
    {34027, "IT8PIXELINTENSITYRANGE (MP pixel intensity value)"},
    {34028, "IT8TRANSPARENCYINDICATOR (HC transparency switch)"},
    {34029, "IT8COLORCHARACTERIZATION (color character. table)"},
    {34030, "IT8HCUSAGE (HC usage indicator)"},
    {34031, "IT8TRAPINDICATOR (trapping indicator)"},
    {34032, "IT8CMYKEQUIVALENT (CMYK color equivalents)"},
    {34232, "FRAMECOUNT (sequence frame count)"},
    {34377, "PHOTOSHOP (Photoshop image resources)"},
    {34665, "EXIFIFD (pointer to EXIF private directory)"},
    {34675, "ICCPROFILE (ICC profile data)"},
    {34732, "IMAGELAYER (TIFF/FX image layer)"},
    {34750, "JBIGOPTIONS (JBIG options)"},
    {34853, "GPSIFD (pointer to GPS private directory)"},
    {34908, "FAXRECVPARAMS (encoded Class 2 ses. params)"},
    {34909, "FAXSUBADDRESS (received SubAddr string)"},
    {34910, "FAXRECVTIME (receive time (secs))"},
    {34911, "FAXDCS (encoded fax ses. params, Table 2/T.30)"},
    {37439, "STONITS (sample value to nits)"},
    {37724, "IMAGESOURCEDATA (Photoshop layer and mask data)"},
    {40965, "INTEROPERABILITYIFD (pointer to EXIF interoperability directory)"},
    {50706, "DNGVERSION (DNG version number)"},
    {50707, "DNGBACKWARDVERSION (DNG compatibility version)"},
    {50708, "UNIQUECAMERAMODEL (name for the camera model)"},
    {50709, "LOCALIZEDCAMERAMODEL (localized camera model name)"},
    {50710, "CFAPLANECOLOR (CFAPattern->LinearRaw space mapping)"},
    {50711, "CFALAYOUT (spatial layout of the CFA)"},
    {50712, "LINEARIZATIONTABLE (lookup table description)"},
    {50713, "BLACKLEVELREPEATDIM (repeat pattern size for the BlackLevel tag)"},
    {50714, "BLACKLEVEL (zero light encoding level)"},
    {50715, "BLACKLEVELDELTAH (zero light encoding level differences (columns))"},
    {50716, "BLACKLEVELDELTAV (zero light encoding level differences (rows))"},
    {50717, "WHITELEVEL (fully saturated encoding level)"},
    {50718, "DEFAULTSCALE (default scale factors)"},
    {50719, "DEFAULTCROPORIGIN (origin of the final image area)"},
    {50720, "DEFAULTCROPSIZE (size of the final image area)"},
    {50721, "COLORMATRIX1 (XYZ->reference color space transformation matrix 1)"},
    {50722, "COLORMATRIX2 (XYZ->reference color space transformation matrix 2)"},
    {50723, "CAMERACALIBRATION1 (calibration matrix 1)"},
    {50724, "CAMERACALIBRATION2 (calibration matrix 2)"},
    {50725, "REDUCTIONMATRIX1 (dimensionality reduction matrix 1)"},
    {50726, "REDUCTIONMATRIX2 (dimensionality reduction matrix 2)"},
    {50727, "ANALOGBALANCE (gain applied the stored raw values)"},
    {50728, "ASSHOTNEUTRAL (selected white balance in linear reference space)"},
    {50729, "ASSHOTWHITEXY (selected white balance in x-y chromaticity coordinates)"},
    {50730, "BASELINEEXPOSURE (how much to move the zero point)"},
    {50731, "BASELINENOISE (relative noise level)"},
    {50732, "BASELINESHARPNESS (relative amount of sharpening)"},
    {50733, "BAYERGREENSPLIT (how closely the green pixels of the two row kinds track)"},
    {50734, "LINEARRESPONSELIMIT (non-linear encoding range)"},
    {50735, "CAMERASERIALNUMBER (camera's serial number)"},
    {50736, "LENSINFO (info about the lens)"},
    {50737, "CHROMABLURRADIUS (chroma blur area)"},
    {50738, "ANTIALIASSTRENGTH (relative strength of the camera's anti-alias filter)"},
    {50739, "SHADOWSCALE (used by raw converters)"},
    {50740, "DNGPRIVATEDATA (manufacturer's private data)"},
    {50741, "MAKERNOTESAFETY (whether the EXIF MakerNote tag is safe to preserve)"},
    {50778, "CALIBRATIONILLUMINANT1 (illuminant 1)"},
    {50779, "CALIBRATIONILLUMINANT2 (illuminant 2)"},
    {50780, "BESTQUALITYSCALE (best quality multiplier)"},
    {50781, "RAWDATAUNIQUEID (unique identifier for the raw image data)"},
    {50827, "ORIGINALRAWFILENAME (file name of the original raw file)"},
    {50828, "ORIGINALRAWFILEDATA (contents of the original raw file)"},
    {50829, "ACTIVEAREA (area of an image that contains valid data)"},
    {50830, "MASKEDAREAS (list of coordinates of fully masked pixels)"},
    {50831, "ASSHOTICCPROFILE (ICC profile of the camera's colour space)"},
    {50832, "ASSHOTPREPROFILEMATRIX (matrix applied before the as-shot ICC profile)"},
    {50833, "CURRENTICCPROFILE (ICC profile of the current rendering)"},
    {50834, "CURRENTPREPROFILEMATRIX (matrix applied before the current ICC profile)"},
    {50879, "COLORIMETRICREFERENCE (colorimetric reference of the raw data)"},
    {51008, "OPCODELIST1 (opcodes applied to the raw data)"},
    {51009, "OPCODELIST2 (opcodes applied after linearisation)"},
    {65536, "FAXMODE (Group 3/4 format control)"},
    {65537, "JPEGQUALITY (compression quality level)"},
    {65538, "JPEGCOLORMODE (automatic RGB <-> YCbCr conversion)"},
    {65539, "JPEGTABLESMODE (what to put in JPEGTables)"},
    {0, NULL},
};

// Scans the table from the top and returns the first match, so the order of entries matters only
// for repeated tags: 292 gives the GROUP3OPTIONS text and 293 the GROUP4OPTIONS text, never their
// aliases. The result points at constant text, which the caller must not free.
const char *find_tifftag_name(int tag)
{
	// The closing {0, NULL} entry ends the loop, so new entries must go before it and need a tag
	// of at least 1. Asking for tag 0 or a negative tag therefore ends in NULL.
	for (int i = 0; tifftag[i].tag >= 1; i++)
		if (tifftag[i].tag == tag) return tifftag[i].name;
	return NULL;
}

// Prints one entry as a single line built from several calls; each way out writes its own newline.
// value_field must point at the entry's four value bytes, while data and size are used only when
// the values lie elsewhere in the file. A count of 0 prints the heading with no values, or an
// empty quoted string for type 2.
void print_tiff_tag(const uint8_t *data, size_t size, const uint8_t *value_field, int tag, int type, uint32_t count)
{
	const char *name = find_tifftag_name(tag);
	const int ts = tiff_tag_type_size(type);
	// An unlisted tag still gets a line, reading "Tag of unknown type (" and then its number, so
	// the output stays useful for private tags.
	wrfprintf(stdout, "Tag %s (%d, type %d, count %d", name ? name : "of unknown type", tag, type, (int)count);

	const uint8_t *v = value_field;
	// Widened before multiplying: 0x20000000 values of 8 bytes make 2^32, which would wrap to 0 in
	// 32 bits and pass for values held inside the entry.
	const uint64_t bytes = (uint64_t)count * ts;
	// TIFF keeps values of up to four bytes in the entry itself and otherwise stores their file
	// offset there. Two SHORTs (4 bytes) are read in place; three (6 bytes) are followed through
	// the offset. A type of size 0 always stays in place.
	if (bytes > 4)
	{
		const uint32_t offset = read32(value_field, NULL);
		wrfprintf(stdout, ", offset 0x%X", offset);
		// The offset is compared with size first so that size - offset cannot wrap below zero.
		// With size 100 and offset 96, 4 bytes remain, so one 8-byte RATIONAL is refused and v
		// becomes NULL. Passing this test covers the whole array, which lets the code below read
		// any of the count values without further checks.
		v = offset <= size && bytes <= size - offset ? data + offset : NULL;
	}
	wrfprintf(stdout, "):");
	// Must come before any use of v. The heading with its offset is already printed, so the line
	// still shows where the entry pointed.
	if (v == NULL)
	{
		wrfprintf(stdout, " (outside the file)\n");
		return;
	}

	// ASCII counts bytes, so it is printed as one string rather than value by value, and the limit
	// of 16 values below does not apply to it.
	if (type == 2)
	{
		// The text up to its terminator or the count
		size_t n = 0;
		while (n < count && v[n]) n++;
		// The precision stops the output after n bytes, which matters because text that fills its
		// whole count has no terminator to stop at.
		wrfprintf(stdout, " \"%.*s\"\n", (int)n, (const char *)v);
		return;
	}

	// Up to 16 values are printed in full; a longer array is cut to its first 10. A count of 16
	// shows 16 values, a count of 17 shows 10 and then the dots.
	const uint32_t shown = count > 16 ? 10 : count;
	for (uint32_t i = 0; i < shown; i++)
	{
		// Values are packed without gaps from v, in the entry and in the file alike: the third
		// LONG starts at v + 8. As shown never exceeds count, p stays inside the range checked
		// above.
		const uint8_t *p = v + (size_t)i * ts;
		switch (type)
		{
		case 1:
		// UNDEFINED data has no known structure, so its bytes are listed as plain numbers from 0
		// to 255, like BYTE.
		case 7:
			wrfprintf(stdout, " %d", p[0]);
			break;
		case 6:
			// The cast brings back the sign of an SBYTE: 0xFF prints as -1, not 255.
			wrfprintf(stdout, " %d", (int8_t)p[0]);
			break;
		case 3:
			// The reader applies the file's byte order: the bytes 01 00 print as 1 in a
			// little-endian file and as 256 in a big-endian one.
			wrfprintf(stdout, " %d", (int)read16(p, NULL));
			break;
		case 8:
			// read16 returns an unsigned 32-bit value, so narrowing to int16_t is what restores
			// the sign: 0xFFFE becomes -2, where a direct cast to int would give 65534.
			wrfprintf(stdout, " %d", (int)(int16_t)read16(p, NULL));
			break;
		case 4:
		// Type 13 is an IFD offset, stored exactly like a LONG.
		case 13:
			wrfprintf(stdout, " %d", (int)read32(p, NULL));
			break;
		case 9:
			wrfprintf(stdout, " %d", (int)read32(p, NULL));
			break;
		case 5:
		case 10:
		{
			// A rational is two 32-bit numbers, numerator first, and each half is put into the
			// file's byte order separately.
			const uint32_t nu = read32(p, NULL), de = read32(p + 4, NULL);
			// The numerator becomes a double before the division, so the fraction survives and a
			// zero denominator gives inf or nan instead of an integer division trap. SRATIONAL
			// first reinterprets both halves as signed: 0xFFFFFFFF over 2 is -1/2 and prints -0.5.
			const double q = type == 5 ? (double)nu / de : (double)(int32_t)nu / (int32_t)de;
			wrfprintf(stdout, "  %g (%d/%d)", q, (int)nu, (int)de);
			break;
		}
		case 11:
		{
			// Read as an integer so that the byte order is settled first; the copy then reuses the
			// same bits as a float without an aliasing violation. 0x3F800000 prints as 1.
			const uint32_t u = read32(p, NULL);
			float f;
			memcpy(&f, &u, 4);
			wrfprintf(stdout, " %g", f);
			break;
		}
		case 12:
		{
			double d;
			memcpy(&d, p, 8);
			wrfprintf(stdout, " %g", d);
			break;
		}
		// Types with no case, such as 14, 15 or a code outside the size table, reach this for each
		// value shown and print nothing, so their line holds only the heading. No byte is read
		// through p here.
		default:
			break;
		}
	}
	// Uses the same limit as the choice of shown; change both together, or the dots will no longer
	// mark exactly the lists that were cut.
	if (count > 16) wrfprintf(stdout, "...");
	wrfprintf(stdout, "\n");
}
