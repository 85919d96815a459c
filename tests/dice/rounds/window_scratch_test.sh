#!/usr/bin/env bash
# A round of the dice game in play mode 1 in the program's window under xvfb-run, with real X
# input (xdotool): the settings panel (one-key shuffle off, scratch on), the play button, the shake
# key, then the lid scratched away move by move, each move wiping a new piece of it. The record
# store (read with RECORD_DUMP) grows by one throw. Like every window test it runs with the frames
# checked against whole frames, so a piece of the scratch left out of a frame fails it.
# Screenshots are left in OUTPUT_DIR.
#
#   window_scratch_test.sh PARTYGAME RECORD_DUMP OUTPUT_DIR
#
# Exit status 77 (skipped) when xvfb-run is missing.
set -euo pipefail

. "$(dirname "$0")/dice_window_lib.sh"

# The settings panel: one-key shuffle off, scratch on; a tap on the mask closes it.
tap 350 42
shot_settled 3-settings.png
tap 331 143
shot_settled 3-settings.png
tap 331 196
shot_settled 3-settings.png
tap 60 400
shot_settled 4-scratch-mode.png

# Start, and shake: the throw lies under the lid.
tap 187 486
shot_settled 5-started.png
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+s
shot_settled 6-shaken.png

# Scratch across the lid in small moves; the card opens and the throw is stored.
drag 82 131 293 342 30
deadline=$((SECONDS + 20))
while [ "$(records)" -eq "$before" ]; do
    [ $SECONDS -lt $deadline ] || fail "scratching the lid away stored no throw"
    wait_for_output app.log
done
shot_settled 7-opened.png
[ "$(records)" -eq $((before + 1)) ] || fail "the record store grew by $(($(records) - before)), not 1"

echo "dice window scratch passed; screenshots in $out"
