#!/usr/bin/python3
"""Lockette as a user meets it: a real window on a virtual X screen, driven only with keys and clicks.

    e2e_test.py LOCKETTE OUTPUT_FOLDER

Copies the program into a temporary folder with its own lockette.ini, starts it under xvfb-run and goes
through a first start, the personal info form, the login, adding records, a search, "View Item", a
backup and a restore, what a screen reader reads of the record list (over the accessibility bus), then copying a
password (read back with xclip), its clear, the lock and the way back. After each step it looks into the vault from outside, with the sqlcipher
command-line client and the key from lockette.ini, and checks the stored master password with an
independent Argon2 verifier. A screenshot of every window it meets is kept in OUTPUT_FOLDER; the
README's pictures come from there. A failure names the step that broke and leaves a screenshot of the
whole screen beside the others.

Exits 77 (skipped) when a tool it needs is missing; scripts/setup.sh installs them all.
"""

import os
import shutil
import subprocess
import sys

SKIPPED = 77
SCREEN = "-screen 0 1024x768x24"
# dbus-run-session gives the run a session bus of its own, on which the accessibility bus starts; gdbus reads it
# as a screen reader would.
TOOLS = ["xvfb-run", "xauth", "xdotool", "xclip", "xwininfo", "import", "sqlcipher", "dbus-run-session", "gdbus"]


def missing_tools():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    try:
        import argon2  # noqa: F401  (python3-argon2, the independent verifier)
    except ImportError:
        missing.append("python3-argon2")
    return missing


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    program, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    missing = missing_tools()
    if missing:
        print("e2e: skipped, missing: " + ", ".join(missing) + " (scripts/setup.sh installs them)")
        return SKIPPED
    os.makedirs(output, exist_ok=True)
    started = os.path.join(output, ".started")
    here = os.path.dirname(os.path.abspath(__file__))
    # xvfb-run -a picks a free display; two runs starting at once can pick the same one, and then the
    # loser's server never comes up. The run itself marks that it began, so only that case is retried.
    for attempt in range(3):
        if os.path.exists(started):
            os.remove(started)
        code = subprocess.call(["xvfb-run", "-a", "-s", SCREEN, "dbus-run-session", "--", sys.executable, "-B",
                                os.path.join(here, "e2e_run.py"), program, output, started])
        if code == 0 or os.path.exists(started):
            return code
        print(f"e2e: the virtual screen did not start (attempt {attempt + 1}), trying again", file=sys.stderr)
    return code


if __name__ == "__main__":
    sys.exit(main())
