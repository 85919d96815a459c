#!/usr/bin/env bash
# The libraries depend one way. Inside kit each layer includes only the layers beneath it; the app
# includes kit, never the other way; the core (src/app, src/net, src/ui) names none of the
# features, which build on it (the program's main and AppFeatures.cpp, which connect the features
# to the core, are not the core); and no library repeats itself on the link line to close a cycle.
#
#   library_arrows_test.sh SOURCE_ROOT
set -euo pipefail
cd "$1"

# Folder: the folders its files may include besides its own.
allowed=(
    "kit/foundation:"
    "kit/graphics:kit/foundation"
    "kit/ui:kit/foundation kit/graphics"
    "kit/media:kit/foundation"
    "kit/net:kit/foundation kit/graphics kit/ui"
    "kit/services:kit/foundation kit/graphics kit/ui kit/net"
    "kit/host:kit/foundation kit/graphics kit/ui kit/media kit/net kit/services"
    "src/app:kit/* src/net src/ui"
    "src/net:kit/* src/app src/ui"
    "src/ui:kit/* src/app src/net"
    "src/share:kit/* src/app src/net src/ui"
    "src/dice:kit/* src/app src/net src/ui src/share"
    "src/redenvelope:kit/* src/app src/net src/ui src/share src/dice"
    "src/content:kit/* src/app src/net src/ui src/share"
    "src/launchad:kit/* src/app src/net src/ui"
)

failures=0
for entry in "${allowed[@]}"; do
    folder=${entry%%:*}
    read -ra may <<<"${entry#*:}"
    # Every included project folder, as "kit/x" or "src/x".
    included=$(grep -rhoE '#include "(kit/[a-z_]+|app|net|ui|dice|redenvelope|content|share|launchad)/' \
            "$folder" --exclude=main.cpp --exclude=launcher.cpp --exclude=AppFeatures.cpp |
        sed -E 's/#include "//; s#/$##; s#^([a-z]+)$#src/\1#' | sort -u)
    for inc in $included; do
        [ "$inc" = "$folder" ] && continue
        ok=0
        for m in "${may[@]}"; do
            # shellcheck disable=SC2053
            [[ $inc == $m ]] && ok=1
        done
        if [ "$ok" = 0 ]; then
            echo "FAILED: $folder includes $inc: $(grep -rlE "#include \"(src/)?${inc#src/}/" "$folder" | head -3 | xargs)"
            failures=$((failures + 1))
        fi
    done
done
if grep -rn "LINK_INTERFACE_MULTIPLICITY" --include=CMakeLists.txt --include="*.cmake" kit src tests bench fuzz devserver CMakeLists.txt; then
    echo "FAILED: a library is repeated on the link line to close a cycle"
    failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "library arrows test passed"
