# Shared by scripts/demo and scripts/screenshots: the simulated plant of
# tools/sim/plants/demo.json and a settings folder of its own for the program.

kdc_plant=tools/sim/plants/demo.json

# Build jobs: KDC_JOBS, else at most 4 (several runs may share the machine).
kdc_jobs=${KDC_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}

# kdc_plant_for_run HOME: writes the demo plant with this run's Modbus and
# FTP ports to HOME/plant.json and makes it the plant of the run. The ports
# are KDC_MODBUS_PORT and KDC_FTP_PORT when set, else two ports that are free
# on every address of the plant now, so that two runs on one machine (a demo
# and a screenshot run) do not take each other's ports. Sets kdc_modbus_port
# and kdc_ftp_port.
kdc_plant_for_run() {
    local home=$1
    read -r kdc_modbus_port kdc_ftp_port < <(/usr/bin/python3 - "$kdc_plant" "$home/plant.json" \
        "${KDC_MODBUS_PORT:-0}" "${KDC_FTP_PORT:-0}" <<'PY'
import json, socket, sys
source, target, modbus, ftp = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
plant = json.load(open(source))
addresses = sorted({e["address"] for e in plant["equipment"]})

def free_everywhere(port):
    socks = []
    try:
        for a in addresses:
            s = socket.socket()
            socks.append(s)
            s.bind((a, port))
        return True
    except OSError:
        return False
    finally:
        for s in socks:
            s.close()

def pick(taken):
    for _ in range(200):
        s = socket.socket()
        s.bind((addresses[0], 0))
        port = s.getsockname()[1]
        s.close()
        if port not in taken and free_everywhere(port):
            return port
    sys.exit("no free port found on " + ", ".join(addresses))

modbus = modbus or pick(set())
ftp = ftp or pick({modbus})
for e in plant["equipment"]:
    e["modbus_port"], e["ftp_port"] = modbus, ftp
json.dump(plant, open(target, "w"), indent=1)
print(modbus, ftp)
PY
    )
    [ -n "$kdc_ftp_port" ] || return 1
    kdc_plant=$home/plant.json
}

# kdc_start_sim HOME: starts the simulator with its files in HOME; sets
# kdc_sim (its process id) and returns once every server listens.
kdc_start_sim() {
    local home=$1
    kdc_plant_for_run "$home"
    /usr/bin/python3 tools/sim/kdcsim.py --plant "$kdc_plant" --workdir "$home/sim" \
        > "$home/sim.out" 2> "$home/sim.err" &
    kdc_sim=$!
    for _ in $(seq 100); do
        grep -q '^END' "$home/sim.out" 2>/dev/null && break
        if ! kill -0 "$kdc_sim" 2>/dev/null; then
            cat "$home/sim.err" >&2
            if grep -q "in use" "$home/sim.err"; then
                echo "The simulated plant's ports ($kdc_modbus_port, $kdc_ftp_port) are taken: choose others with KDC_MODBUS_PORT and KDC_FTP_PORT." >&2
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

# kdc_home DEFAULT: the folder of this run, DEFAULT unless another run is
# still using it (its pid file names a live process), then DEFAULT-PID; the
# pid file is written for this run.
kdc_home() {
    local home=$1 pid
    pid=$(cat "$home/run.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && [ "$pid" != "$$" ] && kill -0 "$pid" 2>/dev/null; then
        home=$1-$$
    fi
    rm -rf "$home"
    mkdir -p "$home"
    echo $$ > "$home/run.pid"
    echo "$home"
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
    cmake --build build -j "$kdc_jobs" --target KalmoDataControl | tail -n 1
}

# The plants of the demo: every equipment, and the same without the TVO unit
# (a TVO unit in the plant hides the full-screen button).
kdc_demo_plants=(SIM SIMPV=inverter,ixo,stringbox)
