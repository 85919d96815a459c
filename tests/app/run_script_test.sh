#!/bin/bash
# scripts/run.sh without a display, on the programs already built: by default it starts the
# development server, so that the headless demo shows the start-up ad and the feed's articles;
# with --no-server it goes straight to the home menu. With its port taken, the server runs on
# another port that the program is pointed at. Nothing it started is left running when it ends.
# The server never listens on the shipped port 8080 here, which a developer's server may hold.
#
#   run_script_test.sh REPOSITORY BUILD_DIR
set -u
root=$1
build=$2
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder"; rm -rf "$work"' EXIT
. "$root/tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY PARTYGAME_SETTING_kDefaultApiBaseUrl \
    PARTYGAME_SETTING_kContentApiBaseUrl
export PARTYGAME_PREBUILT_DIR=$build PARTYGAME_DEVSERVER_PORT=0

# Runs run.sh in a session of its own with the arguments given, its output in $work/$name.out and
# its screenshots in $work/$name; checks that it ended well and left no process of the session.
run() {
    local name=$1
    shift
    PARTYGAME_DEMO_DIR="$work/$name" setsid --wait bash -c 'echo $$ >"$1"; exec "${@:2}"' _ \
        "$work/$name.session" "$root/scripts/run.sh" "$@" >"$work/$name.out" 2>&1
    check "$name: exits 0" test $? -eq 0
    check "$name: leaves nothing running" test -z "$(ps -o pid=,args= -s "$(cat "$work/$name.session")")"
}

# Screen point ($2, $3) of screenshot $1 (the iphone6 screen, 2 pixels a point) is near colour $4.
point_is() {
    near "$(pixel "$1" $(($2 * 2)) $(($3 * 2)))" "$4"
}

ad_blue="29,78,216"
first_thumbnail="255,154,90"
menu_red="41,13,14"

run default
check "default: starts the development server" grep -Eq '^Development server on http://127\.0\.0\.1:[0-9]+/' "$work/default.out"
check "default: the start-up ad comes first" point_is "$work/default/01-start-up-ad.png" 20 300 "$ad_blue"
check "default: the feed shows the articles" point_is "$work/default/03-feed.png" 20 76 "$first_thumbnail"
check "default: no lines of the sound system" test -z "$(grep 'ALSA lib' "$work/default.out")"

run no-server --no-server
check "--no-server: no development server" test -z "$(grep -i 'development server' "$work/no-server.out")"
check "--no-server: the home menu comes first" point_is "$work/no-server/01-home-menu.png" 20 300 "$menu_red"

# The server's port held by another development server.
"$build/partygame-devserver" --port 0 >"$work/holder.log" 2>&1 &
holder=$!
until grep -q '^port' "$work/holder.log" || ! kill -0 "$holder" 2>/dev/null; do
    read -r _ < <(timeout 0.5 tail -n 0 -F "$work/holder.log" 2>/dev/null) || true
done
taken=$(awk '/^port/ { print $2; exit }' "$work/holder.log")
PARTYGAME_DEVSERVER_PORT=$taken run taken
check "port taken: says so" grep -q "^Port $taken is taken" "$work/taken.out"
check "port taken: the feed shows the articles" point_is "$work/taken/03-feed.png" 20 76 "$first_thumbnail"
check "port taken: nothing asked of the server holding it" test "$(grep -c 'devserver: \(GET\|POST\) ' "$work/holder.log")" -eq 0

finish_checks
