#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from its committed seed corpus. Fails on any crash, hang, leak,
# memory blow-up or sanitizer report, and prints the executions run.
#   fuzz/run.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
build=$root/build-fuzz

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j4 --target fuzz_dialogue fuzz_fields fuzz_resultfile fuzz_chartdata

failed=0
for target in dialogue fields resultfile chartdata; do
  # New inputs go to a corpus in the build tree; the committed seeds stay as
  # they are. Paths are absolute: the dialogue target changes directory.
  work=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  log=$build/$target.log
  mkdir -p "$work" "$artifacts"
  rc=0
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$root/fuzz/corpus/$target" \
    >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_$target: ${runs:-no} executions in $seconds s, exit status $rc"
  # A sanitizer report that did not stop the run counts as a failure too.
  if [ "$rc" -ne 0 ] || grep -qE '^==[0-9]+==ERROR|runtime error:|^SUMMARY: |invariant broken' "$log"; then
    failed=1
    echo "fuzz_$target failed; the end of $log:"
    tail -n 40 "$log"
    ls -l "$artifacts"
  fi
done
exit "$failed"
