#!/bin/sh
# Runs one command on an X server of its own.
#   tools/x11-run.sh [--screen WxH] [--wm] [--] command [args...]
# Xvfb picks a free display itself and tells us its number (-displayfd), so tests started
# side by side never race for the same display. --wm starts openbox on it first, for tests
# that need real window frames, focus and activation.
set -eu
screen=1920x1080
wm=0
while [ $# -gt 0 ]; do
    case "$1" in
    --screen) screen=$2; shift 2 ;;
    --wm) wm=1; shift ;;
    --) shift; break ;;
    *) break ;;
    esac
done

tmp=$(mktemp -d)
xpid=""
wmpid=""
cleanup() {
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
    [ -n "$xpid" ] && wait "$xpid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
tries=0
until grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; do
    if ! kill -0 "$xpid" 2>/dev/null; then
        cat "$tmp/xvfb.log" >&2
        echo "x11-run: Xvfb did not start" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 1200 ]; then
        echo "x11-run: Xvfb gave no display within 60 s" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=:$(cat "$tmp/display")
export DISPLAY
# Qt on X wants a private runtime directory and makes one under /tmp when none is set;
# this one goes away with the server.
mkdir -m 700 "$tmp/runtime"
XDG_RUNTIME_DIR=$tmp/runtime
export XDG_RUNTIME_DIR

if [ "$wm" = 1 ]; then
    openbox --sm-disable >"$tmp/wm.log" 2>&1 &
    wmpid=$!
    tries=0
    # openbox announces itself on the root window once it manages the screen
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        if [ "$tries" -gt 1200 ]; then
            cat "$tmp/wm.log" >&2
            echo "x11-run: openbox did not start within 60 s" >&2
            exit 1
        fi
        sleep 0.05
    done
fi

"$@" && rc=0 || rc=$?
exit "$rc"
