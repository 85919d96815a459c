#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in a window. Without a display it
# says so and runs a short headless demo instead, which writes screenshots of the screens into a
# folder (build/demo, or $PARTYGAME_DEMO_DIR) and prints their paths. Arguments go to the program
# (partygame --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target partygame

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/partygame "$@"
fi

echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running a short headless demo instead."
out=${PARTYGAME_DEMO_DIR:-build/demo}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/home" "$out"/*.png
cat >"$out/demo.script" <<EOF
# The first screen after start-up, what the home menu's first entry opens, and a shake there.
wait 6
screenshot $out/1-home-menu.png
tap 187 216
wait 2
screenshot $out/2-first-entry.png
shake
wait 3
screenshot $out/3-shaken.png
EOF
build/partygame --headless --home "$out/home" --script "$out/demo.script" "$@"
echo "Screenshots:"
for f in "$out"/*.png; do echo "  $f"; done
