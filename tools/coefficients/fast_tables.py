"""Segment tables of the fast approximations (vantorlib/math/fast_approx.h).

Every segment is fitted over exactly the inputs that select it, then rounded to the table's precision; the
rounded table is evaluated as the library evaluates it and checked against its error bound.
Run directly to print each table's largest error."""

import math
import struct
from fractions import Fraction

import mpmath

from _segment_fit import (HEADER, c_array, c_double, c_float, cheb_monomials, check_points, chebyshev_mean, f32,
			  local_to_absolute, remez)


def bits32(x):
	return struct.unpack("<I", struct.pack("<f", x))[0]


def from_bits32(b):
	return struct.unpack("<f", struct.pack("<I", b))[0]


# ---- Emulated float and fused arithmetic ----
def fmul(a, b):
	return f32(a * b)


def fadd(a, b):
	return f32(a + b)


def fma(a, b, c):
	return float(Fraction(a) * Fraction(b) + Fraction(c))


# ---- Target functions ----
def lsrgb(x):
	return 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1. / 2.4) - 0.055


def erfr(x):
	return 0.5 * math.erf(x) + 0.5


def gauss(x):
	return math.exp(-x * x)


def cos_tr(f):
	return math.cos(2. * math.pi * f)


# ---- Fitting and checking ----
def fit_segments(f, segs, degree, relative=False, pin_first=None, rnd=float):
	table = []
	for k, (a, b) in enumerate(segs):
		c, _ = remez(f, a, b, degree, relative=relative, pin=pin_first if k == 0 else None)
		table.append([rnd(v) for v in c])
	return table


def limit_of(bound):
	"""The bounds are two-digit figures: an error that rounds to the bound meets it."""
	return bound + 0.5 * 10. ** (math.floor(math.log10(bound)) - 1)


def check(name, table, segs, evaluate, ref, bound, relative=False, points=33):
	"""Largest error of evaluate(segment coefficients, x) against ref(x) over points of every segment."""
	worst = 0.
	bound = limit_of(bound)
	for c, (a, b) in zip(table, segs):
		for x in check_points(a, b, points):
			r = ref(x)
			e = abs(evaluate(c, x) - r)
			if relative:
				e /= abs(r)
			worst = max(worst, e)
	if worst > bound:
		raise SystemExit("%s: error %.4g exceeds %.4g" % (name, worst, bound))
	return worst


def polish_float(table, segs, evaluate, ref, bound):
	"""Rounds float coefficients jointly (within two ulps of each) where plain rounding leaves the error close to
	the bound: the rounding errors of the coefficients can cancel each other."""
	import itertools
	for s, (a, b) in enumerate(segs):
		pts = check_points(a, b, 65)
		refs = [ref(x) for x in pts]

		def err(c):
			return max(abs(evaluate(c, x) - r) for x, r in zip(pts, refs))

		c = table[s]
		best = err(c)
		if best <= bound * 0.9:
			continue
		base = list(c)
		for steps in itertools.product(range(-2, 3), repeat=len(c)):
			t = [next_float(v, k) if k else v for v, k in zip(base, steps)]
			e = err(t)
			if e < best:
				best, c = e, t
		table[s] = c


def next_float(x, steps):
	b = bits32(x)
	if x == 0.:
		return from_bits32(abs(steps)) * (1 if steps > 0 else -1)
	return from_bits32(b + steps if x > 0 else b - steps)


def flat(table):
	return [v for seg in table for v in seg]


# ---- The tables ----
def t_fastexp2():
	segs = [(k / 64, (k + 1) / 64) for k in range(64)]
	table = fit_segments(lambda t: 2. ** t, segs, 2, relative=True)
	ev = lambda c, t: (c[2] * t + c[1]) * t + c[0]
	err = check("fastexp2", table, segs, ev, lambda t: 2. ** t, 6.7e-9, relative=True)
	return table, err


def mantissa_segments():
	return [(1 + k / 128, 1 + (k + 1) / 128) for k in range(128)]


