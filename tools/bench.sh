#!/usr/bin/env bash
# Runs the benchmarks and prints a table (placeholder until the benchmarks land).
set -euo pipefail
echo "no benchmarks yet"
