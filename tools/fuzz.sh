#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and runs each for a number
# of executions from its seed corpus.
#
#   tools/fuzz.sh [executions=1000000] [target...]
#
# Environment: TESSARA_FUZZ_BUILD_DIR (default build-fuzz), TESSARA_FUZZ_JOBS
# (targets run at once, default 1), TESSARA_FUZZ_MAX_SECONDS (stop a target
# after that long even when its executions are not done), TESSARA_JOBS (build
# jobs, default nproc).
#
# Each target fuzzes its working corpus build-fuzz/fuzz/corpus/<name>,
# started from tests/fuzz/seeds/<name> and tests/fuzz/regressions/<name> and
# kept between runs.  A crash leaves its input in build-fuzz/fuzz/crashes/<name>/
# and fails the script; once the fault is fixed, copy the input into
# tests/fuzz/regressions/<name>/, where the test command replays it.
# The summary gives each target's executions, executions per second and result.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${TESSARA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${TESSARA_JOBS:-$(nproc)}"
parallel="${TESSARA_FUZZ_JOBS:-1}"
max_seconds="${TESSARA_FUZZ_MAX_SECONDS:-0}"
runs="${1:-1000000}"
shift || true

all_targets() {
    sed -n 's/^tessara_fuzz_target(\([a-z_0-9]*\).*/\1/p' "$root/tests/fuzz/CMakeLists.txt"
}
if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets < <(all_targets); fi

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSARA_FUZZ=ON
fi
cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

out="$build/fuzz"
mkdir -p "$out/logs"

# Longest input per target: files for the file parsers, lines for the rest.
max_len() {
    case "$1" in
        wav_file) echo 16384 ;;
        wav_block_decode|calderix_ini) echo 8192 ;;
        *) echo 4096 ;;
    esac
}

run_one() {
    local name="$1"
    local corpus="$out/corpus/$name" crashes="$out/crashes/$name" log="$out/logs/$name.log"
    mkdir -p "$corpus" "$crashes"
    local seeds=("$root/tests/fuzz/seeds/$name")
    [ -d "$root/tests/fuzz/regressions/$name" ] && seeds+=("$root/tests/fuzz/regressions/$name")
    local rc=0 started=$SECONDS
    "$out/bin/fuzz_$name" -runs="$runs" -max_total_time="$max_seconds" -max_len="$(max_len "$name")" \
        -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$crashes/" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1 || rc=$?
    local execs seconds=$((SECONDS - started))
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    local rate="-"
    if [ -n "$execs" ] && [ "$seconds" -gt 0 ]; then rate=$((execs / seconds)); fi
    local result="ok"
    if [ $rc -eq 72 ]; then
        result="interrupted"
    elif [ $rc -ne 0 ]; then
        result="FAILED (exit $rc; inputs in $crashes, log $log)"
    elif [ -n "$execs" ] && [ "$execs" -lt "$runs" ]; then
        result="ok (time limit)"
    fi
    printf '%-22s %12s executions %8s s %8s exec/s  %s\n' "$name" "${execs:-?}" "${seconds:-?}" "$rate" "$result"
    return $rc
}

for name in "${targets[@]}"; do
    run_one "$name" > "$out/logs/$name.summary" || true &
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
wait
rc=0
for name in "${targets[@]}"; do
    cat "$out/logs/$name.summary"
    grep -qE ' ok( \(time limit\))?$' "$out/logs/$name.summary" || rc=1
done
exit $rc
