#!/usr/bin/env bash
# Checks the kit the way another door's author gets it. Installs the built tree into a staging
# directory (DESTDIR), then:
#   1. only the kit's public headers are installed, and each compiles on its own (-Wall -Wextra,
#      as C11 and as C++11 and C++20, no include path but the installed one);
#   2. the archive's only global definitions and the shared library's only dynamic names (soname
#      libbrevannic.so.3) are the names those headers declare, every one of them links, and a
#      door that defines the kit's internal names for itself still links, in C++ and in C (cc
#      alone, and a C-only CMake project), on the shared library (pkg-config brevannic,
#      Brevannic::brevannic) and on the archive (brevannic-static, Brevannic::brevannic_static);
#      the manual pages: man 3 brevannic opens, every public name has a page, none warns;
#   3. the example doors build against the staged tree with pkg-config and with CMake (the wall
#      door, in C, with the C compiler);
#   4. the doors run as a BBS runs them: a door.sys in the node directory, the caller on a
#      socket. For the hello door (sysop's console headless) its screen text and colour, the key
#      it takes, its errorlevel and the door.sys it writes back are checked; for the page door,
#      that the sysop's Alt-C on a pseudo-terminal answers the caller's page with a chat;
#   5. the wall (C) and guestbook (C++) doors built from the staged kit pass the end-to-end tests
#      of the example doors: the caller on a socket, both screens read through libvterm.
# Usage: tools/check-kit-install.sh [BUILD-DIR]   (default: build, already built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-kit-install: $*" >&2
    exit 1
}
CXX=${CXX:-c++}
CC=${CC:-cc}

stage=$work/stage
prefix=/usr/local
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
include=$stage$prefix/include/brevannic
pc=$(find "$stage$prefix" -name brevannic.pc)
[ -n "$pc" ] || fail "no brevannic.pc installed"
libdir=$(dirname "$(dirname "$pc")")
library=$libdir/libbrevannic.a
[ -f "$library" ] || fail "no libbrevannic.a beside the pkg-config directory"
shared=$libdir/libbrevannic.so
[ -L "$shared" ] || fail "no libbrevannic.so link beside the archive"
soname=$(readelf -d "$shared" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libbrevannic.so.3 ] || fail "the shared library's soname is \"$soname\", not libbrevannic.so.3"
[ -f "$libdir/$soname" ] || fail "no $soname beside the link"
[ -f "$libdir/pkgconfig/brevannic-static.pc" ] || fail "no brevannic-static.pc installed"
[ -f "$libdir/cmake/Brevannic/BrevannicConfig.cmake" ] || fail "no CMake package installed"
[ -f "$libdir/cmake/Brevannic/BrevannicConfigVersion.cmake" ] || fail "no CMake package version file"

# 1. The public headers, alone.
installed=$(cd "$include" && find . -type f | sort)
public=$(cd "$root/kit/include" && find . -type f | sort)
[ "$installed" = "$public" ] || fail "installed headers differ from kit/include:"$'\n'"$installed"
compilers=("$CXX")
command -v clang++ >/dev/null && compilers+=(clang++)
c_compilers=("$CC")
command -v clang >/dev/null && c_compilers+=(clang)
for header in $installed; do
    for cxx in "${compilers[@]}"; do
        for std in c++11 c++20; do
            printf '#include <%s>\n' "${header#./}" |
                "$cxx" -std=$std -Wall -Wextra -Werror -fsyntax-only -x c++ -I"$include" - ||
                fail "${header#./} does not compile on its own ($cxx, $std)"
        done
    done
    for cc in "${c_compilers[@]}"; do
        printf '#include <%s>\ntypedef int header_probe;\n' "${header#./}" |
            "$cc" -std=c11 -Wall -Wextra -Wpedantic -Wstrict-prototypes -Werror -fsyntax-only -x c -I"$include" - ||
            fail "${header#./} does not compile on its own as C11 ($cc)"
    done
done

# 2. The library's names.
"$root/tools/kit-public-names.sh" "$include" >"$work/names"
nm -g --defined-only --format=posix "$library" | awk 'NF >= 2 && $2 != "U" { print $1 }' |
    c++filt | sed 's/(.*//' | sort -u >"$work/exported"
