#!/usr/bin/env bash
# The red-envelope game in the program's window, under xvfb-run, played with real X input
# (xdotool): from the home menu to the one-player game, start, clicks where envelopes rise until
# the score header's bar shows a grabbed envelope, then the end of the game (by time, or sooner by
# a third bomb) with the result line on the overlay, and quit back to the menu; then a two-player
# game until both players have grabbed an envelope, its pause overlay, and quit. Each step waits
# for the screen to show it, looking again after each frame the host logs.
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
bright="255,255,255"     # the pause button's bars while a game runs
dimmed="127,127,127"     # the same under the overlay
gold="255,187,0"         # the score header's bar where it shows grabbed envelopes

# The home menu comes after the start-up screen: its red-envelope entry leads to the menu.
deadline=$((SECONDS + 40))
while :; do
    tap 187 365
    wait_for_output app.log
    shot 1-menu.png
    near "$(pixel 1-menu.png "$(wx 240)" "$(wy 360)")" "$cream" && break
    [ $SECONDS -lt $deadline ] || fail "the red-envelope menu did not come up"
done
check_shot 1-menu.png 240 360 "$cream"

# One player: the game waits under its start overlay.
tap 187 374
shot_until 2-ready.png 21 642 "$dimmed" 10
tap 124 333
shot_until 3-running.png 21 642 "$bright" 10

# Clicks on the columns where envelopes rise, until one is grabbed.
columns=(47 141 234 328)
deadline=$((SECONDS + 25))
i=0
while :; do
    tap "${columns[$((i % 4))]}" 450
    i=$((i + 1))
    shot 4-scored.png
    near "$(pixel 4-scored.png "$(wx 1)" "$(wy 10)")" "$gold" && break
    near "$(pixel 4-scored.png "$(wx 21)" "$(wy 642)")" "$dimmed" && fail "the game ended before an envelope was grabbed"
    [ $SECONDS -lt $deadline ] || fail "no envelope was grabbed"
done

# The end: the overlay with "again", "quit" and the result line (its number in gold).
shot_until 5-over.png 21 642 "$dimmed" 45
shot_settled 5-over.png
x0=$(wx 0) y0=$(wy 450) x1=$(wx 375) y1=$(wy 500)
golden=$(convert 5-over.png -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -fuzz 12% \
    -fill white -opaque '#FFB902' -fill black +opaque white -format "%[fx:int(mean*w*h)]" info:)
[ "$golden" -ge 150 ] || fail "5-over.png shows no result line ($golden gold pixels)"

# Quit: back to the menu.
tap 250 333
shot_until 6-menu.png 240 360 "$cream" 10
check_shot 6-menu.png 240 360 "$cream"

# Two players: clicks on both halves, column after column, until each side has grabbed an
# envelope (a game that a third bomb ends meanwhile is started again); then the pause overlay and
# quit back to the menu.
orange="255,95,1"        # the upper player's bar where it shows grabbed envelopes
tap 187 478
shot_until 7-two-ready.png 21 642 "$dimmed" 10
tap 124 333
shot_until 8-two-running.png 21 642 "$bright" 10
deadline=$((SECONDS + 30))
i=0
while :; do
    if [ $((i % 2)) = 0 ]; then y=450; else y=220; fi
    tap "${columns[$(((i / 2) % 4))]}" "$y"
    i=$((i + 1))
    shot 9-two-scored.png
    near "$(pixel 9-two-scored.png "$(wx 1)" "$(wy 340)")" "$gold" &&
        near "$(pixel 9-two-scored.png "$(wx 373)" "$(wy 326)")" "$orange" && break
    if near "$(pixel 9-two-scored.png "$(wx 21)" "$(wy 642)")" "$dimmed"; then
        tap 124 333
        shot_until 9-two-scored.png 21 642 "$bright" 10
    fi
    [ $SECONDS -lt $deadline ] || fail "the two players did not both grab an envelope"
done
tap 25 643
shot_until 10-two-paused.png 21 642 "$dimmed" 10
tap 250 333
shot_until 11-menu.png 240 360 "$cream" 10

echo "red-envelope window test passed; screenshots in $out"