def t_fastlog2():
	segs = mantissa_segments()
	table = fit_segments(math.log2, segs, 2, pin_first=0.)
	table[0][0] = -(table[0][2] + table[0][1])  # so that the evaluation at m = 1 gives 0 exactly
	ev = lambda c, m: (c[2] * m + c[1]) * m + c[0]
	err = check("fastlog2", table, segs, ev, math.log2, 8.7e-9)
	assert ev(table[0], 1.) == 0.
	return table, err


def t_fastsqrt():
	segs = mantissa_segments()
	table = fit_segments(math.sqrt, segs, 2, relative=True)
	ev = lambda c, m: (c[2] * m + c[1]) * m + c[0]
	err = check("fastsqrt", table, segs, ev, math.sqrt, 9.3e-10, relative=True)
	return table, err


LSRGB_OFFSET = f32(0.0031308)


def lsrgb_segments():
	b0 = bits32(LSRGB_OFFSET)
	segs = []
	for k in range(34):
		lo = from_bits32(b0 + (k << 21)) - LSRGB_OFFSET
		hi = from_bits32(b0 + ((k + 1) << 21)) - LSRGB_OFFSET
		segs.append((max(lo, 0.), min(hi, 1.)))
	return segs


def lsrgb_eval(c, x):
	x = f32(x)
	return fadd(fmul(fadd(fmul(c[2], x), c[1]), x), c[0])


def t_fast_lsrgbf():
	segs = lsrgb_segments()
	table = []
	for a, b in segs:
		if a < 0.0031308:
			# the linear part, exactly (segment 3 reaches a float rounding past the joint)
			table.append([0., f32(12.92), 0.])
		else:
			c, _ = remez(lsrgb, a, b, 2)
			table.append([f32(v) for v in c])
	polish_float(table, segs, lsrgb_eval, lsrgb, 1.6e-5)
	# the evaluation picks the segment from the float sum x + offset
	worst = 0.
	for s, (a, b) in enumerate(segs):
		for x in check_points(a, b, 33):
			x = f32(x)
			k = (bits32(fadd(x, LSRGB_OFFSET)) - bits32(LSRGB_OFFSET)) >> 21
			worst = max(worst, abs(lsrgb_eval(table[k], x) - lsrgb(x)))
	if worst > limit_of(1.6e-5):
		raise SystemExit("fast_lsrgbf: error %.4g" % worst)
	return table, worst


def d0_table(f, count, scale, offset, lo, hi):
	"""Entry i: the Chebyshev mean of f over the inputs x that round to i = round(scale * (x + offset))."""
	segs = [(max((i - 0.5) / scale - offset, lo), min((i + 0.5) / scale - offset, hi)) for i in range(count)]
	return [[f32(chebyshev_mean(f, a, b))] for a, b in segs], segs


def d1_segments(count, scale, offset, lo, hi):
	# segment k serves the scaled values that round to 2k or 2k + 1
	return [(max((4 * k - 1) / (2 * scale) - offset, lo), min((4 * k + 3) / (2 * scale) - offset, hi))
		for k in range(count)]


def d1_eval(c, x):
	return fadd(c[0], fmul(c[1], f32(x)))


def t_fastgauss_d0():
	table, segs = d0_table(gauss, 769, 256, 0., 0., 3.)
	err = check("fastgauss_lut_d0", table, segs, lambda c, x: c[0], gauss, 1.7e-3)
	return table, err


def t_fastgauss_d1():
	segs = d1_segments(257, 128, 0., 0., 4.)
	table = fit_segments(gauss, segs, 1, rnd=f32)
	polish_float(table, segs, d1_eval, gauss, 3.1e-5)
	err = check("fastgauss_lut_d1", table, segs, d1_eval, gauss, 3.1e-5)
	return table, err


def t_fasterfr_d0():
	table, segs = d0_table(erfr, 769, 128, 3., -3., 3.)
	err = check("fasterfr_lut_d0", table, segs, lambda c, x: c[0], erfr, 2.2e-3)
	return table, err


def t_fasterfr_d1():
	segs = d1_segments(257, 64, 4., -4., 4.)
	table = fit_segments(erfr, segs, 1, rnd=f32)
	polish_float(table, segs, d1_eval, erfr, 3.0e-5)
	err = check("fasterfr_lut_d1", table, segs, d1_eval, erfr, 3.0e-5)
	return table, err


