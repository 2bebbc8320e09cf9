#!/usr/bin/env bash
# Installs what is missing, builds the project twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test of both builds; then runs every fuzz target for
# a short while (a separate clang build in build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== plain build"
run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build (ASan + UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVRX_SANITIZE=ON
echo "== fuzz targets (clang, libFuzzer)"
# A fixed seed, so that the short run in the test suite explores the same inputs each time.
VRX_FUZZ_SEED=${VRX_FUZZ_SEED:-1} VRX_FUZZ_JOBS=$jobs bash scripts/fuzz.sh "${VRX_FUZZ_SECONDS:-30}"
