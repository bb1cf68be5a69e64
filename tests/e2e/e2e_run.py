"""The end-to-end run itself, on the display that xvfb-run gives it (see e2e_test.py).

    e2e_run.py LOCKETTE OUTPUT_FOLDER STARTED_MARKER
"""

import contextlib
import datetime
import os
import re
import subprocess
import sys
import time

import argon2

from desktop import StepFailed, wait_until
from screenreader import ScreenReader
from session import Session

VAULT_KEY = "E2e-Test-Vault-Key-0042"
MASTER_PASSWORD = "Corr3ct horse, battery!"
WRONG_PASSWORD = "corr3ct horse, battery!"  # differs in letter case only
OWNER = {"Name": "Ada Lovelace", "Phone": "+44 20 7946 0000", "EMAIL": "ada@example.org",
         "Country": "Bulgaria", "State": "", "Province": "", "City": "Sofia", "Address": "", "COMMENT": ""}

# (name, url, email, user, password, notes lines); apostrophes, quotes and Cyrillic go through as typed.
WEB_RECORDS = [
    ("Acme Mail", "https://mail.acme.example", "ada@acme.example", "ada", "S3cret-Acme", ["Recovery codes in the safe"]),
    ("O'Brien's Books", "https://books.example/login?a=1&b=2", "ada@books.example", "ada.l", 'p"q r',
     ["Бележка: първа", "second line"]),
]
# One-time code keys typed into the web editor's code row, by record name.
WEB_CODES = {"Acme Mail": "otpauth://totp/Acme:ada?secret=JBSWY3DPEHPK3PXP&issuer=Acme"}
# Typed partly before a lock and finished after the login.
UNSAVED_RECORD = ("Across The Lock", "https://lock.example", "", "ada", "L0ck-Across", [])
CARD = ("Ada Visa", "Visa", "4111111111111111", "12/29", "123", "4321", ["Travel card"])

WEB_COLUMNS = "select NAME, URL, EMAIL, USER, PASS, COMMENT from WEB order by NAME"
CARD_COLUMNS = "select Name, CARDTYPE, CARDNUMBER, CARDVALID, CVC, PIN, COMMENT from CREDITCARD order by Name"
CLIPBOARD_SECONDS = 2
TABLES = ["BANKACCOUNT", "COMPUTERIP", "COMPUTERPASSWORD", "CREDITCARD", "MASTERPASSWORD", "PCOMPUTER", "WEB"]

def xclip(selection, target=None):
    """What a selection holds, read by another program; "" when it holds nothing."""
    args = ["xclip", "-selection", selection, "-o"] + (["-t", target] if target else [])
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired as error:
        raise StepFailed(f"xclip did not answer: {' '.join(args)}") from error
    return done.stdout if done.returncode == 0 else ""


def record_row(record):
    *fields, notes = record
    return tuple(fields) + ("\n".join(notes),)


def fat_stamp_time(stamp):
    """The local time packed into a backup's name: the 32-bit FAT date and time word."""
    word = stamp & 0xFFFFFFFF
    return datetime.datetime(1980 + (word >> 25), (word >> 21) & 0xF, (word >> 16) & 0x1F,
                             (word >> 11) & 0x1F, (word >> 5) & 0x3F, (word & 0x1F) * 2)


