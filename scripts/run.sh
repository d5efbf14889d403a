#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it. Arguments go to the program
# (for example: scripts/run.sh --data /path/to/data).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quorvale qvtool
exec build/release/bin/quorvale "$@"
