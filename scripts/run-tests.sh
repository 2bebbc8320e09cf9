#!/usr/bin/env bash
# Installs what is missing, builds the project and runs every test:
#   - the plain build (build/, RelWithDebInfo, the build that is shipped) runs every tier: unit,
#     in-process and end-to-end tests (the built programs, their shell files and packages);
#   - the sanitizer build (build-asan/, Debug with AddressSanitizer and UndefinedBehaviorSanitizer)
#     builds and runs the unit and in-process tests only;
#   - the fuzz build (build-fuzz/, clang and libFuzzer) replays every seed of fuzz/corpus/ and
#     fuzzes each target for VRX_FUZZ_SECONDS (default 5; scripts/fuzz.sh makes the long runs).
# Each phase ends with a line "== <phase> (<seconds>s)".
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# phase NAME COMMAND...: runs the command and says how long it took.
phase() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  echo "== $name ($((SECONDS - started))s)"
}

phase "install-deps" bash scripts/install-deps.sh

phase "plain: configure" cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
phase "plain: build" cmake --build build -j "$jobs"
phase "plain: unit, in-process and end-to-end tests" \
  ctest --test-dir build --output-on-failure -j "$jobs"

phase "sanitizer: configure" \
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVRX_SANITIZE=ON >/dev/null
phase "sanitizer: build" \
  cmake --build build-asan -j "$jobs" --target vrx-tests-unit vrx-tests-inprocess
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  phase "sanitizer: unit and in-process tests" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L '^(unit|inprocess)$'

# A fixed seed, so that the short run in the test suite explores the same inputs each time.
VRX_FUZZ_SEED=${VRX_FUZZ_SEED:-1} VRX_FUZZ_JOBS=$jobs \
  phase "fuzz" bash scripts/fuzz.sh "${VRX_FUZZ_SECONDS:-5}"
