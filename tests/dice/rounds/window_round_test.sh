#!/usr/bin/env bash
# One round of the dice game in play mode 3, played in the program's window under xvfb-run with
# real X input (xdotool): the dice entry of the home menu, the play button, the one-key shuffle
# button held until the spinner vibrates and let go, the open button held until the throw is in
# the record store. The record store (read with RECORD_DUMP) grows by exactly one throw, and the
# record strip shows it. Screenshots are left in OUTPUT_DIR.
#
#   window_round_test.sh PARTYGAME RECORD_DUMP OUTPUT_DIR
#
# Exit status 77 (skipped) when xvfb-run is missing.
set -euo pipefail

. "$(dirname "$0")/dice_window_lib.sh"

# Holds the left button down on screen point ($1, $2) / lets it go.
press() { xdotool mousemove --window "$wid" "$(wx "$1")" "$(wy "$2")" mousedown 1; }
release() { xdotool mouseup 1; }

# Start: the red one-key shuffle button takes the play button's place.
tap 281 486
shot_until 3-started.png 281 486 "215,38,43"

# Hold it: the spinner turns with a vibration; let go.
press 281 486
wait_for 'desktop host: vibrate' app.log 10
shot 4-spinning.png
release

# Hold the open button until the throw is stored (the ring takes a second).
press 93 486
deadline=$((SECONDS + 20))
while [ "$(records)" -eq "$before" ]; do
    [ $SECONDS -lt $deadline ] || fail "holding the open button stored no throw"
    wait_for_output app.log
done
release
[ "$(records)" -eq $((before + 1)) ] || fail "the record store grew by $(($(records) - before)), not 1"
"$dump" "$home" | head -1 | grep -Eq '^[1-6](,[1-6]){4}$' || fail "the stored throw is not five dice"

# The strip shows the throw: its first row differs from the screen before the opening.
shot_settled 5-opened.png 20
check_shot 5-opened.png 281 486 "246,183,50"
row="$(($(wx 338) - $(wx 38)))x$(($(wy 622) - $(wy 578)))+$(wx 38)+$(wy 578)"
convert 3-started.png -crop "$row" +repage strip-before.png
convert 5-opened.png -crop "$row" +repage strip-after.png
changed=$( (compare -metric AE strip-before.png strip-after.png null: 2>&1 || true) |
    awk '{ print int($1) }')
[ "$changed" -gt 500 ] || fail "the record strip did not change after the opening ($changed pixels)"

echo "dice window round passed; screenshots in $out"
