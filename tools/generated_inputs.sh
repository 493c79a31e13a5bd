#!/usr/bin/env bash
# The record of the installed packages a generated file was made from, kept beside it, so that its check compares
# only while the inputs are those it was made from (a package update changes what a generator makes).
#   generated_inputs.sh RECORD PACKAGE...   writes RECORD: a line "PACKAGE VERSION" for each
#   generated_inputs.sh --check RECORD      exit 0 when every package of RECORD is installed at its version; else
#                                           says which differ and exits 1 (2 when RECORD cannot be read)
set -uo pipefail

installed() {
	local v
	v=$(dpkg-query -W -f='${db:Status-Abbrev}${Version}' "$1" 2>/dev/null)
	case "$v" in ii*) echo "${v:3}" ;; *) echo "(not installed)" ;; esac
}

if [ "${1:-}" = "--check" ] && [ $# -eq 2 ]; then
	if [ ! -r "$2" ]; then
		echo "$2: no record of the inputs"
		exit 2
	fi
	status=0
	while read -r package version; do
		case "$package" in '' | '#'*) continue ;; esac
		now=$(installed "$package")
		if [ "$now" != "$version" ]; then
			echo "$2: made from $package $version, $now installed"
			status=1
		fi
	done <"$2"
	exit $status
fi
if [ $# -lt 2 ] || [ "${1:0:1}" = "-" ]; then
	echo "usage: $0 RECORD PACKAGE... | --check RECORD" >&2
	exit 2
fi
record=$1
shift
{
	echo "# Made from these packages (tools/generated_inputs.sh); checked only while they are installed."
	for package in "$@"; do echo "$package $(installed "$package")"; done
} >"$record"
