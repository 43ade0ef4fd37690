#!/usr/bin/env bash
# Runs the benchmark programs of a build and prints their results as one table.
#
#   tools/bench.sh BUILD_DIR [--quick] [--markdown FILE]
#
# --quick runs smaller cases (no 1,000,000-line list, shorter idle and fewer keys).
# Every row states its target and whether this run met it; the last line counts the rows that
# missed. A missed target does not fail the command (a busy machine is not a failure): it exits 0
# once the programs have run, whatever they found.
# --markdown FILE also writes the table, the date and the machine's core count to FILE (what
# follows a line "<!-- analysis -->" in an existing FILE is kept); without it nothing is written
# anywhere but to temporary directories the programs remove themselves.
set -euo pipefail

build=${1:?usage: tools/bench.sh BUILD_DIR [--quick] [--markdown FILE]}
shift
quick=""
markdown=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick="--quick" ;;
    --markdown) markdown=${2:?--markdown needs a file}; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

dir="$build/bench"
[ -d "$dir" ] || { echo "no benchmarks in $dir (build with -DZM_BENCH=ON)" >&2; exit 1; }

rows=$(mktemp)
notes=$(mktemp)
trap 'rm -f "$rows" "$notes"' EXIT

# The door's own benchmarks first, in a fixed order, then any other program of the directory.
programs=()
for name in bench_scan bench_scale bench_idle bench_latency bench_output bench_memory; do
  [ -x "$dir/$name" ] && programs+=("$dir/$name")
done
for p in "$dir"/bench_*; do
  [ -x "$p" ] && [ -f "$p" ] || continue
  case " ${programs[*]} " in *" $p "*) continue ;; esac
  programs+=("$p")
done

for p in "${programs[@]}"; do
  echo "running $(basename "$p") ..." >&2
  # Rows are five tab-separated fields (the last "met" or "missed"); anything else a program
  # prints is kept as a note.
  if ! "$p" $quick >"$rows.out" 2>"$rows.err"; then
    echo "$(basename "$p"): failed (exit $?)" >>"$notes"
  fi
  awk -F'\t' 'NF == 5' "$rows.out" >>"$rows"
  awk -F'\t' 'NF != 5 && NF > 0' "$rows.out" >>"$notes"
  rm -f "$rows.out" "$rows.err"
done

cores=$(nproc)
all_cores=$(nproc --all)
[ "$cores" = "$all_cores" ] || cores="$cores of $all_cores"
cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null || true)
when=$(date -u '+%Y-%m-%d %H:%M UTC')

echo
echo "Benchmarks, $when, $cores cores${cpu:+ ($cpu)}${quick:+, quick run}"
echo
table() { printf 'benchmark\tcase\tresult\ttarget\tthis run\n'; cat "$rows"; }
if command -v column >/dev/null; then table | column -t -s $'\t'; else table; fi
if [ -s "$notes" ]; then
  echo
  cat "$notes"
fi
total=$(awk 'END { print NR }' "$rows")
missed=$(awk -F'\t' '$5 != "met"' "$rows" | wc -l)
summary="$total rows: $((total - missed)) met their target, $missed missed"
if [ "$missed" -gt 0 ]; then
  summary="$summary ($(awk -F'\t' '$5 != "met" { printf "%s%s: %s", sep, $1, $2; sep = "; " }' "$rows"))"
fi
echo
echo "$summary"

if [ -n "$markdown" ]; then
  kept=""
  if [ -f "$markdown" ] && grep -q '^<!-- analysis -->$' "$markdown"; then
    kept=$(sed -n '/^<!-- analysis -->$/,$p' "$markdown")
  fi
  {
    echo "# Benchmarks"
    echo
    echo "Measured $when on $cores cores${cpu:+ ($cpu)}, with \`make bench\`${quick:+ (quick run)}."
    echo
    echo "| benchmark | case | result | target | this run |"
    echo "|---|---|---|---|---|"
    awk -F'\t' '{ printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }' "$rows"
    echo
    echo "$summary."
    if [ -s "$notes" ]; then
      echo
      sed 's/^/    /' "$notes"
    fi
    if [ -n "$kept" ]; then
      echo
      printf '%s\n' "$kept"
    fi
  } >"$markdown"
  echo >&2
  echo "written: $markdown" >&2
fi
