#!/usr/bin/env bash
# Writes the linker version script of the kit's shared library: the names the public headers
# declare are global under the version node BREVANNIC_<major>, every other name is local.
# Usage: tools/kit-version-script.sh OUTPUT HEADER-DIR MAJOR
set -euo pipefail
out=${1:?usage: $0 OUTPUT HEADER-DIR MAJOR}
headers=${2:?usage: $0 OUTPUT HEADER-DIR MAJOR}
major=${3:?usage: $0 OUTPUT HEADER-DIR MAJOR}
names=$("$(dirname "$0")/kit-public-names.sh" "$headers")
{
    echo "BREVANNIC_$major {"
    echo "  global:"
    sed 's/.*/    &;/' <<<"$names"
    echo "  local:"
    echo "    *;"
    echo "};"
} >"$out.tmp"
mv "$out.tmp" "$out"
