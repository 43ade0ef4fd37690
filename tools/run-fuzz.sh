#!/usr/bin/env bash
# Runs every fuzz target in DIR for SECONDS each, seeded from fuzz/corpus/<target>, which every
# target must have.
set -euo pipefail
dir=$1; seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for bin in "$dir"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  work=$(mktemp -d)
  seeds=("$root/fuzz/corpus/$name")
  if [ ! -d "${seeds[0]}" ]; then
    echo "== $name: no seed corpus in fuzz/corpus/$name"; status=1; continue
  fi
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict+=("-dict=$root/fuzz/$name.dict")
  echo "== $name ($seconds s)"
  if ! "$bin" -max_total_time="$seconds" -print_final_stats=0 "${dict[@]}" "$work" "${seeds[@]}" >"$work.log" 2>&1; then
    tail -50 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
