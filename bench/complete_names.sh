#!/usr/bin/env bash
# Wall time and peak memory of one Tab press that completes application names
# (`vrx-client __complete application info --name ''`) against a server whose application list
# is large. A small server (bench/serve_body.py) answers every GET with a generated list; the
# figures are given for a list just within the 4 MiB that completion reads (every name is
# offered) and for a list of LIST_MB megabytes (nothing is offered: completion stops reading at
# 4 MiB). Goal: each Tab press within its 2-second budget, in a few tens of MiB.
#
# Usage: bash bench/complete_names.sh
# Environment: CLIENT    the vrx-client binary (default: built in Release in build-bench/)
#              LIST_MB   the size of the large list in megabytes (default 215)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
LIST_MB=${LIST_MB:-215}
WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

for tool in /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "complete_names: missing $tool" >&2; exit 1; }
done
if [[ -z ${CLIENT:-} ]]; then
    cmake -S "$ROOT" -B "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$ROOT/build-bench" --target vrx-client >/dev/null
    CLIENT=$ROOT/build-bench/vrx-client
fi

# A list of application records of about `bytes` bytes.
make_list() {  # file bytes
    python3 - "$1" "$2" <<'PY'
import json, sys
path, target = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    f.write("[")
    size, i = 2, 0
    while True:
        e = json.dumps({"name": "app-%08d" % i, "status": "Running", "activeVersion": "v1",
                        "spec": {"cpu": "2", "memory": "4Gi", "urls": ["https://a.example/"]}})
        if size + len(e) + 1 > target:
            break
        f.write(("," if i else "") + e)
        size += len(e) + (1 if i else 0)
        i += 1
    f.write("]")
PY
}

# Starts a server of `file` and writes the configuration $WORK/<name>.yaml naming it.
serve() {  # name file
    python3 "$ROOT/bench/serve_body.py" "$2" >"$WORK/$1.out" 2>&1 &
    PIDS+=($!)
    local url=""
    for _ in $(seq 100); do
        url=$(sed -n 's/^listening on //p' "$WORK/$1.out" 2>/dev/null)
        [[ -n $url ]] && break
        sleep 0.1
    done
    [[ -n $url ]] || { echo "complete_names: no server for $1" >&2; exit 1; }
    printf 'defaultserver: s\nservers:\n  - {name: s, address: "%s", access_key: k}\n' "$url" \
        >"$WORK/$1.yaml"
    chmod 600 "$WORK/$1.yaml"
}

measure() {  # label config
    /usr/bin/time -f '%e %M' -o "$WORK/time" "$CLIENT" __complete application info \
        --config "$2" --name '' >"$WORK/out" 2>/dev/null
    local wall rss
    read -r wall rss <"$WORK/time"
    printf 'completion: %-28s %6s s %6d MiB peak, %d names offered\n' "$1" "$wall" \
        $((rss / 1024)) $(($(wc -l <"$WORK/out") - 1))
}

make_list "$WORK/within.json" $((4 * 1024 * 1024 - 64))
make_list "$WORK/large.json" $((LIST_MB * 1000 * 1000))
serve within "$WORK/within.json"
serve large "$WORK/large.json"
measure "list of 4 MiB" "$WORK/within.yaml"
measure "list of $LIST_MB MB" "$WORK/large.yaml"
