#!/bin/sh
# The Debian packages a make command needs, by purpose. Installs the missing ones with apt-get
# when run as root; otherwise prints the one apt-get line that would and fails.
#   tools/deps.sh build [test] [bench] [fuzz] [format] [release] [deb]
set -eu

packages() {
    case "$1" in
    build) echo cmake ninja-build g++ pkg-config libtelnet-dev ;;
    test) echo libgtest-dev libvterm-dev faketime socat man-db ;;
    bench) echo ripgrep ;;
    fuzz) echo clang "$(fuzz_runtime)" ;;
    format) echo clang-format ;;
    deb) echo build-essential dpkg-dev debhelper lintian ;;
    release) echo dpkg-dev clang ;;
    *) echo "tools/deps.sh: unknown purpose '$1'" >&2; exit 2 ;;
    esac
}

# libFuzzer comes with the sanitizer runtime of the clang that is installed (or, before it is,
# of the one apt-get would install); its package name carries clang's major version.
fuzz_runtime() {
    if command -v clang >/dev/null 2>&1; then
        lib=$(clang -print-file-name="libclang_rt.fuzzer-$(uname -m).a" 2>/dev/null || true)
        case "$lib" in /*) [ -e "$lib" ] && return 0 ;; esac
        major=$(clang -dumpversion | cut -d. -f1)
    else
        major=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
    fi
    [ -n "$major" ] || { echo libclang-rt-dev; return 0; }
    # Debian splits the runtime out of libclang-common from clang 14 on.
    if apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
        echo "libclang-rt-$major-dev"
    else
        echo "libclang-common-$major-dev"
    fi
}

missing=""
for purpose in "$@"; do
    for p in $(packages "$purpose"); do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
    done
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ]; then
    echo "missing packages; run as root: apt-get install$missing" >&2
    exit 1
fi
echo "installing:$missing"
(apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing) >/dev/null
# A clang installed just now may want a runtime other than the one guessed before it was there.
case " $* " in *" fuzz "*) [ -z "$(fuzz_runtime)" ] || "$0" fuzz ;; esac
