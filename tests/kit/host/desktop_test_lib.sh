# Shared by the desktop host's window tests (source it, with the script's arguments still in
# place): the script started again under xvfb-run (on the X screen DESKTOP_HOST_TEST_SCREEN,
# default 1280x1024x24; exit status 77, skipped, when xvfb-run is missing), a fresh output folder
# and home, clean-up of the programs started, waiting on log lines, screenshots and pixel checks.
#
# Expects $out (the output folder). After wait_for_window: $wid, the screen's size $sw x $sh and
# place $cx,$cy in the window (logical pixels), $zoom (logical pixels per point) and $scale
# (device pixels per logical pixel, as GDK_SCALE sets it); X events and screenshots are in device
# pixels.
test_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${DESKTOP_HOST_TEST_DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: skipped"; exit 77; }
    exec xvfb-run -a -s "-screen 0 ${DESKTOP_HOST_TEST_SCREEN:-1280x1024x24}" \
        env DESKTOP_HOST_TEST_DISPLAY=1 "$0" "$@"
fi

rm -rf "$out"
mkdir -p "$out"
cd "$out"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CACHE_HOME="$out/home/cache"
mkdir -p "$HOME"

# Every window started here also draws each frame whole and compares: a frame drawn only where
# the screen changed that differs from it logs "damage missed", which fails the test.
export PARTYGAME_CHECK_DAMAGE=1

pids=()
cleanup() {
    local status=$?
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    if [ "$status" -eq 0 ] && grep -q "damage missed" ./*.log 2>/dev/null; then
        echo "FAILED: a frame drawn only where it changed differs from the whole frame"
        grep -H "damage missed" ./*.log | head -20
        exit 1
    fi
}
trap cleanup EXIT

# Points every server the program talks to at a closed port on 127.0.0.1; the app server is left
# unset, so the start-up screen asks for no ad and hands over at once.
use_closed_servers() {
    local closed="http://127.0.0.1:9"
    export PARTYGAME_SETTING_kDefaultApiBaseUrl=""
    export PARTYGAME_SETTING_kContentApiBaseUrl="$closed/"
    export PARTYGAME_SETTING_kInstallReportUrl="$closed/install"
    export PARTYGAME_SETTING_kAppDownloadPageUrl="$closed/down"
}

fail() {
    echo "FAILED: $*"
    for log in *.log; do
        [ -f "$log" ] || continue
        echo "---- $log"
        cat "$log"
    done
    exit 1
}

# Waits until file $2 has a line matching the extended regex $1, for up to $3 seconds. It follows
# the file as it grows, so it returns as soon as the line is written.
wait_for() {
    local pattern=$1 file=$2 limit=${3:-20}
    grep -Eq -m1 -- "$pattern" < <(timeout "$limit" tail -n +1 -F -- "$file" 2>/dev/null) ||
        fail "no line /$pattern/ in $file within ${limit}s"
}

# Waits until file $1 grows by a line (the host logs every frame it draws), for up to $2 seconds:
# what loops that look at the screen do between two looks.
wait_for_output() {
    local file=$1 limit=${2:-1}
    read -r _ < <(timeout "$limit" tail -n 0 -F -- "$file" 2>/dev/null) || true
}

# Starts the local page server $1 and sets $url to its test page.
start_page_server() {
    "$1" >server.log 2>&1 &
    pids+=($!)
    wait_for '^port [0-9]+' server.log 30
    local port
    port=$(awk '/^port/ { print $2; exit }' server.log)
    url="http://127.0.0.1:$port/page.html"
}

# Starts the development server $1 on a free port, its log in devserver.log, and sets $devport.
start_dev_server() {
    . "$test_lib_dir/../../../devserver/start.sh"
    start_devserver "$1" devserver.log || fail "the development server did not start"
    pids+=("$devserver_pid")
}

# Presses at screen point ($1, $2), moves to ($3, $4) in $5 steps (default 10) and lifts there.
drag() {
    local steps=${5:-10} i
    xdotool mousemove --window "$wid" "$(wx "$1")" "$(wy "$2")" mousedown 1
    for ((i = 1; i <= steps; i++)); do
        xdotool mousemove --window "$wid" "$(wx "$(($1 + ($3 - $1) * i / steps))")" \
            "$(wy "$(($2 + ($4 - $2) * i / steps))")"
    done
    xdotool mouseup 1
}

# pixel and near: tests/support/checks.sh.
. "$test_lib_dir/../../support/checks.sh"

# Window coordinates of a screen point (points).
wx() { awk -v p="$1" -v z="$zoom" -v o="$cx" -v s="$scale" 'BEGIN { printf "%d", (o + p * z) * s }'; }
wy() { awk -v p="$1" -v z="$zoom" -v o="$cy" -v s="$scale" 'BEGIN { printf "%d", (o + p * z) * s }'; }

shot() {
    import -window "$wid" "$1" || fail "no screenshot $1"
}

# Checks a screenshot: it holds the whole screen, the screen is not one colour, and the screen
# point ($2, $3) has colour $4.
check_shot() {
    local file=$1
    local width height
    local px=$((cx * scale)) py=$((cy * scale)) pw=$((sw * scale)) ph=$((sh * scale))
    width=$(identify -format %w "$file")
    height=$(identify -format %h "$file")
    [ "$width" -ge $((px + pw)) ] && [ "$height" -ge $((py + ph)) ] ||
        fail "$file is ${width}x${height}, too small for the ${pw}x${ph} screen at $px,$py"
    convert "$file" -crop "${pw}x${ph}+${px}+${py}" +repage "screen-$file"
    [ "$(identify -format %w "screen-$file")" -eq "$pw" ] || fail "screen-$file has the wrong width"
    local colours
    colours=$(identify -format %k "screen-$file")
    [ "$colours" -gt 1 ] || fail "$file looks blank (one colour)"
    local got
    got=$(pixel "$file" "$(wx "$2")" "$(wy "$3")")
    near "$got" "$4" || fail "$file: point $2,$3 is $got, expected about $4"
}

# Waits for the host's first frame in log $1 and reads the window id and where the screen is in
# it ("desktop host: shown window 0x... screen NAME WxH at X,Y zoom Z scale S").
wait_for_window() {
    wait_for 'desktop host: shown window' "$1" 90
    local line
    line=$(grep -m1 'desktop host: shown window' "$1")
    wid=$(echo "$line" | awk '{ print $5 }')
    local size at
    size=$(echo "$line" | awk '{ print $8 }')
    at=$(echo "$line" | awk '{ print $10 }')
    zoom=$(echo "$line" | awk '{ print $12 }')
    scale=$(echo "$line" | awk '{ print $14 }')
    sw=${size%x*}
    sh=${size#*x}
    cx=${at%,*}
    cy=${at#*,}
}

# Starts PROGRAM ($1) on the iphone6 screen with the app home $2 and any further arguments, its
# output in app.log, and waits for its window (see wait_for_window); $app_pid is the program.
start_app() {
    local program=$1 home=$2
    shift 2
    "$program" --home "$home" --device iphone6 "$@" >app.log 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    wait_for_window app.log
    host_log=app.log
    [ "$sw" -eq 375 ] && [ "$sh" -eq 667 ] || fail "the iphone6 screen is shown ${sw}x${sh}"
}

# Clicks the screen point ($1, $2).
tap() {
    xdotool mousemove --window "$wid" "$(wx "$1")" "$(wy "$2")" click 1
}

# Takes screenshots into $1 until screen point ($2, $3) has colour $4, for up to $5 seconds (60);
# between two looks it waits for the next frame logged in $host_log.
shot_until() {
    local file=$1 x=$2 y=$3 colour=$4 limit=${5:-60}
    local deadline=$((SECONDS + limit)) got
    while :; do
        shot "$file"
        got=$(pixel "$file" "$(wx "$x")" "$(wy "$y")")
        near "$got" "$colour" && return 0
        [ $SECONDS -lt $deadline ] || fail "$file: point $x,$y stayed $got, expected about $colour"
        wait_for_output "$host_log"
    done
}

# The number of pixels in which the screens of two screenshots differ.
screen_difference() {
    compare -metric AE "screen-$1" "screen-$2" null: 2>&1 | awk '{ print int($1) }'
}

# The number of frames the host has logged in $host_log so far (0 without host events).
frames_drawn() {
    grep -c 'desktop host: frame' "${host_log:-/dev/null}" 2>/dev/null || true
}

# Whether the host's last frame left the program still (nothing animating, no timer due soon).
program_still() {
    grep -E 'desktop host: (frame|still)' "${host_log:-/dev/null}" 2>/dev/null | tail -n 1 |
        grep -q 'desktop host: still'
}

# Takes screenshots into $1 until two in a row show the same screen, for up to $2 seconds (30); then
# keeps the last. With host events logged, two equal screens count only when the program drew
# frames between them (it runs, and nothing shown moves) or stayed still throughout: a program
# kept from drawing by a busy machine shows the same screen twice while it still moves.
shot_settled() {
    local file=$1 limit=${2:-30}
    local deadline=$((SECONDS + limit)) frames still events=0
    grep -q 'desktop host: frame' "${host_log:-/dev/null}" 2>/dev/null && events=1
    shot "$file"
    while [ $SECONDS -lt $deadline ]; do
        cp "$file" "previous-$file"
        frames=$(frames_drawn)
        still=0
        program_still && still=1
        shot "$file"
        if compare -metric AE "previous-$file" "$file" null: >/dev/null 2>&1 &&
            { [ $events -eq 0 ] || [ $still -eq 1 ] || [ "$(frames_drawn)" -ne "$frames" ]; }; then
            break
        fi
    done
    rm -f "previous-$file"
}
