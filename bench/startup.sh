#!/usr/bin/env bash
# Start-up speed and memory of the program against a plain GTK 3 window, side by side in one run:
#
# - the first frame in the desktop window: milliseconds from starting the program to its first
#   frame drawn, against a plain GTK window of the same size with one drawing area
#   (bench/startup/plain_window.c, built here); and the resident memory of each once the start-up
#   screens are over (SETTLE seconds after the first frame: the home menu). Compared like for like,
#   twice: both with the toolkit's OpenGL off (as the program runs on X: its launcher sets
#   GDK_GL=disable) and both with it on (GDK_GL= for the program); and, for what GTK's own text
#   costs, the plain window with a header bar like the program's (OpenGL off);
# - the headless program: start to the home menu's screenshot, with a fresh app home (the
#   pictures drawn) and with the home of a run before (the pictures it kept);
# - `partygame --version`.
#
#   bench/startup.sh [PROGRAM] [ROUNDS] [SETTLE]
#
# PROGRAM defaults to build/partygame, ROUNDS (runs of each, medians printed) to 5, SETTLE to 5.
# The window rounds alternate between the programs, the first round of the program with a fresh
# home and the others with the same home, as a person's second start. Each launch starts REST
# seconds (default 0.5) after the one before has ended: started at once, any GTK program here
# (the plain window too) takes some 60 ms longer to open its display, which made both look alike
# (the first round, which follows nothing, was always the fastest). Its servers point at a
# closed loopback port. Needs a C compiler and GTK 3's headers; a display, or xvfb-run. A report,
# not a pass/fail test: the machine may be shared, so its load is printed too.
set -euo pipefail

cd "$(dirname "$0")/.."
program=${1:-build/partygame}
rounds=${2:-5}
settle=${3:-5}
rest=${REST:-0.5}

. bench/window_bench.sh "$program" "$rounds" "$settle"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/launch_timer" bench/startup/launch_timer.c
# shellcheck disable=SC2046
cc -O2 -o "$work/plain_window" bench/startup/plain_window.c $(pkg-config --cflags --libs gtk+-3.0)
timer=$work/launch_timer
# One timed launch, REST seconds after the one before ended.
timed() {
    sleep "$rest"
    "$timer" "$@"
}

closed="http://127.0.0.1:9"
export PARTYGAME_RESOURCES=${PARTYGAME_RESOURCES:-$PWD/resources}
export PARTYGAME_SETTING_kDefaultApiBaseUrl="$closed/api/"
export PARTYGAME_SETTING_kContentApiBaseUrl="$closed/"
export PARTYGAME_SETTING_kInstallReportUrl="$closed/install"
export PARTYGAME_HOST_EVENTS=1

# The window at its default device (iphone6, 375 x 667 points) opens at zoom 1 on this screen.
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for i in $(seq "$rounds"); do
    GDK_GL=disable timed frame "$settle" "$work/plain_window" 375 667 >>"$work/plain-nogl"
    GDK_GL=disable timed 'desktop host: shown window' "$settle" "$program" \
        --home "$work/window-home" >>"$work/program-nogl"
    GDK_GL=disable timed frame "$settle" "$work/plain_window" 375 667 header >>"$work/plain-header"
    GDK_GL= timed frame "$settle" "$work/plain_window" 375 667 >>"$work/plain-gl"
    GDK_GL= timed 'desktop host: shown window' "$settle" "$program" --home "$work/window-home" \
        >>"$work/program-gl"
done
for i in $(seq "$rounds"); do
    "$timer" - 0 "$program" --headless --home "$work/cold-$i" --screenshot "$work/cold-$i.png" \
        >>"$work/cold"
    "$timer" - 0 "$program" --headless --home "$work/cold-1" --screenshot "$work/warm.png" \
        >>"$work/warm"
done
for i in $(seq $((rounds * 4))); do
    "$timer" - 0 "$program" --version >>"$work/version"
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

# The median of column $2 of file $1.
median() { sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One like-for-like pair: its name, then the plain window's and the program's result files.
compare() {
    awk -v what="$1" -v n="$rounds" -v pf="$(median "$2" 1)" -v pm="$(median "$2" 2)" \
        -v af="$(median "$3" 1)" -v am="$(median "$3" 2)" 'BEGIN {
        printf "%s, first frame (median of %d): plain GTK window %.0f ms, program %.0f ms, ratio %.2f (goal <= 1.20)\n", what, n, pf, af, af / pf
        printf "%s, resident at the home menu: plain GTK window %.1f MiB, program %.1f MiB, program - plain %.1f MiB (goal <= 25)\n", what, pm / 1024, am / 1024, (am - pm) / 1024
    }'
    echo "$1, first frames, plain: $(cut -d' ' -f1 "$2" | xargs) ms; program: $(cut -d' ' -f1 "$3" | xargs) ms (the first with a fresh home)"
}
compare "OpenGL off" "$work/plain-nogl" "$work/program-nogl"
awk -v h="$(median "$work/plain-header" 1)" -v p="$(median "$work/plain-nogl" 1)" \
    -v a="$(median "$work/program-nogl" 1)" 'BEGIN {
    printf "OpenGL off, first frame of the plain window with a header bar like the program'"'"'s: %.0f ms (%.0f ms more than without it), ratio of the program to it %.2f\n", h, h - p, a / h
}'
compare "OpenGL on" "$work/plain-gl" "$work/program-gl"
awk -v c="$(median "$work/cold" 1)" -v w="$(median "$work/warm" 1)" -v cm="$(median "$work/cold" 2)" \
    -v wm="$(median "$work/warm" 2)" 'BEGIN {
    printf "headless start to the home menu screenshot: fresh home %.0f ms (%.1f MiB), second start %.0f ms (%.1f MiB) (goal <= 300 ms)\n", c, cm / 1024, w, wm / 1024
}'
awk -v v="$(median "$work/version" 1)" -v n="$((rounds * 4))" 'BEGIN {
    printf "--version (median of %d): %.1f ms (goal <= 20)\n", n, v
}'
