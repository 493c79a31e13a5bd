#!/usr/bin/env bash
# The Makefile's other commands, run by the suite as a person runs them:
#   make_tree.sh SRC configure VAR            the rule "$(VAR)/build.ninja" (VAR is BUILD_DIR, TSAN_DIR or
#                                             FUZZ_DIR) configures a tree in a new temporary folder, removed after
#   make_tree.sh SRC fuzz DIR NAME SECONDS    `make fuzz` builds the one harness NAME in the fuzzing tree DIR (kept,
#                                             so that a second run builds only what changed) and runs it SECONDS
# CMAKE_FLAGS in the environment is added to every configure. The outer make's job server is not handed down.
set -euo pipefail
src=$1
mode=$2
run_make() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$src" --no-print-directory "$@"; }
case $mode in
configure)
	var=$3
	tmp=$(mktemp -d "${TMPDIR:-/tmp}/gq_tree_XXXXXX")
	trap 'rm -rf "$tmp"' EXIT
	run_make "$var=$tmp" "$tmp/build.ninja"
	test -f "$tmp/build.ninja"
	;;
fuzz)
	dir=$3
	name=$4
	seconds=$5
	run_make FUZZ_DIR="$dir" FUZZ_HARNESSES="$name" FUZZ_SECONDS="$seconds" JOBS="${JOBS:-2}" fuzz
	grep -q '^Done' "$dir/fuzz_$name.log"
	;;
*)
	echo "make_tree.sh: unknown mode $mode" >&2
	exit 2
	;;
esac
