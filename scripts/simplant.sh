# Shared by scripts/demo and scripts/screenshots: the simulated plant of
# tools/sim/plants/demo.json and a settings folder of its own for the program.

kdc_plant=tools/sim/plants/demo.json

# kdc_start_sim HOME: starts the simulator with its files in HOME; sets
# kdc_sim (its process id) and returns once every server listens.
kdc_start_sim() {
    local home=$1
    /usr/bin/python3 tools/sim/kdcsim.py --plant "$kdc_plant" --workdir "$home/sim" \
        > "$home/sim.out" 2> "$home/sim.err" &
    kdc_sim=$!
    for _ in $(seq 100); do
        grep -q '^END' "$home/sim.out" 2>/dev/null && break
        if ! kill -0 "$kdc_sim" 2>/dev/null; then
            cat "$home/sim.err" >&2
            if grep -q "in use" "$home/sim.err"; then
                echo "The simulated plant's ports are taken: is another demo or screenshot run still going?" >&2
            fi
            return 1
        fi
        sleep 0.1
    done
    grep -q '^END' "$home/sim.out" || { echo "the simulator did not start" >&2; return 1; }
    local hour
    hour=$(date +%-H)
    if [ -z "${KDC_DEMO_REAL_CLOCK:-}" ] && { [ "$hour" -lt 8 ] || [ "$hour" -ge 18 ]; }; then
        scripts/simctl --ready "$home/sim.out" clock "$(date +%Y-%m-%d)T12:30:00" >/dev/null
        echo "Night time here: the simulated equipment runs from 12:30 today."
    fi
}

kdc_stop_sim() {
    [ -n "${kdc_sim:-}" ] || return 0
    kill "$kdc_sim" 2>/dev/null || true
    wait "$kdc_sim" 2>/dev/null || true
    kdc_sim=
}

# kdc_seed HOME SIM_HOME PLANT...: a fresh settings folder in HOME holding
# the plants (seed-settings.py --plant forms) of the simulator started in
# SIM_HOME; the first plant is the one the first-use dialog offers.
kdc_seed() {
    local home=$1 simhome=$2
    shift 2
    rm -rf "$home/config" "$home/data" "$home/cache" "$home/run"
    mkdir -p "$home/config" "$home/run"
    chmod 700 "$home/run"
    local args=()
    for p in "$@"; do args+=(--plant "$p"); done
    /usr/bin/python3 scripts/seed-settings.py --config "$home/config" "${args[@]}" \
        --names "$kdc_plant" < "$simhome/sim.out"
}

# kdc_program HOME ARGS...: runs the program with the settings folder in HOME
# (never the user's own); its debug log goes to HOME/program.log. With
# kdc_exec=1 (in a background subshell) the program takes the subshell's
# place, so that $! is the program itself.
kdc_program() {
    local home=$1
    shift
    ${kdc_exec:+exec} env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
        ./build/KalmoDataControl "$@" 2> "$home/program.log"
}

kdc_build_program() {
    echo "Building..."
    cmake -S . -B build -G Ninja >/dev/null
    cmake --build build -j "$(nproc)" --target KalmoDataControl | tail -n 1
}

# The plants of the demo: every equipment, and the same without the TVO unit
# (a TVO unit in the plant hides the full-screen button).
kdc_demo_plants=(SIM SIMPV=inverter,ixo,stringbox)
