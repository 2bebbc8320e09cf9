#!/usr/bin/env bash
# Benchmarks vrx-client side by side with reference tools on this machine and prints one table
# of ratios and memory figures. Builds Release in build-bench/, starts the emulator and a small
# server that serves a generated large body, and runs each pair:
#   large reply   `capabilities` printing a 40+ MB reply   vs  jq -S --tab . on the same body
#   start-up      --help, config list, __complete          vs  a C++ hello-world
#   one request   `capabilities` against the emulator      vs  curl -s -u admin:KEY URL
#   fan-out       --all-servers over 20 registrations      vs  20 single-server runs
# plus bench/sim_bench.sh, bench/upload_memory.sh, bench/upload_compare.sh, bench/wait_cpu.sh
# and bench/complete_names.sh when they exist.
# Usage: bash bench/run.sh [--no-build]   (RUNS=N sets the hyperfine runs, default 20;
#        LARGE_RUNS=N the runs of each tool on the large reply, default 3)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-bench
RUNS=${RUNS:-20}
WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

for tool in hyperfine jq curl python3 /usr/bin/time g++; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [[ ${1:-} != --no-build ]]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target vrx-client vrx-sim >/dev/null
fi
CLIENT=$BUILD/vrx-client
SIM=$BUILD/src/sim/vrx-sim

ROWS=()
row() { ROWS+=("$(printf '%-44s %14s %14s %9s  %s' "$@")"); }

# Mean wall time in seconds of a command, from hyperfine.
mean() {
    hyperfine -N --warmup 3 --runs "$RUNS" --export-json "$WORK/h.json" "$1" >/dev/null 2>&1
    python3 -c 'import json,sys; print("%.6f" % json.load(open(sys.argv[1]))["results"][0]["mean"])' \
        "$WORK/h.json"
}
# CPU seconds (user + system) and peak resident kilobytes of one run, from /usr/bin/time -v.
cpu_and_rss() {
    /usr/bin/time -v -o "$WORK/t.txt" bash -c "$1" >/dev/null 2>&1
    python3 - "$WORK/t.txt" <<'EOF'
import re, sys
t = open(sys.argv[1]).read()
num = lambda k: float(re.search(k + r".*?: ([\d.]+)", t).group(1))
print("%.3f %d" % (num("User time") + num("System time"), num("Maximum resident set size")))
EOF
}
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
ms() { python3 -c "print('%.1f ms' % ($1 * 1000))"; }

# Waits for "listening on URL" in a file and prints the URL.
wait_url() {
    for _ in $(seq 100); do
        if grep -q '^listening on ' "$1" 2>/dev/null; then
            sed -n 's/^listening on //p' "$1"
            return
        fi
        sleep 0.1
    done
    echo "no server in $1" >&2
    exit 1
}

KEY=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
export VRX_SIM_ACCESS_KEY=$KEY
"$SIM" --port 0 --delay 0 -q >"$WORK/sim.out" 2>&1 &
PIDS+=($!)
SIM_URL=$(wait_url "$WORK/sim.out")

python3 "$ROOT/bench/gen_body.py" "$WORK/body.json"
BODY_BYTES=$(stat -c %s "$WORK/body.json")
python3 "$ROOT/bench/serve_body.py" "$WORK/body.json" >"$WORK/body.out" 2>&1 &
PIDS+=($!)
BODY_URL=$(wait_url "$WORK/body.out")

# Configurations: the emulator alone, the body server alone, and the emulator 20 times.
config() {  # file, then name=address pairs; the first is the default
    local file=$1
    shift
    {
        echo "defaultserver: ${1%%=*}"
        echo "lang: en"
        echo "servers:"
        for pair in "$@"; do
            printf '  - name: %s\n    address: %s\n    access_key: %s\n' "${pair%%=*}" "${pair#*=}" "$KEY"
        done
    } >"$file"
    chmod 600 "$file"
}
config "$WORK/sim.yaml" "sim=$SIM_URL"
config "$WORK/big.yaml" "big=$BODY_URL"
FANOUT=()
for i in $(seq 20); do FANOUT+=("sim$i=$SIM_URL"); done
config "$WORK/fanout.yaml" "${FANOUT[@]}"

