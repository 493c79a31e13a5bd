#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted by .clang-format and that files of over 400 lines
# open with a current index of their sections; with --fix, writes the indexes and formats the files. The formatting
# is checked only with the clang-format that tools/format.inputs records (another release formats otherwise): with
# another, the check exits 77 (skipped) once the indexes are checked.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find vantorlib app tests bench tools fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
	-not -path '*/generated/*' 2>/dev/null | sort)
if [ "${1:-}" = "--fix" ]; then
	python3 tools/section_index.py "${files[@]}"
	clang-format -i "${files[@]}"
	bash tools/generated_inputs.sh tools/format.inputs clang-format clang-format-14
	exit 0
fi
status=0
why=$(bash tools/generated_inputs.sh --check tools/format.inputs) || status=$?
if [ $status -eq 1 ]; then
	python3 tools/section_index.py --check "${files[@]}"
	echo "$why: the formatting is not checked"
	exit 77
fi
[ $status -eq 0 ] || { echo "$why" >&2; exit 1; }
clang-format --dry-run -Werror "${files[@]}"
python3 tools/section_index.py --check "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says, long ones opening with a current index"
