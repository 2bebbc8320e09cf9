# Shared set-up of the bench scripts that talk to the emulator; sourced, not run. Uses ROOT and
# a script name in BENCH_NAME (for messages), and provides:
#   bench_binaries            sets CLIENT and SIM, building them (Release, build-bench/) when
#                             either is not given
#   bench_start_emulator D    makes WORK (removed on exit), starts vrx-sim on a free loopback
#                             port with lifecycle steps of D seconds (stopped on exit), and sets
#                             URL, KEY and CONFIG (a registry with that one server as default)

bench_binaries() {
    if [[ -z ${CLIENT:-} || -z ${SIM:-} ]]; then
        local build=$ROOT/build-bench
        echo "building vrx-client and vrx-sim (Release) in $build" >&2
        cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_TESTS=OFF >/dev/null
        cmake --build "$build" -j2 --target vrx-client vrx-sim >/dev/null
        CLIENT=${CLIENT:-$build/vrx-client}
        SIM=${SIM:-$build/src/sim/vrx-sim}
    fi
}

SIM_PID=
bench_cleanup() {
    if [[ -n $SIM_PID ]]; then
        kill "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
    fi
    if [[ -n ${WORK:-} ]]; then rm -rf "$WORK"; fi
}

bench_start_emulator() {
    WORK=$(mktemp -d)
    trap bench_cleanup EXIT
    KEY=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
    VRX_SIM_ACCESS_KEY=$KEY "$SIM" --address 127.0.0.1 --port 0 --delay "$1" -q \
        >"$WORK/sim.out" 2>&1 &
    SIM_PID=$!
    URL=
    for _ in $(seq 100); do
        URL=$(sed -n 's/^listening on //p' "$WORK/sim.out")
        [[ -n $URL ]] && break
        sleep 0.1
    done
    if [[ -z $URL ]]; then
        echo "$BENCH_NAME: the emulator did not start" >&2
        cat "$WORK/sim.out" >&2
        exit 1
    fi
    CONFIG=$WORK/config.yaml
    printf 'defaultserver: sim\nlang: en\nservers:\n  - name: sim\n    address: %s\n    access_key: %s\n' \
        "$URL" "$KEY" >"$CONFIG"
    chmod 600 "$CONFIG"
}