extra=$(comm -23 "$work/exported" "$work/names")
[ -z "$extra" ] || fail "the library exports names the public headers do not declare:"$'\n'"$extra"
# The shared library's dynamic names are exactly the public ones, each under the version node.
nm -D --defined-only --format=posix "$shared" | awk '$2 != "A" { print $1 }' | sort -u >"$work/dynamic"
sed 's/$/@@BREVANNIC_3/' "$work/names" | diff - "$work/dynamic" >"$work/dynamic.diff" ||
    fail "the shared library's dynamic names are not the public ones (- missing, + extra):"$'\n'"$(cat "$work/dynamic.diff")"

# A door that takes the address of every public name, and defines (in assembly, with the mangled
# names) every global the kit's and the platform's own objects define that is not public.
{
    for header in $installed; do echo "#include <${header#./}>"; done
    echo 'const void* const kit_names[] = {'
    sed 's/.*/    reinterpret_cast<const void*>(\&&),/' "$work/names"
    echo '};'
    echo 'int main() { return kit_names[0] == nullptr; }'
} >"$work/names.cpp"
nm -g --defined-only --format=posix "$build/libkit.a" "$build/libplatform.a" |
    awk 'NF >= 2 && $2 ~ /^[TDBR]$/ { print $1 }' | sort -u >"$work/internal.mangled"
c++filt <"$work/internal.mangled" | sed 's/(.*//' | paste "$work/internal.mangled" - |
    awk -F '\t' 'NR == FNR { public[$1] = 1; next } !($2 in public) { print $1 }' "$work/names" - |
    awk '{ printf "\t.globl %s\n%s:\n\t.byte 0\n", $1, $1 } END { print "\t.section .note.GNU-stack,\"\",@progbits" }' >"$work/internal.s"
[ -s "$work/internal.s" ] || fail "found no internal names in $build/libkit.a"
# The same door in C, built and linked by the C compiler alone.
{
    for header in $installed; do echo "#include <${header#./}>"; done
    echo 'const void* const kit_names[] = {'
    sed 's/.*/    (const void*)\&&,/' "$work/names"
    echo '};'
    echo 'int main(void) { return kit_names[0] == 0; }'
} >"$work/names.c"
export PKG_CONFIG_SYSROOT_DIR=$stage PKG_CONFIG_PATH=$libdir/pkgconfig
read -r -a cflags <<<"$(pkg-config --cflags brevannic)"
for module in brevannic brevannic-static; do
    read -r -a libs <<<"$(pkg-config --libs "$module")"
    "$CXX" -std=c++20 -Wall -Wextra -Werror "${cflags[@]}" -o "$work/names-door-$module" "$work/names.cpp" \
        "$work/internal.s" "${libs[@]}" ||
        fail "a door using every public name, with the kit's internal names of its own, does not link ($module)"
    "$CC" -std=c11 -Wall -Wextra -Werror "${cflags[@]}" -o "$work/names-c-door-$module" "$work/names.c" \
        "$work/internal.s" "${libs[@]}" ||
        fail "a C door using every public name does not link with $CC ($module)"
done
# What each links: the shared library by its soname, or nothing of the kit at run time.
for door in names-door names-c-door; do
    readelf -d "$work/$door-brevannic" | grep -qF "[libbrevannic.so.3]" ||
        fail "$door does not load libbrevannic.so.3"
    readelf -d "$work/$door-brevannic-static" | grep -qF "[libbrevannic.so" &&
        fail "$door, linked with brevannic-static, loads the shared library"
done
# The shared library's own link (the C++ runtime, libtelnet) is complete: the C door starts.
LD_LIBRARY_PATH=$libdir "$work/names-c-door-brevannic" || fail "the C door on the shared library does not start"
"$work/names-c-door-brevannic-static" || fail "the C door on the archive does not start"
# The same C door in a CMake project that knows only C, on each of the package's targets.
mkdir "$work/names-c-cmake"
cp "$work/names.c" "$work/internal.s" "$work/names-c-cmake/"
cat >"$work/names-c-cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(names_c LANGUAGES C ASM)
find_package(Brevannic 3 REQUIRED)
foreach(target brevannic brevannic_static)
  add_executable(names_${target} names.c internal.s)
  target_link_libraries(names_${target} PRIVATE Brevannic::${target})
