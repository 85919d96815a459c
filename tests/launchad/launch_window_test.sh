#!/usr/bin/env bash
# Launches of the program in its window (under xvfb-run, real X input) against the development
# server, whose ads stay on screen for a minute so that a busy machine has time to look and tap:
# 1. no ad cached: the server's isnow ad is shown within the wait's limit (a launch that the machine
#    made too slow for it is tried again), and its impression ping reaches the server; a tap on it sends the click ping and opens its page in the in-app
#    browser; Done shows the home menu beneath; the ads and their pictures are cached;
# 2. the next launch shows a cached ad from its first frames, though the server answers late;
#    skip: the home menu;
# 3. no ad cached and a server that answers 4.5 seconds after the request: the launch picture
#    stays until more than 3 seconds have passed, then the home menu comes, and the isnow ad of
#    the late answer is never shown (the wait ended within its limit of 3.5 to 4 seconds).
# Every wait is for an event (a frame, a log line, a pixel), never a bet on real time.
# Screenshots are left in OUTPUT_DIR.
#
#   launch_window_test.sh PARTYGAME DEVSERVER AD_CACHE_DUMP OUTPUT_DIR
#
# Exit status 77 (skipped) when xvfb-run is missing.
set -euo pipefail

program=$1
devserver=$2
dump=$3
out=$4

. "$(dirname "$0")/../kit/host/desktop_test_lib.sh"

use_closed_servers
export PARTYGAME_HOST_EVENTS=1

blue="29,78,216"   # the middle of ad 501's picture (and of its page)
green="5,150,105"  # the middle of ad 502's picture
red="182,28,34"    # the home menu's dice entry

# Starts the development server with log $1 and options $2...; the app server is then its own.
start_devserver() {
    local log=$1
    shift
    "$devserver" --port 0 "$@" >"$log" 2>&1 &
    pids+=($!)
    devserver_pid=$!
    wait_for '^port [0-9]+' "$log" 10
    export PARTYGAME_SETTING_kDefaultApiBaseUrl="http://127.0.0.1:$(awk '/^port/ { print $2; exit }' "$log")/api/"
}

# Starts the program on home $1 with log $2 and waits for its window; $started is the time it was
# started (nanoseconds).
launch_app() {
    started=$(date +%s%N)
    "$program" --home "$1" --device iphone6 >"$2" 2>&1 &
    pids+=($!)
    app_pid=$!
    wait_for_window "$2"
    host_log=$2
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

is_ad() { near "$1" "$blue" || near "$1" "$green"; }

# ---- 1. No cache: the server's ad within the limit.
# Whether the list and its picture come within the wait's 3.5 to 4 seconds from the start is up to
# the machine: on a busy one the home menu may come first, as it should once the limit has passed.
# Then the launch is tried again with a fresh home, a few times at most.
start_devserver server1.log --ad-seconds 60
for attempt in 1 2 3 4 5; do
    home="$out/home/app-$attempt"
    launch_app "$home" app1.log
    deadline=$((SECONDS + 30))
    while :; do
        shot 1-ad.png
        is_ad "$(pixel 1-ad.png "$(wx 187)" "$(wy 333)")" && break 2
        if near "$(pixel 1-ad.png "$(wx 187)" "$(wy 250)")" "$red"; then
            waited=$((($(date +%s%N) - started) / 1000000))
            [ "$waited" -ge 3000 ] || fail "no ad, and the home menu came ${waited} ms after the start"
            echo "attempt $attempt: the ad did not come within the wait's limit; launching again"
            break
        fi
        [ $SECONDS -lt $deadline ] || fail "1-ad.png: neither the ad nor the home menu came"
        wait_for_output app1.log
    done
    stop "$app_pid"
    [ "$attempt" -lt 5 ] || fail "in $attempt launches the ad never came within the wait's limit"
done
check_shot 1-ad.png 187 333 "$blue"
ping='kind=show&ggid=501&time=[0-9]{10}&codeid=[^& ]+&uid=&appid=[^& ]+&resolution=750x1334'
wait_for "GET /api/ads/ping\?$ping 204" server1.log 10
grep -q 'POST /api/app/index 200 appid=.* type=3' server1.log || fail "the ad list was not asked for"

tap 187 333
wait_for "GET /api/ads/ping\?${ping/show/click} 204" server1.log 10
wait_for 'desktop host: web view .*/site/ads/501.html title "骰子之夜"' app1.log 30
shot_until 2-page.png 187 333 "$blue" 20
tap 38 42  # Done, at the left of the browser's bar
shot_until 3-home.png 187 250 "$red" 20
check_shot 3-home.png 187 250 "$red"

# The update keeps both start-up ads with their pictures.
deadline=$((SECONDS + 20))
until [ "$("$dump" "$home" | tr '\n' ' ')" = "501 picture 502 picture " ]; do
    [ $SECONDS -lt $deadline ] || fail "the ad cache holds: $("$dump" "$home" | tr '\n' ' ')"
    wait_for_output app1.log
done
stop "$app_pid"
stop "$devserver_pid"

# ---- 2. A cached ad from the first frames, though the server answers late; skip.
start_devserver server2.log --ad-delay 6 --ad-seconds 60
launch_app "$home" app2.log
shot 4-cached.png
got=$(pixel 4-cached.png "$(wx 187)" "$(wy 333)")
is_ad "$got" || fail "the first frames show $got, not a cached ad"
tap 330 44  # skip, at the top right
shot_until 5-skipped.png 187 250 "$red" 5
stop "$app_pid"
stop "$devserver_pid"

# ---- 3. No cache and a slow server: the home menu once the limit has passed, and no ad.
start_devserver server3.log --ad-delay 4.5 --ad-seconds 60
launch_app "$out/home/fresh" app3.log
deadline=$((SECONDS + 20))
while :; do
    shot 6-slow.png
    got=$(pixel 6-slow.png "$(wx 187)" "$(wy 250)")
    near "$got" "$red" && break
    is_ad "$(pixel 6-slow.png "$(wx 187)" "$(wy 333)")" && fail "an ad was shown"
    [ $SECONDS -lt $deadline ] || fail "the home menu did not come"
    wait_for_output app3.log
done
waited=$((($(date +%s%N) - started) / 1000000))
[ "$waited" -ge 3000 ] || fail "the home menu came ${waited} ms after the start, before the limit"
check_shot 6-slow.png 187 250 "$red"
# The late answer's isnow ad and its picture come, and change nothing on screen.
wait_for 'POST /api/app/index 200' server3.log 20
wait_for 'GET /site/ads/501.svg 200' server3.log 20
wait_for_output app3.log 2
shot 7-after-answer.png
check_shot 7-after-answer.png 187 250 "$red"

echo "start-up ad window test passed; screenshots in $out"
