#!/usr/bin/env bash
# Archive upload by vrx-client against curl, both to the upload endpoint of the local emulator
# (POST /api/v1/application/APP/v1/versions/VERSION, a multipart/form-data body with one "file"
# part). Prints:
#   - throughput of each (MB = 10^6 bytes per second, the best of UPLOAD_RUNS runs) for a
#     2 GiB archive, and the ratio vrx-client / curl (goal: at least 0.95);
#   - the peak resident set size of vrx-client (GNU time) uploading a 1 MiB and a 2 GiB archive
#     (goal: within 2 MiB of each other, as the archive streams through one buffer).
# The archives are sparse files (truncate), so they cost no disk; they are read once before the
# runs, as the first read of a hole fills the page cache with zeros and would burden whichever
# tool comes first. The emulator keeps only the size and digest of an upload, never its bytes;
# each version takes one archive, so every run uploads to a version of its own. The emulator
# runs on the same machine (it hashes what it receives), so both tools share the CPU with it.
#
# What is timed: curl's own transfer time (%{time_total}, without its start-up) for
#   curl -s -F file=@ARCHIVE -H 'Expect:' -u admin:KEY URL
# and, for vrx-client, which has no command that only uploads, the wall time of
#   vrx-client version create --application bench --name vN --archive ARCHIVE
# (start-up, the version's creation, then the upload) minus the best wall time of the same
# command without --archive and with --type blob (start-up and the creation alone), measured
# alongside. Runs of the two tools alternate so that other load on the machine hits both alike.
#
# Usage: bash bench/upload_compare.sh
# Environment: CLIENT, SIM   the vrx-client and vrx-sim binaries (default: built in Release in
#                            build-bench/)
#              UPLOAD_RUNS   runs per tool, the best counts (default 3)
#              UPLOAD_SIZE   size of the large archive, as truncate takes it (default 2G)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${UPLOAD_RUNS:-3}
SIZE=${UPLOAD_SIZE:-2G}

for tool in curl /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "upload_compare: missing $tool" >&2; exit 1; }
done

BENCH_NAME=upload_compare
# shellcheck source=bench/emulator.sh
source "$ROOT/bench/emulator.sh"
bench_binaries
bench_start_emulator 0
vrx() { "$CLIENT" --config "$CONFIG" "$@"; }

vrx application create --name bench >/dev/null

SMALL=$WORK/small.zip
BIG=$WORK/big.zip
truncate -s 1M "$SMALL"
truncate -s "$SIZE" "$BIG"
BIG_BYTES=$(stat -c %s "$BIG")
cat "$SMALL" "$BIG" >/dev/null

now() { date +%s.%N; }
sum() { python3 -c "print('%.6f' % ($*))"; }
VERSION=0

# Runs vrx-client under GNU time and sets WALL, CPU (user + system seconds) and RSS (peak
# kilobytes). Ends the script when the command fails.
timed_vrx() {
    local start end user sys
    start=$(now)
    if ! /usr/bin/time -f '%U %S %M' -o "$WORK/time" "$CLIENT" --config "$CONFIG" "$@" \
        >"$WORK/vrx.out" 2>"$WORK/vrx.err"; then
        echo "upload_compare: vrx-client $* failed:" >&2
        cat "$WORK/vrx.out" "$WORK/vrx.err" >&2
        exit 1
    fi
    end=$(now)
    read -r user sys RSS <"$WORK/time"
    WALL=$(sum "$end - $start")
    CPU=$(sum "$user + $sys")
}

# Uploads archive $1 with curl to blob version $2 (which must exist) and sets WALL (curl's own
# transfer time) and CPU. Ends the script unless the emulator answers 200.
timed_curl() {
    local out user sys
    out=$(/usr/bin/time -f '%U %S' -o "$WORK/time" curl -s -o "$WORK/curl.out" \
        -w '%{http_code} %{time_total}' -F "file=@$1" -H 'Expect:' -u "admin:$KEY" \
        "$URL/api/v1/application/bench/v1/versions/$2")
    if [[ ${out%% *} != 200 ]]; then
        echo "upload_compare: curl upload answered ${out%% *}: $(cat "$WORK/curl.out")" >&2
        exit 1
    fi
    read -r user sys <"$WORK/time"
    WALL=${out#* }
    CPU=$(sum "$user + $sys")
}

base=() base_cpu=() vrx_total=() vrx_cpu=() curl_s=() curl_cpu=() big_rss=() small_rss=()
for _ in $(seq "$RUNS"); do
    VERSION=$((VERSION + 1))
    timed_vrx version create --application bench --name "v$VERSION" --type blob
    base+=("$WALL") base_cpu+=("$CPU")
    VERSION=$((VERSION + 1))
    timed_vrx version create --application bench --name "v$VERSION" --archive "$BIG"
    vrx_total+=("$WALL") vrx_cpu+=("$CPU") big_rss+=("$RSS")
    VERSION=$((VERSION + 1))
    vrx version create --application bench --name "v$VERSION" --type blob >/dev/null
    timed_curl "$BIG" "v$VERSION"
    curl_s+=("$WALL") curl_cpu+=("$CPU")
    VERSION=$((VERSION + 1))
    timed_vrx version create --application bench --name "v$VERSION" --archive "$SMALL"
    small_rss+=("$RSS")
done

# The smallest (head) or largest (tail) of the values.
pick() { local how=$1; shift; printf '%s\n' "$@" | sort -g | "$how" -n1; }
python3 - "$BIG_BYTES" "$SIZE" "$RUNS" "$(pick head "${base[@]}")" "$(pick head "${vrx_total[@]}")" \
    "$(pick head "${curl_s[@]}")" "$(pick tail "${small_rss[@]}")" "$(pick tail "${big_rss[@]}")" \
    "$(pick head "${base_cpu[@]}")" "$(pick head "${vrx_cpu[@]}")" "$(pick head "${curl_cpu[@]}")" \
    <<'EOF'
import sys
size, label, runs = int(sys.argv[1]), sys.argv[2], sys.argv[3]
base, total, curl, small_rss, big_rss, base_cpu, vrx_cpu, curl_cpu = map(float, sys.argv[4:12])
upload = total - base
vrx_mbs, curl_mbs = size / 1e6 / upload, size / 1e6 / curl
row = lambda name, value, goal="": print("%-58s %12s  %s" % (name, value, goal))
row("figure", "value", "goal")
row("upload %s, vrx-client (MB/s, best of %s)" % (label, runs), "%.1f" % vrx_mbs)
row("upload %s, curl -F (MB/s, best of %s)" % (label, runs), "%.1f" % curl_mbs)
row("upload throughput, vrx-client / curl", "%.2fx" % (vrx_mbs / curl_mbs), ">= 0.95x")
row("  vrx-client: run %.3f s - create-only run %.3f s" % (total, base), "%.3f s" % upload)
row("client CPU s per upload, vrx-client (run - create-only run)", "%.2f" % (vrx_cpu - base_cpu))
row("client CPU s per upload, curl", "%.2f" % curl_cpu)
row("vrx-client peak RSS, 1M archive", "%d kB" % small_rss)
row("vrx-client peak RSS, %s archive" % label, "%d kB" % big_rss)
row("peak RSS difference, %s - 1M" % label, "%d kB" % (big_rss - small_rss), "<= 2048 kB")
EOF
