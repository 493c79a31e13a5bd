#!/usr/bin/env bash
# The record of a generated file's packages matches while they are installed at its versions; one recorded at
# another version fails the check, which names the package and both versions; a missing record is an error.
set -euo pipefail
script=$1/tools/generated_inputs.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/gq_inputs_XXXXXX")
trap 'rm -rf "$tmp"' EXIT
record=$tmp/made.inputs
bash "$script" "$record" bash coreutils
grep -qx "bash $(dpkg-query -W -f='${Version}' bash)" "$record"
bash "$script" --check "$record"

sed -i 's/^bash .*/bash 0.1-1/' "$record"
status=0
said=$(bash "$script" --check "$record") || status=$?
[ $status -eq 1 ] || { echo "a changed version gave status $status" >&2; exit 1; }
[ "$said" = "$record: made from bash 0.1-1, $(dpkg-query -W -f='${Version}' bash) installed" ] ||
	{ echo "said: $said" >&2; exit 1; }

status=0
bash "$script" --check "$tmp/none.inputs" >/dev/null || status=$?
[ $status -eq 2 ] || { echo "a missing record gave status $status" >&2; exit 1; }
echo "the record matches, and a changed version is named"
