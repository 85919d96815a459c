#!/usr/bin/env bash
# The red-envelope game in the program's window, under xvfb-run, played with real X input
# (xdotool): from the home menu to the one-player game, start, sweeps of clicks along the columns
# where envelopes rise until the score header's bar shows a grabbed envelope, then the end of the
# game (by time, or sooner by a third bomb) with the result line on the overlay, and quit back to
# the menu; then a two-player game until both players have grabbed an envelope, its pause overlay,
# and quit. Each step waits for the screen to show it, looking again after each frame the host
# logs; nothing relies on the machine being quick.
#
#   game_window_test.sh PARTYGAME OUTPUT_DIR
#
# Screenshots are left in OUTPUT_DIR. Exit status 77 (skipped) when xvfb-run is missing.
set -euo pipefail

program=$1
out=$2

. "$(dirname "$0")/../kit/host/desktop_test_lib.sh"

use_closed_servers
export PARTYGAME_HOST_EVENTS=1

start_app "$program" "$out/home/app" --random-seed 42

cream="251,235,195"      # the one-player button of the red-envelope menu
red="226,50,56"          # the home menu's red-envelope entry
bright="255,255,255"     # the pause button's bars while a game runs
dimmed="127,127,127"     # the same under the overlay
gold="255,187,0"         # the lower (or only) player's bar where it shows grabbed envelopes
orange="255,95,1"        # the upper player's bar where it shows grabbed envelopes
columns=(47 141 234 328)

# Clicks along the lines y = $1 (and y = $2, by turns, when given) of the play areas, column after
# column, about every 30 ms for two seconds or more, from one xdotool: an envelope takes a fifth of
# a second to rise past a line, so each one that rises past a line meanwhile is clicked, however
# late the program handles the clicks and however long the screenshots before them took.
column_x=()
for x in "${columns[@]}"; do column_x+=("$(wx "$x")"); done
click_sweep() {
    local lines=() args=() y i
    for y in "$@"; do lines+=("$(wy "$y")"); done
    for ((i = 0; i < 80; i++)); do
        args+=(mousemove --window "$wid" "${column_x[$((i / ${#lines[@]} % 4))]}"
            "${lines[$((i % ${#lines[@]}))]}" click --delay 1 1 sleep 0.01)
    done
    xdotool "${args[@]}"
}

# Starts the game shown (ready, paused or over) and waits until it runs.
start_game() {
    tap 124 333
    shot_until "$1" 21 642 "$bright" 30
}

# The home menu comes after the start-up screen: its red-envelope entry leads to the menu.
shot_until 0-home.png 187 333 "$red" 60
shot_settled 0-home.png
tap 187 365
shot_until 1-menu.png 240 360 "$cream" 30
shot_settled 1-menu.png
check_shot 1-menu.png 240 360 "$cream"

# One player: the game waits under its start overlay.
tap 187 374
shot_until 2-ready.png 21 642 "$dimmed" 30
start_game 3-running.png

# Sweeps of clicks until the bar shows a grabbed envelope (a game that a third bomb ends meanwhile
# is started again).
for ((sweep = 1; ; sweep++)); do
    click_sweep 450
    shot 4-scored.png
    near "$(pixel 4-scored.png "$(wx 1)" "$(wy 10)")" "$gold" && break
    [ $sweep -lt 10 ] || fail "no envelope was grabbed in $sweep sweeps of clicks"
    near "$(pixel 4-scored.png "$(wx 21)" "$(wy 642)")" "$dimmed" && start_game 4-scored.png
done

# The end: the overlay with "again", "quit" and the result line (its number in gold).
shot_until 5-over.png 21 642 "$dimmed" 90
shot_settled 5-over.png
x0=$(wx 0) y0=$(wy 450) x1=$(wx 375) y1=$(wy 500)
golden=$(convert 5-over.png -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -fuzz 12% \
    -fill white -opaque '#FFB902' -fill black +opaque white -format "%[fx:int(mean*w*h)]" info:)
[ "$golden" -ge 150 ] || fail "5-over.png shows no result line ($golden gold pixels)"

# Quit: back to the menu.
tap 250 333
shot_until 6-menu.png 240 360 "$cream" 30
shot_settled 6-menu.png
check_shot 6-menu.png 240 360 "$cream"

# Two players: sweeps on both halves until each side has grabbed an envelope; then the pause
# overlay and quit back to the menu.
tap 187 478
shot_until 7-two-ready.png 21 642 "$dimmed" 30
start_game 8-two-running.png
for ((sweep = 1; ; sweep++)); do
    click_sweep 450 220
    shot 9-two-scored.png
    near "$(pixel 9-two-scored.png "$(wx 1)" "$(wy 340)")" "$gold" &&
        near "$(pixel 9-two-scored.png "$(wx 373)" "$(wy 326)")" "$orange" && break
    [ $sweep -lt 10 ] || fail "the two players did not both grab an envelope in $sweep sweeps"
    near "$(pixel 9-two-scored.png "$(wx 21)" "$(wy 642)")" "$dimmed" && start_game 9-two-scored.png
done
tap 25 643
shot_until 10-two-paused.png 21 642 "$dimmed" 30
tap 250 333
shot_until 11-menu.png 240 360 "$cream" 30

echo "red-envelope window test passed; screenshots in $out"
