#!/usr/bin/env bash
# The desktop host in a real X window (under xvfb-run), driven with real X input events.
#
#   desktop_host_test.sh DRIVER PAGE_SERVER OUTPUT_DIR
#
# Starts DRIVER (the test app in the desktop host), waits for its window and then: takes a
# screenshot of the first screen, clicks its button and sees the second screen slide in, drags
# off a button and sees the touch end outside it, sends the shake key and sees the shake and the
# vibration, opens a page served on 127.0.0.1 in a web view and sees its title, the cookie the app
# put in its jar arrive at the server and the page's own cookies come back into the jar, and the
# page's green drawn over the screen. Screenshots are left in OUTPUT_DIR.
#
# The X screen is DESKTOP_HOST_TEST_SCREEN (default 1280x1024x24); with GDK_SCALE=2 the window is
# drawn at twice the pixels. Exit status 77 (skipped) when xvfb-run is missing.
set -euo pipefail

driver=$1
server=$2
out=$3

. "$(dirname "$0")/desktop_test_lib.sh"

# ---- Start ----
start_page_server "$server"

"$driver" --device iphone6 --url "$url" --cookie fromJar=1 >driver.log 2>&1 &
pids+=($!)
wait_for_window driver.log
host_log=driver.log
[ "$sw" -eq 375 ] && [ "$sh" -eq 667 ] || fail "the iphone6 screen is shown ${sw}x${sh}"
orange="255,140,0"
blue="25,76,229"
green="0,192,0"
white="255,255,255"

# Screen A, then a click on its button: screen B.
shot 1-screen-a.png
check_shot 1-screen-a.png 20 20 "$orange"
tap 187 333
wait_for 'driver: Screen B shown' driver.log 30
shot_until 2-screen-b.png 20 20 "$blue" 30
check_shot 2-screen-b.png 20 20 "$blue"

# A drag that leaves the window ends the touch outside the button: no action.
xdotool mousemove --window "$wid" "$(wx 187)" "$(wy 333)" mousedown 1
xdotool mousemove --window "$wid" "$(wx 187)" "$(wy 300)"
xdotool mousemove --window "$wid" "$(wx 187)" "$(((cy + sh + 40) * scale))"
xdotool mouseup 1
wait_for 'driver: touch up outside on Screen B' driver.log 30
grep -q 'driver: page opening' driver.log && fail "a drag off the button opened the page"

# The shake key: the app's shake, and its vibration's jiggle.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+s
wait_for 'driver: shake 1' driver.log 30
wait_for 'desktop host: vibrate' driver.log 30
shot 3-shaken.png
check_shot 3-shaken.png 187 640 "$blue"

# The page in the in-app browser: title, cookies both ways, and the page over the screen.
tap 187 333
wait_for 'driver: browser shown' driver.log 60
wait_for 'desktop host: web view title .* "Local Test Page"' driver.log 60
wait_for 'desktop host: web view finished' driver.log 60
# The engine paints the page a moment after it has loaded.
shot_until 4-page.png 187 333 "$green" 60
check_shot 4-page.png 187 333 "$green"
grep -Eq "server: GET /page.html 200 cookie: .*fromJar=1" server.log ||
    fail "the jar's cookie did not reach the page"

# Cookies that the page set come back into the jar, and the browser takes the page's title
# (each shake writes them out; the first also puts an alert over the page).
deadline=$((SECONDS + 60))
until grep -E 'driver: jar .*fromPage=1' driver.log | grep -q 'fromScript=2'; do
    [ $SECONDS -lt $deadline ] || fail "the page's cookies did not come back into the jar"
    xdotool key ctrl+s
    wait_for_output driver.log
done
wait_for 'driver: browser title "Local Test Page"' driver.log 30

# The alert is drawn over the page (a picture of the page stands in for it meanwhile), and the
# page comes back when the alert goes.
wait_for 'driver: alert shown' driver.log 30
shot_until 5-alert.png 187 333 "$white" 30
shot_settled 5-alert.png
check_shot 5-alert.png 187 333 "$white"
tap 187 366
shot_until 6-page-again.png 187 333 "$green" 30
check_shot 6-page-again.png 187 333 "$green"

echo "desktop host window test passed; screenshots in $out"
