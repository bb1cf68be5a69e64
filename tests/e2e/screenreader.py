"""What a screen reader hears: the program's accessibility tree as the AT-SPI registry hands it to an assistive
program, read over D-Bus with gdbus (the run has a session bus of its own, see e2e_test.py).

Only what a screen reader reads is used: each object's name, its role and its description.
"""

import ast
import re
import subprocess

from desktop import StepFailed

ROOT = "/org/a11y/atspi/accessible/root"
REGISTRY = "org.a11y.atspi.Registry"
ACCESSIBLE = "org.a11y.atspi.Accessible"


def _gdbus(args, timeout=10.0):
    try:
        done = subprocess.run(["gdbus", "call"] + args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as error:
        raise StepFailed(f"gdbus did not answer: {' '.join(args)}") from error
    if done.returncode != 0:
        raise StepFailed(f"gdbus failed: {' '.join(args)}: {done.stderr.strip()}")
    return done.stdout.strip()


def _one_value(text):
    """The single value of a reply such as (<'text'>,) or ('text',)."""
    inner = text.strip()
    if inner.startswith("(") and inner.endswith(",)"):
        inner = inner[1:-2].strip()
    if inner.startswith("<") and inner.endswith(">"):
        inner = inner[1:-1].strip()
    return ast.literal_eval(inner) if inner[:1] in "'\"" else inner


class ScreenReader:
    """The accessibility bus of the session, and the objects on it."""

    def __init__(self):
        reply = _gdbus(["--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                        "--method", "org.a11y.Bus.GetAddress"])
        self.address = _one_value(reply)

    def _call(self, dest, path, method, *args):
        return _gdbus(["--address", self.address, "--dest", dest, "--object-path", path, "--method", method]
                      + list(args))

    def children(self, node):
        reply = self._call(node[0], node[1], f"{ACCESSIBLE}.GetChildren")
        return re.findall(r"\('([^']*)', (?:objectpath )?'([^']*)'\)", reply)

    def prop(self, node, name):
        reply = self._call(node[0], node[1], "org.freedesktop.DBus.Properties.Get", ACCESSIBLE, name)
        return _one_value(reply)

    def role(self, node):
        return _one_value(self._call(node[0], node[1], f"{ACCESSIBLE}.GetRoleName"))

    def applications(self):
        return self.children((REGISTRY, ROOT))

    def find(self, name, window, role=None, depth=12):
        """The first object (bus name, path) named `name`, of `role` when given, inside a window titled `window` of
        any application; None if none. Only that window is walked: each object read is a round trip."""
        for app in self.applications():
            for top in self.children(app):
                try:
                    if self.prop(top, "Name") != window:
                        continue
                except StepFailed:
                    continue
                found = self._find_below(top, name, role, depth)
                if found:
                    return found
        return None

    def _find_below(self, node, name, role, depth):
        if depth < 0:
            return None
        try:
            if self.prop(node, "Name") == name and (role is None or self.role(node) == role):
                return node
            below = self.children(node)
        except StepFailed:
            return None  # gone while we looked
        for child in below:
            found = self._find_below(child, name, role, depth - 1)
            if found:
                return found
        return None

    def rows(self, node):
        """(name, description) of each child of a list, as a screen reader reads its rows."""
        return [(self.prop(child, "Name"), self.prop(child, "Description")) for child in self.children(node)]
