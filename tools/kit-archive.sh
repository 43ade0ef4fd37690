#!/usr/bin/env bash
# Builds the library that other doors link: the kit's and the platform's objects joined into one
# relocatable object, in which only the names the public headers declare stay global. Everything
# else (the kit's internal globals, the platform's namespaces, the C++ library's instantiations)
# becomes local to that object, so no name of a door can collide with them.
#
# Section groups are resolved while joining (--force-group-allocation): an inline function or
# template instantiation the object keeps for itself is then plain code of its own, not a group a
# final link could replace with the door's copy. GCC's link-time sections are dropped; the objects
# carry machine code as well, which is what the library holds.
#
# Usage: tools/kit-archive.sh OUTPUT.a HEADER-DIR OBJECT...
# LD, OBJCOPY, AR and NM name the tools (ld, objcopy, ar, nm by default).
set -euo pipefail
out=${1:?usage: $0 OUTPUT.a HEADER-DIR OBJECT...}
headers=${2:?usage: $0 OUTPUT.a HEADER-DIR OBJECT...}
shift 2
[ $# -gt 0 ] || { echo "$0: no objects" >&2; exit 1; }
LD=${LD:-ld} OBJCOPY=${OBJCOPY:-objcopy} AR=${AR:-ar} NM=${NM:-nm}

work=$(mktemp -d "${out}.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$(dirname "$0")/kit-public-names.sh" "$headers" >"$work/names"

"$LD" -r --force-group-allocation -o "$work/joined.o" "$@"
"$OBJCOPY" --wildcard --remove-section='.gnu.lto_*' --remove-section='.gnu.debuglto_*' "$work/joined.o"

# Global definitions, mangled and demangled side by side; a name is public when the text before
# its parameter list is one of the header's names.
"$NM" -g --defined-only --format=posix "$work/joined.o" | awk '{ print $1 }' | sort -u >"$work/defined"
c++filt <"$work/defined" | sed 's/(.*//' | paste "$work/defined" - >"$work/pairs"
awk -F '\t' 'NR == FNR { public[$1] = 1; next } ($2 in public) { print $1 }' \
    "$work/names" "$work/pairs" >"$work/keep"

missing=$(awk -F '\t' 'NR == FNR { found[$2] = 1; next } !($1 in found)' "$work/pairs" "$work/names")
if [ -n "$missing" ]; then
    echo "$0: declared in the public headers but defined nowhere:" $missing >&2
    exit 1
fi

"$OBJCOPY" --keep-global-symbols="$work/keep" "$work/joined.o" "$work/brevannic.o"
rm -f "$out"
"$AR" rcsD "$out" "$work/brevannic.o"
