#!/usr/bin/env bash
# How much CPU the program's window uses while nothing happens: starts the program in the desktop
# host (under xvfb-run when there is no display), waits until its first frame is shown and the
# screen has settled, then reports the CPU seconds the program and its helper processes (the web
# engine's) used over a stretch of idle time. A report, not a pass/fail test.
#
#   bench/idle_cpu.sh [PROGRAM] [SECONDS] [SETTLE]
#
# PROGRAM defaults to build/partygame, SECONDS (the measured stretch) to 10, SETTLE (the wait
# after the first frame, for the start-up screens to finish) to 5. Its servers point at a closed
# loopback port and no app server is configured, so it never waits on the network. Needs a display, or xvfb-run.
set -euo pipefail

cd "$(dirname "$0")/.."
program=${1:-build/partygame}
seconds=${2:-10}
settle=${3:-5}

. bench/window_bench.sh "$program" "$seconds" "$settle"

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

closed="http://127.0.0.1:9"
export PARTYGAME_RESOURCES=${PARTYGAME_RESOURCES:-$PWD/resources}
export PARTYGAME_SETTING_kDefaultApiBaseUrl=""  # no app server: no start-up ad to wait for
export PARTYGAME_SETTING_kContentApiBaseUrl="$closed/"
export PARTYGAME_SETTING_kInstallReportUrl="$closed/install"
export PARTYGAME_HOST_EVENTS=1
"$program" --home "$work/home" 2>"$work/log" &
pid=$!

for _ in $(seq 300); do
    grep -q 'desktop host: shown window' "$work/log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/log" >&2; echo "the program ended" >&2; exit 1; }
    sleep 0.1
done
grep -q 'desktop host: shown window' "$work/log" || { echo "no window within 30 s" >&2; exit 1; }
sleep "$settle"

hz=$(getconf CLK_TCK)
# "pid ticks" (user and system clock ticks) for the program and every process below it.
sample() {
    local todo=("$pid") p
    while [ ${#todo[@]} -gt 0 ]; do
        p=${todo[0]}
        todo=("${todo[@]:1}")
        [ -r "/proc/$p/stat" ] && awk -v p="$p" '{ print p, $14 + $15 }' "/proc/$p/stat"
        for c in $(ps -o pid= --ppid "$p" 2>/dev/null); do todo+=("$c"); done
    done
}

sample >"$work/before"
sleep "$seconds"
sample >"$work/after"

# Processes present at both ends; the program's own line first.
awk -v main="$pid" -v hz="$hz" -v s="$seconds" '
    NR == FNR { before[$1] = $2; next }
    ($1 in before) { d = $2 - before[$1]; all += d; if ($1 == main) own = d; n++ }
    END {
        printf "idle for %d s: program %.2f CPU s (%.1f%%); with its %d helper processes %.2f CPU s (%.1f%%)\n",
            s, own / hz, 100 * own / hz / s, n - 1, all / hz, 100 * all / hz / s
    }' "$work/before" "$work/after"
