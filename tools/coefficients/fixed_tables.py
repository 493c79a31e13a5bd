"""Tables of the fixed-point functions (vantorlib/math/fixed_point.h).

Sample tables are rounded from high-precision values; the quadratic segment tables are minimax fits scaled to
integers, with c0 and c1 chosen by evaluating the integer formula itself (its shifts truncate), and checked
against their error bounds. Run directly to print each table's largest error."""

import math

import mpmath

from _segment_fit import HEADER, c_array, remez

mpmath.mp.dps = 40


def rnd(v):
	"""floor(v + 0.5) of an mpf."""
	return int(mpmath.floor(v + mpmath.mpf(0.5)))


def s32(v):
	v &= 0xFFFFFFFF
	return v - (1 << 32) if v >= 1 << 31 else v


# ---- Sample tables ----
def fraclog2():
	t = [rnd(mpmath.log(mpmath.mpf(i) / 1024, 2) * 2 ** 23) for i in range(1, 1025)]
	return [t[0]] + t


def fracexp2():
	return [rnd(mpmath.power(2, mpmath.mpf(i) / 1024) * 2 ** 27) for i in range(1025)]


def fpcos_d1i():
	return [rnd(mpmath.cos(2 * mpmath.pi * i / 1024) * 2 ** 23) for i in range(1025)]


def gauss(x):
	return mpmath.exp(-x * x)


def erfr(x):
	return mpmath.erf(x) / 2 + mpmath.mpf(0.5)


def fpgauss_d1i():
	return [rnd(gauss(mpmath.mpf(i) / 64) * 2 ** 29) for i in range(257)]


def fpgauss_d0():
	return [rnd(gauss(mpmath.mpf(i) / 256) * 2 ** 15) for i in range(1024)]


def fperfr_d1i():
	return [rnd(erfr(mpmath.mpf(i) / 32 - 4) * 2 ** 24) for i in range(257)]


def fperfr_d0():
	return [rnd(erfr(mpmath.mpf(i) / 128 - 4) * 2 ** 15) for i in range(1024)]


# ---- Quadratic integer segments ----
def quad_int(c, x, shift):
	"""c0 + (((c1 + ((c2 x) >> shift)) x) >> shift), 64-bit products of which the low 32 bits are kept."""
	t = s32(c[1] + s32((c[2] * x) >> shift))
	return s32(c[0] + s32((t * x) >> shift))


