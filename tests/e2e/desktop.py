"""Driving windows on the virtual screen with xdotool, and looking into the vault with sqlcipher.

Nothing here sleeps for a fixed time to let the program catch up: every wait polls for what it
expects (a window by its title, a row in the vault) until a deadline, and says what it waited for.
"""

import os
import subprocess
import time

WINDOW_TIMEOUT = 30.0
VAULT_TIMEOUT = 20.0
POLL = 0.1
FOCUS_SETTLE = 0.3


class StepFailed(Exception):
    pass


def wait_until(what, probe, timeout, check=None):
    """Calls probe until it returns something true and returns that. Raises StepFailed naming `what`
    at the deadline, with the last error the probe raised, if any. `check` runs on every round and
    may raise StepFailed itself (the program died, for instance)."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        if check:
            check()
        try:
            result = probe()
            if result:
                return result
        except StepFailed as error:
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last: {last_error})" if last_error else ""
            raise StepFailed(f"gave up after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(POLL)


def _typing_runs(text):
    """The text cut into runs of ASCII and runs of letters outside it."""
    runs = []
    for letter in text:
        if runs and runs[-1].isascii() == letter.isascii():
            runs[-1] += letter
        else:
            runs.append(letter)
    return runs


def _run(args, timeout=15.0):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as error:
        raise StepFailed(f"{args[0]} did not finish within {timeout:.0f} s: {' '.join(args)}") from error


class Desktop:
    """The virtual screen, as far as the run needs it. `check` runs during every wait."""

    def __init__(self, output, check):
        self.output = output
        self.check = check

    def windows(self, title):
        """Visible windows whose whole title is `title`."""
        done = _run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"])
        return [int(line) for line in done.stdout.split()]

    def is_shown(self, window):
        done = _run(["xwininfo", "-id", str(window)])
        return done.returncode == 0 and "Map State: IsViewable" in done.stdout

    def geometry(self, window):
        """A window's place and size on the screen: (x, y, width, height); window "root" is the screen."""
        target = ["-root"] if window == "root" else ["-id", str(window)]
        done = _run(["xwininfo", *target])
        values = {}
        for line in done.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                values[key] = int(value)
        if done.returncode != 0 or len(values) != 4:
            raise StepFailed(f"xwininfo could not tell where window {window} is: {done.stderr.strip()}")
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])

    def expect_centred(self, window, over, what):
        """Fails unless `window`'s centre is within a pixel of the centre of `over` (a window or "root")."""
        def centre(geometry):
            x, y, width, height = geometry
            return (x + width / 2, y + height / 2)

        inner, outer = self.geometry(window), self.geometry(over)
        (cx, cy), (ox, oy) = centre(inner), centre(outer)
        if abs(cx - ox) > 1 or abs(cy - oy) > 1:
            raise StepFailed(f"{what} is not centred: it is at {inner[:2]} sized {inner[2:]}, "
                             f"centred on {(cx, cy)} instead of {(ox, oy)}")

    def wait_window(self, title, exclude=(), timeout=WINDOW_TIMEOUT):
        def probe():
            found = [w for w in self.windows(title) if w not in exclude]
            return found[0] if found else None

        return wait_until(f'the window "{title}"', probe, timeout, self.check)

    def wait_hidden(self, window, what, timeout=WINDOW_TIMEOUT):
        wait_until(f"{what} to close", lambda: not self.is_shown(window), timeout, self.check)

    def assert_no_window(self, title, exclude=()):
        extra = [w for w in self.windows(title) if w not in exclude]
        if extra:
            raise StepFailed(f'a window "{title}" is shown that should not be')

    def focused(self):
        done = _run(["xdotool", "getwindowfocus"])
        return int(done.stdout) if done.returncode == 0 and done.stdout.strip().isdigit() else None

    def focus(self, window, timeout=WINDOW_TIMEOUT):
        """Gives a window the keyboard focus and waits until it keeps it. The program itself moves the
        focus when a window opens or a box closes, a moment after the window shows; keys typed before
        that would land in the window it leaves."""
        held_since = None

        def probe():
            nonlocal held_since
            if self.focused() != window:
                held_since = None
                done = _run(["xdotool", "windowfocus", "--sync", str(window)])
                if done.returncode != 0:
                    raise StepFailed(f"could not give window {window} the focus: {done.stderr.strip()}")
                return False
            if held_since is None:
                held_since = time.monotonic()
            return time.monotonic() - held_since >= FOCUS_SETTLE

        wait_until(f"window {window} to keep the keyboard focus", probe, timeout, self.check)

    def key(self, *keys):
        done = _run(["xdotool", "key", "--delay", "40", *keys])
        if done.returncode != 0:
            raise StepFailed(f"xdotool could not press {' '.join(keys)}: {done.stderr.strip()}")

    def type(self, text):
        # A letter the keyboard map lacks (Cyrillic, say) is typed by xdotool through a key it
        # remaps for a moment; on a busy machine the program reads the key after the map is back
        # and the letter is lost. Such letters are pasted from the clipboard instead, as a user
        # with another keyboard layout would bring them in; plain ASCII is typed.
        for run in _typing_runs(text):
            if run.isascii():
                done = _run(["xdotool", "type", "--delay", "25", "--", run], timeout=60.0)
                if done.returncode != 0:
                    raise StepFailed(f"xdotool could not type {text!r}: {done.stderr.strip()}")
                continue
            # xclip stays behind to serve the clipboard: it must not hold our pipes.
            done = subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=run.encode("utf-8"),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=15.0)
            if done.returncode != 0:
                raise StepFailed(f"xclip could not hold {run!r}")
            self.key("ctrl+v")
            time.sleep(0.2)

    def click(self, window, x, y):
        done = _run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"])
        if done.returncode != 0:
            raise StepFailed(f"could not click at {x},{y} in window {window}: {done.stderr.strip()}")

    def shot(self, window, name):
        """A picture of one window (or of the whole screen for window "root")."""
        path = os.path.join(self.output, name + ".png")
        done = _run(["import", "-window", str(window), "-strip", path], timeout=30.0)
        if done.returncode != 0:
            raise StepFailed(f"could not take the screenshot {name}: {done.stderr.strip()}")
        return path


class Vault:
    """The vault file, read from outside with the sqlcipher command-line client."""

    NULL = "\x01NULL"

    def __init__(self, path, key):
        self.path = path
        self.key = key

    def rows(self, sql, key=None):
        key = self.key if key is None else key
        done = _run(["sqlcipher", "-batch", "-ascii", "-nullvalue", self.NULL,
                     "-cmd", f"PRAGMA key='{key}'", self.path, sql])
        if done.returncode != 0 or "Error" in done.stderr:
            raise StepFailed(f"sqlcipher could not run {sql!r}: {done.stderr.strip() or done.stdout.strip()}")
        rows = []
        for record in done.stdout.split("\x1e"):
            if record == "" or record == "\n":
                continue
            rows.append(tuple(None if value == self.NULL else value for value in record.split("\x1f")))
        return rows

    def wait_rows(self, what, sql, expected, timeout=VAULT_TIMEOUT):
        """Polls until the query gives exactly `expected` (a list of tuples) and returns it."""
        seen = []

        def probe():
            seen[:] = [self.rows(sql)]
            return seen[0] == expected

        try:
            wait_until(what, probe, timeout)
        except StepFailed as error:
            raise StepFailed(f"{error}; the vault holds {seen[0] if seen else 'nothing readable'}, "
                             f"expected {expected}") from error
        return expected
