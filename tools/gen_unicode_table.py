#!/usr/bin/python3
"""Generates vantorlib/text/generated/unicode_data_table.cpp, the built-in character table, from UnicodeData.txt.

The table holds the records of the scripts the vector font draws (Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic,
Phoenician and a few more) and range pairs for large blocks of identical characters.

    gen_unicode_table.py [--ucd UnicodeData.txt] [--output FILE]   writes the table (and, from the system's
                                                                   database, the .inputs record of its package beside it)
    gen_unicode_table.py [--ucd UnicodeData.txt] --check FILE      exits 1 when FILE is not what would be written
"""

import argparse
import os
import subprocess
import sys

DEFAULT_UCD = "/usr/share/unicode/UnicodeData.txt"
DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vantorlib", "text", "generated",
			      "unicode_data_table.cpp")

CATEGORIES = "Lu Ll Lt Lm Lo Mn Mc Me Nd Nl No Pc Pd Ps Pe Pi Pf Po Sm Sc Sk So Zs Zl Zp Cc Cf Cs Co Cn".split()
BIDI_CLASSES = "L LRE LRO R AL RLE RLO PDF EN ES ET AN CS NSM BN B S WS ON".split()
DECOMP_TAGS = ("font noBreak initial medial final isolated circle super sub vertical wide narrow small square "
	       "fraction compat").split()
DECOMP_CANONICAL = 16

# Code points whose records are copied one by one (inclusive ranges; only assigned code points are kept).
SINGLE_RANGES = [
	(0x0000, 0x0377), (0x037A, 0x037F), (0x0384, 0x038A), (0x038C, 0x038C), (0x038E, 0x03A1), (0x03A3, 0x052F),
	(0x0531, 0x0556), (0x0559, 0x055F), (0x0561, 0x0587), (0x0589, 0x058A), (0x058D, 0x058F),
	(0x0591, 0x05C7), (0x05D0, 0x05EA), (0x05F0, 0x05F4),
	(0x0600, 0x061C), (0x061E, 0x06FF),
	(0xFE70, 0xFE74), (0xFE76, 0xFEFC), (0xFEFF, 0xFEFF),
	(0xFF01, 0xFF60), (0xFFFD, 0xFFFD),
	(0x10900, 0x1091B), (0x1091F, 0x1091F),
	(0x1F612, 0x1F612),
]

# Ranges the database itself holds as First/Last pairs.
DATABASE_RANGES = ["CJK Ideograph Extension %s" % x for x in "BCDEF"] + ["Plane 15 Private Use",
									  "Plane 16 Private Use"]


class Record:
	def __init__(self, cp, name, category, bidi, dtype, d0, d1, upper, lower):
		self.cp, self.name, self.category, self.bidi = cp, name, category, bidi
		self.dtype, self.d0, self.d1, self.upper, self.lower = dtype, d0, d1, upper, lower


def fail(msg):
	sys.stderr.write("gen_unicode_table.py: %s\n" % msg)
	sys.exit(2)


def parse_ucd(path):
	"""Returns ({code point: fields}, {range name: (first, last, fields of first)})."""
	lines, ranges = {}, {}
	pending = None
	with open(path, encoding="utf-8") as f:
		for n, line in enumerate(f, 1):
			line = line.rstrip("\n")
			if not line:
				continue
			fields = line.split(";")
			if len(fields) != 15:
				fail("%s:%d: expected 15 fields" % (path, n))
			cp = int(fields[0], 16)
			name = fields[1]
			if name.endswith(", First>"):
				pending = (name[1:-len(", First>")], cp, fields)
			elif name.endswith(", Last>"):
				if pending is None or pending[0] != name[1:-len(", Last>")]:
					fail("%s:%d: range end without its start" % (path, n))
				ranges[pending[0]] = (pending[1], cp, pending[2])
				pending = None
			else:
				lines[cp] = fields
	return lines, ranges


