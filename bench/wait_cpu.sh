#!/usr/bin/env bash
# CPU time of vrx-client while it waits for a version to become ready. Starts the local
# emulator with a lifecycle delay (each step takes WAIT_DELAY seconds, so a version built from
# an image tag is ready after two steps) and runs
#   vrx-client version create --application bench --name wN --tag TAG --set-active
# which creates the version, polls it every 5 seconds until it is "Ready" (about 10 seconds with
# the default delay of 4) and then makes it the application's active version. GNU time gives
# the run's user and system CPU seconds (in hundredths) and its wall time; the figure is
# CPU / wall as a percentage (goal: under 1%). The same command without --set-active (no wait)
# is measured too, so the CPU that the wait itself adds can be told apart from start-up and the
# other requests.
#
# Usage: bash bench/wait_cpu.sh
# Environment: CLIENT, SIM   the vrx-client and vrx-sim binaries (default: built in Release in
#                            build-bench/)
#              WAIT_DELAY    the emulator's lifecycle step in seconds (default 4)
#              WAIT_RUNS     waits measured, the lowest CPU counts (default 2)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DELAY=${WAIT_DELAY:-4}
RUNS=${WAIT_RUNS:-2}

for tool in /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "wait_cpu: missing $tool" >&2; exit 1; }
done

BENCH_NAME=wait_cpu
# shellcheck source=bench/emulator.sh
source "$ROOT/bench/emulator.sh"
bench_binaries
bench_start_emulator "$DELAY"

"$CLIENT" --config "$CONFIG" application create --name bench >/dev/null

# Runs vrx-client under GNU time and sets WALL and CPU (user + system) in seconds. Ends the
# script when the command fails.
timed() {
    if ! /usr/bin/time -f '%e %U %S' -o "$WORK/time" "$CLIENT" --config "$CONFIG" "$@" \
        >"$WORK/out" 2>&1; then
        echo "wait_cpu: vrx-client $* failed:" >&2
        cat "$WORK/out" >&2
        exit 1
    fi
    local user sys
    read -r WALL user sys <"$WORK/time"
    CPU=$(python3 -c "print('%.2f' % ($user + $sys))")
}

VERSION=0
create=(version create --application bench --tag registry.example/bench:1)
results=()
for _ in $(seq "$RUNS"); do
    VERSION=$((VERSION + 1))
    timed "${create[@]}" --name "n$VERSION"
    nowait=("$WALL" "$CPU")
    timed "${create[@]}" --name "w$VERSION" --set-active
    results+=("$CPU $WALL ${nowait[1]} ${nowait[0]}")
done
# The run with the least CPU, with the create-only run measured next to it.
read -r CPU WALL CPU0 WALL0 < <(printf '%s\n' "${results[@]}" | sort -g | head -n1)

python3 - "$DELAY" "$RUNS" "$CPU" "$WALL" "$CPU0" "$WALL0" <<'EOF'
import sys
delay, runs = sys.argv[1], sys.argv[2]
cpu, wall, cpu0, wall0 = map(float, sys.argv[3:7])
row = lambda name, value, goal="": print("%-58s %12s  %s" % (name, value, goal))
row("figure", "value", "goal")
row("wait for a version (delay %s s, best of %s): wall s" % (delay, runs), "%.2f" % wall)
row("  CPU s (user + system)", "%.2f" % cpu)
row("  CPU / wall", "%.2f%%" % (100 * cpu / wall), "< 1%")
row("same without the wait: CPU s / wall s", "%.2f / %.2f" % (cpu0, wall0))
extra = max(wall - wall0, 1e-9)
row("CPU added by the wait / its wall time", "%.2f%%" % (100 * (cpu - cpu0) / extra))
EOF