endforeach()
CMAKE
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH
cmake -S "$work/names-c-cmake" -B "$work/names-c-cmake/build" -DCMAKE_PREFIX_PATH="$stage$prefix" \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null &&
    cmake --build "$work/names-c-cmake/build" >/dev/null ||
    fail "a C-only CMake project does not link Brevannic::brevannic and Brevannic::brevannic_static"
"$work/names-c-cmake/build/names_brevannic" && "$work/names-c-cmake/build/names_brevannic_static" ||
    fail "the C doors linked through the CMake targets do not start"
export PKG_CONFIG_SYSROOT_DIR=$stage PKG_CONFIG_PATH=$libdir/pkgconfig

# The manual pages: brevannic(3) opens, every public name opens a page (its own or its group's),
# and each page renders without a warning.
man_dir=$stage$prefix/share/man
MANPATH=$man_dir man -w 3 brevannic >/dev/null || fail "man 3 brevannic finds no page"
MANPATH=$man_dir MANPAGER=cat MANWIDTH=80 man 3 brevannic 2>/dev/null | grep -q "door kit" ||
    fail "man 3 brevannic does not open the kit's overview"
while read -r name; do
    [ -e "$man_dir/man3/$name.3" ] ||
        fail "no manual page for $name: add it to the NAME line of its group's page in man/"
