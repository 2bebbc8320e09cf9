#!/usr/bin/env bash
# The tool's main job, offline: installs what the build needs and is missing, builds vrx-client
# and vrx-sim in build/, starts the local server emulator on a free loopback port, registers it in
# a temporary configuration, deploys to it twice in one command each (from a generated archive,
# then from an image tag), then stops the emulator and removes the temporary files. Each phase
# begins with a line "== ...", and the build shows its progress.
set -euo pipefail
cd "$(dirname "$0")/.."

phase() { printf '== %s\n' "$*"; }

phase "Checking the packages the build needs (scripts/install-deps.sh --demo installs those missing)"
bash scripts/install-deps.sh --demo
source scripts/cmake-env.sh

# The tests need GoogleTest, which only the test command installs (scripts/install-deps.sh without
# --demo): without it build/ is configured without the tests, and scripts/run-tests.sh configures
# them back in. With it, build/ keeps the tests as it was configured.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
options=()
if ! installed libgtest-dev || ! installed libgmock-dev; then options+=(-DVRX_BUILD_TESTS=OFF); fi
phase "Configuring build/ (RelWithDebInfo)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null

phase "Building vrx-client and vrx-sim in build/: a first build takes about 6 CPU-minutes" \
  "(3 minutes on 2 idle cores, up to 25 on a busy machine); later runs reuse it"
started=$SECONDS
cmake --build build -j "$(nproc)" --target vrx-client vrx-sim
phase "Built in $((SECONDS - started))s: build/vrx-client and build/src/sim/vrx-sim"

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

phase "Starting the emulator on a free loopback port"
# A fresh access key, handed to the emulator through its environment so that it never shows in
# a process listing.
key=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
export XDG_CONFIG_HOME="$work/config"
mkfifo "$work/sim.out"
VRX_SIM_ACCESS_KEY="$key" build/src/sim/vrx-sim --port 0 --delay 0.5 --quiet >"$work/sim.out" &
sim_pid=$!
exec 3<"$work/sim.out"
address=
while IFS= read -r -t 15 line <&3; do
  case "$line" in
    *http://*) address="http${line#*http}"; address=${address%% *}; break ;;
  esac
done
if [ -z "$address" ]; then echo "the emulator did not start" >&2; exit 1; fi
# Keep draining its output so that it never blocks on a full pipe.
cat <&3 >/dev/null &

run() {
  printf '\n$ build/vrx-client %s\n' "$*" | sed "s/$key/<access-key>/g"
  build/vrx-client "$@"
}

echo "Local server emulator listening on $address"

phase "Registering it in a temporary configuration"
# The key goes in on standard input, so that it never shows in a process listing.
printf '%s\n' "$key" | run config add --name local --address "$address" --access-key -
run config list
run capabilities

# A small packaged application to deploy, generated here so that the demo needs no network.
mkdir -p "$work/game"
head -c 4194304 /dev/urandom >"$work/game/content.pak"
printf '#!/bin/sh\necho game\n' >"$work/game/start.sh"
tar -czf "$work/game.tar.gz" -C "$work" game

# One command each: create the application, its version, upload, wait, activate, wait for the
# endpoints. The upload's progress bar is drawn on standard error.
echo
phase "Deploying a generated archive, then an image tag, with one quickdeploy each"
run quickdeploy --archive "$work/game.tar.gz"
run quickdeploy --name demo-tag --tag example/game:1.0

run application list
echo
phase "Stopping the emulator and removing the temporary configuration"
cleanup
trap - EXIT
echo "Done. Run the tool you built as build/vrx-client (the README says how to install it)."
