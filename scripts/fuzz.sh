#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build-fuzz) and, for each, replays its seed corpus in
# fuzz/corpus/<target>/ (every input run once, as it is) and then fuzzes from it for SECONDS
# (default 30). New crashing, leaking or hanging inputs are written to
# build-fuzz/crashes/<target>/; the script fails when any target failed on a seed or found one.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      # all targets when none is named
#
# Inputs that reach new code are kept in build-fuzz/corpus/<target>/ (not in the repository), so
# later runs go on from where earlier ones stopped. Environment: VRX_FUZZ_BUILD (build folder),
# VRX_FUZZ_JOBS (build jobs, and targets fuzzed at the same time; default: the number of cores),
# VRX_FUZZ_SEED (libFuzzer's -seed; default 0, a new one each run).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi

build=${VRX_FUZZ_BUILD:-build-fuzz}
jobs=${VRX_FUZZ_JOBS:-$(nproc)}

# The longest input each target is given. The command line is a handful of words and a small
# file; the readers get files of a realistic size.
declare -A max_len=(
  [fuzz_cli]=4096
  [fuzz_path_segment]=1024
)
default_max_len=16384

started=$SECONDS
# The compiler cache, when there is one, is set up by CMakeLists.txt as for every build.
source scripts/cmake-env.sh
cmake -S . -B "$build" -DVRX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target vrx_fuzzers >/dev/null
echo "== fuzz build ($((SECONDS - started))s)"

targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x \
    -printf '%f\n' | sort)
fi
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$t" ]; then
    echo "no such fuzz target: $t" >&2
    exit 2
  fi
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Replays and fuzzes one target; its table row goes to logs/<target>.row.
fuzz_target() {
  local t=$1
  local bin=$build/fuzz/$t
  local seeds=fuzz/corpus/$t
  local work=$build/corpus/$t
  local crashes=$build/crashes/$t
  local log=$build/logs/$t.log
  local replay_log=$build/logs/$t.replay.log
  local len=${max_len[$t]:-$default_max_len}
  mkdir -p "$seeds" "$work" "$crashes" "$(dirname "$log")"
  rm -f "$log" "$replay_log"
  local options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/")
  local files
  mapfile -t files < <(find "$seeds" -maxdepth 1 -type f | sort)
  echo "== $t: ${#files[@]} seeds, then ${seconds}s with inputs up to $len bytes"
  local status=0 failed_in=''
  # Every seed whole, whatever its length: each was kept for what it once showed.
  if ((${#files[@]})); then
    "$bin" "${options[@]}" "${files[@]}" >"$replay_log" 2>&1 || { status=$?; failed_in=seeds; }
  fi
  if ((status == 0)); then
    # New inputs go to the first folder only; the seeds in the repository stay as they are.
    "$bin" "$work" "$seeds" "${options[@]}" -max_total_time="$seconds" -max_len="$len" \
      -seed="${VRX_FUZZ_SEED:-0}" -print_final_stats=1 >"$log" 2>&1 || { status=$?; failed_in=run; }
  fi
  local runs='' rate='' cov='' ft='' corp='' last=''
  if [ -f "$log" ]; then
    # The last status line, e.g. "#123456 DONE cov: 812 ft: 2301 corp: 410/22Kb ... exec/s: 4115".
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -n 1)
    rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)/\1/p' "$log" | tail -n 1)
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
    corp=$(sed -nE 's/.* corp: ([0-9]+)\/.*/\1/p' <<<"$last")
  fi
  local result=ok
  if ((status != 0)); then
    result="FAILED ($failed_in)"
    local failed_log=$log
    [ "$failed_in" = seeds ] && failed_log=$replay_log
    echo "!! $t failed on its $failed_in (status $status); log: $failed_log"
    grep -E 'ERROR: |fuzz check failed|SUMMARY: |Test unit written to|^Running: ' "$failed_log" |
      tail -n 8 || true
  fi
  printf '%-24s %6s %12s %10s %8s %8s %8s  %s\n' "$t" "${#files[@]}" "${runs:--}" "${rate:--}" \
    "${cov:--}" "${ft:--}" "${corp:--}" "$result" >"$build/logs/$t.row"
  return "$status"
}

started=$SECONDS
running=0
for t in "${targets[@]}"; do
  rm -f "$build/logs/$t.row"
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_target "$t" &
  running=$((running + 1))
done
wait

echo
printf '%-24s %6s %12s %10s %8s %8s %8s  %s\n' target seeds runs exec/s cov ft corpus result
failed=()
for t in "${targets[@]}"; do
  row=$(cat "$build/logs/$t.row" 2>/dev/null || printf '%-24s (ended without a result)' "$t")
  printf '%s\n' "$row"
  [[ $row == *\ ok ]] || failed+=("$t")
done
echo "== fuzz runs ($((SECONDS - started))s)"
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
