#!/usr/bin/python3
"""Every include of ours runs down the floors that CONTRIBUTING.md's table lists, never up, and never sideways
between the form folders; the help-while-typing and transfer folders include nothing of ours but the record.

    include_floors.py SOURCE_DIR

The floors are read from the table under "## The floors" in CONTRIBUTING.md, so the table and the code cannot
drift apart unnoticed. Prints each include that breaks the rule and exits 1; exits 0 when there is none.
"""

import os
import re
import sys

# Folders that may use only the shared record from the floors below them.
SELF_CONTAINED = {"hints", "transfer"}
SELF_CONTAINED_MAY_INCLUDE = {"common/record.h"}


def read_floors(contributing):
    """Folder (below src/) -> floor number, from the rows `| N | `src/a`, `src/b` | ...`."""
    floors = {}
    in_table = False
    with open(contributing, encoding="utf-8") as text:
        for line in text:
            if line.startswith("## "):
                in_table = line.strip() == "## The floors"
                continue
            match = re.match(r"\|\s*(\d+)\s*\|([^|]*)\|", line) if in_table else None
            if match:
                for folder in re.findall(r"`src/([^`]+)`", match.group(2)):
                    floors[folder.rstrip("/")] = int(match.group(1))
    return floors


def folder_of(path, floors):
    """The longest folder of the table that holds `path` (relative to src/), or None."""
    parts = path.split("/")[:-1]
    while parts:
        candidate = "/".join(parts)
        if candidate in floors:
            return candidate
        parts.pop()
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    root = sys.argv[1]
    src = os.path.join(root, "src")
    floors = read_floors(os.path.join(root, "CONTRIBUTING.md"))
    if not floors:
        print("include_floors: no floors table found in CONTRIBUTING.md", file=sys.stderr)
        return 1

    faults = []
    for directory, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(directory, name), src)
            own = folder_of(path, floors)
            if own is None:
                faults.append(f"src/{path}: its folder is not in the floors table")
                continue
            with open(os.path.join(src, path), encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not match or not os.path.exists(os.path.join(src, match.group(1))):
                        continue  # a generated header or one beside the file
                    included = match.group(1)
                    other = folder_of(included, floors)
                    if other == own:
                        continue
                    where = f"src/{path}:{number}: {own} (floor {floors[own]}) includes {included}"
                    if other is None:
                        faults.append(f"{where}, whose folder is not in the floors table")
                    elif floors[other] > floors[own]:
                        faults.append(f"{where} (floor {floors[other]}): up")
                    elif floors[other] == floors[own] and own.startswith("forms/"):
                        faults.append(f"{where}: sideways between the form folders")
                    elif own in SELF_CONTAINED and included not in SELF_CONTAINED_MAY_INCLUDE:
                        faults.append(f"{where}: this folder includes nothing of ours but the record")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
