#!/bin/bash
# One round of the dice game in each play mode, played by the program itself (headless) from the
# scripts beside this file: each round ends with exactly one throw in the record store, of the
# first-launch dice count, and the screenshot after the opening shows the throw on the strip,
# which was empty before.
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

# The number of pixels in which two screenshots differ, within the crop geometry $3 when given.
difference() {
    convert "$1" ${3:+-crop "$3" +repage} a.png
    convert "$2" ${3:+-crop "$3" +repage} b.png
    compare -metric AE a.png b.png null: 2>&1 | awk '{ print int($1) }'
}
# The record strip's first row: screen points 38-337 x 578-622, at @2x.
strip="600x88+76+1156"

for mode in 3 4 1 2; do
    home="$work/home$mode"
    "$program" --headless --device iphone6 --home "$home" --script "$scripts/mode$mode.script" \
        2>"mode$mode.err"
    check "mode $mode script runs" test $? -eq 0
    records="$("$dump" "$home")"
    check "mode $mode stores one throw" test "$(wc -l <<<"$records")" -eq 1
    check "mode $mode throw has five dice" grep -Eq '^[1-6](,[1-6]){4}$' <<<"$records"
    for shot in ready dealt opened; do
        check "mode $mode screenshot $shot" test -s "mode$mode-$shot.png"
    done
    check "mode $mode strip shows the throw" \
        test "$(difference "mode$mode-dealt.png" "mode$mode-opened.png" "$strip")" -gt 2000
    check "mode $mode ready and dealt screens differ" \
        test "$(difference "mode$mode-ready.png" "mode$mode-dealt.png")" -gt 2000
done

finish_checks
