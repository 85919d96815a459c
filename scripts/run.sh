#!/usr/bin/env bash
# Installs what is missing, builds the program and the development server, and starts them: the
# program in a window, or, without a display, a short headless demo that writes screenshots of the
# screens into a folder (build/demo, or $PARTYGAME_DEMO_DIR) and prints their paths. Arguments go
# to the program (partygame --help lists them), except --no-server.
#
# The development server (build/partygame-devserver) plays the app server and the content server:
# the start-up ads, the dinner-party feed and its articles. It listens on 127.0.0.1:8080, where the
# shipped build settings look for it (or on $PARTYGAME_DEVSERVER_PORT, 0 for a free port); when
# that port is taken, on a free port. On a port other than 8080 the program is pointed at it
# through the build-setting overrides. It stops when the program ends. It is not started with
# --no-server, nor when PARTYGAME_SETTING_kDefaultApiBaseUrl or
# PARTYGAME_SETTING_kContentApiBaseUrl names other servers.
#
# PARTYGAME_PREBUILT_DIR=DIR runs the programs already built in DIR: nothing is installed or built.
set -euo pipefail
cd "$(dirname "$0")/.."

server=yes
args=()
for arg in "$@"; do
    if [ "$arg" = --no-server ]; then server=no; else args+=("$arg"); fi
done
if [ -n "${PARTYGAME_SETTING_kDefaultApiBaseUrl+set}${PARTYGAME_SETTING_kContentApiBaseUrl+set}" ]
then
    [ $server = yes ] && echo "The servers are set in PARTYGAME_SETTING_...: no development server."
    server=no
fi

build=${PARTYGAME_PREBUILT_DIR:-}
if [ -z "$build" ]; then
    build=build
    scripts/install-deps.sh
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    targets=(partygame)
    [ $server = yes ] && targets+=(partygame-devserver)
    cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
fi

# The program and the server end together, however this script ends.
app_pid=
devserver_pid=
log=
stop_all() {
    local pid
    for pid in $app_pid $devserver_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in $app_pid $devserver_pid; do wait "$pid" 2>/dev/null || true; done
    [ -z "$log" ] || rm -f "$log"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs the program with the arguments given until it ends, and answers its exit status.
run_program() {
    "$build/partygame" "$@" &
    app_pid=$!
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    return $status
}

if [ $server = yes ]; then
    log=$(mktemp)
    . devserver/start.sh
    shipped_port=8080
    port=${PARTYGAME_DEVSERVER_PORT:-$shipped_port}
    if ! start_devserver "$build/partygame-devserver" "$log" --port "$port"; then
        grep -q 'cannot listen' "$log" ||
            { echo "The development server did not start:"; cat "$log"; exit 1; }
        start_devserver "$build/partygame-devserver" "$log" ||
            { echo "The development server did not start:"; cat "$log"; exit 1; }
        echo "Port $port is taken (another development server?): this one listens on port" \
            "$devport."
    fi
    if [ "$devport" != $shipped_port ]; then
        # Every shipped address at port 8080, at the server's port instead.
        while IFS='=' read -r key value; do
            export "PARTYGAME_SETTING_$key=$value"
        done < <(awk -v from=":$shipped_port/" -v to=":$devport/" '
            /<key>/ { key = $0; gsub(/.*<key>|<\/key>.*/, "", key); next }
            /<string>/ && index($0, from) {
                value = $0; gsub(/.*<string>|<\/string>.*/, "", value)
                sub(from, to, value); print key "=" value
            }' resources/BuildSettings.plist)
    fi
    echo "Development server on http://127.0.0.1:$devport/ (sample ads and articles)"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    run_program "${args[@]}"
    exit
fi

echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running a short headless demo instead."
out=${PARTYGAME_DEMO_DIR:-build/demo}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/home" "$out"/*.png
# The demo's touches are in points of the default screen (iphone6, 375 x 667); its screenshots are
# numbered in the order they are taken.
{
    if [ $server = yes ]; then
        cat <<SCRIPT
# The start-up ad from the development server, the home menu once it has run its 3 seconds, the
# dinner-party feed, an article and its share panel, and back to the home menu.
wait 1
screenshot start-up-ad
wait 5
screenshot home-menu
tap 187 510
wait 2
screenshot feed
tap 187 110
wait 2
screenshot article
tap 350 42
wait 1
screenshot share-panel
tap 187 200
wait 1
tap 25 42
wait 1
tap 25 42
wait 1
SCRIPT
    else
        printf 'wait 6\nscreenshot home-menu\n'
    fi
    cat <<SCRIPT
# One round of the dice game in play mode 3 (the first-launch settings): start, hold the one-key
# shuffle button, peek, hold the open button until the ring round the cup is full; then the
# settings panel and the history of opened throws.
tap 187 216
wait 0.5
screenshot dice-game
tap 281 486
wait 0.5
press 281 486
wait 1
screenshot shuffling
release 281 486
wait 0.6
press 40 104
wait 0.3
screenshot peeking
release 40 104
press 93 486
wait 0.5
screenshot opening
wait 0.7
release 93 486
wait 1
screenshot opened
tap 350 42
wait 0.5
screenshot settings
tap 255 308
wait 1
screenshot history
SCRIPT
} | awk -v out="$out" '/^screenshot / { $0 = sprintf("screenshot %s/%02d-%s.png", out, ++n, $2) } 1' \
    >"$out/demo.script"
run_program --headless --home "$out/home" --script "$out/demo.script" "${args[@]}"
echo "Screenshots:"
for f in "$out"/*.png; do echo "  $f"; done
