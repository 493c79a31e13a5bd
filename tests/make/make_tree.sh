#!/usr/bin/env bash
# The Makefile's other commands, run by the suite as a person runs them:
#   make_tree.sh SRC configure VAR            the rule "$(VAR)/build.ninja" (VAR is BUILD_DIR, TSAN_DIR or
#                                             FUZZ_DIR) configures a tree in a new temporary folder, removed after
#   make_tree.sh SRC fuzz DIR NAME SECONDS    `make fuzz` builds the one harness NAME in the fuzzing tree DIR (kept,
#                                             so that a second run builds only what changed) and runs it SECONDS
#   make_tree.sh SRC deps                     `make deps` run by a user who is not root, with a package missing,
#                                             fails naming the install to run as root: with sudo where there is one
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
