#!/usr/bin/env bash
# The dinner-party feed in the program's window, under xvfb-run, driven with real X input, against
# the development server:
#
#   feed_window_test.sh PARTYGAME DEVSERVER OUTPUT_DIR
#
# The home menu's dinner entry opens the list; its first page comes from the server with the
# thumbnails drawn; a pull up asks for the next page; a row opens its article in the real web
# view, which sends the source cookie to the server; the share button opens the panel and the
# chat button leaves the share's record; back returns to the list. Screenshots are left in
# OUTPUT_DIR. Exit status 77 (skipped) when xvfb-run is missing.
set -euo pipefail

program=$1
devserver=$2
out=$3

. "$(dirname "$0")/../kit/host/desktop_test_lib.sh"

start_dev_server "$devserver"
# No app server: the start-up screen asks for no ad and the home menu comes at once. The content
# server is reached at its shipped address but for the port, within the shipped cookie domain.
export PARTYGAME_SETTING_kDefaultApiBaseUrl=""
export PARTYGAME_SETTING_kContentApiBaseUrl="http://localhost:$devport/cms/"
export PARTYGAME_SETTING_kInstallReportUrl="http://127.0.0.1:9/install"
export PARTYGAME_HOST_EVENTS=1

home="$out/home/app"
start_app "$program" "$home"

# The dinner entry, the lowest of the home menu's three, once the menu is there: a tap that comes
# before the menu is tried again when no request follows it.
deadline=$((SECONDS + 40))
first_page='POST /cms/v1/content/list 200 .*page=1'
until grep -q "$first_page" devserver.log; do
    [ $SECONDS -lt $deadline ] || fail "the dinner entry never asked for the first page"
    tap 187 510
    grep -Eq -m1 -- "$first_page" < <(timeout 5 tail -n +1 -F devserver.log 2>/dev/null) || true
done
grep -q 'page_size=6 page=1' devserver.log || fail "the first page was not asked for with size 6"

# Six thumbnails come from the server and are drawn: the first row's picture is the orange one.
deadline=$((SECONDS + 20))
until [ "$(grep -c 'GET /site/pictures/' devserver.log)" -ge 6 ]; do
    [ $SECONDS -lt $deadline ] || fail "the thumbnails were not all asked for"
    wait_for_output app.log 1
done
shot_until 1-feed.png 20 76 "255,154,90" 20
shot_settled 1-feed.png
check_shot 1-feed.png 20 76 "255,154,90"

# A pull up loads the next page (its seventh article has no picture).
drag 187 560 187 300 12
wait_for 'POST /cms/v1/content/list 200 .*page=2' devserver.log 20
deadline=$((SECONDS + 20))
until [ "$(grep -c 'GET /site/pictures/' devserver.log)" -ge 11 ]; do
    [ $SECONDS -lt $deadline ] || fail "the second page's thumbnails were not asked for"
    wait_for_output app.log 1
done
shot_settled 2-next-page.png
check_shot 2-next-page.png 20 76 "$(pixel 2-next-page.png "$(wx 20)" "$(wy 76)")"
[ "$(screen_difference 1-feed.png 2-next-page.png)" -gt 2000 ] ||
    fail "the second page looks like the first"

# The first row opens its article in the web view; the page's request carries the cookie.
tap 187 110
wait_for 'desktop host: web view finished .*/site/articles/[0-9]+\.html' app.log 30
grep -Eq 'GET /site/articles/[0-9]+\.html 200 cookie: .*srctype=ios746' devserver.log ||
    fail "the article page came without the source cookie"
green="79,173,117"
shot_until 3-article.png 187 90 "$green" 20
check_shot 3-article.png 187 90 "$green"

# Share opens the panel; the chat button shares the article's address and closes it.
tap 350 42
shot_until 4-panel.png 20 540 "247,244,238" 10
tap 80 590
deadline=$((SECONDS + 10))
until ls "$home"/Library/Caches/shares/*-chat-link.txt >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "the chat share left no record"
    wait_for_output app.log 1
done
grep -Eq '^url: http://localhost:[0-9]+/site/articles/[0-9]+\.html\?s=1$' \
    "$home"/Library/Caches/shares/*-chat-link.txt || fail "the share record has not the article's link"

# Back to the list, its bar shown again.
shot_settled 5-article-again.png
tap 25 42
shot_until 6-back.png 20 76 "$(pixel 2-next-page.png "$(wx 20)" "$(wy 76)")" 20

echo "feed window test passed; screenshots in $out"
