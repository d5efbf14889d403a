#!/usr/bin/env bash
# Writes the sample data set that the tests of a ctest run share (QV_SAMPLE_SET, SampleSet.h) into
# OUT, unless the set there was written by this very qvtool. A failure is reported but ends nothing:
# each test then writes the set for itself and says what went wrong.
#   write_sample_set.sh QVTOOL OUT
set -u
qvtool=$1
out=$2
stamp=$(stat -c '%s %Y' "$qvtool") || exit 0
if [ "$(cat "$out/written-by" 2>/dev/null)" = "$stamp" ] && [ -s "$out/sample.out" ]; then
  echo "sample set: kept in $out"
  exit 0
fi
rm -rf "$out" "$out.new"
mkdir -p "$(dirname "$out")"
mkdir -p "$out.new"
# What qvtool says it wrote is kept for the test that checks its listing.
if ! "$qvtool" sample "$out.new" >"$out.new/sample.out" 2>"$out.err"; then
  echo "sample set: qvtool sample failed; every test writes its own"
  cat "$out.err"
  rm -rf "$out.new"
  exit 0
fi
# The stamp goes in last and the folder is renamed into place: a reader never sees half a set.
echo "$stamp" >"$out.new/written-by"
mv "$out.new" "$out"
rm -f "$out.err"
echo "sample set: written to $out"