def exp_limited_segments():
	segs = []
	for k in range(23):
		octave, j = divmod(k, 8)
		lo = 2. ** (octave + 1) * (1 + j / 8) - 2.
		hi = 2. ** (octave + 1) * (1 + (j + 1) / 8) - 2.
		segs.append((lo, min(hi, 13.)))
	return segs


def exp_limited_eval(c, t):
	x = -t
	return c[0] - (c[1] - c[2] * x) * x


def reduce_digits(c, err, limit, digits=2):
	"""Rounds each coefficient to as few significant digits as keep err(c) within the limit."""
	c = list(c)
	for i, h in enumerate(c):
		if h == 0.:
			continue
		step = 10. ** (math.floor(math.log10(abs(h))) - digits)
		accepted = h
		while True:
			t = list(c)
			t[i] = shorten(float(round(h / step)) * step)
			if err(t) > limit:
				break
			accepted = t[i]
			if accepted == 0.:
				break
			step *= 10.
		c[i] = accepted
	return c


def shorten(x):
	"""The shortest decimal within 1e-12 relative of x (drops the binary noise of x = n * 10^k)."""
	if x == 0.:
		return 0.
	for digits in range(1, 17):
		v = float("%.*g" % (digits, x))
		if abs(v - x) <= 1e-12 * abs(x):
			return v
	return x


def t_fastexp_limited():
	f = lambda t: math.exp(-t)
	segs = exp_limited_segments()
	bound = 9.0e-5
	table = []
	for k, (a, b) in enumerate(segs):
		c, _ = remez(f, a, b, 2, pin=1. if k == 0 else None)
		c = [float(v) for v in c]
		pts = check_points(a, b, 33)
		err = lambda cc: max(abs(exp_limited_eval(cc, t) - f(t)) for t in pts)
		limit = min(bound * 0.99, 2. * err(c))
		table.append(reduce_digits(c, err, limit))
	assert table[0][0] == 1.
	err = check("fastexp_limited", table, segs, exp_limited_eval, f, bound)
	return table, err


def cos_segments(count, width):
	return [(k * width, (k + 1) * width) for k in range(count)]


def t_fastcos_d2():
	segs = cos_segments(128, 1 / 128)
	table = fit_segments(cos_tr, segs, 2)
	ev = lambda c, f: f * (c[1] + f * c[2]) + c[0]
	return table, check("fastcos_tr_d2", table, segs, ev, cos_tr, 6.2e-7)


def t_fastcos_d3():
	segs = cos_segments(128, 1 / 128)
	table = fit_segments(cos_tr, segs, 3)
	ev = lambda c, f: f * (c[1] + f * (c[2] + f * c[3])) + c[0]
	return table, check("fastcos_tr_d3", table, segs, ev, cos_tr, 1.9e-9)


def t_fastcos_d4():
	segs = cos_segments(64, 1 / 128)
	table = fit_segments(cos_tr, segs, 4)
	ev = lambda c, f: f * (c[1] + f * (c[2] + f * (c[3] + f * c[4]))) + c[0]
	err = check("fastcos_tr_d4", table, segs, ev, cos_tr, 4.6e-12)
	table.append([-1., 0., 0., 0., 0.])  # f = 0.5 alone
	return table, err


def t_fastcos_d5():
	mpmath.mp.dps = 40
	segs = cos_segments(64, 1 / 256)
	table = []
	nodes = 16
	for k, (a, b) in enumerate(segs):
		# Chebyshev series of degree 5 in high precision, then exactly to monomials in f
		mid, half = mpmath.mpf(a + b) / 2, mpmath.mpf(b - a) / 2
		vals = [mpmath.cos(2 * mpmath.pi * (mid + half * mpmath.cos(mpmath.pi * (i + 0.5) / nodes)))
			for i in range(nodes)]
		u_poly = [Fraction(0)] * 6
		for j in range(6):
			cj = sum(v * mpmath.cos(mpmath.pi * j * (i + 0.5) / nodes) for i, v in enumerate(vals)) * 2 / nodes
			if j == 0:
				cj /= 2
			cj = Fraction(mpmath.nstr(cj, 36, min_fixed=-1000, max_fixed=1000))
			for p, t in enumerate(cheb_monomials(j)):
				u_poly[p] += cj * t
		c = [float(v) for v in local_to_absolute(u_poly, a, b)]
		if k == 0:
			c[0] = 1.
		table.append(c)

	def ev(c, f):
		p = fma(c[5], f, c[4])
		for i in (3, 2, 1, 0):
			p = fma(p, f, c[i])
		return abs(p)

	ref = lambda f: float(mpmath.cos(2 * mpmath.pi * mpmath.mpf(f)))
	err = check("fastcos_tr_d5", table, segs, ev, ref, 9.4e-16, points=17)
	table.append([0.] * 6)  # f = 0.25 alone
	return table, err


