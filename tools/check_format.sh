#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted by .clang-format and that files of over 400 lines
# open with a current index of their sections; with --fix, writes the indexes and formats the files.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find vantorlib app tests bench tools fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
	-not -path '*/generated/*' 2>/dev/null | sort)
if [ "${1:-}" = "--fix" ]; then
	python3 tools/section_index.py "${files[@]}"
	clang-format -i "${files[@]}"
	exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
python3 tools/section_index.py --check "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says, long ones opening with a current index"
