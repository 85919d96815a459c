#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in a window. Without a display it
# says so and runs a short headless demo instead, which writes screenshots of the screens into a
# folder (build/demo, or $PARTYGAME_DEMO_DIR) and prints their paths. Arguments go to the program
# (partygame --help lists them).
#
# --demo (first argument) also starts the development server (build/partygame-devserver) on a free
# port and points the app's servers at it through the build-setting overrides, so that the
# dinner-party feed shows its sample articles; the server stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=no
if [ "${1:-}" = "--demo" ]; then
    demo=yes
    shift
fi
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(partygame)
[ $demo = yes ] && targets+=(partygame-devserver)
cmake --build build -j"$(nproc)" --target "${targets[@]}"

if [ $demo = yes ]; then
    log=$(mktemp)
    . devserver/start.sh
    trap 'kill "${devserver_pid:-}" 2>/dev/null || true; rm -f "$log"' EXIT
    start_devserver build/partygame-devserver "$log" ||
        { echo "the development server did not start:"; cat "$log"; exit 1; }
    port=$devport
    echo "Development server on http://127.0.0.1:$port/"
    # The content site is reached as "localhost", within the cookie domain of its articles.
    export PARTYGAME_SETTING_kDefaultApiBaseUrl="http://127.0.0.1:$port/api/"
    export PARTYGAME_SETTING_kContentApiBaseUrl="http://localhost:$port/cms/"
    export PARTYGAME_SETTING_kContentCookieDomain=".localhost"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    build/partygame "$@"
    exit
fi

echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running a short headless demo instead."
out=${PARTYGAME_DEMO_DIR:-build/demo}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/home" "$out"/*.png
if [ $demo = yes ]; then
    cat >"$out/demo.script" <<SCRIPT
# The start-up ad from the development server, the home menu once it has run its 3 seconds, the
# dinner-party feed, an article and its share panel.
wait 1
screenshot $out/1-start-up-ad.png
wait 5
screenshot $out/2-home-menu.png
tap 187 510
wait 2
screenshot $out/3-feed.png
tap 187 110
wait 2
screenshot $out/4-article.png
tap 350 42
wait 1
screenshot $out/5-share-panel.png
SCRIPT
else
# The demo's touches are in points of the default screen (iphone6, 375 x 667).
cat >"$out/demo.script" <<EOF
# The home menu, then one round of the dice game in play mode 3 (the first-launch settings): start,
# hold the one-key shuffle button, peek, hold the open button until the ring round the cup is full;
# then the settings panel and the history of opened throws.
wait 6
screenshot $out/1-home-menu.png
tap 187 216
wait 0.5
screenshot $out/2-dice-game.png
tap 281 486
wait 0.5
press 281 486
wait 1
screenshot $out/3-shuffling.png
release 281 486
wait 0.6
press 40 104
wait 0.3
screenshot $out/4-peeking.png
release 40 104
press 93 486
wait 0.5
screenshot $out/5-opening.png
wait 0.7
release 93 486
wait 1
screenshot $out/6-opened.png
tap 350 42
wait 0.5
screenshot $out/7-settings.png
tap 255 308
wait 1
screenshot $out/8-history.png
EOF
fi
build/partygame --headless --home "$out/home" --script "$out/demo.script" "$@"
echo "Screenshots:"
for f in "$out"/*.png; do echo "  $f"; done
