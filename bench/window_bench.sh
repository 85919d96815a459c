# Shared start of the window benchmarks: sourced with the program's path in $program and the
# script's own arguments. Checks the program is built and, without a display, runs the calling
# script again inside xvfb-run.
if [ ! -x "$program" ]; then
    echo "no program at $program (build it first: cmake --build build --target partygame)" >&2
    exit 2
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${WINDOW_BENCH_INSIDE_XVFB:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "no display and no xvfb-run" >&2; exit 2; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env WINDOW_BENCH_INSIDE_XVFB=1 "$0" "$@"
fi
