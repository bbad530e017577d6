#!/bin/sh
# Runs one command on an X server of its own.
#   tools/x11-run.sh [--screen WxH] [--wm] [--atspi] [--] command [args...]
# Xvfb picks a free display itself and tells us its number (-displayfd), so tests started
# side by side never race for the same display. --wm starts openbox on it first, for tests
# that need real window frames, focus and activation.
# --atspi gives the command an accessibility stack of its own, as a desktop with a screen
# reader has it: a private D-Bus session bus, the accessibility bus (at-spi-bus-launcher,
# with the screen-reader flag set) and the registry (at-spi2-registryd); the launcher
# publishes the bus on the root window and disconnects.
# Xvfb always runs with -noreset: by default it resets whenever its last client leaves, and a
# client that connects during the reset (the next start of the client a test stops and starts
# again, or the program reading the bus property the launcher left) cannot open the display
# or finds the root window emptied.
set -eu
screen=1920x1080
wm=0
atspi=0
while [ $# -gt 0 ]; do
    case "$1" in
    --screen) screen=$2; shift 2 ;;
    --wm) wm=1; shift ;;
    --atspi) atspi=1; shift ;;
    --) shift; break ;;
    *) break ;;
    esac
done

tmp=$(mktemp -d)
xpid=""
wmpid=""
buspid=""
launcherpid=""
registrypid=""
cleanup() {
    [ -n "$registrypid" ] && kill "$registrypid" 2>/dev/null || true
    [ -n "$launcherpid" ] && kill "$launcherpid" 2>/dev/null || true
    [ -n "$buspid" ] && kill "$buspid" 2>/dev/null || true
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
    [ -n "$xpid" ] && wait "$xpid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
# Waits until the command succeeds; ends the run with Xvfb's log if Xvfb ends meanwhile, and
# after 60 s.
untilXvfb() { # message-if-it-ended message-if-late command...
    ended=$1
    late=$2
    shift 2
    tries=0
    until "$@"; do
        if ! kill -0 "$xpid" 2>/dev/null; then
            cat "$tmp/xvfb.log" >&2
            echo "x11-run: $ended" >&2
            exit 1
        fi
        tries=$((tries + 1))
        if [ "$tries" -gt 1200 ]; then
            echo "x11-run: $late" >&2
            exit 1
        fi
        sleep 0.05
    done
}
displayWritten() { grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; }
takesConnections() { xprop -root >/dev/null 2>&1; }
untilXvfb "Xvfb did not start" "Xvfb gave no display within 60 s" displayWritten
DISPLAY=:$(cat "$tmp/display")
export DISPLAY
# Qt on X wants a private runtime directory and makes one under /tmp when none is set;
# this one goes away with the server.
mkdir -m 700 "$tmp/runtime"
XDG_RUNTIME_DIR=$tmp/runtime
export XDG_RUNTIME_DIR

# The server takes connections (on a busy machine a client may come before it does).
untilXvfb "Xvfb ended before it took connections" "Xvfb took no connections within 60 s" takesConnections

if [ "$wm" = 1 ]; then
    openbox --sm-disable >"$tmp/wm.log" 2>&1 &
    wmpid=$!
    tries=0
    starts=1
    # openbox announces itself on the root window once it manages the screen
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        # One that gave up at once (it could not open the display) is started again.
        if ! kill -0 "$wmpid" 2>/dev/null && [ "$starts" -lt 3 ]; then
            starts=$((starts + 1))
            openbox --sm-disable >>"$tmp/wm.log" 2>&1 &
            wmpid=$!
        fi
        tries=$((tries + 1))
        if [ "$tries" -gt 1200 ]; then
            cat "$tmp/wm.log" >&2
            echo "x11-run: openbox did not start within 60 s" >&2
            exit 1
        fi
        sleep 0.05
    done
fi

# Waits until the name has an owner on the bus at the address; false after 60 s.
waitForName() { # address name
    tries=0
    until gdbus call --address "$1" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$2" 2>/dev/null | grep -q true; do
        tries=$((tries + 1))
        [ "$tries" -gt 1200 ] && return 1
        sleep 0.05
    done
}

if [ "$atspi" = 1 ]; then
    dbus-daemon --session --fork --nosyslog --print-address=3 --print-pid=4 3>"$tmp/bus" 4>"$tmp/buspid"
    buspid=$(cat "$tmp/buspid")
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")
    export DBUS_SESSION_BUS_ADDRESS
    /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 --screen-reader=1 >"$tmp/launcher.log" 2>&1 &
    launcherpid=$!
    if ! waitForName "$DBUS_SESSION_BUS_ADDRESS" org.a11y.Bus; then
        cat "$tmp/launcher.log" >&2
        echo "x11-run: the accessibility bus did not start within 60 s" >&2
        exit 1
    fi
    a11y=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress |
        sed -e "s/^('//" -e "s/',)\$//")
    /usr/libexec/at-spi2-registryd >"$tmp/registry.log" 2>&1 &
    registrypid=$!
    if ! waitForName "$a11y" org.a11y.atspi.Registry; then
        cat "$tmp/registry.log" >&2
        echo "x11-run: the accessibility registry did not start within 60 s" >&2
        exit 1
    fi
fi

"$@" && rc=0 || rc=$?
exit "$rc"
