#!/usr/bin/env bash
# Tessara on simulated hardware, with no change to the program: a Zolten and
# a Zarvo dongle simulator on pseudo-terminals, and the Calderix build on the
# simulated bus with Pellion units whose outputs loop back to their inputs.
#
#   tools/run_on_simulators.sh [BUILD_DIR]     (default: build/)
#
# `tools/setup.sh run --sim` builds what this needs and runs it.  Settings,
# all optional:
#   CALDERIX_SIM_UNITS    the units plugged in (default "Zilvar*2"; models
#                         Zilvar, Zotrin, ZovekS, comma-separated, *N
#                         for N of one model)
#   TESSARA_SIM_MODEL     the model the Zolten simulator answers as (zolten,
#                         zirel, zuvrel, zandorc, zentok; default zolten)
#   TESSARA_SIM_AUDIO     the audio output it reports (default i2s: the
#                         program plays and records through the units; usb:
#                         through the PC's sound devices)
#   TESSARA_LAUNCHER      a command to start the program through ("gdb
#                         --args", "valgrind", ...)
#
# Everything lives in a private runtime folder that goes when the program
# ends: the simulators' ports and their logs (every command they received),
# and the program folder (dependences/ with the simulated libCalderix.so,
# log.log, ble_devices.db).  Only the simulators started here are stopped.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

for f in "$build/bin/Tessara" "$build/calderix_sim/libCalderix.so" "$build/tools/bin/dongle_sim"; do
    if [ ! -e "$f" ]; then
        echo "missing $f: build it first (bash tools/setup.sh run --sim builds it)" >&2
        exit 1
    fi
done

runtime="$(mktemp -d /tmp/tessara-sim.XXXXXX)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
sims=()
stop() {
    for pid in "${sims[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${sims[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$runtime"
}
trap stop EXIT
trap 'exit 130' INT TERM

# The program folder: the delivered files, with the simulated library.
program_root="$runtime/tessara"
mkdir -p "$program_root"
cp -r "$build/bin/dependences" "$program_root/"
cp "$build/calderix_sim/libCalderix.so" "$program_root/dependences/libCalderix.so"

zolten="$runtime/zolten-sim"
zarvo="$runtime/zarvo-sim"
"$build/tools/bin/dongle_sim" --kind zolten --model "${TESSARA_SIM_MODEL:-zolten}" \
    --audio-mode "${TESSARA_SIM_AUDIO:-i2s}" --link "$zolten" </dev/null >"$zolten.log" 2>&1 &
sims+=($!)
"$build/tools/bin/dongle_sim" --kind zarvo --link "$zarvo" </dev/null >"$zarvo.log" 2>&1 &
sims+=($!)
for link in "$zolten" "$zarvo"; do
    for _ in $(seq 100); do
        [ -L "$link" ] && break
        sleep 0.05
    done
    if [ ! -L "$link" ]; then
        echo "the simulator of $link did not start:" >&2
        cat "$link.log" >&2
        exit 1
    fi
done

units="${CALDERIX_SIM_UNITS-Zilvar*2}"
echo "Zolten simulator: $zolten (received commands: $zolten.log)"
echo "Zarvo simulator:  $zarvo (received commands: $zarvo.log)"
echo "Pellion units:    $units, outputs looped to inputs"
rc=0
# shellcheck disable=SC2086
env TESSARA_ROOT="$program_root" TESSARA_EXTRA_PORTS="$zolten:$zarvo" CALDERIX_SIM_UNITS="$units" \
    ${TESSARA_LAUNCHER:-} "$build/bin/Tessara" || rc=$?
exit $rc
