#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-fuzz/) and runs each for SECONDS (default 60), FUZZ_JOBS targets at a time (default:
# half the cores, at most 4). Each run starts from the target's corpus in fuzz/corpus and grows a
# working copy in build-fuzz/corpus; an input that makes a target fail is written to
# build-fuzz/findings/<target>/: a failed check, a sanitizer's report, an input taking over 10 s,
# one allocation over 1 GB or the process holding over 2 GB. Prints the runs and findings of every
# target; the exit status is non-zero when anything was found.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

# The fuzzing toolchain besides the project's: clang and its runtime libraries (libFuzzer, the
# sanitizers).
scripts/install-deps.sh clang libclang-rt-dev

cores=$(nproc)
jobs=${FUZZ_JOBS:-$(( cores / 2 > 4 ? 4 : (cores / 2 < 1 ? 1 : cores / 2) ))}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARTYGAME_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(sed -n 's/^ *"\([a-z_]*\):.*/\1/p' fuzz/CMakeLists.txt)
fi
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export PARTYGAME_RESOURCES="$PWD/resources"
run_one() {
    local target=$1
    local work="build-fuzz/corpus/$target" findings="build-fuzz/findings/$target"
    rm -rf "$findings"
    mkdir -p "$work" "$findings"
    cp -n fuzz/corpus/"$target"/* "$work"/ 2>/dev/null || true
    "build-fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$findings/" "$work" \
        >"build-fuzz/$target.log" 2>&1 || true
}
export -f run_one
export seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-18s %14s %8s  %s\n' target runs corpus findings
for target in "${targets[@]}"; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$target.log" | tail -1)
    size=$(find "build-fuzz/corpus/$target" -type f | wc -l)
    found=$(find "build-fuzz/findings/$target" -type f | wc -l)
    printf '%-18s %14s %8s  %s\n' "$target" "${runs:-?}" "$size" "$found"
    if [ "$found" -gt 0 ] || [ -z "$runs" ]; then
        status=1
        find "build-fuzz/findings/$target" -type f -printf '    %p\n'
        [ -n "$runs" ] || tail -20 "build-fuzz/$target.log"
    fi
done
exit $status