def make_record(cp, name, fields):
	def index(table, value, what):
		if value not in table:
			fail("U+%04X: unknown %s %r" % (cp, what, value))
		return table.index(value)

	category = index(CATEGORIES, fields[2], "general category")
	bidi = index(BIDI_CLASSES, fields[4], "bidi class")
	decomp = fields[5].split()
	dtype, cps = -1, []
	if decomp:
		if decomp[0].startswith("<"):
			dtype = index(DECOMP_TAGS, decomp[0][1:-1], "decomposition tag")
			cps = decomp[1:]
		else:
			dtype, cps = DECOMP_CANONICAL, decomp
	cps = [int(x, 16) for x in cps[:2]] + [0, 0]
	upper = int(fields[12], 16) if fields[12] else 0
	lower = int(fields[13], 16) if fields[13] else 0
	return Record(cp, name, category, bidi, dtype, cps[0], cps[1], upper, lower)


def build_records(path):
	lines, ranges = parse_ucd(path)
	records = []
	for first, last in SINGLE_RANGES:
		for cp in range(first, last + 1):
			if cp in lines:
				records.append(make_record(cp, "", lines[cp]))

	def add_pair(name, first, last, fields):
		records.append(make_record(first, "<%s>" % name, fields))
		records.append(make_record(last, "<%s, Last>" % name, fields))

	# Symbols and punctuation blocks drawn alike: So, ON, nothing else.
	add_pair("Symbols", 0x2000, 0x27BF, [""] * 2 + ["So", "0", "ON"] + [""] * 10)
	for name in DATABASE_RANGES:
		if name not in ranges:
			fail("range %r missing from %s" % (name, path))
		first, last, fields = ranges[name]
		add_pair(name, first, last, fields)
	if 0xE0100 not in lines:
		fail("U+E0100 missing from %s" % path)
	add_pair("Variation Selectors Supplement", 0xE0100, 0xE01EF, lines[0xE0100])

	records.sort(key=lambda r: r.cp)
	for a, b in zip(records, records[1:]):
		if a.cp >= b.cp:
			fail("U+%04X appears twice" % b.cp)
	return records


def hex_or_zero(v):
	return "0x%04X" % v if v else "0"


def render(records):
	out = ["// Generated by tools/gen_unicode_table.py from UnicodeData.txt; do not edit.",
	       "// Fields: code point, name, category, bidi class, decomposition type, decomposition, upper, lower.",
	       "#include \"vantorlib/text/unicode.h\"",
	       "",
	       "const unicode_data_t unicode_data[] = {"]
	for r in records:
		out.append("{0x%04X, \"%s\", %d, %d, %d, {%s, %s}, %s, %s}," % (
			r.cp, r.name, r.category, r.bidi, r.dtype, hex_or_zero(r.d0), hex_or_zero(r.d1),
			hex_or_zero(r.upper), hex_or_zero(r.lower)))
	out.append("};")
	out.append("")
	out.append("const int32_t unicode_data_count = %d;" % len(records))
	return "\n".join(out) + "\n"


def main():
	ap = argparse.ArgumentParser(description="Generates the built-in Unicode character table.")
	ap.add_argument("--ucd", default=DEFAULT_UCD, help="UnicodeData.txt to read")
	ap.add_argument("--output", default=DEFAULT_OUTPUT, help="source file to write")
	ap.add_argument("--check", metavar="FILE", help="compare FILE with the table instead of writing it")
	args = ap.parse_args()

	if not os.path.exists(args.ucd):
		fail("%s not found" % args.ucd)
	text = render(build_records(args.ucd))
	if args.check:
		try:
			with open(args.check, encoding="utf-8") as f:
				current = f.read()
		except OSError as e:
			fail("cannot read %s: %s" % (args.check, e))
		if current != text:
			sys.stderr.write("%s is out of date; run tools/gen_unicode_table.py\n" % args.check)
			return 1
		return 0
	with open(args.output, "w", encoding="utf-8") as f:
		f.write(text)
	if args.ucd == DEFAULT_UCD:
		subprocess.run(["bash", os.path.join(os.path.dirname(os.path.abspath(__file__)), "generated_inputs.sh"),
		                os.path.splitext(args.output)[0] + ".inputs", "unicode-data"], check=True)
	return 0


if __name__ == "__main__":
	sys.exit(main())
