# start_xvfb NAME: an X server for the scripts that show a window without a display (sourced, not run).
#
# Starts Xvfb (-noreset, no TCP) on the first free display, waits until it is ready, exports DISPLAY, and stops
# the server and removes its files when the calling script exits.  If it does not start, says so in one line
# beginning with NAME and exits with status 1.
start_xvfb() {
    xvfb_dir=$(mktemp -d)
    exec {xvfb_fd}<> "$xvfb_dir/displayfd"
    Xvfb -displayfd "$xvfb_fd" -noreset -nolisten tcp -screen 0 640x480x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$xvfb_dir"' EXIT
    local number=""
    for _ in $(seq 100); do
        number=$(head -n1 "$xvfb_dir/displayfd" 2>/dev/null || true)
        [ -n "$number" ] && break
        sleep 0.05
    done
    if [ -z "$number" ]; then
        echo "$1: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$number"
}
