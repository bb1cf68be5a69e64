"""Firefox's remote protocol, Marionette: the few commands the browser tests send, and Firefox itself started in a
fresh profile that loads the KeePassXC-Browser extension Debian installs.

Marionette speaks JSON over TCP, each message sent as `<length>:<json>`; a command is `[0, id, name, params]` and
its answer `[1, id, error, result]`. Plain standard library, so the tests need nothing from pip or npm.
"""

import contextlib
import json
import os
import shutil
import socket
import subprocess
import time

from processgroup import end_process_group

EXTENSION_ID = "keepassxc-browser@keepassxc.org"
EXTENSION_MANIFEST = "/usr/share/webext/keepassxc-browser/manifest.json"
# The extension's internal id, pinned in the profile, so that its pages have addresses the tests know.
EXTENSION_UUID = "5c1e7a4e-3f0b-4d6a-9c55-0e8a4b0c2d17"
EXTENSION_PAGES = f"moz-extension://{EXTENSION_UUID}"
POPUP = f"{EXTENSION_PAGES}/popups/popup.html"
OPTIONS = f"{EXTENSION_PAGES}/options/options.html"

# A fresh profile that loads the extensions installed for the whole system, opens no first-run pages, and lets
# Marionette pick a free port (it writes it into the profile's MarionetteActivePort).
PREFERENCES = {
    "extensions.autoDisableScopes": 0,
    "extensions.enabledScopes": 15,
    "extensions.webextensions.uuids": json.dumps({EXTENSION_ID: EXTENSION_UUID}),
    "marionette.port": 0,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "startup.homepage_welcome_url": "about:blank",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
}


class MarionetteError(Exception):
    pass


def firefox_missing():
    """What of Firefox and the extension is not installed; empty when both are."""
    missing = []
    if shutil.which("firefox-esr") is None:
        missing.append("firefox-esr")
    if not os.path.isfile(EXTENSION_MANIFEST):
        missing.append("webext-keepassxc-browser")
    return missing


def write_profile(folder, marionette=True):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "user.js"), "w", encoding="utf-8") as prefs:
        for name, value in PREFERENCES.items():
            if name.startswith("marionette.") and not marionette:
                continue
            prefs.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")


class Firefox:
    """firefox-esr --headless in a process group of its own (with everything it starts: the content processes and
    the browser's native messaging hosts), so that stop() leaves nothing behind."""

    def __init__(self, profile, env, log_path, marionette=True):
        self.profile = profile
        self.log_path = log_path
        write_profile(profile, marionette)
        self.log = open(log_path, "w", encoding="utf-8")
        args = [shutil.which("firefox-esr"), "--headless", "--no-remote", "--profile", profile]
        if marionette:
            args += ["--marionette", "-remote-allow-system-access"]
        args.append("about:blank")
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def running(self):
        return self.process.poll() is None

    def marionette_port(self):
        """The port Marionette listens on, once it does; None before."""
        with contextlib.suppress(OSError, ValueError):
            with open(os.path.join(self.profile, "MarionetteActivePort"), encoding="ascii") as port:
                return int(port.read().strip())
        return None

    def output(self, tail=6000):
        """What Firefox wrote, its last part."""
        if not self.log.closed:
            self.log.flush()
        with contextlib.suppress(OSError), open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()[-tail:]
        return ""

    def stop(self):
        # Whatever the group holds (a content process, a host the browser started) goes too.
        end_process_group(self.process)
        self.log.close()


class Marionette:
    """One Marionette connection with a session."""

    def __init__(self, port, timeout=60.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""
        self.next_id = 0
        self._read()  # the greeting: application type and protocol level
        self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})

    def close(self):
        self.sock.settimeout(10.0)
        with contextlib.suppress(OSError, MarionetteError):
            self.command("WebDriver:DeleteSession")
        self.sock.close()

    def _read(self):
        while b":" not in self.buffer:
            self._receive()
        length, _, self.buffer = self.buffer.partition(b":")
        length = int(length)
        while len(self.buffer) < length:
            self._receive()
        message, self.buffer = self.buffer[:length], self.buffer[length:]
        return json.loads(message)

    def _receive(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise MarionetteError("Firefox closed the Marionette connection")
        self.buffer += chunk

    def command(self, name, params=None):
        self.next_id += 1
        data = json.dumps([0, self.next_id, name, params or {}]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            answer = self._read()
            if isinstance(answer, list) and answer[0] == 1 and answer[1] == self.next_id:
                break
        _, _, error, result = answer
        if error:
            raise MarionetteError(f"{name}: {error.get('error')}: {error.get('message')}")
        return result.get("value") if isinstance(result, dict) and "value" in result else result

    def script(self, source, *args):
        return self.command("WebDriver:ExecuteScript", {"script": source, "args": list(args)})

    def context(self, name):
        self.command("Marionette:SetContext", {"value": name})

    def navigate(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def console(self, containing=""):
        """The lines of Firefox's browser console that hold `containing`. A native messaging host's standard error
        (lockette-proxy's) goes there, line by line, and not to Firefox's own output."""
        self.context("chrome")
        try:
            return self.script("""
                return Services.console.getMessageArray().map((m) => m.message).filter((t) => t.includes(arguments[0]));
            """, containing)
        finally:
            self.context("content")

    def open_tab(self, url):
        """Opens `url` in a new tab and makes it the current one. A page may not navigate to an extension's page,
        so the tab is opened from Firefox's own window, as Firefox itself would."""
        before = set(self.command("WebDriver:GetWindowHandles"))
        self.context("chrome")
        try:
            self.script("""
                const window = Services.wm.getMostRecentWindow("navigator:browser");
                const principal = Services.scriptSecurityManager.getSystemPrincipal();
                window.gBrowser.selectedTab = window.gBrowser.addTab(arguments[0], {triggeringPrincipal: principal});
            """, url)
        finally:
            self.context("content")
        deadline = time.monotonic() + 30.0
        while True:
            added = set(self.command("WebDriver:GetWindowHandles")) - before
            if added:
                self.command("WebDriver:SwitchToWindow", {"handle": added.pop()})
                return
            if time.monotonic() > deadline:
                raise MarionetteError(f"no tab opened for {url}")
            time.sleep(0.1)
