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
# Exit status 77 (skipped) when xvfb-run is missing.
set -euo pipefail

driver=$1
server=$2
out=$3

if [ -z "${DESKTOP_HOST_TEST_DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: skipped"; exit 77; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env DESKTOP_HOST_TEST_DISPLAY=1 "$0" "$@"
fi

rm -rf "$out"
mkdir -p "$out"
cd "$out"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CACHE_HOME="$out/home/cache"
mkdir -p "$HOME"

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    echo "---- driver log"
    cat driver.log 2>/dev/null || true
    echo "---- server log"
    cat server.log 2>/dev/null || true
    exit 1
}

# Waits (polling, up to $3 seconds) until file $2 has a line matching the extended regex $1.
wait_for() {
    local pattern=$1 file=$2 limit=${3:-20}
    local deadline=$((SECONDS + limit))
    until grep -Eq -- "$pattern" "$file" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "no line /$pattern/ in $file within ${limit}s"
        sleep 0.05
    done
}

# The colour of a pixel of a picture as "r,g,b" (0-255).
pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# Whether colour "r,g,b" $1 is within 40 of each part of "r,g,b" $2.
near() {
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, ","); split(b, y, ",");
        for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < -40 || d > 40) exit 1 } }'
}

# Window coordinates of a screen point (points).
wx() { awk -v p="$1" -v z="$zoom" -v o="$cx" 'BEGIN { printf "%d", o + p * z }'; }
wy() { awk -v p="$1" -v z="$zoom" -v o="$cy" 'BEGIN { printf "%d", o + p * z }'; }

shot() {
    import -window "$wid" "$1" || fail "no screenshot $1"
}

# Checks a screenshot: it holds the whole screen, the screen is not one colour, and the screen
# point ($2, $3) has colour $4.
check_shot() {
    local file=$1
    local width height
    width=$(identify -format %w "$file")
    height=$(identify -format %h "$file")
    [ "$width" -ge $((cx + sw)) ] && [ "$height" -ge $((cy + sh)) ] ||
        fail "$file is ${width}x${height}, too small for the ${sw}x${sh} screen at $cx,$cy"
    convert "$file" -crop "${sw}x${sh}+${cx}+${cy}" +repage "screen-$file"
    [ "$(identify -format %w "screen-$file")" -eq "$sw" ] || fail "screen-$file has the wrong width"
    local colours
    colours=$(identify -format %k "screen-$file")
    [ "$colours" -gt 1 ] || fail "$file looks blank (one colour)"
    local got
    got=$(pixel "$file" "$(wx "$2")" "$(wy "$3")")
    near "$got" "$4" || fail "$file: point $2,$3 is $got, expected about $4"
}

# ---- Start ----
"$server" >server.log 2>&1 &
pids+=($!)
wait_for '^port [0-9]+' server.log 10
port=$(awk '/^port/ { print $2; exit }' server.log)
url="http://127.0.0.1:$port/page.html"

"$driver" --device iphone6 --url "$url" --cookie srctype=ios746 >driver.log 2>&1 &
pids+=($!)
wait_for 'desktop host: shown window' driver.log 30
line=$(grep -m1 'desktop host: shown window' driver.log)
# "desktop host: shown window 0x... screen NAME WxH at X,Y zoom Z scale S"
wid=$(echo "$line" | awk '{ print $5 }')
size=$(echo "$line" | awk '{ print $8 }')
at=$(echo "$line" | awk '{ print $10 }')
zoom=$(echo "$line" | awk '{ print $12 }')
sw=${size%x*}
sh=${size#*x}
cx=${at%,*}
cy=${at#*,}
[ "$sw" -eq 375 ] && [ "$sh" -eq 667 ] || fail "the iphone6 screen is shown ${sw}x${sh}"
orange="255,140,0"
blue="25,76,229"
green="0,192,0"

# Screen A, then a click on its button: screen B.
shot 1-screen-a.png
check_shot 1-screen-a.png 20 20 "$orange"
xdotool mousemove --window "$wid" "$(wx 187)" "$(wy 333)" click 1
wait_for 'driver: Screen B shown' driver.log 10
shot 2-screen-b.png
check_shot 2-screen-b.png 20 20 "$blue"

# A drag that leaves the window ends the touch outside the button: no action.
xdotool mousemove --window "$wid" "$(wx 187)" "$(wy 333)" mousedown 1
xdotool mousemove --window "$wid" "$(wx 187)" "$(wy 300)"
xdotool mousemove --window "$wid" "$(wx 187)" "$((cy + sh + 40))"
xdotool mouseup 1
wait_for 'driver: touch up outside on Screen B' driver.log 10
grep -q 'driver: page opening' driver.log && fail "a drag off the button opened the page"

# The shake key: the app's shake, and its vibration's jiggle.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+s
wait_for 'driver: shake 1' driver.log 10
wait_for 'desktop host: vibrate' driver.log 10
shot 3-shaken.png
check_shot 3-shaken.png 187 640 "$blue"

# The page in the in-app browser: title, cookies both ways, and the page over the screen.
xdotool mousemove --window "$wid" "$(wx 187)" "$(wy 333)" click 1
wait_for 'driver: browser shown' driver.log 20
wait_for 'desktop host: web view title .* "Local Test Page"' driver.log 30
wait_for 'desktop host: web view finished' driver.log 30
grep -Eq "server: GET /page.html 200 cookie: .*srctype=ios746" server.log ||
    fail "the jar's cookie did not reach the page"
# Cookies that the page set come back into the jar, and the browser takes the page's title
# (each shake writes them out).
deadline=$((SECONDS + 15))
until grep -E 'driver: jar .*fromPage=1' driver.log | grep -q 'fromScript=2'; do
    [ $SECONDS -lt $deadline ] || fail "the page's cookies did not come back into the jar"
    xdotool key ctrl+s
    sleep 0.2
done
wait_for 'driver: browser title "Local Test Page"' driver.log 5
# The engine paints the page a moment after it has loaded.
deadline=$((SECONDS + 20))
while :; do
    shot 4-page.png
    got=$(pixel 4-page.png "$(wx 187)" "$(wy 333)")
    near "$got" "$green" && break
    [ $SECONDS -lt $deadline ] || fail "the page is not shown over the screen (got $got)"
    sleep 0.2
done
check_shot 4-page.png 187 333 "$green"

echo "desktop host window test passed; screenshots in $out"
