#!/usr/bin/env python3
"""Keeps the index line of long sources current: a file of over 400 lines whose sections are marked
"// ---- Name ----" opens with "// Index: Name, Name, ..." (written or rewritten in place)."""
import re
import sys

MARK = re.compile(r'^// ---- (.+?) ----\s*$')


def update(path):
	lines = open(path, encoding='utf-8').read().split('\n')
	if len(lines) <= 400:
		return False
	names = [m.group(1) for m in (MARK.match(l) for l in lines) if m]
	if len(names) < 2:
		return False
	index = '// Index: ' + ', '.join(names) + '.'
	old = [i for i, l in enumerate(lines[:6]) if l.startswith('// Index: ')]
	if old:
		if lines[old[0]] == index:
			return False
		lines[old[0]] = index
	else:
		# after the file's leading comment block, or first when it has none
		at = 0
		while at < len(lines) and lines[at].startswith('//'):
			at += 1
		lines.insert(at, index)
	open(path, 'w', encoding='utf-8').write('\n'.join(lines))
	return True


if __name__ == '__main__':
	changed = [p for p in sys.argv[1:] if update(p)]
	for p in changed:
		print('index written:', p)
