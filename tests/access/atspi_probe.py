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
as a screen reader reads them, and the object path of the source.

A screen reader keeps what it has learnt of an object by the object's path: the role it had
when first met, the name as last told (a name change updates it). "objects" gives that
remembered identity beside what the object says now ("known_role", "known_name"; empty for
an object never met), the name of the window it is in and, for a menu entry, its key binding
as a screen reader reads it ("keys": mnemonic;full path;accelerator) and, for a focused text,
the line at its caret ("line"); an event gives what was remembered
of its source before it ("known_role", "known_name": what a screen reader says of it). So a
path handed on from one object to another shows.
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
ours = {}  # application object -> whether it is the process attached to
# What a screen reader remembers of each object path: {"role": ..., "name": ...}.
known = {}


def path_of(obj):
    try:
        return obj.path or ""
    except Exception:
        return ""


def remember(path, role, name):
    if not path:
        return
    if path not in known:
        known[path] = {"role": role, "name": name}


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
        # Asking the bus for the process of every event's sender costs a round trip each: the
        # answer is kept per application object (the library hands out one per application).
        host = event.host_application
        if host not in ours:
            ours[host] = host.get_process_id() == pid
        if not ours[host]:
            return
        source = event.source
        data = event.any_data
        entry = {
            "type": event.type,
            "role": source.getRoleName(),
            "name": source.name or "",
            "detail1": event.detail1,
            "data": data if isinstance(data, str) else "",
            "path": path_of(source),
            # When it arrived, on the system's monotonic clock (seconds), as other processes
            # on this machine read it.
            "t": time.monotonic(),
        }
        # What a screen reader says of the source is what it remembers of that path.
        memory = known.get(entry["path"], {})
        entry["known_role"] = memory.get("role", entry["role"])
        entry["known_name"] = memory.get("name", entry["name"])
        remember(entry["path"], entry["role"], entry["name"])
        if event.type.startswith("object:property-change:accessible-name") and entry["path"] in known:
            known[entry["path"]]["name"] = entry["name"]
    except Exception as error:  # an object gone before we could ask
        entry = {"type": event.type, "role": "", "name": "", "detail1": 0, "data": "", "path": "",
                 "error": str(error)}
    events.append(entry)


def walk(obj, out, window="", depth=0):
    if obj is None or depth > 40:
        return
    try:
        states = obj.getState()
        path = path_of(obj)
        role = obj.getRoleName()
        name = obj.name or ""
        if depth == 0:
            window = name
        memory = known.get(path, {})
        line = ""
        if states.contains(pyatspi.STATE_FOCUSED):
            try:
                text = obj.queryText()
                line = text.getTextAtOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)[0]
            except Exception:
                line = ""
        keys = ""
        if role in ("menu item", "check menu item", "menu"):
            try:
                keys = obj.queryAction().getKeyBinding(0) or ""
            except Exception:
                keys = ""
        out.append({
            "role": role,
            "name": name,
            "path": path,
            "known_role": memory.get("role", ""),
            "known_name": memory.get("name", ""),
            "window": window,
            "keys": keys,
            "line": line,
            "readonly": states.contains(pyatspi.STATE_READ_ONLY),
            "description": obj.description or "",
            "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
            "focused": states.contains(pyatspi.STATE_FOCUSED),
            "showing": states.contains(pyatspi.STATE_SHOWING),
        })
        for child in obj:
            walk(child, out, window, depth + 1)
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
        ours.clear()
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
