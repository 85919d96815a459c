#!/bin/bash
# The program end to end, headless: a script enters the red-envelope game from the home menu and
# plays a one-player and a two-player game on a seeded random sequence, tapping where envelopes
# rise, to the end by time. Screenshots just before and just after the end show the game still
# running with envelopes scored (the bars of the score headers, the pause button undimmed), then
# the overlay with every player's result line. Two runs of one script on one seed give the same
# screenshots, byte for byte. Exit status 77 (skipped) without ImageMagick.
set -u
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v convert >/dev/null || { echo "ImageMagick is missing: skipped"; exit 77; }
. "$(dirname "$0")/../support/checks.sh"

# Every server the app talks to is a closed port on this machine; no app server, so the start-up
# screen asks for no ad and hands over at once.
export PARTYGAME_SETTING_kDefaultApiBaseUrl=""
export PARTYGAME_SETTING_kContentApiBaseUrl="http://127.0.0.1:9/"
export PARTYGAME_SETTING_kInstallReportUrl="http://127.0.0.1:9/install"

# The colour "r,g,b" of a pixel of a screenshot, at a screen point (the iphone6 screen is drawn at
# twice its points); near: tests/support/checks.sh.
pixel() {
    convert "$1" -format "%[fx:int(255*p{$(($2 * 2)),$(($3 * 2))}.r)],%[fx:int(255*p{$(($2 * 2)),$(($3 * 2))}.g)],%[fx:int(255*p{$(($2 * 2)),$(($3 * 2))}.b)]" info:
}
# The number of pixels in the gold of the result's number in a band 50 points high from screen y $2.
gold_in_band() {
    convert "$1" -crop "750x100+0+$(($2 * 2))" +repage -fuzz 12% -fill white -opaque '#FFB902' \
        -fill black +opaque white -format "%[fx:int(mean*w*h)]" info:
}
bright() {  # the pause button's white bars, not dimmed by the overlay
    near "$(pixel "$1" 21 642)" "255,255,255"
}
dimmed() {
    near "$(pixel "$1" 21 642)" "127,127,127"
}
ge() { test "$1" -ge "$2"; }
lt() { test "$1" -lt "$2"; }

# play PLAYERS: writes the script, runs it, leaves ready.png, running.png and over.png in $work/PLAYERS.
play() {
    local players=$1 out="$work/$1"
    local xs=(47 141 234 328)
    mkdir -p "$out"
    {
        echo "wait 5"                # start-up, to the home menu
        echo "tap 187 365"           # the red-envelope entry
        echo "wait 0.5"
        if [ "$players" = 1 ]; then echo "tap 187 374"; else echo "tap 187 478"; fi
        echo "wait 0.5"
        echo "screenshot $out/ready.png"
        echo "tap 124 333"           # start
        for i in $(seq 0 57); do     # a tap every half second, column after column
            echo "wait 0.5"
            local x=${xs[$((i % 4))]}
            if [ "$players" = 1 ] || [ $((i % 2)) = 0 ]; then echo "tap $x 450"; else echo "tap $x 220"; fi
        done
        echo "wait 0.5"              # 29.5 s into the game
        echo "screenshot $out/running.png"
        echo "wait 1"                # 30.5 s: over
        echo "screenshot $out/over.png"
    } >"$out/script.txt"
    "$program" --headless --device iphone6 --home "$out/home" --random-seed 42 \
        --script "$out/script.txt"
    check "$players player(s): the script runs" test $? -eq 0
}

play 1
check "one player: ready under the overlay" dimmed "$work/1/ready.png"
check "one player: still running at 29.5 s" bright "$work/1/running.png"
check "one player: envelopes scored" near "$(pixel "$work/1/running.png" 1 10)" "255,187,0"
check "one player: over at 30.5 s" dimmed "$work/1/over.png"
check "one player: the result line" ge "$(gold_in_band "$work/1/over.png" 450)" 1000
check "one player: no upper result line" lt "$(gold_in_band "$work/1/over.png" 176)" 100

play 2
check "two players: still running at 29.5 s" bright "$work/2/running.png"
check "two players: the lower player scored" near "$(pixel "$work/2/running.png" 1 340)" "255,187,0"
check "two players: the upper player scored" near "$(pixel "$work/2/running.png" 373 326)" "255,95,1"
check "two players: over at 30.5 s" dimmed "$work/2/over.png"
check "two players: the lower result line" ge "$(gold_in_band "$work/2/over.png" 450)" 1000
check "two players: the upper result line" ge "$(gold_in_band "$work/2/over.png" 176)" 1000

# Two runs of one script on seed 7, each from a fresh home, taps and all: the same pixels.
replay() {
    local out="$work/replay/$1"
    mkdir -p "$out"
    {
        echo "wait 5"
        echo "tap 187 365"
        echo "wait 0.5"
        echo "tap 187 374"
        echo "wait 0.5"
        echo "tap 124 333"
        echo "wait 1.3"
        echo "screenshot $out/a.png"
        echo "tap 141 450"
        echo "tap 234 450"
        echo "wait 0.7"
        echo "screenshot $out/b.png"
        echo "wait 2.35"
        echo "screenshot $out/c.png"
    } >"$out/script.txt"
    "$program" --headless --device iphone6 --home "$out/home" --random-seed 7 \
        --script "$out/script.txt"
    check "replay $1: the script runs" test $? -eq 0
}
replay first
replay second
for shot in a b c; do
    check "replay: screenshot $shot the same in both runs" \
        cmp -s "$work/replay/first/$shot.png" "$work/replay/second/$shot.png"
done

finish_checks
