#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it. Arguments go to the program
# (for example: scripts/run.sh --data /path/to/data). Without --data the program starts on a small
# sample data set that qvtool writes from the project's own format writers.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quorvale qvtool

args=("$@")
has_data=0
for a in "${args[@]}"; do
  if [ "$a" = "--data" ]; then has_data=1; fi
done
if [ $has_data -eq 0 ]; then
  sample=build/release/sample-data
  build/release/bin/qvtool sample "$sample"
  args=(--data "$sample" "${args[@]}")
fi
exec build/release/bin/quorvale "${args[@]}"
