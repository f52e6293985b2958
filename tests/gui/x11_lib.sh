# What the scripts that show the panel on a private X server share (the tray tests and
# scripts/screenshots.sh). Sourced; the caller keeps the processes started here in its array
# `pids` and ends them (end_started).

# skip_without WHAT TOOL...: ends the script with exit status 77 (skipped) when a tool is missing.
skip_without() {
    local what=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$what skipped: $tool is missing (scripts/install-deps.sh installs it)"
            exit 77
        fi
    done
}

# say / fail for the tests: a line with the test's name (`name`); a failure adds the end of the
# main log of the root folder `root` and ends the script with exit status 1.
say() { printf '%s: %s\n' "$name" "$*"; }
fail() {
    say "FAILED: $*"
    [ -f "$root/userdata/logs/main.log" ] && tail -n 30 "$root/userdata/logs/main.log"
    exit 1
}

# end_started: ends the processes in `pids` and waits up to ten seconds for each.
end_started() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do poll 10 sh -c "! kill -0 $pid" || true; done
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on just now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# poll SECONDS COMMAND...: true as soon as the command succeeds, false after the limit.
poll() {
    local limit=$(($(date +%s) + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$limit" ] || return 1
        sleep 0.2
    done
}

# start_x_with_tray WORK SCREEN [TRAY_HEIGHT]: Xvfb (SCREEN like 1280x800x24) on the first free
# display from 90 with trayer as the tray host (24 pixels high unless given), the runtime folder
# and the servers' logs in WORK. Says why and fails when either does not come up.
start_x_with_tray() {
    local work=$1 screen=$2 height=${3:-24} display=90
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    export DISPLAY=:$display XDG_RUNTIME_DIR=$work/runtime
    unset WAYLAND_DISPLAY
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    Xvfb "$DISPLAY" -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    poll 20 xwininfo -root || { echo "Xvfb did not come up" >&2; return 1; }
    # A trayer that ended or showed nothing in a minute is started once more; what both servers
    # said goes with a failure.
    for _ in 1 2; do
        trayer --edge top --align right --widthtype request --height "$height" >>"$work/trayer.log" 2>&1 &
        local tray=$!
        pids+=("$tray")
        poll 60 tray_host_settled "$tray" || true
        xdotool search --class trayer >/dev/null 2>&1 && return 0
        kill "$tray" 2>/dev/null || true
    done
    echo "trayer did not come up; trayer said:" >&2
    cat "$work/trayer.log" >&2
    echo "and Xvfb said:" >&2
    cat "$work/xvfb.log" >&2
    return 1
}

# tray_host_settled PID: trayer's window is there, or that trayer has ended.
tray_host_settled() {
    xdotool search --class trayer >/dev/null 2>&1 && return 0
    kill -0 "$1" 2>/dev/null || return 0
    return 1
}

# icon_window [MAX]: the panel's visible window at most MAX pixels (default 32) each way, its tray
# icon. menu_window: its visible window taller than 100 pixels, the open menu.
icon_window() {
    local w max=${1:-32}
    for w in $(xdotool search --onlyvisible --class Vantorel); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$WIDTH" -le "$max" ] && [ "$HEIGHT" -le "$max" ]; then echo "$w"; return 0; fi
    done
    return 1
}
menu_window() {
    local w
    for w in $(xdotool search --onlyvisible --class Vantorel); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$HEIGHT" -gt 100 ]; then echo "$w"; return 0; fi
    done
    return 1
}

# icon_colour: the colour of the tray icon's state disc, left of its white sign, as "R G B"
# (0-255); greenish and reddish tell the running and the stopped state. The picture goes to WORK.
icon_colour() {
    import -window "$(icon_window 64)" "$work/icon.png"
    convert "$work/icon.png" -alpha off -format \
        '%[fx:int(255*p{w/4,h/2}.r)] %[fx:int(255*p{w/4,h/2}.g)] %[fx:int(255*p{w/4,h/2}.b)]' info:
}
greenish() { set -- $(icon_colour); [ "$2" -gt $(($1 + 30)) ] && [ "$2" -gt $(($3 + 30)) ]; }
reddish() { set -- $(icon_colour); [ "$1" -gt $(($2 + 30)) ] && [ "$1" -gt $(($3 + 30)) ]; }
