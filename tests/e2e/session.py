"""Lockette on the virtual screen: starting it in a folder of its own, and the gestures the run makes
with it (typing into forms, the search, the menu, the view window, answering message boxes).
"""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time

from desktop import Desktop, StepFailed, Vault, wait_until
from xclient import XClient

# Where the search field of the main window is, inside the window (the search bar under the title bar).
SEARCH_FIELD = (300, 70)


class Session:
    """The program in a temporary folder of its own, with a lockette.ini holding `vault_key`."""

    def __init__(self, program, output, vault_key):
        self.output = output
        self.folder = tempfile.mkdtemp(prefix="lockette-e2e-")
        self.app_folder = os.path.join(self.folder, "app")
        os.makedirs(self.app_folder)
        os.makedirs(os.path.join(self.folder, "home"))
        self.program = os.path.join(self.app_folder, "lockette")
        shutil.copy2(program, self.program)
        with open(os.path.join(self.app_folder, "lockette.ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[Vault]\nKey={vault_key}\n")
        self.vault = Vault(os.path.join(self.app_folder, "LOCKETTE.DB3"), vault_key)
        self.desktop = Desktop(output, self.check)
        self.x = XClient()
        self.process = None
        self.log = None
        self.main = None
        self.boxes_allowed = False
        self.step_name = "start"
        self.shots = 0
        self.last_box = None

    def start(self):
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "xcb", "HOME": os.path.join(self.folder, "home"),
                    "XDG_CONFIG_HOME": os.path.join(self.folder, "home", ".config"),
                    "XDG_RUNTIME_DIR": self.folder,
                    # Qt speaks to the accessibility bus as it does when a screen reader runs.
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.log = open(os.path.join(self.output, "lockette.log"), "w", encoding="utf-8")
        self.process = subprocess.Popen([self.program], cwd=self.folder, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.log:
            self.log.close()
        self.x.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def boxes(self):
        """Message boxes: every shown window titled "Lockette" other than the main window."""
        return [w for w in self.desktop.windows("Lockette") if w != self.main and self.width(w) < 800]

    def width(self, window):
        done = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=15)
        found = re.search(r"Width: (\d+)", done.stdout)
        return int(found.group(1)) if found else 0

    def check(self):
        """Runs during every wait: the program must live, and no message box may turn up unasked."""
        if self.process.poll() is not None:
            raise StepFailed(f"the program ended with exit code {self.process.returncode}")
        if not self.boxes_allowed:
            boxes = self.boxes()
            if boxes:
                self.shot(boxes[0], "unexpected-message")
                raise StepFailed("a message box appeared that the step did not expect (see its screenshot)")

    def shot(self, window, name):
        self.shots += 1
        return self.desktop.shot(window, f"{self.shots:02d}-{name}")

    def answer_box(self, name, keys):
        """Waits for a message box, keeps its picture, answers it with keys and waits for it to go."""
        self.boxes_allowed = True
        try:
            box = wait_until("a message box", lambda: (self.boxes() or [None])[0], 30.0, self.check)
            self.shot(box, name)
            self.last_box = f"{self.shots:02d}-{name}.png"
            self.desktop.focus(box)
            self.desktop.key(*keys)
            self.desktop.wait_hidden(box, "the message box")
        finally:
            self.boxes_allowed = False

    def fill(self, values):
        """Types values into a form's fields one after another, Tab between them. A value that is a
        list is typed as lines of a multi-line field."""
        for index, value in enumerate(values):
            if index:
                self.desktop.key("Tab")
            lines = value if isinstance(value, list) else [value]
            for number, line in enumerate(lines):
                if number:
                    self.desktop.key("Return")
                if line:
                    self.desktop.type(line)

    def search_field(self):
        """Puts the keyboard focus into the main window's search field, its text selected."""
        self.desktop.focus(self.main)
        self.desktop.click(self.main, *SEARCH_FIELD)
        self.desktop.key("ctrl+a")

    def search(self, text):
        self.search_field()
        self.desktop.type(text)
        self.desktop.key("Return")

    def menu(self, entry):
        """Opens the menu from its button (just before the search field) and chooses an entry by typing it."""
        self.search_field()
        self.desktop.key("shift+Tab", "space")
        self.desktop.type(entry)
        self.desktop.key("Return")

    def view_text(self, marker):
        """Opens "View Item" for the selected record; returns what the view window shows, copied from
        it, once the copy holds `marker` (an earlier copy may still be on the clipboard a moment)."""
        self.menu("View")
        view = self.desktop.wait_window("View")
        self.desktop.focus(view)
        self.desktop.key("ctrl+a", "ctrl+c")
        seen = [None]

        def probe():
            seen[0] = self.x.clipboard_text()
            return seen[0] if seen[0] and marker in seen[0] else None

        try:
            return view, wait_until(f"{marker!r} among the copied text", probe, 10.0, self.check)
        except StepFailed as error:
            raise StepFailed(f"{error}; the view window shows {seen[0]!r}") from error

    def close_view(self, view):
        self.desktop.focus(view)
        self.desktop.key("Tab", "space")  # from the text to the close button
        self.desktop.wait_hidden(view, "the view window")

    @contextlib.contextmanager
    def step(self, name):
        """One step of the run: a failure inside it is reported under its name."""
        self.step_name = name
        self.last_box = None
        started = time.monotonic()
        yield
        print(f"e2e: ok    {name} ({time.monotonic() - started:.1f} s)", flush=True)
