# Checks for the end-to-end test scripts (source it): `check NAME CONDITION...` runs the condition
# and counts it as passed or failed (naming the failures); `finish_checks` prints the counts and
# answers whether none failed, which the script ends with.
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
