#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each (default 600), side by side, in
# the clang build folder build-fuzz/. Inputs that found new paths collect in
# build-fuzz/corpus/<target> and are used again by the next run; an input that
# crashes a target is kept in build-fuzz/crashes/ and the script exits with 1.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
case "$seconds" in
  ''|*[!0-9]*|0) echo "用法: scripts/fuzz.sh [秒数]" >&2; exit 2 ;;
esac
. scripts/prepare.sh
perlona_install_packages

dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPERLONA_FUZZ=ON >/dev/null
fi
cmake --build "$dir" --target perlona_fuzzers -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
targets=(fuzz_connection_string fuzz_masked_date fuzz_photo fuzz_csv fuzz_xlsx)
declare -A pid
mkdir -p "$dir/crashes"
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t"
  # The first folder takes new inputs; the seeds in fuzz/corpus stay as they are.
  "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -dict="fuzz/$t.dict" \
    -artifact_prefix="$dir/crashes/$t-" "$dir/corpus/$t" "fuzz/corpus/$t" >"$dir/$t.log" 2>&1 &
  pid[$t]=$!
done
failed=0
for t in "${targets[@]}"; do
  if wait "${pid[$t]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$t.log")
    inputs=$(find "$dir/corpus/$t" -type f | wc -l)
    echo "$t: ${runs:-?} executions in $seconds s, $inputs inputs in its corpus"
  else
    failed=1
    echo "$t: FAILED, log $dir/$t.log" >&2
    grep -E '^(==[0-9]+==ERROR|fuzz:|SUMMARY|artifact_prefix|Test unit written)' "$dir/$t.log" >&2 || tail -20 "$dir/$t.log" >&2
  fi
done
exit $failed
