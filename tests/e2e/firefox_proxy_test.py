#!/usr/bin/python3
"""Firefox finds lockette-proxy through the manifest lockette-cli writes, and the KeePassXC-Browser extension's first
message reaches Lockette's socket through it.

    firefox_proxy_test.py LOCKETTE_CLI

In a temporary home folder: `lockette-cli browser enable --browser firefox`, a socket at
$XDG_RUNTIME_DIR/lockette/browser.sock served here (it stands in for Lockette and records the frames), and
firefox-esr --headless with a fresh profile that loads the Debian-installed extension. Passes once a
change-public-keys message arrives. Skipped (77) when firefox-esr or the extension is not installed.
"""

import contextlib
import json
import os
import queue
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from firefox import Firefox, firefox_missing  # noqa: E402

WAIT_SECONDS = 120


def serve(listener, received):
    """Reads frames from each connection, records each message and answers it with an error, as a locked vault would."""
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        with connection, contextlib.suppress(OSError):  # OSError: the proxy ended with Firefox
            data = b""
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                data += chunk
                while len(data) >= 4:
                    length = struct.unpack("=I", data[:4])[0]
                    if len(data) < 4 + length:
                        break
                    message = json.loads(data[4:4 + length])
                    data = data[4 + length:]
                    answer = json.dumps({"action": message.get("action"), "errorCode": "1",
                                         "error": "The vault is locked."}).encode()
                    connection.sendall(struct.pack("=I", len(answer)) + answer)
                    received.put(message)

def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    cli = sys.argv[1]
    missing = firefox_missing()
    if missing:
        print(f"firefox_proxy: skipped, missing: {', '.join(missing)} (scripts/setup.sh installs them)")
        return 77
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # a stopped run still takes Firefox with it
    top = tempfile.mkdtemp(prefix="lockette-firefox-")
    listener = None
    browser = None
    try:
        env = dict(os.environ)
        env.pop("XDG_CONFIG_HOME", None)
        env["HOME"] = os.path.join(top, "home")
        env["XDG_RUNTIME_DIR"] = os.path.join(top, "runtime")
        for folder in (env["HOME"], env["XDG_RUNTIME_DIR"]):
            os.makedirs(folder, mode=0o700)
        said = subprocess.run([cli, "browser", "enable", "--browser", "firefox"], env=env, capture_output=True,
                              text=True, timeout=60)
        if said.returncode != 0:
            print(f"firefox_proxy: FAILED: lockette-cli browser enable: {said.stderr}", file=sys.stderr)
            return 1

        folder = os.path.join(env["XDG_RUNTIME_DIR"], "lockette")
        os.makedirs(folder, mode=0o700)
        path = os.path.join(folder, "browser.sock")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        os.chmod(path, 0o600)
        listener.listen(4)
        received = queue.Queue()
        threading.Thread(target=serve, args=(listener, received), daemon=True).start()

        browser = Firefox(os.path.join(top, "profile"), env, os.path.join(top, "firefox.log"), marionette=False)
        try:
            message = received.get(timeout=WAIT_SECONDS)
        except queue.Empty:
            print(f"firefox_proxy: FAILED: no message from the extension within {WAIT_SECONDS} s", file=sys.stderr)
            print("firefox_proxy: Firefox's output:\n" + browser.output(), file=sys.stderr)
            return 1
        if message.get("action") != "change-public-keys" or not message.get("publicKey"):
            print(f"firefox_proxy: FAILED: the first message was {message}", file=sys.stderr)
            return 1
        print("firefox_proxy: passed")
        return 0
    finally:
        if browser is not None:
            browser.stop()
        if listener is not None:
            listener.close()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
