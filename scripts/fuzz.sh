#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UBSan) in build-fuzz/ and runs
# each for the given number of seconds, from its seed corpus and with its dictionary.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 30 seconds, every target)
# Targets run side by side, $TESSALY_FUZZ_JOBS at a time (default: the number of processors).
# New inputs go to build-fuzz/corpus/TARGET, findings to build-fuzz/findings/TARGET/. The
# script fails when any target finds something (a crash, a sanitizer report, a property that does
# not hold, a timeout or running out of memory), and when a target ran fewer than
# $TESSALY_FUZZ_MIN_INPUTS inputs in its time (default 50000; 0 checks nothing). Each target's
# input count and rate are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
build="${TESSALY_FUZZ_BUILD_DIR:-build-fuzz}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(command_line gallery pages album_store)
jobs="${TESSALY_FUZZ_JOBS:-$(nproc)}"
min_inputs="${TESSALY_FUZZ_MIN_INPUTS:-50000}"

# -O1 with line tables only: quick to build, fast enough to fuzz, and stack traces name lines.
cmake -S . -B "$build" -DTESSALY_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" >/dev/null
cmake --build "$build" -j"${TESSALY_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

run() {
  local name="$1" corpus="$build/corpus/$1" findings="$build/findings/$1/"
  mkdir -p "$corpus" "$findings"
  "$build/fuzz/fuzz_$name" "$corpus" "fuzz/corpus/$name" -dict="fuzz/dict/$name.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings" >"$build/fuzz-$name.log" 2>&1
}

pids=() names=() failed=0
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run "$name" &
  pids+=($!) names+=("$name")
done
for i in "${!pids[@]}"; do
  name="${names[$i]}" log="$build/fuzz-${names[$i]}.log"
  if wait "${pids[$i]}"; then status=ok; else status=FINDING; failed=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  if [ "$status" = ok ] && [ "$execs" -lt "$min_inputs" ]; then status="TOO FEW INPUTS (fewer than $min_inputs)"; failed=1; fi
  echo "$name: $status, $execs inputs in ${seconds} s ($rate per second)"
  if [ "$status" = FINDING ]; then
    tail -n 40 "$log"
    ls "$build/findings/$name/"
  fi
done
exit "$failed"
