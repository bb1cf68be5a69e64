#!/usr/bin/python3
"""The browser fills a login from the vault: the real Firefox with the KeePassXC-Browser extension Debian installs,
lockette-proxy, and Lockette in a real window, each answered as a user would.

    browser_fill_test.py LOCKETTE LOCKETTE_CLI LOCKETTE_PROXY OUTPUT_FOLDER

On a virtual X screen of its own, in a temporary home and runtime folder: Lockette's first start, the master
password, a web record for a login page served here on 127.0.0.1 (added with lockette-cli), the login, and
`lockette-cli browser enable --browser firefox`. Then firefox-esr --headless with a fresh profile, driven through
Marionette: Connect in the extension's popup; Lockette's question "A browser extension asks to connect to your
vault" answered with keys in its window; the options page's "fill a single login" ticked; the login page opened;
Lockette's question for the site's logins answered "Always allow"; and the page's user and password fields read
back. The vault is looked into from outside (sqlcipher) after each answer. See browser_fill_run.py.

Screenshots go into OUTPUT_FOLDER/browser-fill (the README's picture of the allow question comes from there). A
failure names its step and prints Lockette's output, Firefox's, and lockette-proxy's standard error (which Firefox
keeps in its console), beside a picture of the screen and of the page. Exits 77 (skipped) only when Firefox, the
extension or a tool it needs is missing; scripts/setup.sh installs them all.
"""

import os
import shutil
import signal
import sys

SKIPPED = 77
TOOLS = ["Xvfb", "xauth", "xdotool", "xwininfo", "import", "sqlcipher"]


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from firefox import firefox_missing

    missing = firefox_missing() + [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print("browser_fill: skipped, missing: " + ", ".join(missing) + " (scripts/setup.sh installs them)")
        return SKIPPED
    # A stopped run (ctest's timeout) still ends Firefox, Lockette and the screen it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    from browser_fill_run import run

    programs = [os.path.abspath(path) for path in sys.argv[1:4]]
    return run(*programs, os.path.join(os.path.abspath(sys.argv[4]), "browser-fill"))


if __name__ == "__main__":
    sys.exit(main())
