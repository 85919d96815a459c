#!/usr/bin/env bash
# The feed end to end in a headless scripted run against the development server:
#
#   feed_script_test.sh PARTYGAME DEVSERVER OUTPUT_DIR
#
# The home menu's dinner entry opens the list with the first page from the server, a row opens
# its article, the share button opens the panel and its chat button shares the article's link: the
# share's record is left in the app's share folder; back on the list, the next page is asked for
# with the article page's cookie (the servers are reached at the shipped addresses but for their
# port, and the cookie has the shipped domain). Then a slow first page: the server holds it
# back until the pull down that the player makes meanwhile has failed, and the list shows it when
# it comes. Screenshots of each step stay in OUTPUT_DIR.
set -euo pipefail

program=$1
devserver=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"

fail() {
    echo "FAILED: $*"
    for log in *.log; do echo "---- $log"; cat "$log"; done
    exit 1
}

. "$here/../../devserver/start.sh"
. "$here/../support/checks.sh"
trap 'kill "${devserver_pid:-}" 2>/dev/null || true' EXIT
start_devserver "$devserver" devserver.log || fail "the development server did not start"
port=$devport

cat >feed.script <<SCRIPT
# The start-up screens hand over to the home menu; its lowest entry is the dinner-party list.
wait 6
tap 187 510
wait 2
screenshot $out/1-feed.png
# The first row's article, then its share panel and the chat button.
tap 187 110
wait 1
screenshot $out/2-article.png
tap 350 42
wait 1
screenshot $out/3-panel.png
tap 80 590
wait 1
screenshot $out/4-shared.png
# Back on the list, a pull up asks for the next page.
tap 25 42
wait 1
press 187 560
move 187 480
move 187 400
move 187 320
release 187 320
wait 2
SCRIPT

# The servers' addresses are the shipped ones but for the port.
PARTYGAME_SETTING_kDefaultApiBaseUrl="http://127.0.0.1:$port/api/" \
    PARTYGAME_SETTING_kContentApiBaseUrl="http://localhost:$port/cms/" \
    PARTYGAME_SETTING_kInstallReportUrl="http://127.0.0.1:9/install" \
    "$program" --headless --device iphone6 --home "$out/home" --script feed.script >app.log 2>&1 ||
    fail "the scripted run failed"

grep -q 'POST /cms/v1/content/list 200 .*page_size=6 page=1' devserver.log ||
    fail "the first page was not asked for"
# Six thumbnails on the first page, five on the second (its first article has no picture).
[ "$(grep -c 'GET /site/pictures/' devserver.log)" -eq 11 ] || fail "not 6 + 5 thumbnails loaded"
# The article page's cookie goes with the next page's request: the shipped cookie domain covers
# the shipped content server's host.
grep -q 'POST /cms/v1/content/list 200 .*page=2 cookie: srctype=ios746$' devserver.log ||
    fail "the next page was not asked for with the article page's cookie"
for shot in 1-feed 2-article 3-panel 4-shared; do
    [ "$(identify -format %wx%h "$shot.png")" = 750x1334 ] || fail "$shot.png is missing"
done
records=(home/Library/Caches/shares/*-chat-link.txt)
[ -f "${records[0]}" ] || fail "the chat share left no record"
grep -qx 'title: 饭局开场三分钟：怎样让一桌陌生人笑起来' "${records[0]}" ||
    fail "the share record has not the article's title"
grep -qx "url: http://localhost:$port/site/articles/1.html?s=1" "${records[0]}" ||
    fail "the share record has not the article's link"

# ---- A slow first page, overtaken by a pull down that fails: the page is shown when it comes.
kill "$devserver_pid"
wait "$devserver_pid" 2>/dev/null || true
list=/cms/v1/content/list
start_devserver "$devserver" devserver-late.log --fail-next "$list=overtaken" --fail-next "$list=500" ||
    fail "the development server did not start again"
port=$devport
cat >late.script <<SCRIPT
wait 6
# From here the script goes on while the first page is on its way.
wait-for-network off
tap 187 510
wait 1
screenshot $out/5-waiting.png
press 187 200
move 187 250
move 187 300
move 187 350
move 187 400
release 187 400
wait-for-network on
wait 0.2
screenshot $out/6-pull-failed.png
wait 2
screenshot $out/7-late-page.png
SCRIPT
PARTYGAME_SETTING_kDefaultApiBaseUrl="http://127.0.0.1:$port/api/" \
    PARTYGAME_SETTING_kContentApiBaseUrl="http://localhost:$port/cms/" \
    PARTYGAME_SETTING_kInstallReportUrl="http://127.0.0.1:9/install" \
    "$program" --headless --device iphone6 --home "$out/home-late" --script late.script \
    >app-late.log 2>&1 || fail "the scripted run with a slow first page failed"

# The server answered the pull's 500 first, then the first page.
grep -E "POST $list (500|200 .*page=1 )" devserver-late.log | awk '{ print $4 }' | tr '\n' ' ' |
    grep -qx '500 200 ' || fail "not the pull's failure first, then the first page"
[ "$(grep -c 'GET /site/pictures/' devserver-late.log)" -eq 6 ] ||
    fail "not six thumbnails loaded for the late page"
# The failure showed its toast over the list ("网络错误", dark in the middle of the screen); the
# list was empty while it waited; the late page fills it as the first run's did.
near "$(pixel 6-pull-failed.png 300 640)" "60,57,55" || fail "no toast for the failed pull"
first_row=$(pixel 1-feed.png 40 152)
[ "$(pixel 5-waiting.png 40 152)" != "$first_row" ] || fail "the list shows a row before its page came"
[ "$(pixel 7-late-page.png 40 152)" = "$first_row" ] || fail "the late first page is not shown"
echo "feed script test passed; screenshots in $out"
