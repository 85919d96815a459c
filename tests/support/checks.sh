# Checks for the end-to-end test scripts (source it): `check NAME CONDITION...` runs the condition
# and counts it as passed or failed (naming the failures); `finish_checks` prints the counts and
# answers whether none failed, which the script ends with. `pixel PNG X Y` and `near COLOUR COLOUR`
# look at screenshots (ImageMagick).
failures=0
passes=0

check() {
    local name="$1"
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        echo "FAILED: $name"
        failures=$((failures + 1))
    fi
}

finish_checks() {
    echo "$passes passed, $failures failed"
    test "$failures" -eq 0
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
