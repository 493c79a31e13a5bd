#!/usr/bin/env bash
# Prints every mutable global (namespace-scope, class-static and function-local static variables, thread_local
# ones included) that the objects of the given CMake targets define, one a line:
#   source-file <TAB> binding <TAB> storage <TAB> name
# binding is "global" (external linkage), "file" (static or unnamed namespace) or "inline" (an inline variable
# of a header, which every user defines: its source file is printed as "-"); storage is "thread" for
# thread_local variables, else "shared". A function-local static is named function::variable, without argument
# lists, and "(anonymous namespace)::" is left out. Constants are not printed: they live in read-only sections
# (.rodata, .data.rel.ro), which the sections of the symbol table tell apart whatever the mangling.
# Compiler-made objects (guard variables, the sanitizers' own, exception-handling references) are left out too.
# Usage: tools/list_globals.sh BUILD_DIR [TARGET...]   (e.g. vn_core vn_gui; by default the application's targets:
# the gq_<area> libraries and the glimmerquill executable that the build has objects for)
set -euo pipefail
build=${1:?usage: list_globals.sh BUILD_DIR [TARGET...]}
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
	# The application: its area libraries gq_<area> (not the layering checks' objects) and the editor itself.
	for d in "$build"/CMakeFiles/gq_*.dir "$build"/CMakeFiles/glimmerquill.dir; do
		case $(basename "$d") in gq_layer_*) continue ;; esac
		[ -d "$d" ] && [ -n "$(find "$d" -name '*.o' -print -quit)" ] && targets+=("$(basename "$d" .dir)")
	done
	if [ ${#targets[@]} -eq 0 ]; then
		echo "list_globals.sh: no application objects in $build: build it first" >&2
		exit 2
	fi
fi
for t in "${targets[@]}"; do
	dir="$build/CMakeFiles/$t.dir"
	if [ ! -d "$dir" ]; then
		echo "list_globals.sh: no objects for target $t in $build" >&2
		exit 2
	fi
	while IFS= read -r -d '' obj; do
		src=${obj#"$dir"/}
		src=${src%.o}
		# objdump -t: address, flags (binding first, debug/dynamic sixth, type last), section TAB size name.
		objdump -t -C "$obj" | awk -v src="$src" -F'\t' '
			{
				n = split($1, head, " ")
				if (n < 3) next
				section = head[n]
				flags = substr($1, 18, 7)
				# Objects, and thread_local ones, which carry the TLS type (shown blank) in the TLS sections.
				type = substr(flags, 7, 1)
				if (!(type == "O" || (type == " " && substr(flags, 6, 1) == " " && section ~ /^\.t(bss|data)/))) next
				if (section !~ /^\.(t?bss|t?data|data\.rel|data\.rel\.local)(\.|$)/) next
				if (section ~ /^\.data\.rel\.ro/) next
				name = $2
				sub(/^[0-9a-fA-F]+[ ]+/, "", name)
				sub(/^\.hidden /, "", name)
				if (name ~ /^(DW\.ref\.|guard variable for |__tls_guard|__asan|___asan|__odr_asan|__ubsan|\.L)/) next
				if (name ~ /^(typeinfo|vtable|VTT|construction vtable) /) next
				gsub(/\(anonymous namespace\)::/, "", name)
				while (gsub(/\([^()]*\)/, "", name) > 0) {}
				b = substr(flags, 1, 1)
				binding = (b == "l") ? "file" : (b == "u" || b == "w") ? "inline" : "global"
				storage = (section ~ /^\.t(bss|data)/) ? "thread" : "shared"
				# An inline variable is defined again in every object that uses it: print it once, from its header.
				file = (binding == "inline") ? "-" : src
				print file "\t" binding "\t" storage "\t" name
			}'
	done < <(find "$dir" -name '*.o' -print0 | sort -z)
done | LC_ALL=C sort -u
