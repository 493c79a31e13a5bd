#!/usr/bin/env python3
"""Keeps the index of long sources current: a file of over 400 lines whose sections are marked
"// ---- Name ----" opens with "// Index: Name, Name, ..." in its leading comment (wrapped at 120 columns,
continued by "//   " lines), written or rewritten in place. With --check, lists the files that are not current."""
import re
import sys
import textwrap

MARK = re.compile(r'^// ---- (.+?) ----\s*$')


def index_lines(names):
	text = 'Index: ' + ', '.join(names) + '.'
	return ['// ' + l for l in textwrap.wrap(text, 116, subsequent_indent='  ', break_on_hyphens=False)]


def updated(lines):
	if len(lines) <= 400:
		return None
	names = [m.group(1) for m in (MARK.match(l) for l in lines) if m]
	if len(names) < 2:
		return None
	new = index_lines(names)
	head = 0
	while head < len(lines) and lines[head].startswith('//'):
		head += 1
	start = next((i for i in range(head) if lines[i].startswith('// Index: ')), None)
	if start is None:
		return lines[:head] + new + lines[head:]
	end = start + 1
	while end < head and lines[end].startswith('//   '):
		end += 1
	return lines[:start] + new + lines[end:]


if __name__ == '__main__':
	check = '--check' in sys.argv
	stale = []
	for path in (a for a in sys.argv[1:] if a != '--check'):
		lines = open(path, encoding='utf-8').read().split('\n')
		new = updated(lines)
		if new is None or new == lines:
			continue
		stale.append(path)
		if not check:
			open(path, 'w', encoding='utf-8').write('\n'.join(new))
	for p in stale:
		print(('index not current: ' if check else 'index written: ') + p)
	sys.exit(1 if check and stale else 0)
