#!/usr/bin/python3
"""A listener on the accessibility bus, as a screen reader sees an application.

Started by an AT-SPI test with the pid of the application to watch; answers one JSON line
per command read from standard input, and keeps receiving events in between:

  {"cmd": "attach", "pid": N}  find the application, listen to its events
  {"cmd": "objects"}           every object of its windows: role, name, states
  {"cmd": "focused"}           the object that has the focus
  {"cmd": "events"}            the events received since the last "events", then forgets them
  {"cmd": "quit"}

Events are recorded as they arrive, with the source's role and name read at that moment,
as a screen reader reads them.
"""

import json
import select
import sys
import time

import pyatspi
from gi.repository import GLib

context = GLib.MainContext.default()
app = None
pid = None
events = []


def pump(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.005)


def on_event(event):
    try:
        if pid is None or event.host_application is None:
            return
        if event.host_application.get_process_id() != pid:
            return
        source = event.source
        data = event.any_data
        entry = {
            "type": event.type,
            "role": source.getRoleName(),
            "name": source.name or "",
            "detail1": event.detail1,
            "data": data if isinstance(data, str) else "",
        }
    except Exception as error:  # an object gone before we could ask
        entry = {"type": event.type, "role": "", "name": "", "detail1": 0, "data": "", "error": str(error)}
    events.append(entry)


def walk(obj, out, depth=0):
    if obj is None or depth > 40:
        return
    try:
        states = obj.getState()
        out.append({
            "role": obj.getRoleName(),
            "name": obj.name or "",
            "description": obj.description or "",
            "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
            "focused": states.contains(pyatspi.STATE_FOCUSED),
            "showing": states.contains(pyatspi.STATE_SHOWING),
        })
        for child in obj:
            walk(child, out, depth + 1)
    except Exception:
        pass


def attach(target):
    global app, pid
    pid = target
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        pump(0.05)
        for candidate in pyatspi.Registry.getDesktop(0):
            try:
                if candidate is not None and candidate.get_process_id() == pid and candidate.childCount > 0:
                    app = candidate
                    return True
            except Exception:
                pass
    return False


def answer(request):
    cmd = request.get("cmd")
    if cmd == "attach":
        pyatspi.Registry.registerEventListener(on_event, "object:", "window:")
        return {"ok": attach(request["pid"])}
    if cmd == "objects":
        out = []
        if app is not None:
            for window in app:
                walk(window, out)
        return {"ok": True, "objects": out}
    if cmd == "focused":
        out = []
        if app is not None:
            for window in app:
                walk(window, out)
        focused = [o for o in out if o["focused"]]
        return {"ok": True, "focused": focused}
    if cmd == "events":
        pump(0.05)
        taken = list(events)
        del events[:]
        return {"ok": True, "events": taken}
    if cmd == "quit":
        return {"ok": True}
    return {"ok": False, "error": "unknown command"}


def main():
    print(json.dumps({"ok": True, "ready": True}), flush=True)
    buffer = b""
    while True:
        pump(0.02)
        readable, _, _ = select.select([sys.stdin.buffer], [], [], 0)
        if not readable:
            continue
        chunk = sys.stdin.buffer.read1(65536)
        if not chunk:
            return
        buffer += chunk
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            if not line.strip():
                continue
            request = json.loads(line)
            print(json.dumps(answer(request)), flush=True)
            if request.get("cmd") == "quit":
                return


if __name__ == "__main__":
    main()
