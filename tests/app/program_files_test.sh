#!/usr/bin/env bash
# The program's files, as built beside PARTYGAME: the launcher loads none of the app's libraries;
# neither the core nor the kit library loads the window toolkit, the web engine, the sound mixer,
# the SVG renderer, the calendars or the HTTP library and its TLS and cipher libraries (their
# modules do, when first needed or in the background); and kit's code is in the kit library alone, so that the
# process holds one copy of it.
#
#   program_files_test.sh PARTYGAME
set -euo pipefail

dir=$(dirname "$1")
fail() {
    echo "FAILED: $*"
    exit 1
}
loads() { ldd "$1" | awk '{ print $1 }'; }
# Functions a shared object defines (strong ones only: inline and template code is shared).
functions() { nm -D --defined-only "$1" | awk '$2 == "T" { print $3 }' | sort; }

heavy='^lib(gtk-3|gdk-3|webkit2gtk|javascriptcoregtk|SDL2|rsvg|icui18n|curl|ssl|crypto|gnutls)'
for f in partygame libpartygame-core.so libpartygame-kit.so; do
    [ -f "$dir/$f" ] || fail "$f is missing"
    found=$(loads "$dir/$f" | grep -E "$heavy" || true)
    [ -z "$found" ] || fail "$f loads $(echo $found)"
done
# The program reaches the network through its HTTP module alone.
[ -f "$dir/libpartygame-http.so" ] || fail "libpartygame-http.so is missing"
loads "$dir/libpartygame-http.so" | grep -q '^libcurl' || fail "the HTTP module does not load libcurl"
# GnuTLS, loaded with libcurl, is told by the launcher to stay idle.
nm -D --defined-only "$dir/partygame" | grep -q ' T _gnutls_global_init_skip$' ||
    fail "the launcher does not keep GnuTLS idle"
found=$(loads "$dir/partygame" | grep -E '^lib(partygame|cairo|glib|curl)' || true)
[ -z "$found" ] || fail "the launcher loads $(echo $found)"

functions "$dir/libpartygame-kit.so" >kit.functions
for f in libpartygame-core.so libpartygame-desktop.so libpartygame-webview.so; do
    twice=$(functions "$dir/$f" | comm -12 - kit.functions | head -3)
    [ -z "$twice" ] || fail "$f has its own copy of kit code: $twice"
done
rm -f kit.functions
echo "program files test passed"
