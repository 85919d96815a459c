# Starting the development server from a shell script (source this file):
#
#   start_devserver PROGRAM LOG [OPTION...]
#       starts PROGRAM (build/partygame-devserver) on a free port (or the port of a --port
#       option), with the options given and its output in LOG; sets devserver_pid and devport, or
#       answers 1 when it ended or did not report its port within 10 seconds.
start_devserver() {
    "$1" --port 0 "${@:3}" >"$2" 2>&1 &
    devserver_pid=$!
    local deadline=$((SECONDS + 10))
    until grep -q '^port [0-9]' "$2"; do
        [ $SECONDS -lt $deadline ] && kill -0 "$devserver_pid" 2>/dev/null || return 1
        # Wakes when the log grows or after half a second, when the follower ends (none is left).
        read -r _ < <(timeout 0.5 tail -n 0 -F "$2" 2>/dev/null) || true
    done
    devport=$(awk '/^port/ { print $2; exit }' "$2")
}
