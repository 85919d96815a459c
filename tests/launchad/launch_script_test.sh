#!/usr/bin/env bash
# Launches of the program, headless, against the development server with an ad database that is
# no database (a text file) or another program's SQLite file (a table of the ads' name with other
# columns): the server's ad is shown, then the home menu comes, and the cache is made anew with
# both start-up ads and their pictures. Screenshots are left in OUTPUT_DIR.
#
#   launch_script_test.sh PARTYGAME DEVSERVER AD_CACHE_DUMP OUTPUT_DIR
#
# Exit status 77 (skipped) when ImageMagick is missing.
set -u

program=$1
devserver=$2
dump=$3
out=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v convert >/dev/null || { echo "ImageMagick is missing: skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
cd "$out"
. "$here/../support/checks.sh"
. "$here/../../devserver/start.sh"
trap 'kill "${devserver_pid:-}" 2>/dev/null || true' EXIT
start_devserver "$devserver" devserver.log || { echo "FAILED: the development server did not start"; exit 1; }

blue="29,78,216"   # the middle of ad 501's picture
red="182,28,34"    # the home menu's dice entry

cat >launch.script <<SCRIPT
wait 1
screenshot $out/SHOT-ad.png
wait 4
screenshot $out/SHOT-home.png
SCRIPT

for case in damaged foreign; do
    home="$out/$case"
    mkdir -p "$home/Documents"
    if [ "$case" = damaged ]; then
        echo "these bytes are no database" >"$home/Documents/AdDatabase.sqlite"
    else
        "$dump" --foreign "$home"
    fi
    sed "s/SHOT/$case/" launch.script >"$case.script"
    PARTYGAME_SETTING_kDefaultApiBaseUrl="http://127.0.0.1:$devport/api/" \
        "$program" --headless --device iphone6 --home "$home" --script "$case.script" >"$case.log" 2>&1
    check "$case: the run ends well" test $? -eq 0
    check "$case: the server's ad is shown" near "$(pixel "$case-ad.png" 374 666)" "$blue"
    check "$case: then the home menu" near "$(pixel "$case-home.png" 374 500)" "$red"
    check "$case: the cache is made anew" test "$("$dump" "$home" | tr '\n' ' ')" = "501 picture 502 picture "
done
finish_checks
