#!/usr/bin/env bash
# The program itself in the desktop host, under xvfb-run, driven with real X input events.
#
#   desktop_app_test.sh PARTYGAME PAGE_SERVER OUTPUT_DIR
#
# Launches the program as if for a push notification that opens a page served on 127.0.0.1 (the
# servers it talks to all point at a closed loopback port). Then: the page opens in the in-app
# browser (after a click on the confirm button of the alert asking about it, when the app asks),
# its title reaches the browser and its green is drawn over the screen; 完成 (done) closes it, back
# to the home menu; the shake key reaches the app's window. Each step takes a screenshot (left in OUTPUT_DIR)
# and checks that it shows the whole screen and is not blank.
#
# The X screen is DESKTOP_HOST_TEST_SCREEN (default 1280x1024x24); with GDK_SCALE=2 the window is
# drawn at twice the pixels. Exit status 77 (skipped) when xvfb-run is missing.
set -euo pipefail

program=$1
server=$2
out=$3

. "$(dirname "$0")/desktop_test_lib.sh"

start_page_server "$server"

use_closed_servers
export PARTYGAME_HOST_EVENTS=1
export PARTYGAME_LAUNCH_OPTIONS="{\"remoteNotification\": {\"aps\": {\"alert\": \"Local page\"},
    \"pushtype\": 1, \"weburl\": \"$url\", \"title\": \"Pushed page\"}}"

start_app "$program" "$out/home/app"
# The window is drawn with Cairo alone: on X the toolkit is told to leave OpenGL alone, so no GL
# driver is mapped (the web page below still shows).
if [ -z "${GDK_GL:-}${GDK_BACKEND:-}${WAYLAND_DISPLAY:-}" ] &&
    [ ! -e "${XDG_RUNTIME_DIR:-/nonexistent}/wayland-0" ]; then
    ! grep -qE 'libGLX|_dri\.so' "/proc/$app_pid/maps" || fail "the program mapped an OpenGL driver"
fi
# Once what the program shows comes to rest, the host says so (screenshots that wait for a
# settled screen rely on it).
wait_for 'desktop host: still' app.log 60
white="255,255,255"
green="0,192,0"
red="226,50,56"  # the home menu's red-envelope entry, at 187,333

# The app asks first in an alert in the middle of the screen when it is already active (its
# confirm button is the right one of the two at its foot); otherwise the page opens at once.
deadline=$((SECONDS + 90))
confirmed=no
while :; do
    shot 2-page.png
    got=$(pixel 2-page.png "$(wx 187)" "$(wy 320)")
    near "$got" "$green" && break
    if [ $confirmed = no ] && near "$got" "$white"; then
        # The alert has come to rest before its button is clicked.
        shot_settled 1-alert.png
        check_shot 1-alert.png 187 320 "$white"
        tap 255 366
        confirmed=yes
    fi
    [ $SECONDS -lt $deadline ] || fail "neither the page nor the alert asking for it came up"
    wait_for_output app.log
done
wait_for 'desktop host: web view title .* "Local Test Page"' app.log 60
check_shot 2-page.png 187 333 "$green"

# 完成 (done), at the left of the browser's bar: back to the home menu.
tap 38 42
deadline=$((SECONDS + 30))
while :; do
    shot 3-home.png
    got=$(pixel 3-home.png "$(wx 187)" "$(wy 333)")
    near "$got" "$green" || near "$got" "$white" || break
    [ $SECONDS -lt $deadline ] || fail "the browser did not close"
done
shot_settled 3-home.png
check_shot 3-home.png 187 333 "$red"
[ "$(screen_difference 2-page.png 3-home.png)" -gt $((sw * sh * scale * scale / 4)) ] ||
    fail "the screen after Done looks like the page"

# The shake key reaches the app: the home menu's window gets it (no screen of the menu takes
# shakes), and the app goes on showing the menu.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+s
wait_for 'desktop host: shake to the key window' app.log 30
kill -0 "$app_pid" || fail "the app ended after the shake"
shot 4-shaken.png
check_shot 4-shaken.png 187 333 "$red"

echo "program window test passed; screenshots in $out"
