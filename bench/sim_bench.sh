#!/usr/bin/env bash
# Speed of the local server emulator (vrx-sim) on loopback:
#   - health requests per second over kept-alive connections (GET /api/v1/healthz, with wrk);
#   - archive upload throughput (a multipart form with chunked coding, sent by curl) against a
#     minimal server of the same HTTP library that reads the body and drops it.
# Builds vrx-sim in Release in its own folder (build-bench) and prints a table of figures.
#
# Usage: bash bench/sim_bench.sh [UPLOAD_MB]   (default 256)
# Environment: BENCH_SECONDS (wrk run length, default 5), BENCH_CONNECTIONS (default 4),
#              BENCH_RUNS (uploads per server, the best counts; default 5).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-bench"
upload_mb=${1:-256}
seconds=${BENCH_SECONDS:-5}
connections=${BENCH_CONNECTIONS:-4}
runs=${BENCH_RUNS:-5}

# Bench-only tools: installed here when missing, never by the project's own install script.
install_bench_tools() {
    local missing=()
    command -v wrk >/dev/null || missing+=(wrk)
    command -v curl >/dev/null || missing+=(curl)
    command -v pkg-config >/dev/null || missing+=(pkg-config)
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get install -y "${missing[@]}" >&2
}

work=$(mktemp -d)
sim_pid=""
discard_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    [ -n "$discard_pid" ] && kill "$discard_pid" 2>/dev/null && wait "$discard_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Starts a server in the background and waits until it prints "listening on URL". Sets the
# variable named by $1 to the server's process id and the one named by $2 to its URL.
start_server() {
    local pidvar=$1 urlvar=$2 out=$3
    shift 3
    "$@" >"$out" 2>"$out.err" &
    printf -v "$pidvar" '%s' "$!"
    local i line
    for i in $(seq 1 100); do
        line=$(sed -n 's/^listening on //p' "$out" | head -n1)
        if [ -n "$line" ]; then
            printf -v "$urlvar" '%s' "$line"
            return 0
        fi
        sleep 0.1
    done
    echo "server did not start: $*" >&2
    cat "$out.err" >&2
    return 1
}

install_bench_tools

echo "building vrx-sim (Release) in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target vrx-sim >/dev/null
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -o "$work/discard_server" "$here/discard_server.cpp" \
    $(pkg-config --cflags --libs cpp-httplib) -lssl -lcrypto -lpthread

key=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
auth="Authorization: Basic $(printf 'admin:%s' "$key" | base64 -w0)"
export VRX_SIM_ACCESS_KEY="$key"
start_server sim_pid sim_url "$work/sim.out" \
    "$build/src/sim/vrx-sim" --address 127.0.0.1 --port 0 --delay 0 --quiet
unset VRX_SIM_ACCESS_KEY
start_server discard_pid discard_url "$work/discard.out" "$work/discard_server" 0

# Health requests per second over kept-alive connections.
wrk_out=$(wrk -t2 -c"$connections" -d"${seconds}s" -H "$auth" "$sim_url/api/v1/healthz")
health_rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$wrk_out")
non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$wrk_out")
if [ -n "$non2xx" ]; then
    echo "health requests answered with errors: $non2xx" >&2
    exit 1
fi

# Upload throughput: the best of $runs uploads of one archive to each server.
archive="$work/archive.bin"
head -c "$((upload_mb * 1024 * 1024))" /dev/urandom >"$archive"
curl -fsS -o /dev/null -H "$auth" -H 'Content-Type: application/json' \
    -d '{"name":"bench"}' "$sim_url/api/v1/application"

# CPU seconds (user and system) that a process has used so far.
cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat"
}
# Uploads the archive: PID HEADER URL -> "wall-seconds server-cpu-seconds". The wall time is
# the client's; the CPU time is what the server spent on it, which other load on the machine
# disturbs less.
upload() {
    local before after wall
    before=$(cpu_seconds "$1")
    wall=$(curl -fsS -o /dev/null -w '%{time_total}' -H "$2" -H 'Transfer-Encoding: chunked' \
        -H 'Expect:' -F "file=@$archive;type=application/octet-stream" "$3")
    after=$(cpu_seconds "$1")
    echo "$wall $(awk -v a="$after" -v b="$before" 'BEGIN {print a - b}')"
}
best() { sort -g | head -n1; }

sim_wall=() sim_cpu=() discard_wall=() discard_cpu=()
for i in $(seq 1 "$runs"); do
    curl -fsS -o /dev/null -H "$auth" -H 'Content-Type: application/json' \
        -d "{\"name\":\"v$i\",\"buildOptions\":{\"input\":{\"type\":\"blob\"}}}" \
        "$sim_url/api/v1/application/bench/v1/versions"
    read -r w c < <(upload "$sim_pid" "$auth" "$sim_url/api/v1/application/bench/v1/versions/v$i")
    sim_wall+=("$w") sim_cpu+=("$c")
    read -r w c < <(upload "$discard_pid" "X-Nothing: 1" "$discard_url/upload")
    discard_wall+=("$w") discard_cpu+=("$c")
done
sim_s=$(printf '%s\n' "${sim_wall[@]}" | best)
discard_s=$(printf '%s\n' "${discard_wall[@]}" | best)
sim_c=$(printf '%s\n' "${sim_cpu[@]}" | best)
discard_c=$(printf '%s\n' "${discard_cpu[@]}" | best)

awk -v rps="$health_rps" -v mb="$upload_mb" -v s="$sim_s" -v d="$discard_s" \
    -v sc="$sim_c" -v dc="$discard_c" -v conns="$connections" -v secs="$seconds" \
    -v runs="$runs" 'BEGIN {
    printf "%-52s %10s %10s %7s\n", "figure", "value", "goal", "ratio"
    printf "%-52s %10.0f %10s %7.2f\n", \
        "health, kept-alive (req/s, " conns " conns, " secs " s)", rps, ">= 5000", rps / 5000
    printf "%-52s %10.1f\n", "upload to vrx-sim (MB/s, " mb " MB, best of " runs ")", mb / s
    printf "%-52s %10.1f\n", "upload to discarding server (MB/s)", mb / d
    printf "%-52s %10.2f %10s\n", "upload time, vrx-sim / discarding server", s / d, "<= 1.5"
    printf "%-52s %10.2f\n", "server CPU s per upload, vrx-sim", sc
    printf "%-52s %10.2f\n", "server CPU s per upload, discarding server", dc
    printf "%-52s %10.2f %10s\n", "server CPU, vrx-sim / discarding server", \
        (dc > 0 ? sc / dc : 0), "<= 1.5"
}'
