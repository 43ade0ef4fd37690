#!/usr/bin/env bash
# Prints, one a line, the names the kit's public headers declare: every function and every
# extern variable at file scope. These are the only names the installed library leaves global.
# A declaration may be wrapped over lines; a file-scope line that is neither a declaration of
# that form nor a type, comment or preprocessor line stops the script, so a name is never left
# out silently.
# Usage: tools/kit-public-names.sh HEADER-DIR   (the directory that holds kit/*.h)
set -euo pipefail
dir=${1:?usage: $0 HEADER-DIR}
shopt -s nullglob
headers=("$dir"/kit/*.h)
[ ${#headers[@]} -gt 0 ] || { echo "$0: no headers in $dir/kit" >&2; exit 1; }

awk '
    FNR == 1 { depth = 0 }
    {
        line = $0
        sub(/\/\/.*/, "", line)
        # A declaration wrapped over lines is read as one.
        if (pending != "") { line = pending " " line; pending = "" }
        if (depth == 0 && line ~ /^[A-Za-z_]/ && line ~ /\(/ && line !~ /[;{][ ]*$/) { pending = line; next }
        if (depth == 0 && line ~ /^[A-Za-z_[]/) {
            if (line ~ /^(using|struct|enum|namespace|typedef)[ :{]/ || line ~ /^}/) {
                # a type: its members are not names of their own
            } else if (line ~ /^OD_(BEGIN|END)_DECLS[ ]*$/) {
                # the C-linkage block around the declarations
            } else if (line ~ /^extern[ ].*;[ ]*$/) {
                name = line
                sub(/(\[[^]]*\])*[ ]*;[ ]*$/, "", name)
                sub(/.*[^A-Za-z0-9_]/, "", name)
                print name
            } else if (line ~ /^[^(]*[A-Za-z_][A-Za-z0-9_]*[ ]*\(.*\).*;[ ]*$/) {
                name = line
                sub(/[ ]*\(.*/, "", name)
                sub(/.*[^A-Za-z0-9_]/, "", name)
                print name
            } else {
                printf "%s:%d: cannot read this declaration: %s\n", FILENAME, FNR, $0 > "/dev/stderr"
                failed = 1
            }
        }
        opens = gsub(/{/, "{", line)
        closes = gsub(/}/, "}", line)
        depth += opens - closes
    }
    END { exit failed }
' "${headers[@]}" | sort -u
