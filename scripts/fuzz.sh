#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build-fuzz) and runs each for SECONDS (default 30)
# from its seed corpus in fuzz/corpus/<target>/. New crashing, leaking or hanging inputs are
# written to build-fuzz/crashes/<target>/; the script fails when any target found one.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      # all targets when none is named
#
# Inputs that reach new code are kept in build-fuzz/corpus/<target>/ (not in the repository), so
# later runs go on from where earlier ones stopped. Environment: VRX_FUZZ_BUILD (build folder),
# VRX_FUZZ_JOBS (build jobs, default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi

build=${VRX_FUZZ_BUILD:-build-fuzz}
jobs=${VRX_FUZZ_JOBS:-2}

# The longest input each target is given. The command line is a handful of words and a small
# file; the readers get files of a realistic size.
declare -A max_len=(
  [fuzz_cli]=4096
  [fuzz_path_segment]=1024
)
default_max_len=16384

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -DVRX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target vrx_fuzzers >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x \
    -printf '%f\n' | sort)
fi

failed=()
summary=()
for t in "${targets[@]}"; do
  bin=$build/fuzz/$t
  if [ ! -x "$bin" ]; then
    echo "no such fuzz target: $t" >&2
    exit 2
  fi
  seeds=fuzz/corpus/$t
  work=$build/corpus/$t
  crashes=$build/crashes/$t
  log=$build/logs/$t.log
  mkdir -p "$seeds" "$work" "$crashes" "$(dirname "$log")"
  echo "== $t: ${seconds}s, inputs up to ${max_len[$t]:-$default_max_len} bytes"
  status=0
  # New inputs go to the first folder only; the seeds in the repository stay as they are.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$bin" "$work" "$seeds" -max_total_time="$seconds" -max_len="${max_len[$t]:-$default_max_len}" \
    -timeout=10 -rss_limit_mb=2048 -seed="${VRX_FUZZ_SEED:-0}" -artifact_prefix="$crashes/" -print_final_stats=1 \
    >"$log" 2>&1 || status=$?
  # The last status line, e.g. "#123456 DONE cov: 812 ft: 2301 corp: 410/22Kb ... exec/s: 4115".
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -n 1)
  rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)/\1/p' "$log" | tail -n 1)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  corp=$(sed -nE 's/.* corp: ([0-9]+)\/.*/\1/p' <<<"$last")
  if ((status != 0)); then
    failed+=("$t")
    echo "!! $t failed (status $status); log: $log"
    grep -E 'ERROR: |fuzz check failed|SUMMARY: |Test unit written to' "$log" | head -n 8 || true
  fi
  summary+=("$(printf '%-24s %12s %10s %8s %8s %8s  %s' "$t" "${runs:--}" "${rate:--}" \
    "${cov:--}" "${ft:--}" "${corp:--}" "$( ((status == 0)) && echo ok || echo FAILED)")")
done

echo
printf '%-24s %12s %10s %8s %8s %8s  %s\n' target runs exec/s cov ft corpus result
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