def sample_inputs(lo, hi, count):
	"""count integers spread over [lo, hi] with both ends."""
	return sorted(set(lo + (hi - lo) * j // (count - 1) for j in range(count)))


def fit_int_segment(f, lo, hi, shift, relative, accept=None):
	"""Integer c0, c1, c2 for f(x / 2^shift) on the integers [lo, hi]: the minimax fit, offset for the
	truncating shifts, then the best of nearby c0 and c1 by the integer formula's own error."""
	scale = 2. ** shift
	c, _ = remez(f, lo / scale, (hi + 1) / scale, 2, relative=relative)
	c2 = round(c[2])
	c1 = round(c[1] + 0.5)  # the first shift drops 0.5 on average
	c0 = round(c[0] + 0.5)  # and the second
	xs = sample_inputs(lo, hi, 65)
	refs = [f(x / scale) for x in xs]

	def err(cc):
		e = 0.
		for x, r in zip(xs, refs):
			d = abs(quad_int(cc, x, shift) - r)
			e = max(e, d / abs(r) if relative else d)
		return e

	best, best_e = None, None
	reach = 12 if accept else 2
	for d1 in (-1, 0, 1):
		for d0 in range(-reach, reach + 1):
			cc = [c0 + d0, c1 + d1, c2]
			if accept and not accept(cc):
				continue
			e = err(cc)
			if best_e is None or e < best_e:
				best, best_e = cc, e
	return best


def check_int(name, table, ranges, f, shift, bound, relative, post=lambda v: v, scale_out=1):
	worst = 0.
	for c, (lo, hi) in zip(table, ranges):
		for x in sample_inputs(lo, hi, 257):
			r = f(x / 2. ** shift) * scale_out
			d = abs(post(quad_int(c, x, shift)) - r)
			worst = max(worst, d / abs(r) if relative else d)
	if worst > bound:
		raise SystemExit("%s: error %.4g exceeds %.4g" % (name, worst, bound))
	return worst


def fpdiv_lut():
	# R(e) = 2^54 / e for the mantissa e in [2^26, 2^27): in s = e / 2^27, 2^27 / s
	f = lambda s: 2. ** 27 / s
	ranges = [((1 << 26) + (k << 19), (1 << 26) + ((k + 1) << 19) - 1) for k in range(128)]
	table = [fit_int_segment(f, lo, hi, 27, True) for lo, hi in ranges]
	return table, check_int("fpdiv_lut", table, ranges, f, 27, 2.05e-8, True)


def fpcos_lut_d2():
	f = lambda s: math.cos(2. * math.pi * s) * 2. ** 25
	ranges = [(k << 24, ((k + 1) << 24) - 1) for k in range(256)]
	table = [fit_int_segment(f, lo, hi, 32, False) for lo, hi in ranges]
	# the result is shifted left by 5: the bound 1.3e-7 of 1.0 in units of 2^-30
	err = check_int("fpcos_lut_d2", table, ranges, f, 32, 1.35e-7 * 2 ** 30, False, lambda v: v << 5, 32)
	return table, err / 2 ** 30


def fpatan2_lut_off():
	f = lambda r: (0.125 + math.atan(r) / (2. * math.pi)) * 2. ** 32
	ranges = [((j - 65) << 24, ((j - 64) << 24) - 1) for j in range(1, 129)]
	# The ends serve the axes: at r = -1 (y = 0) the value must be small and positive (2^31 minus it is then just
	# under a half turn), at r = 1 (x = 0) close to a quarter turn; the division's error can leave r a few units
	# inside either end.
	first = lambda cc: 1 <= quad_int(cc, -(1 << 30), 30) <= 2 and 1 <= quad_int(cc, -(1 << 30) + 16, 30) <= 7
	last = lambda cc: abs(quad_int(cc, (1 << 30) - 1, 30) - (1 << 30)) <= 1
	table = [fit_int_segment(f, lo, hi, 30, False, first if j == 0 else last if j == 127 else None)
		 for j, (lo, hi) in enumerate(ranges)]
	err = check_int("fpatan2_lut_off", table, ranges, f, 30, 28.5, False)
	return [[0, 0, 0]] + table + [[1 << 30, 0, 0]], err


def source(verbose=False):
	out = [HEADER % "fixed_tables", '#include "vantorlib/math/fixed_point.h"\n']
	samples = [
		("int32_t", "fraclog2", fraclog2, "round(log2(i/1024) * 2^23), entry 0 = entry 1"),
		("int32_t", "fracexp2", fracexp2, "round(2^(i/1024) * 2^27)"),
		("int32_t", "fpcos_lut_d1i", fpcos_d1i, "round(cos(2 pi i/1024) * 2^23)"),
		("int32_t", "fpgauss_lut_d1i", fpgauss_d1i, "round(e^-(i/64)^2 * 2^29)"),
		("uint16_t", "fpgauss_lut_d0", fpgauss_d0, "round(e^-(i/256)^2 * 2^15)"),
		("int32_t", "fperfr_lut_d1i", fperfr_d1i, "round(erfr(i/32 - 4) * 2^24)"),
		("uint16_t", "fperfr_lut_d0", fperfr_d0, "round(erfr(i/128 - 4) * 2^15)"),
	]
	for ctype, name, make, comment in samples:
		out.append("\n" + c_array(ctype, name, make(), str, 8, comment))
	segments = [
		("fpdiv_lut", fpdiv_lut, "2^54 / e for e in [2^26, 2^27), 128 segments (e - 2^26) >> 19, relative error %.3g",
		 "128 * 3"),
		("fpcos_lut_d2", fpcos_lut_d2, "cos(2 pi a / 2^32) * 2^25, 256 segments a >> 24, error %.3g of 1", "256 * 3"),
		("fpatan2_lut_off", fpatan2_lut_off,
		 "(1/8 + atan(r / 2^30) / 2 pi) * 2^32, entry (r >> 24) + 65, error %.3g units", "130 * 3"),
	]
	for name, make, comment, size in segments:
		table, err = make()
		if verbose:
			print("%-16s %.4g" % (name, err))
		flat = [v for seg in table for v in seg]
		out.append("\n" + c_array("int32_t", name, flat, str, 3, comment % err, size))
	return "".join(out)


TABLES = [("fixed_tables.cpp", source)]

if __name__ == "__main__":
	source(verbose=True)