def cosf_eval(c, f):
	# float coefficients, evaluated in double: near f = 1 the terms reach 40, whose float ulp is 4e-6
	f = f32(f)
	return f32(f * (c[1] + f * c[2]) + c[0])


def t_fastcosf_d2():
	segs = cos_segments(128, 1 / 128)
	table = fit_segments(cos_tr, segs, 2, rnd=f32)
	polish_float(table, segs, cosf_eval, cos_tr, 1.9e-6)
	return table, check("fastcosf_tr_d2", table, segs, cosf_eval, cos_tr, 1.9e-6)


# ---- Output ----
DOUBLE_TABLES = [
	("fastexp2_lut", t_fastexp2, "2^t on [0, 1), 64 quadratic segments, relative error %.3g"),
	("fastlog2_lut", t_fastlog2, "log2(m) on [1, 2), 128 quadratic segments, error %.3g"),
	("fastsqrt_lut", t_fastsqrt, "sqrt(m) on [1, 2), 128 quadratic segments, relative error %.3g"),
	("fastexp_limited_lut", t_fastexp_limited, "e^-t on [0, 13), 23 quadratic segments, error %.3g"),
	("fastcos_tr_d2_lut", t_fastcos_d2, "cos(2 pi f) on [0, 1), 128 quadratic segments, error %.3g"),
	("fastcos_tr_d3_lut", t_fastcos_d3, "cos(2 pi f) on [0, 1), 128 cubic segments, error %.3g"),
	("fastcos_tr_d4_lut", t_fastcos_d4, "cos(2 pi f) on [0, 0.5], 64 quartic segments and f = 0.5, error %.3g"),
	("fastcos_tr_d5_lut", t_fastcos_d5, "cos(2 pi f) on [0, 0.25], 64 quintic segments and f = 0.25, error %.3g"),
]
FLOAT_TABLES = [
	("fast_lsrgbf_lut", t_fast_lsrgbf, "sRGB encoding on [0, 1], 34 quadratic segments, error %.3g"),
	("fastgauss_lut_d0", t_fastgauss_d0, "e^-x^2, 769 entries at round(256 abs(x)), error %.3g"),
	("fastgauss_lut_d1", t_fastgauss_d1, "e^-x^2, 257 linear segments at round(128 abs(x)) / 2, error %.3g"),
	("fasterfr_lut_d0", t_fasterfr_d0, "erfr(x), 769 entries at round(128 (x + 3)), error %.3g"),
	("fasterfr_lut_d1", t_fasterfr_d1, "erfr(x), 257 linear segments at round(64 (x + 4)) / 2, error %.3g"),
	("fastcosf_tr_d2_lut", t_fastcosf_d2, "cos(2 pi f) in float, 128 quadratic segments, error %.3g"),
]


def source(verbose=False):
	out = [HEADER % "fast_tables", '#include "vantorlib/math/fast_approx.h"\n']
	for tables, ctype, fmt in ((DOUBLE_TABLES, "double", c_double), (FLOAT_TABLES, "float", c_float)):
		for name, make, comment in tables:
			table, err = make()
			if verbose:
				print("%-22s %.4g" % (name, err))
			per_line = len(table[0]) if len(table[0]) > 1 else 8
			out.append("\n" + c_array(ctype, name, flat(table), fmt, per_line, comment % err))
	return "".join(out)


TABLES = [("fast_tables.cpp", source)]

if __name__ == "__main__":
	source(verbose=True)
