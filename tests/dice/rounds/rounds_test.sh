#!/bin/bash
# Rounds of the dice game played by the program itself (headless) from the scripts beside this
# file: one in play mode 3 (the first-launch settings) on each device the program offers, and one
# in each other play mode on an iphone6 screen. Each round ends with exactly one throw in the record
# store, of the first-launch dice count, and the screenshot after the opening shows the throw on
# the strip, which was empty before. On every device the round's taps land on the lower parts of
# the panel's buttons, and the labels under them are whole and readable in every screenshot: their
# grey text is there and no paper of the strip lies over it. In mode 1 a stroke across the cover
# before the round wipes nothing and records nothing.
#
#   rounds_test.sh PARTYGAME RECORD_DUMP
set -u
program="$(realpath "$1")"
dump="$(realpath "$2")"
scripts="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$scripts/../../support/checks.sh"
# No app server: the start-up screen asks for no ad and the home menu comes at once.
export PARTYGAME_SETTING_kDefaultApiBaseUrl=""

# The number of pixels in which two screenshots differ, within the crop geometry $3 when given;
# with $4, by more than that share of their colour (the edges of a picture drawn once from a kept
# bitmap and once afresh differ a little).
difference() {
    convert "$1" ${3:+-crop "$3" +repage} a.png
    convert "$2" ${3:+-crop "$3" +repage} b.png
    compare ${4:+-fuzz "$4"} -metric AE a.png b.png null: 2>&1 | awk '{ print int($1) }'
}
calc() { echo "$1" | bc -l; }
# The crop geometry of the screen points x0 to x1, y0 to y1 at scale $5.
area() {
    awk -v x0="$1" -v x1="$2" -v y0="$3" -v y1="$4" -v s="$5" \
        'BEGIN { printf "%dx%d+%d+%d", (x1 - x0) * s, (y1 - y0) * s, x0 * s, y0 * s }'
}
# How many pixels within crop geometry $2 of screenshot $1 are of the labels' text colour
# (#666666, "ink") or of the strip's paper ("paper"). A crop beyond the screen counts none.
count() {
    convert "$1" -crop "$2" +repage -depth 8 txt:- 2>/dev/null | awk -v kind="$3" '
        NR > 1 { c = $2; gsub(/[()]/, "", c); split(c, v, ",")
                 if (kind == "ink" && v[1] >= 90 && v[1] <= 115 && v[2] >= 90 && v[2] <= 115 &&
                     v[3] >= 90 && v[3] <= 115) n++
                 if (kind == "paper" && v[1] >= 254 && v[2] >= 249 && v[2] <= 254 &&
                     v[3] >= 238 && v[3] <= 248) n++ }
        END { print n + 0 }'
}
# Whether the label between screen points x0 and x1 ($2, $3) on the middle line $4 of screenshot
# $1 (scale $5) shows its text whole: ink enough for a few characters, and no paper on its line.
readable() {
    local line
    line="$(area "$2" "$3" "$(calc "$4 - 8")" "$(calc "$4 + 8")" "$5")"
    [ "$(count "$1" "$line" ink)" -ge $((150 * $5 * $5 / 4)) ] && [ "$(count "$1" "$line" paper)" -eq 0 ]
}

# Plays script $2 on device $1 in a fresh home, leaving its screenshots here; the sed program $3
# fills in the script's places.
play() {
    local device="$1" script="$2"
    home="$work/home-$device-$(basename "$script" .script)"
    sed -e "${3:-}" "$script" >round.script
    "$program" --headless --device "$device" --home "$home" --script round.script 2>"$device.err"
}
# The checks every round ends with: one throw of five dice stored, its screenshots taken, the
# ready and dealt screens apart, and the strip's first row (crop geometry $3) showing the throw.
round_checks() {
    local name="$1" mode="$2" row="$3" records
    records="$("$dump" "$home")"
    check "$name stores one throw" test "$(wc -l <<<"$records")" -eq 1
    check "$name throw has five dice" grep -Eq '^[1-6](,[1-6]){4}$' <<<"$records"
    for shot in ready dealt opened; do
        check "$name screenshot $shot" test -s "mode$mode-$shot.png"
    done
    check "$name strip shows the throw" \
        test "$(difference "mode$mode-dealt.png" "mode$mode-opened.png" "$row")" -gt 2000
    check "$name ready and dealt screens differ" \
        test "$(difference "mode$mode-ready.png" "mode$mode-dealt.png")" -gt 2000
}

# Mode 3 on each device. Screen points, from the layout rules: the dice entry in the middle of the
# home menu's three; under the 64-point bars the cup, the panel below it (its hint line 30 points
# high, then the buttons, a third of the width wide and high, a quarter on the 480-point screen,
# their labels 2 points under them) and the strip at the bottom, 70 points high on the two short
# screens, 90 elsewhere. The round presses the buttons three quarters of the way down.
#   device scale | width height strip | dice entry y | open button x0 x1 | play button x0 x1 |
#   buttons y0 y1 | labels' middle line
devices=(
    "iphone4 2 320 480 70 140.5 40 120 200 280 299 379 393.5"
    "iphone5 2 320 568 70 170 26.67 133.33 186.67 293.33 359 465.67 482.17"
    "iphone6 2 375 667 90 219.5 31.25 156.25 218.75 343.75 424 549 565.5"
    "iphone6plus 3 414 736 90 254 34.5 172.5 241.5 379.5 463 601 617.5"
    "ipad 2 768 1024 90 398 64 320 448 704 629 885 901.5"
)
for entry in "${devices[@]}"; do
    read -r device scale w h strip dice ox0 ox1 px0 px1 by0 by1 labels <<<"$entry"
    play "$device" "$scripts/mode3.script" \
        "s/MIDDLE_X/$(calc "$w / 2")/g; s/DICE_Y/$dice/g; s/OPEN_X/$(calc "($ox0 + $ox1) / 2")/g;
         s/PLAY_X/$(calc "($px0 + $px1) / 2")/g; s/PRESS_Y/$(calc "$by0 + ($by1 - $by0) * 3 / 4")/g"
    check "$device mode 3 script runs" test $? -eq 0
    # The strip's first row: its paper's top 44 points, 10 % of the width in from each side.
    row="$(area "$(calc "$w / 10")" "$(calc "$w * 9 / 10")" "$(calc "$h - $strip + 1")" \
        "$(calc "$h - $strip + 45")" "$scale")"
    round_checks "$device mode 3" 3 "$row"
    check "$device: the play button's label reads before the start" \
        readable mode3-ready.png "$px0" "$px1" "$labels" "$scale"
    check "$device: the open button's label reads after the start" \
        readable mode3-dealt.png "$ox0" "$ox1" "$labels" "$scale"
    check "$device: the one-key shuffle button's label reads after the start" \
        readable mode3-dealt.png "$px0" "$px1" "$labels" "$scale"
    check "$device: the play button's label reads after the opening" \
        readable mode3-opened.png "$px0" "$px1" "$labels" "$scale"
    mkdir -p "$device" && mv mode3-*.png "$device/"
done

# The other modes on an iphone6 screen. The record strip's first row: screen points 38-337 x
# 578-622, at @2x.
strip="600x88+76+1156"
for mode in 4 1 2; do
    play iphone6 "$scripts/mode$mode.script"
    check "mode $mode script runs" test $? -eq 0
    round_checks "mode $mode" "$mode" "$strip"
done
# Mode 1: the stroke before the round left the screen as it was.
check "mode 1 stroke before the round wipes nothing" \
    test "$(difference mode1-ready.png mode1-stroked.png "" 3%)" -eq 0

finish_checks