done <"$work/names"
for page in "$man_dir"/man3/*.3; do
    [ -L "$page" ] && continue
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings:"$'\n'"$warnings"
done

# 3. The examples, with pkg-config and with CMake.
cp -r "$root/examples/kit" "$work/examples"
for door in hello page; do
    make -s -C "$work/examples/$door" CXX="$CXX" CXXFLAGS="-O2 -Wall -Wextra -Werror" >/dev/null ||
        fail "$door does not build with pkg-config"
done
# The wall door is C, built by the C compiler alone; the guestbook is C++.
make -s -C "$work/examples/wall" CC="$CC" CFLAGS="-O2 -Wall -Wextra -Werror" >/dev/null ||
    fail "wall (C) does not build with pkg-config and $CC"
make -s -C "$work/examples/guestbook" CXX="$CXX" CXXFLAGS="-O2 -Wall -Wextra -Werror" >/dev/null ||
    fail "guestbook does not build with pkg-config"
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH
for door in wall guestbook; do
    cmake -S "$work/examples/$door" -B "$work/cmake-$door" -DCMAKE_PREFIX_PATH="$stage$prefix" \
        -DCMAKE_C_COMPILER="$CC" -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_CXX_FLAGS=-Werror \
        >/dev/null && cmake --build "$work/cmake-$door" >/dev/null ||
        fail "$door does not build with find_package(Brevannic)"
done
for door in hello page; do
    cmake -S "$work/examples/$door" -B "$work/cmake-$door" -DCMAKE_PREFIX_PATH="$stage$prefix" \
        -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_CXX_FLAGS=-Werror >/dev/null &&
        cmake --build "$work/cmake-$door" >/dev/null || fail "$door does not build with find_package(Brevannic)"
    grep -q "^Brevannic_DIR:PATH=$stage/" "$work/cmake-$door/CMakeCache.txt" ||
        fail "$door found another Brevannic than the staged one"
    for built in "$work/examples/$door/$door" "$work/cmake-$door/$door"; do
        readelf -d "$built" | grep -qF "[libbrevannic.so.3]" || fail "$built does not load libbrevannic.so.3"
    done
done

# 4. The doors on a node: a full-layout door.sys, a remote caller at 38400 on a unix socket.
wait_for() {  # wait_for WHAT COMMAND...: up to 20 seconds for the command to succeed
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.1
    done
    fail "timed out waiting for $what"
}
caller_got() { grep -qaF -- "$1" "$node/caller.raw"; }
# run_door DOOR [CONSOLE]: a fresh node with its door.sys and a caller; the door runs in the
# background as $door, the caller types with `printf ... >&3`.
run_door() {
    node=$work/node-$(basename "$1")
    mkdir "$node"
    local door_sys=(COM1: 38400 8 1 38400 Y Y Y Y "PAT CALLER" "Springfield, IL" 217-555-0101
        217-555-0102 SECRET 100 12 12/01/26 3600 60 GR 23 Y 1,2,3 7 12/31/26 1 0 0 0)
    printf '%s\r\n' "${door_sys[@]}" >"$node/DOOR.SYS"
    mkfifo "$node/keys"
    exec 3<>"$node/keys"
    socat UNIX-LISTEN:"$node/caller.sock" STDIO <"$node/keys" >"$node/caller.raw" &
    pids+=($!)
    wait_for "the caller's socket" test -S "$node/caller.sock"
    (cd "$node" && LD_LIBRARY_PATH=$libdir DOOR_LINE=unix:$node/caller.sock DOOR_CONSOLE=${2:-none} \
        DOOR_DROP_DIR=$node exec timeout 30 "$1") &
    door=$!
    pids+=("$door")
}
end_status() {
    status=0
    wait "$door" || status=$?
}

# The hello door (the CMake build): its texts, colour and cursor, the key, its errorlevel and
# the door.sys it writes back (the before-exit routine gave five minutes back).
run_door "$work/cmake-hello/hello"
wait_for "the hello door's prompt" caller_got 'Press any key'
printf 'y' >&3
end_status
esc=$'\e'
for want in "Hello, Pat Caller!" "You have 60 minutes left today." "You pressed y." \
    "$esc[1;44m" "$esc[2;10H"; do
    caller_got "$want" || fail "hello: the caller did not get \"${want//$esc/ESC}\": $(cat -v "$node/caller.raw")"
done
[ "$status" -eq 20 ] || fail "hello ended with errorlevel $status, not 20"
written=$(tr -d '\r' <"$node/DOOR.SYS")
[ "$(wc -l <<<"$written")" -eq 29 ] || fail "hello: the rewritten door.sys has not 29 lines"
[ "$(sed -n 19p <<<"$written")" = 65 ] || fail "hello: the rewritten door.sys does not carry 65 minutes"
# The call did not change the name, so it comes back as the BBS wrote it.
[ "$(sed -n 10p <<<"$written")" = "PAT CALLER" ] || fail "hello: the rewritten door.sys lost the caller's name"

# The page door (the pkg-config build), the sysop on a pseudo-terminal: the caller pages, the
# sysop's Alt-C breaks in and a second Alt-C ends the chat.
mkfifo "$work/sysop-keys"
exec 4<>"$work/sysop-keys"
socat PTY,link="$work/sysop-tty",rawer STDIO <"$work/sysop-keys" >"$work/sysop.raw" &
pids+=($!)
wait_for "the sysop's terminal" test -e "$work/sysop-tty"
run_door "$work/examples/page/page" "$work/sysop-tty"
wait_for "the page's question" caller_got 'Why would you like to chat?'
printf 'a question\r' >&3
wait_for "the page to ring" caller_got 'Paging Sysop for Chat.'
printf '\ec' >&4
wait_for "the sysop to break in" caller_got 'Sysop breaking in for chat...'
printf '\ec' >&4
wait_for "the chat to end" caller_got 'Thanks for chatting.'
caller_got 'No response.' && fail "page: the answered page still said No response."
printf 'x' >&3
end_status
[ "$status" -eq 0 ] || fail "page ended with errorlevel $status, not 0"
# 5. The wall (C) and guestbook (C++) doors as the pkg-config builds made them, driven end to end
# by the project's harness: the caller on a socket, both screens read through libvterm.
e2e=$build/tests/e2e_tests
[ -x "$e2e" ] || fail "no $e2e: build the tests first (make build)"
mkdir "$work/kit-doors"
cp "$work/examples/wall/wall" "$work/examples/guestbook/guestbook" "$work/kit-doors/"
for built in "$work/kit-doors/wall" "$work/kit-doors/guestbook"; do
    readelf -d "$built" | grep -qF "[libbrevannic.so.3]" || fail "$built does not load libbrevannic.so.3"
done
LD_LIBRARY_PATH=$libdir ZM_KIT_DOORS=$work/kit-doors "$e2e" --gtest_filter='KitExampleDoors.*' \
    --gtest_brief=1 >"$work/e2e.out" 2>&1 || { cat "$work/e2e.out" >&2; fail "the wall and guestbook doors built from the installed kit fail their end-to-end tests"; }
grep -q "PASSED.* 3 tests" "$work/e2e.out" || { cat "$work/e2e.out" >&2; fail "the example doors' end-to-end tests did not all run"; }
echo "check-kit-install: the installed kit, its examples and the doors on a node are fine"
