"""A virtual X screen of the test's own: Xvfb picks a free display itself (-displayfd), so tests that run at the same
time never reach for the same one, and only holders of its cookie may connect to it."""

import contextlib
import os
import secrets
import select
import subprocess
import time

from processgroup import end_process_group

START_TIMEOUT = 60.0


class ScreenFailed(Exception):
    pass


class VirtualScreen:
    def __init__(self, folder, size="1024x768x24"):
        self.auth = os.path.join(folder, "Xauthority")
        self.cookie = secrets.token_hex(16)
        self.display = None
        # A file, not a pipe: a server whose warnings nobody read would stop once the pipe was full.
        self.log_path = os.path.join(folder, "Xvfb.log")
        self.log = open(self.log_path, "wb")
        # The server reads every cookie in its file at start; the clients look one up by the display's number,
        # which is known only once the server has chosen it.
        self._xauth(":0")
        reader, writer = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(writer), "-auth", self.auth, "-screen", "0", size, "-nolisten", "tcp"],
                pass_fds=(writer,), stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                start_new_session=True)
        finally:
            os.close(writer)
        try:
            number = self._read_display(reader)
        finally:
            os.close(reader)
        self.display = f":{number}"
        self._xauth(self.display)

    def _xauth(self, display):
        done = subprocess.run(["xauth", "-q", "-f", self.auth, "add", display, "MIT-MAGIC-COOKIE-1", self.cookie],
                              capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise ScreenFailed(f"xauth could not write the screen's cookie: {done.stderr.strip()}")

    def _read_display(self, reader):
        data = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                self.stop()
                raise ScreenFailed(f"Xvfb did not start: {self._errors()}")
            ready, _, _ = select.select([reader], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(reader, 64)
                if not chunk:
                    self.stop()
                    raise ScreenFailed(f"Xvfb ended before it chose a display: {self._errors()}")
                data += chunk
        return int(data.strip())

    def _errors(self):
        self.log.flush()
        with contextlib.suppress(OSError), open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read().strip()[-2000:] or "(no output)"
        return "(no output)"

    def environment(self):
        return {"DISPLAY": self.display, "XAUTHORITY": self.auth}

    def stop(self):
        end_process_group(self.process)
        self.log.close()
