#!/usr/bin/env bash
# Set-up and build of Tessara on Debian 12.
#
#   tools/setup.sh run [--sim]  install what is missing, build the program,
#                               its files and the simulators, start Tessara
#                               (--sim: on simulated dongles and Pellion
#                               units, see tools/run_on_simulators.sh)
#   tools/setup.sh test         install what is missing, build everything,
#                               run every test
#   tools/setup.sh build        install what is missing, build everything
#
# Idempotent: packages already present are not touched and the build is
# incremental.  Runs as root or through sudo.  With ccache installed (it is
# in the package list) every build goes through it; its cache lies outside
# the checkout, so a fresh clone builds from it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${TESSARA_BUILD_DIR:-$root/build}"
jobs="${TESSARA_JOBS:-$(nproc)}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -Ev '^\s*(#|$)' "$here/deps/debian-packages.txt")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# The program, the files delivered beside it and the simulators: what
# `run` needs.
run_targets=(Tessara Calderix_sim dongle_sim)

# configure_and_build <dir> "<target...>" [cmake options...]
configure_and_build() {
    local dir="$1" targets="$2"; shift 2
    if [ ! -f "$dir/build.ninja" ]; then
        local launcher=()
        if command -v ccache >/dev/null; then
            launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        fi
        # clang (in the package list) where it is installed: it compiles the
        # project in three quarters of GCC's time, the unoptimised
        # sanitizer builds in two thirds, and its checks of undefined
        # behaviour see arithmetic that GCC folds before it checks.  The
        # project builds warning-free with either.
        local compiler=()
        if command -v clang >/dev/null && command -v clang++ >/dev/null; then
            compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
        fi
        cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "${compiler[@]}" "$@"
    fi
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$jobs" --target $targets
}

# A private runtime folder for the program (Qt warns without one).
private_runtime_folder() {
    if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
        XDG_RUNTIME_DIR="$(mktemp -d /tmp/tessara-xdg.XXXXXX)"
        chmod 700 "$XDG_RUNTIME_DIR"
        export XDG_RUNTIME_DIR
        private_runtime="$XDG_RUNTIME_DIR"
    fi
}
private_runtime=""

# A private PulseAudio with a null sink: what is played to it records back from
# its monitor.  Started for the tests, stopped when they end.
pulse_pid=""
pulse_keeper_pid=""
xvfb_pid=""
start_services() {
    export XDG_RUNTIME_DIR
    XDG_RUNTIME_DIR="$(mktemp -d /tmp/tessara-xdg.XXXXXX)"
    chmod 700 "$XDG_RUNTIME_DIR"
    export JACK_NO_START_SERVER=1
    if command -v pulseaudio >/dev/null; then
        local pulse_log="$XDG_RUNTIME_DIR/pulseaudio-start.log"
        if ! pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=yes \
            --load=module-native-protocol-unix \
            --load="module-null-sink sink_name=bench" >"$pulse_log" 2>&1; then
            echo "warning: the PulseAudio test server did not start; the sound-device tests will fail:" >&2
            grep -v 'not intended to be run as root' "$pulse_log" >&2 || true
        fi
        pulse_pid="$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)"
        # While no client asks for less, the null sink renders 2 s ahead, and
        # a recorder of its monitor gets nothing until the next render: the
        # first capture of a test would wait up to 2 s.  A recorder that asks
        # for 20 ms and stays keeps it rendering in small blocks; wait until
        # audio flows once.
        if command -v parec >/dev/null; then
            parec --latency-msec=20 --raw >/dev/null 2>&1 &
            pulse_keeper_pid=$!
            timeout 5 parec --latency-msec=20 --raw 2>/dev/null | head -c 1 >/dev/null || true
        fi
    else
        echo "warning: pulseaudio is not installed; the sound-device tests will fail" >&2
    fi
}
stop_services() {
    [ -n "$pulse_keeper_pid" ] && kill "$pulse_keeper_pid" 2>/dev/null || true
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${XDG_RUNTIME_DIR:-}" ] && rm -rf "$XDG_RUNTIME_DIR" || true
}

run_tests() {
    start_services
    trap stop_services EXIT
    local rc=0
    bash "$here/check_format.sh" || rc=1
    # The tests mostly wait on dongles, timers, X servers and the sound
    # server: a run of the normal tests on 8 processors keeps fewer than 2 of
    # them busy.  So more tests run at once than there are build jobs (three
    # a job; two in the sanitizer builds, whose tests use more processor),
    # up to 32: past that the longest tests alone decide the time.
    local test_jobs=$((jobs * 3)) sanitizer_test_jobs=$((jobs * 2))
    [ "$test_jobs" -le 32 ] || test_jobs=32
    [ "$sanitizer_test_jobs" -le 32 ] || sanitizer_test_jobs=32
    # The sanitizer builds (only the tests that opt in are built there) go on
    # in the background at a lower priority while the tests before them run,
    # which leave the processors to the compiler.  Test runs never overlap
    # each other.
    local logs="$XDG_RUNTIME_DIR/sanitizer-builds"
    mkdir -p "$logs"
    # The address-sanitizer build, the larger one with the longer tests, first.
    (
        for san in address thread; do
            status=0
            nice -n 10 bash "$here/setup.sh" sanitizer-build "$san" >"$logs/$san.log" 2>&1 || status=$?
            echo "$status" >"$logs/$san.status"
        done
    ) &
    sanitizer_builds=$!
    ctest --test-dir "$build" -j "$test_jobs" --output-on-failure --timeout 300 || rc=1
    for san in address thread; do
        while [ ! -f "$logs/$san.status" ]; do sleep 1; done
        cat "$logs/$san.log"
        if [ "$(cat "$logs/$san.status")" != 0 ]; then
            echo "the $san-sanitizer build failed" >&2
            rc=1
            continue
        fi
        local dir="$build-$san"
        if [ -f "$dir/CTestTestfile.cmake" ]; then
            ctest --test-dir "$dir" -j "$sanitizer_test_jobs" --output-on-failure --timeout 600 || rc=1
        fi
    done
    wait "$sanitizer_builds" || true
    return $rc
}

case "${1:-}" in
    build)
        install_packages
        configure_and_build "$build" all
        ;;
    run)
        sim=""
        case "${2:-}" in
            "") ;;
            --sim) sim=1 ;;
            *) echo "usage: $0 run [--sim]" >&2; exit 2 ;;
        esac
        install_packages
        configure_and_build "$build" "${run_targets[*]}"
        if [ -n "$sim" ]; then
            exec bash "$here/run_on_simulators.sh" "$build"
        fi
        private_runtime_folder
        rc=0
        "$build/bin/Tessara" || rc=$?
        [ -n "$private_runtime" ] && rm -rf "$private_runtime"
        exit $rc
        ;;
    test)
        install_packages
        configure_and_build "$build" all
        run_tests
        ;;
    sanitizer-build)
        # A sanitizer build folder beside the build: run_tests starts these.
        san="${2:?usage: $0 sanitizer-build thread|address}"
        configure_and_build "$build-$san" sanitizer_tests -DCMAKE_BUILD_TYPE=Debug -DTESSARA_SANITIZE="$san"
        ;;
    *)
        echo "usage: $0 run [--sim]|test|build" >&2
        exit 2
        ;;
esac