# ---- Large reply ----------------------------------------------------------------------------
# The least CPU and the largest peak memory of LARGE_RUNS runs of each tool (default 3): the
# least CPU is the figure least disturbed by other work on the machine.
best_of() {  # command; prints "cpu rss"
    local best_cpu="" max_rss=0 cpu rss
    for _ in $(seq "${LARGE_RUNS:-3}"); do
        read -r cpu rss < <(cpu_and_rss "$1")
        if [[ -z $best_cpu ]] || python3 -c "import sys; sys.exit(not $cpu < $best_cpu)"; then
            best_cpu=$cpu
        fi
        ((rss > max_rss)) && max_rss=$rss
    done
    echo "$best_cpu $max_rss"
}
read -r VRX_CPU VRX_RSS < <(best_of "'$CLIENT' --config '$WORK/big.yaml' capabilities")
read -r JQ_CPU JQ_RSS < <(best_of "jq -S --tab . '$WORK/body.json'")
BODY_KB=$((BODY_BYTES / 1024))
row "large reply ($((BODY_BYTES / 1000000)) MB), CPU s: vrx / jq" "$VRX_CPU" "$JQ_CPU" \
    "$(ratio "$JQ_CPU" "$VRX_CPU")x" "target: >= 10x faster than jq"
row "large reply, peak memory / body size" "$((VRX_RSS / 1024)) MiB" "$((JQ_RSS / 1024)) MiB" \
    "$(ratio "$VRX_RSS" "$BODY_KB")x" "target: vrx <= 3x the body"

# ---- Start-up -------------------------------------------------------------------------------
printf '#include <cstdio>\nint main() { std::puts("hello"); }\n' >"$WORK/hello.cpp"
g++ -O2 -o "$WORK/hello" "$WORK/hello.cpp"
HELLO=$(mean "$WORK/hello")
for args in "--help" "config list" "__complete ''"; do
    T=$(mean "$CLIENT --config $WORK/sim.yaml $args")
    row "start-up: $args" "$(ms "$T")" "$(ms "$HELLO")" "$(ratio "$T" "$HELLO")x" \
        "target: <= 1.5x a C++ hello-world"
done

# ---- One request ----------------------------------------------------------------------------
T_VRX=$(mean "$CLIENT --config $WORK/sim.yaml capabilities")
T_CURL=$(mean "curl -s -u admin:$KEY $SIM_URL/api/v1/capabilities")
row "one request: capabilities vs curl -s" "$(ms "$T_VRX")" "$(ms "$T_CURL")" \
    "$(ratio "$T_VRX" "$T_CURL")x" "target: <= 1.0x curl"

# ---- Fan-out --------------------------------------------------------------------------------
# Request time = run time minus the time of a run that sends nothing (start-up, configuration).
T_IDLE=$(mean "$CLIENT --config $WORK/fanout.yaml config list")
T_ALL=$(mean "$CLIENT --config $WORK/fanout.yaml capabilities --all-servers")
T_ONE=$(mean "$CLIENT --config $WORK/fanout.yaml capabilities")
FAN=$(python3 -c "print($T_ALL - $T_IDLE)")
SINGLE=$(python3 -c "print(20 * ($T_ONE - $T_IDLE))")
row "fan-out: 20 servers vs 20 single runs" "$(ms "$FAN")" "$(ms "$SINGLE")" \
    "$(ratio "$FAN" "$SINGLE")x" "target: <= 1.5x (request time only)"

# ---- Pairs measured by scripts of their own -------------------------------------------------
NOTES=()
for script in sim_bench.sh upload_memory.sh upload_compare.sh wait_cpu.sh complete_names.sh; do
    if [[ -x $ROOT/bench/$script || -f $ROOT/bench/$script ]]; then
        NOTES+=("$(SIM="$SIM" CLIENT="$CLIENT" bash "$ROOT/bench/$script" 2>&1 || true)")
    else
        NOTES+=("skipped: bench/$script does not exist yet")
    fi
done

printf '%-44s %14s %14s %9s  %s\n' "pair" "vrx-client" "reference" "ratio" "goal"
printf '%s\n' "${ROWS[@]}"
printf '%s\n' "${NOTES[@]}"
