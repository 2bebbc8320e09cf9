#!/usr/bin/env bash
# Peak memory of a streamed archive upload: uploads a 1 MiB and a 1 GiB archive (sparse files,
# so they cost no disk) to a local sink that throws the bytes away, and prints the peak resident
# set size of each upload as GNU time reports it. The two figures should be about equal: the
# archive streams through one buffer and never sits in memory.
#
# Usage: bash bench/upload_memory.sh [BUILD_DIR]   (default: build-bench, a Release build)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}

if [ ! -x /usr/bin/time ]; then
    echo "upload_memory: /usr/bin/time (GNU time) is needed" >&2
    exit 1
fi

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_TESTS=OFF \
    -DVRX_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j2 --target upload_bench >/dev/null
BIN=$BUILD/bench/upload/upload_bench

WORK=$(mktemp -d)
SINK_PID=
cleanup() {
    if [ -n "$SINK_PID" ]; then kill "$SINK_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

"$BIN" sink "$WORK/port" >"$WORK/sink.log" &
SINK_PID=$!
for _ in $(seq 100); do
    [ -s "$WORK/port" ] && break
    sleep 0.05
done
PORT=$(cat "$WORK/port")

printf '%-10s %14s %12s %10s\n' "archive" "bytes" "peak RSS" "seconds"
for size in 1M 1G; do
    archive=$WORK/archive-$size.zip
    truncate -s "$size" "$archive"
    /usr/bin/time -f '%M %e' -o "$WORK/time" \
        "$BIN" send "http://127.0.0.1:$PORT/api/v1/application/bench/versions/v1" "$archive" \
        >/dev/null 2>"$WORK/bar"
    read -r rss secs <"$WORK/time"
    printf '%-10s %14s %9s kB %10s\n' "$size" "$(stat -c %s "$archive")" "$rss" "$secs"
    rm -f "$archive"
done
