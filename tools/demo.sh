#!/usr/bin/env bash
# Runs the door in this terminal on a demo node (placeholder until the door lands).
set -euo pipefail
echo "the demo arrives with the search door"
