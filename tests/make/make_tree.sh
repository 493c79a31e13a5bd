#!/usr/bin/env bash
# The Makefile's other commands, run by the suite as a person runs them:
#   make_tree.sh SRC configure VAR            the rule "$(VAR)/build.ninja" (VAR is BUILD_DIR, TSAN_DIR or
#                                             FUZZ_DIR) configures a tree in a new temporary folder, removed after
#   make_tree.sh SRC fuzz DIR NAME SECONDS    `make fuzz` builds the one harness NAME in the fuzzing tree DIR (kept,
#                                             so that a second run builds only what changed) and runs it SECONDS
#   make_tree.sh SRC deps                     `make deps` run by a user who is not root, with a package missing,
#                                             fails naming the install to run as root: with sudo where there is one
#   make_tree.sh SRC guards DIR PROGRAM TESTS the rule "$(BUILD_DIR)/build.ninja" configures the release tree DIR
#                                             (kept, so that a second run builds only what changed), which builds
#                                             the test program PROGRAM and runs its TESTS (gtest's filter, names
#                                             joined by ':'): each must pass, none skipped, in a temporary folder of
#                                             their own that they leave empty (as an ordinary user, those that
#                                             need a memory cgroup may skip for want of one)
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
guards)
	dir=$3
	program=$4
	tests=$5
	run_make BUILD_DIR="$dir" "$dir/build.ninja"
	cmake --build "$dir" -j "${JOBS:-2}" --target "$program"
	tmp=$(mktemp -d "${TMPDIR:-/tmp}/gq_guards_XXXXXX")
	trap 'rm -rf "$tmp"' EXIT
	mkdir "$tmp/tmp"
	status=0
	TMPDIR="$tmp/tmp" "$dir/$program" --gtest_filter="$tests" >"$tmp/out" 2>&1 || status=$?
	cat "$tmp/out"
	[ $status = 0 ] || exit $status
	count=$(tr ':' '\n' <<<"$tests" | grep -c .)
	# as root every test runs; an ordinary user may not make memory cgroups, and the tests that need one skip, saying so
	skipped=$(grep -c '^\[  SKIPPED \] .* ([0-9]* ms)$' "$tmp/out" || true)
	if [ "$skipped" -gt 0 ]; then
		[ "$(id -u)" != 0 ] || { echo "a test was skipped" >&2; exit 1; }
		if grep -A1 ': Skipped$' "$tmp/out" | grep -v -e ': Skipped$' -e '^--$' | grep -qv 'cgroup'; then
			echo "a test was skipped for want of something other than a memory cgroup" >&2; exit 1
		fi
	fi
	passed=$((count - skipped))
	grep -q "^\[  PASSED  \] $passed tests\?\.$" "$tmp/out" || { echo "not all of the $count tests passed" >&2; exit 1; }
	left=$(ls -A "$tmp/tmp")
	if [ -n "$left" ]; then echo "left in the temporary folder:" $left >&2; exit 1; fi
	;;
deps)
	# A PATH of the tools the rule uses, an id that is not root's, and sudo or none
	tmp=$(mktemp -d "${TMPDIR:-/tmp}/gq_deps_XXXXXX")
	trap 'rm -rf "$tmp"' EXIT
	mkdir "$tmp/bin"
	for t in dpkg-query grep sed; do ln -s "$(command -v $t)" "$tmp/bin/$t"; done
	printf '#!/bin/sh\necho 1000\n' >"$tmp/bin/id"
	chmod +x "$tmp/bin/id"
	make=$(command -v make)
	for sudo in no yes; do
		if [ $sudo = yes ]; then
			printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/sudo"
			chmod +x "$tmp/bin/sudo"
			want="  sudo apt-get install -y gq-no-such-package"
		else
			want="  su -c 'apt-get install -y gq-no-such-package'"
		fi
		if env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$tmp/bin" "$make" -C "$src" --no-print-directory \
			PACKAGES="bash gq-no-such-package" deps >"$tmp/out" 2>&1; then
			echo "make deps succeeded with a package missing" >&2
			exit 1
		fi
		printf 'Missing packages; install them as root:\n%s\n' "$want" | diff - <(grep -v '^make' "$tmp/out")
	done
	;;
*)
	echo "make_tree.sh: unknown mode $mode" >&2
	exit 2
	;;
esac