class Run(Session):
    """The steps of the run, in the order a new user meets them."""

    def __init__(self, program, output):
        super().__init__(program, output, VAULT_KEY)
        self.backup = None
        self.write_security_settings()

    def write_security_settings(self):
        """A short clipboard time, so the run can wait for the clear."""
        with open(os.path.join(self.app_folder, "lockette.ini"), "a", encoding="utf-8") as ini:
            ini.write(f"[Security]\nClipboardSeconds={CLIPBOARD_SECONDS}\n")

    def scenario(self):
        with self.step("first start creates an encrypted, empty vault and shows the login window"):
            self.start()
            login = self.desktop.wait_window("Login")
            self.shot(login, "login")
            with open(self.vault.path, "rb") as vault_file:
                if vault_file.read(16) == b"SQLite format 3\0":
                    raise StepFailed("the vault is a plain SQLite file, not encrypted")
            tables = sorted(row[0] for row in self.vault.rows("select name from sqlite_master where type='table'"))
            missing = [table for table in TABLES if table not in tables]
            if missing:
                raise StepFailed(f"the new vault lacks the tables {missing}")
            self.vault.wait_rows("an empty MASTERPASSWORD table", "select count(*) from MASTERPASSWORD", [("0",)])
            try:
                self.vault.rows("select count(*) from WEB", key="Another-Key-Entirely-123")
            except StepFailed:
                pass
            else:
                raise StepFailed("the vault opens under another key")

        with self.step('login without a master password says "Please set master password!" and opens the '
                       "personal info form"):
            self.desktop.focus(login)
            self.desktop.key("Tab", "space")  # from the password field to the login button
            self.answer_box("please-set-master-password", ["Return"])
            info = self.desktop.wait_window("Personal Info")

        with self.step("the personal info form stores the owner and the master password as an Argon2 hash"):
            self.desktop.focus(info)
            self.fill([MASTER_PASSWORD, MASTER_PASSWORD, OWNER["Name"], OWNER["Phone"], OWNER["EMAIL"],
                       OWNER["Country"], "", "", OWNER["City"], "", ""])
            self.shot(info, "personal-info")
            self.desktop.key("Tab", "space")  # from the notes to the save button
            self.desktop.wait_hidden(info, "the personal info form")
            columns = ["Name", "Phone", "EMAIL", "Country", "State", "Province", "City", "Address", "COMMENT"]
            self.vault.wait_rows("the owner's details", f"select {', '.join(columns)} from MASTERPASSWORD",
                                 [tuple(OWNER[c] for c in columns)])
            stored = self.vault.rows("select pass from MASTERPASSWORD")[0][0]
            self.check_master_password(stored)

        with self.step('a wrong master password is refused with "Invalid password!"'):
            self.desktop.focus(login)
            self.desktop.key("shift+Tab")  # back from the login button to the password field
            self.desktop.type(WRONG_PASSWORD)
            self.desktop.key("Tab", "space")
            self.answer_box("invalid-password", ["Return"])
            if not self.desktop.is_shown(login) or self.desktop.windows("Lockette"):
                raise StepFailed("the login window did not stay alone on the screen")
            self.vault.wait_rows("the master password left alone", "select pass from MASTERPASSWORD", [(stored,)])

        with self.step("the right master password opens the main window"):
            self.desktop.focus(login)
            self.desktop.key("ctrl+a")  # the focus went back to the password field
            self.desktop.type(MASTER_PASSWORD)
            self.desktop.key("Return")  # Enter in the password field logs in
            self.main = wait_until("the main window", lambda: next(
                (w for w in self.desktop.windows("Lockette") if self.width(w) >= 800), None), 30.0, self.check)
            self.desktop.wait_hidden(login, "the login window")
            self.desktop.expect_centred(self.main, "root", "the main window on the screen")
            self.shot(self.main, "main-empty")

        for number, record in enumerate(WEB_RECORDS):
            with self.step(f"adding the web record {record[0]!r}"):
                self.search_field()
                # search button, tabs, list, master password, copy, then add
                self.desktop.key(*["Tab"] * 6, "space")
                editor = self.desktop.wait_window("Add Web")
                self.desktop.expect_centred(editor, self.main, "the record editor over the main window")
                self.desktop.focus(editor)
                name, url, email, user, password, notes = record
                # The one-time code row and its QR button come between the password pair and the notes.
                self.fill([name, url, email, user, password, password, WEB_CODES.get(name, ""), "", notes])
                self.shot(editor, f"add-web-{number + 1}")
                self.desktop.key("Tab", "space")
                self.desktop.wait_hidden(editor, "the web editor")
                self.vault.wait_rows("the web records", WEB_COLUMNS,
                                     sorted(record_row(r) for r in WEB_RECORDS[:number + 1]))
                if name in WEB_CODES:
                    self.vault.wait_rows("the web record's one-time code", "select URI from ONETIMECODE join WEB on "
                                         f"WEB.ID = WEBID where NAME = '{name}'", [(WEB_CODES[name],)])

        with self.step("adding a card"):
            self.shot(self.main, "main-web-records")
            self.search_field()
            self.desktop.key("Tab", "Tab", "Right")  # to the tabs, then the Card tab
            self.desktop.key(*["Tab"] * 4, "space")  # list, master password, copy, add
            editor = self.desktop.wait_window("Add Credit Card")
            self.desktop.focus(editor)
            self.fill(list(CARD))
            self.shot(editor, "add-card")
            self.desktop.key("Tab", "space")
            self.desktop.wait_hidden(editor, "the card editor")
            self.vault.wait_rows("the card", CARD_COLUMNS, [record_row(CARD)])
            self.shot(self.main, "main-cards")
            self.search_field()
            self.desktop.key("Tab", "Tab", "Left")  # back to the web records

        with self.step("a screen reader reads each web record's row in full, with its mark"):
            reader = ScreenReader()
            web_list = wait_until("the web list on the accessibility bus",
                                  lambda: reader.find("Web accounts", "Lockette"), 30.0, self.check)
            expected = [(f"Name: {name}\nUrl: {url}\nEmail: {email}", "has a one-time code" if name in WEB_CODES else "")
                        for name, url, email, *_ in sorted(WEB_RECORDS)]
            wait_until(f"the rows read as {expected}", lambda: reader.rows(web_list) == expected, 10.0, self.check)

        with self.step('a search finds a record and "View Item" shows it'):
            self.search("BOOKS")
            self.shot(self.main, "main-search")
            view, text = self.view_text(f"Name: {WEB_RECORDS[1][0]}")
            self.shot(view, "view")
            self.expect_view(text, WEB_RECORDS[1])
            self.close_view(view)

        with self.step("backup copies the vault, byte for byte, into the Lockette folder"):
            self.backup = self.make_backup()

        with self.step("a record deleted after the backup is gone from the vault"):
            # The search goes on after the selected record and does not wrap: with the books record
            # still selected, the first press runs past the end and clears the selection, the second
            # finds Acme from the top.
            self.search("acme")
            self.desktop.key("Return")
            self.desktop.key(*["Tab"] * 8, "space")  # from the search field along the bar to delete
            self.answer_box("delete-question", ["alt+y"])
            self.vault.wait_rows("the web record deleted", WEB_COLUMNS, [record_row(WEB_RECORDS[1])])

        with self.step("restore brings the backed-up vault back, and the lists show it"):
            self.restore()

        self.copy_and_lock_steps()
        self.editor_lock_steps()

        with self.step("closing the main window ends the program"):
            self.shot(self.main, "main-restored")
            self.x.press_close_box(self.main)
            wait_until("the program to end", lambda: self.process.poll() is not None, 30.0)
            if self.process.returncode != 0:
                raise StepFailed(f"the program ended with exit code {self.process.returncode}")

    def copy_and_lock_steps(self):
        """Daily use: a password copied with one key, the clipboard clearing itself, the lock and back."""
        record = WEB_RECORDS[0]  # the restore's search left it selected
        with self.step("Ctrl+C on the list copies the password to the clipboard alone, marked as a secret"):
            self.search_field()
            self.desktop.key("Tab", "Tab", "Tab")  # the search button, the tabs, the list
            selection_before = xclip("primary")
            copied_at = time.monotonic()
            self.desktop.key("ctrl+c")
            wait_until("the password on the clipboard", lambda: xclip("clipboard") == record[4], 10.0, self.check)
            hint = xclip("clipboard", "x-kde-passwordManagerHint")
            if hint != "secret":
                raise StepFailed(f"the clipboard is not marked as a secret: {hint!r}")
            if xclip("primary") == record[4] and selection_before != record[4]:
                raise StepFailed("the password went into the primary selection as well")
            self.shot(self.main, "main-copied")

        with self.step(f"the clipboard is empty {CLIPBOARD_SECONDS} s after the copy"):
            wait_until("the clipboard to clear", lambda: xclip("clipboard") != record[4], 15.0, self.check)
            waited = time.monotonic() - copied_at
            if waited < CLIPBOARD_SECONDS - 0.5:
                raise StepFailed(f"the clipboard cleared after {waited:.1f} s, before its time")
            if xclip("clipboard"):
                raise StepFailed(f"the clipboard holds {xclip('clipboard')!r} instead of nothing")

        with self.step("Ctrl+L locks: the login window is all there is; the master password opens the lists again"):
            self.desktop.focus(self.main)
            self.desktop.key("ctrl+l")
            self.desktop.wait_hidden(self.main, "the main window")
            login = self.desktop.wait_window("Login")
            self.shot(login, "locked")
            if self.desktop.windows("Lockette"):
                raise StepFailed("a Lockette window is still shown after the lock")
            self.desktop.focus(login)
            self.desktop.type(MASTER_PASSWORD)
            self.desktop.key("Return")
            self.main = wait_until("the main window again", lambda: next(
                (w for w in self.desktop.windows("Lockette") if self.width(w) >= 800), None), 30.0, self.check)
            self.desktop.wait_hidden(login, "the login window")
            self.search("acme")
            view, text = self.view_text(f"Name: {record[0]}")
            self.expect_view(text, record)
            self.close_view(view)

    def editor_lock_steps(self):
        """The lock over an open editor: nothing of it stays on the screen, and it comes back after the login."""
        name, url, email, user, password, notes = UNSAVED_RECORD
        with self.step("Ctrl+L in an open editor locks at once and hides the editor with the rest"):
            self.search_field()
            self.desktop.key(*["Tab"] * 6, "space")  # search button, tabs, list, master password, copy, then add
            editor = self.desktop.wait_window("Add Web")
            self.desktop.focus(editor)
            self.desktop.type(name)
            self.desktop.key("ctrl+l")
            self.desktop.wait_hidden(editor, "the record editor")
            login = self.desktop.wait_window("Login")
            self.shot(login, "locked-over-editor")
            self.desktop.assert_no_window("Add Web")
            if self.desktop.windows("Lockette"):
                raise StepFailed("a Lockette window is still shown after the lock")

        with self.step("after the login the editor is back with what was typed, and saves"):
            self.desktop.focus(login)
            self.desktop.type(MASTER_PASSWORD)
            self.desktop.key("Tab", "space")
            editor = self.desktop.wait_window("Add Web")
            self.main = wait_until("the main window again", lambda: next(
                (w for w in self.desktop.windows("Lockette") if self.width(w) >= 800), None), 30.0, self.check)
            self.vault.wait_rows("nothing saved by the lock", f"select count(*) from WEB where NAME = '{name}'",
                                 [("0",)])
            self.desktop.focus(editor)
            # The name typed before the lock is still in its field, which has the focus again.
            self.fill(["", url, email, user, password, password, "", "", notes])
            self.desktop.key("Tab", "space")
            self.desktop.wait_hidden(editor, "the web editor")
            self.vault.wait_rows("the record typed across the lock", f"{WEB_COLUMNS.split(' order')[0]} "
                                 f"where NAME = '{name}'", [record_row(UNSAVED_RECORD)])

    def check_master_password(self, stored):
        if MASTER_PASSWORD in stored:
            raise StepFailed("the master password is stored in the clear")
        verifier = argon2.PasswordHasher()
        try:
            verifier.verify(stored, MASTER_PASSWORD)
        except argon2.exceptions.VerificationError as error:
            raise StepFailed(f"the stored hash {stored!r} does not verify the master password: {error}") from error
        except argon2.exceptions.InvalidHash as error:
            raise StepFailed(f"the stored value {stored!r} is no Argon2 hash") from error
        try:
            verifier.verify(stored, WRONG_PASSWORD)
        except argon2.exceptions.VerificationError:
            return
        raise StepFailed("the stored hash also verifies a password that differs in letter case")

    def expect_view(self, text, record):
        name, url, email, user, password, notes = record
        for line in [f"Name: {name}", f"Url: {url}", f"Email: {email}", f"User: {user}", f"Password: {password}",
                     "Notes: " + "\n".join(notes)]:
            if line not in text:
                raise StepFailed(f"the view window does not show {line!r}; it shows {text!r}")

    def make_backup(self):
        backup_folder = os.path.join(self.app_folder, "Lockette")
        self.menu("Backup")
        dialog = self.desktop.wait_window("Select path or file")
        self.shot(dialog, "backup-folder")
        self.desktop.focus(dialog)
        self.desktop.key("Return")  # "OK", the dialog's default button: the Lockette folder
        self.answer_box("backup-done", ["Return"])
        self.desktop.wait_hidden(dialog, "the file browser")
        backups = os.listdir(backup_folder)
        if len(backups) != 1 or not re.fullmatch(r"LOCKETTE_-?\d+\.DB3", backups[0]):
            raise StepFailed(f"the Lockette folder holds {backups}, not one LOCKETTE_<stamp>.DB3")
        path = os.path.join(backup_folder, backups[0])
        stamped = fat_stamp_time(int(backups[0][len("LOCKETTE_"):-len(".DB3")]))
        if abs((stamped - datetime.datetime.now()).total_seconds()) > 300:
            raise StepFailed(f"the backup's name says {stamped}, the clock says {datetime.datetime.now()}")
        with open(path, "rb") as copy, open(self.vault.path, "rb") as original:
            if copy.read() != original.read():
                raise StepFailed("the backup differs from the vault file")
        return path

    def restore(self):
        with open(self.backup, "rb") as backup_file:
            backup_bytes = backup_file.read()
        self.menu("Restore")
        dialog = self.desktop.wait_window("Select path or file")
        self.desktop.focus(dialog)
        # past the back button into the list; the backup is the one file starting with L; Enter picks it
        self.desktop.key("Tab", "Tab")
        self.desktop.type("L")
        self.desktop.key("Return")
        self.shot(dialog, "restore-file")
        self.desktop.key("Tab", "space")  # "Open"
        self.answer_box("restore-question", ["alt+y"])
        self.answer_box("restore-done", ["Return"])
        self.desktop.wait_hidden(dialog, "the file browser")
        self.vault.wait_rows("the restored web records", WEB_COLUMNS, sorted(record_row(r) for r in WEB_RECORDS))
        self.vault.wait_rows("the restored card", CARD_COLUMNS, [record_row(CARD)])
        with open(self.backup, "rb") as backup_file:
            if backup_file.read() != backup_bytes:
                raise StepFailed("the restore changed the backup file")
        self.search("acme")
        view, text = self.view_text(f"Name: {WEB_RECORDS[0][0]}")
        self.expect_view(text, WEB_RECORDS[0])
        self.close_view(view)


def main():
    program, output, started = sys.argv[1:4]
    open(started, "w").close()
    for old in os.listdir(output):
        if old.endswith(".png"):
            os.remove(os.path.join(output, old))
    run = Run(program, output)
    started_at = time.monotonic()
    try:
        run.scenario()
    except Exception as error:  # noqa: BLE001  every failure is reported with its step
        kind = "" if isinstance(error, StepFailed) else f"{type(error).__name__}: "
        print(f"e2e: FAILED {run.step_name}: {kind}{error}", flush=True)
        if run.last_box:
            print(f"e2e: the step's last message box: {os.path.join(output, run.last_box)}")
        with contextlib.suppress(Exception):
            run.desktop.shot("root", "failure-screen")
            print(f"e2e: the screen at the failure: {os.path.join(output, 'failure-screen.png')}")
        with contextlib.suppress(Exception), open(os.path.join(output, "lockette.log"), encoding="utf-8") as log:
            print("e2e: the program's output:\n" + log.read()[-4000:])
        return 1
    finally:
        run.stop()
    print(f"e2e: passed in {time.monotonic() - started_at:.0f} s; screenshots in {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
