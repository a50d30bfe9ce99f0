#!/usr/bin/python3
"""Follows the name of one control of a running application, as a screen
reader would read it, for states that last only a moment ("Copied").

  watch-name.py A11Y_FOLDER APP ROLE NAME SECONDS

Finds the first control with ROLE and NAME (as `a11y.py find` does), prints
"ready", then for SECONDS prints "<milliseconds since ready> <name>" each
time the control's name changes. One process holds the control, so a loaded
machine delays the readings but misses no state that lasts a few hundred
milliseconds. Exit status 1 when no such control is found.
"""
import importlib.util
import os
import sys
import time

spec = importlib.util.spec_from_file_location("a11y", os.path.join(sys.argv[1], "a11y.py"))
a11y = importlib.util.module_from_spec(spec)
# a11y.py runs its command line when loaded: give it one that only prints
# its help, out of sight.
saved, sys.argv = sys.argv[1:], ["a11y.py", "--help"]
saved_out, sys.stdout = sys.stdout, open(os.devnull, "w")
try:
    spec.loader.exec_module(a11y)
except SystemExit:
    pass
finally:
    sys.stdout.close()
    sys.stdout, sys.argv = saved_out, saved

app, role, name, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
node = a11y.first(app, role, name)
if node is None:
    print(f"no {role} named {name!r} in {app!r}", file=sys.stderr)
    sys.exit(1)
print("ready", flush=True)
start = time.monotonic()
last = None
while time.monotonic() - start < seconds:
    try:
        now = node.name or ""
    except Exception:
        break
    if now != last:
        print(f"{int((time.monotonic() - start) * 1000)} {now}", flush=True)
        last = now
    time.sleep(0.03)
