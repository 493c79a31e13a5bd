#!/usr/bin/env python3
"""Energy of a mono float WAV at a frequency and time window (Goertzel): checks that the painted row sounds at its
frequency and time, at least 20 dB above the same frequency elsewhere and another frequency at that time."""
import math
import struct
import sys


def read_float_wav(path):
    data = open(path, 'rb').read()
    pos, rate, samples = 12, 0, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            rate = struct.unpack('<I', body[4:8])[0]
        elif cid == b'data':
            samples = struct.unpack('<%df' % (len(body) // 4), body[:len(body) // 4 * 4])
        pos += 8 + size + (size & 1)
    return rate, samples


def power(x, rate, freq, t0, t1):
    a, b = int(t0 * rate), int(t1 * rate)
    c = 2 * math.cos(2 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for v in x[a:b]:
        s1, s2 = v + c * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / max(b - a, 1) + 1e-30


rate, x = read_float_wav(sys.argv[1])
freq, t0, t1 = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
here = power(x, rate, freq, t0, t1)
later = power(x, rate, freq, 2.2, 2.2 + (t1 - t0))
other = power(x, rate, freq * 3, t0, t1)
db_time, db_freq = 10 * math.log10(here / later), 10 * math.log10(here / other)
print('%.1f dB over the same frequency later, %.1f dB over three times the frequency' % (db_time, db_freq))
sys.exit(0 if db_time >= 20 and db_freq >= 20 else 1)
