#!/usr/bin/env python3
"""Runs every test of a build by hand from a scratch directory that holds a logs/ folder
with a session log in it, and checks that the folder (and everything else in the scratch
directory) is exactly as before: tests must work in temporary directories of their own.

    tools/check-cwd-untouched.py [build-dir] [-R regex]

Each test runs with the command, environment and time limit ctest would use, but from the
scratch directory instead of its own. Exits with 1 if a test touched the directory, with 2
if a test failed or could not run (its output is shown), else 0.
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile


def snapshot(root):
    """Every path below root with its type, size, modification time and content hash."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames:
            path = os.path.join(dirpath, name)
            state[os.path.relpath(path, root)] = ("dir", os.stat(path).st_mtime_ns)
        for name in filenames:
            path = os.path.join(dirpath, name)
            st = os.stat(path)
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            state[os.path.relpath(path, root)] = ("file", st.st_size, st.st_mtime_ns, digest)
    return state


def main():
    args = sys.argv[1:]
    pattern = None
    if "-R" in args:
        i = args.index("-R")
        pattern = re.compile(args[i + 1])
        del args[i:i + 2]
    build = os.path.abspath(args[0] if args else "build")
    listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                                        capture_output=True, text=True).stdout)
    touched, failed = [], []
    with tempfile.TemporaryDirectory(prefix="kelvor-player-") as player:
        os.makedirs(os.path.join(player, "logs"))
        with open(os.path.join(player, "logs", "2024-03-05_14-07-09-042.log"), "wb") as f:
            f.write(b"an earlier session\n")
        before = snapshot(player)
        for test in listing["tests"]:
            name = test["name"]
            if pattern and not pattern.search(name):
                continue
            if "command" not in test:
                failed.append(name)
                print(f"{name}: not built", flush=True)
                continue
            props = {p["name"]: p["value"] for p in test.get("properties", [])}
            env = dict(os.environ)
            for item in props.get("ENVIRONMENT", []):
                key, _, value = item.partition("=")
                env[key] = value
            try:
                run = subprocess.run(test["command"], cwd=player, env=env, capture_output=True,
                                     timeout=props.get("TIMEOUT", 300))
                ok = run.returncode == 0
                output = run.stdout + run.stderr
            except subprocess.TimeoutExpired as e:
                ok = False
                output = (e.stdout or b"") + (e.stderr or b"") + b"\n(timed out)\n"
            after = snapshot(player)
            if after != before:
                touched.append(name)
                changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
                print(f"{name}: TOUCHED {', '.join(changed)}", flush=True)
                # Put the directory back for the next test.
                subprocess.run(["rm", "-rf", player + "/logs"] + [os.path.join(player, k) for k in changed
                                                                  if k in after and k not in before])
                os.makedirs(os.path.join(player, "logs"), exist_ok=True)
                with open(os.path.join(player, "logs", "2024-03-05_14-07-09-042.log"), "wb") as f:
                    f.write(b"an earlier session\n")
                before = snapshot(player)
            else:
                print(f"{name}: untouched{'' if ok else ' (but the test FAILED)'}", flush=True)
            if not ok:
                failed.append(name)
                sys.stdout.write(output.decode(errors="replace")[-3000:])
    if touched:
        print("touched the working directory:", " ".join(touched))
        return 1
    if failed:
        print("failed:", " ".join(failed))
        return 2
    print("every test left the working directory untouched")
    return 0


if __name__ == "__main__":
    sys.exit(main())
