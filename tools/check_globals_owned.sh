#!/usr/bin/env bash
# Checks that a globals header names every mutable global that the built objects of the given targets define,
# each under the entry of its source file: an entry is a comment line "// <path>" (the path below SOURCE_PREFIX)
# and the indented comment lines after it. Inline variables of headers may be named anywhere. Also checks that
# every entry's file still exists.
# Usage: tools/check_globals_owned.sh BUILD_DIR HEADER SOURCE_PREFIX TARGET...
#   e.g. tools/check_globals_owned.sh build-test vantorlib/globals_owned.h vantorlib/ vn_core vn_gui
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: check_globals_owned.sh BUILD_DIR HEADER SOURCE_PREFIX TARGET..." >&2; exit 2; }
build=$1 header=$2 prefix=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$header" ] || { echo "check_globals_owned.sh: no header $header" >&2; exit 2; }
list=$("$here/list_globals.sh" "$build" "$@")
[ -n "$list" ] || { echo "check_globals_owned.sh: no globals found in $build for $*: nothing checked" >&2; exit 2; }
root=$(cd "$here/.." && pwd)
awk -v prefix="$prefix" -v root="$root" -v header="$header" -F'\t' '
	# Whole-word search: the name is bounded by characters that cannot continue an identifier or a "::" path.
	function has_word(text, name,    i, rest, before, after) {
		rest = text
		while ((i = index(rest, name)) > 0) {
			before = i > 1 ? substr(rest, i - 1, 1) : " "
			after = substr(rest, i + length(name), 1)
			if (before !~ /[A-Za-z0-9_:]/ && after !~ /[A-Za-z0-9_:]/) return 1
			rest = substr(rest, i + 1)
		}
		return 0
	}
	FNR == NR {
		line = $0
		whole = whole " " line
		if (line ~ /^\/\/ [A-Za-z0-9_\/.]+\.(cpp|h)( |$)/) {
			split(substr(line, 4), w, " ")
			cur = w[1]
			files[cur] = 1
			next
		}
		if (cur != "" && line ~ /^\/\/   /) { entry[cur] = entry[cur] " " substr(line, 3); next }
		cur = ""
		next
	}
	{
		src = $1; binding = $2; name = $4
		if (binding == "inline") {
			if (!has_word(whole, name)) { print "not named in the header: " name " (inline)"; bad++ }
			checked++
			next
		}
		rel = src
		if (index(rel, prefix) == 1) rel = substr(rel, length(prefix) + 1)
		if (!(rel in files)) { print "no entry for " rel " in the header, which defines " name; bad++; next }
		if (!has_word(entry[rel], name)) { print "not named under " rel ": " name; bad++ }
		checked++
	}
	END {
		for (f in files) {
			path = root "/" prefix f
			if ((getline dummy < path) < 0) { print "the header has an entry for " f ", which does not exist"; bad++ }
			else close(path)
		}
		if (bad) { print bad " problem(s) in " header; exit 1 }
		print checked " globals, each named under its file"
	}' "$header" <(printf '%s\n' "$list")
