#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted by .clang-format; with --fix, formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find vantorlib app tests bench tools fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
	-not -path '*/generated/*' 2>/dev/null | sort)
if [ "${1:-}" = "--fix" ]; then
	clang-format -i "${files[@]}"
	exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
