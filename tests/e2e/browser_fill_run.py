"""The browser fill run itself (see browser_fill_test.py): Lockette on a virtual screen of its own, the real Firefox
with the KeePassXC-Browser extension driven through Marionette, and a login page served here."""

import base64
import contextlib
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.parse

from desktop import StepFailed, wait_until
from firefox import OPTIONS, POPUP, Firefox, Marionette, MarionetteError
from session import Session
from virtualscreen import VirtualScreen

VAULT_KEY = "E2e-Browser-Vault-K-077"  # 23 printable characters, as lockette.ini wants
MASTER_PASSWORD = "Brow5er fill, e2e!"
# The personal info form after the master password pair: name, phone, e-mail, country, state, province, city,
# address, notes.
OWNER = ["Ada Lovelace", "", "ada@example.org", "Bulgaria", "", "", "Sofia", "", ""]
RECORD_NAME = "Local test site"
RECORD_USER = "ada.lovelace"
RECORD_PASSWORD = "Fill-Me-1n: p@ss w0rd"
CONNECTION_NAME = "Firefox in the e2e test"
ALLOW_TITLE = "Browser Connection"
SITE_TITLE = "Browser Logins"
MANIFEST = os.path.join(".mozilla", "native-messaging-hosts", "org.keepassxc.keepassxc_browser.json")

# Generous: Firefox's first start in a fresh profile, and Lockette's making a new vault, take half a minute on a
# busy two-core machine.
FIREFOX_TIMEOUT = 180.0
FIRST_START_TIMEOUT = 90.0
EXTENSION_TIMEOUT = 120.0
FILL_TIMEOUT = 90.0
# How long the popup may show an error, or nothing, before it is opened anew, as a user would reopen it.
POPUP_RELOAD_SECONDS = 5.0

LOGIN_PAGE = b"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in</title></head>
<body><h1>Sign in</h1>
<form method="post" action="/signed-in">
<p><label for="user">User name</label> <input type="text" id="user" name="user" autocomplete="username"></p>
<p><label for="password">Password</label>
<input type="password" id="password" name="password" autocomplete="current-password"></p>
<p><button type="submit">Sign in</button></p>
</form></body></html>
"""

POPUP_STATE = """
    const shown = (id) => { const e = document.getElementById(id); return !!e && e.offsetParent !== null; };
    const text = (id) => { const e = document.getElementById(id); return e ? e.textContent.trim() : ""; };
    return {connect: shown("connect-button"), associated: shown("configured-and-associated"),
            identifier: text("associated-identifier"),
            error: shown("error-encountered") ? text("error-message") || "an error" : (
                shown("database-not-opened") ? text("database-error-message") || "the vault is closed" : null),
            loading: shown("initial-state")};
"""

OPTIONS_STATE = """
    const box = document.querySelector("input[name=autoFillSingleEntry]");
    const about = document.querySelector("#tab-about span.kpxcbrBrowser");
    // The about tab is filled last, after every setting's box has its value and its handler.
    if (!box || !about || about.textContent === "") return null;
    const databases = [...document.querySelectorAll("#tab-connected-databases table tbody tr:not(.empty)")]
        .map((row) => row.textContent.replace(/\\s+/g, " ").trim()).filter((row) => row !== "");
    return {ticked: box.checked, clicked: document.documentElement.dataset.ticked === "yes", databases: databases};
"""

# The page saves the setting as the box is clicked, a moment later; it is opened anew to show what was saved.
TICK_AND_RELOAD = """
    document.documentElement.dataset.ticked = "yes";
    document.querySelector("input[name=autoFillSingleEntry]").click();
    setTimeout(() => location.reload(), 1000);
"""

FIELDS = """
    const user = document.getElementById("user"), password = document.getElementById("password");
    return user && password ? [user.value, password.value] : null;
"""


class LoginPage(http.server.BaseHTTPRequestHandler):
    """The same login form at every address."""

    def do_GET(self):  # noqa: N802  (the name http.server calls)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(LOGIN_PAGE)))
        self.end_headers()
        self.wfile.write(LOGIN_PAGE)

    def log_message(self, *args):
        pass


class FillRun(Session):
    def __init__(self, lockette, cli, proxy, output, site):
        super().__init__(lockette, output, VAULT_KEY)
        for program in (cli, proxy):
            shutil.copy2(program, self.app_folder)
        self.cli = os.path.join(self.app_folder, os.path.basename(cli))
        self.proxy = os.path.join(self.app_folder, os.path.basename(proxy))
        self.home = os.path.join(self.folder, "home")
        self.site = site
        self.firefox = None
        self.browser = None

    def environment(self):
        """Lockette's, lockette-cli's and Firefox's: one home and one runtime folder, both temporary."""
        env = dict(os.environ)
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_RUNTIME_DIR": self.folder})
        return env

    def cli_run(self, args, lines):
        done = subprocess.run([self.cli, *args], input="".join(line + "\n" for line in lines), capture_output=True,
                              text=True, env=self.environment(), timeout=120)
        if done.returncode != 0:
            raise StepFailed(f"lockette-cli {' '.join(args)} failed ({done.returncode}): "
                             f"{done.stderr.strip() or done.stdout.strip()}")
        return done.stdout

    def check(self):
        """Runs during every wait: Lockette lives and shows no message box unasked; Firefox, once started, lives."""
        super().check()
        if self.firefox is not None and not self.firefox.running():
            raise StepFailed(f"Firefox ended with exit code {self.firefox.process.returncode}")

    def main_window(self):
        return wait_until("the main window", lambda: next(
            (w for w in self.desktop.windows("Lockette") if self.width(w) >= 800), None), 30.0, self.check)

    def scenario(self):
        with self.step("first start, a master password, and the login window again"):
            self.start()
            login = self.desktop.wait_window("Login", timeout=FIRST_START_TIMEOUT)
            self.desktop.focus(login)
            self.desktop.key("Tab", "space")  # the login button, with no master password set
            self.answer_box("please-set-master-password", ["Return"])
            info = self.desktop.wait_window("Personal Info")
            self.desktop.focus(info)
            self.fill([MASTER_PASSWORD, MASTER_PASSWORD, *OWNER])
            self.desktop.key("Tab", "space")  # from the notes to the save button
            self.desktop.wait_hidden(info, "the personal info form")
            self.vault.wait_rows("the master password set", "select count(*) from MASTERPASSWORD", [("1",)])

        with self.step(f"lockette-cli adds a web record for {self.site}"):
            self.cli_run(["add", "web", "--name", RECORD_NAME, "--url", self.site, "--user", RECORD_USER],
                         [MASTER_PASSWORD, RECORD_PASSWORD])
            self.vault.wait_rows("the web record", "select NAME, URL, USER, PASS from WEB",
                                 [(RECORD_NAME, self.site, RECORD_USER, RECORD_PASSWORD)])

        with self.step("the master password opens the main window"):
            self.desktop.focus(login)
            self.desktop.key("shift+Tab")  # back from the login button to the password field
            self.desktop.type(MASTER_PASSWORD)
            self.desktop.key("Return")
            self.main = self.main_window()
            self.desktop.wait_hidden(login, "the login window")

        with self.step("lockette-cli writes Firefox's host manifest, naming lockette-proxy"):
            self.cli_run(["browser", "enable", "--browser", "firefox"], [])
            with open(os.path.join(self.home, MANIFEST), encoding="utf-8") as manifest:
                path = json.load(manifest).get("path")
            if path != self.proxy:
                raise StepFailed(f"the manifest names {path!r}, not {self.proxy!r}")

        with self.step("Firefox starts with the extension and Marionette"):
            self.start_firefox()

        with self.step("Connect in the extension asks Lockette's question, answered Allow with a name of our own"):
            self.browser.open_tab(POPUP)
            self.press_connect()
            allow = self.desktop.wait_window(ALLOW_TITLE, timeout=EXTENSION_TIMEOUT)
            self.shot(allow, "browser-allow")
            self.desktop.focus(allow)
            self.desktop.key("ctrl+a")
            self.desktop.type(CONNECTION_NAME)
            self.desktop.key("alt+a")
            self.desktop.wait_hidden(allow, "the allow question")
            self.vault.wait_rows("the connection kept in the vault", "select NAME from BROWSERCONNECTION",
                                 [(CONNECTION_NAME,)])

        with self.step("the extension shows the connection under its name"):
            self.browser.open_tab(POPUP)
            state = self.wait_popup(lambda s: s["associated"], "the popup to show the connection")
            if state["identifier"] != CONNECTION_NAME:
                raise StepFailed(f"the popup names the connection {state['identifier']!r}")

        with self.step("the options page ticks filling a single login"):
            self.tick_fill_single_login()

        with self.step("the login page asks Lockette for the site's logins, answered Always allow"):
            self.browser.open_tab(self.site)
            site = self.desktop.wait_window(SITE_TITLE, timeout=EXTENSION_TIMEOUT)
            self.shot(site, "browser-site")
            self.desktop.focus(site)
            self.desktop.key("alt+a")
            self.desktop.wait_hidden(site, "the site question")
            origin = "{0.scheme}://{0.netloc}".format(urllib.parse.urlsplit(self.site))
            self.vault.wait_rows("the site always allowed for the connection", "select NAME, SITE from BROWSERSITE "
                                 "join BROWSERCONNECTION on BROWSERCONNECTION.ID = BROWSERSITE.RID",
                                 [(CONNECTION_NAME, origin)])

        with self.step("the page's user and password fields hold the record's"):
            seen = [None]

            def filled():
                seen[0] = self.page_script(FIELDS, "the login page")
                return seen[0] == [RECORD_USER, RECORD_PASSWORD]

            try:
                wait_until("the login form filled", filled, FILL_TIMEOUT, self.check)
            except StepFailed as error:
                raise StepFailed(f"{error}; the fields hold {seen[0]}") from error
            self.desktop.assert_no_window(SITE_TITLE)

    def start_firefox(self):
        env = self.environment()
        for name in ("DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        self.firefox = Firefox(os.path.join(self.folder, "profile"), env, os.path.join(self.output, "firefox.log"))

        number = wait_until("Firefox's Marionette port", self.firefox.marionette_port, FIREFOX_TIMEOUT, self.check)
        try:
            self.browser = Marionette(number, timeout=FIREFOX_TIMEOUT)
        except (OSError, MarionetteError) as error:
            raise StepFailed(f"no Marionette session on port {number}: {error}") from error

    def page_script(self, source, what):
        """Runs a script in the current page. A failure (the page between two loads, say) is one a wait retries."""
        try:
            return self.browser.script(source)
        except MarionetteError as error:
            raise StepFailed(f"{what} could not be read: {error}") from error

    def wait_popup(self, wanted, what):
        """Polls the popup until `wanted(state)`. The popup asks for the extension's state once, when it opens;
        while the extension is still reaching Lockette it shows an error or nothing, and is reloaded."""
        seen = [None]
        loaded = [time.monotonic()]

        def probe():
            seen[0] = state = self.page_script(POPUP_STATE, "the popup")
            # A page between two loads answers nothing: it is read again, and counts as still asking.
            if state is not None and wanted(state):
                return state
            # A popup still asking is given longer than one that has shown its answer.
            patience = POPUP_RELOAD_SECONDS * (6 if state is None or state["loading"] else 1)
            if time.monotonic() - loaded[0] > patience:
                self.page_script("location.reload();", "the popup")
                loaded[0] = time.monotonic()
            return None

        try:
            return wait_until(what, probe, EXTENSION_TIMEOUT, self.check)
        except StepFailed as error:
            raise StepFailed(f"{error}; the popup shows {seen[0]}") from error

    def press_connect(self):
        self.wait_popup(lambda s: s["connect"], "the popup's Connect button")
        self.browser.script('document.getElementById("connect-button").click();')

    def tick_fill_single_login(self):
        """Ticks the box once the page has its settings, then opens the page anew until the box stays ticked."""
        self.browser.open_tab(OPTIONS)
        seen = [None]

        def probe():
            seen[0] = state = self.page_script(OPTIONS_STATE, "the options page")
            if state is None:
                return False
            if state["clicked"]:
                return False  # the page that was ticked, before its reload
            if not state["ticked"]:
                self.page_script(TICK_AND_RELOAD, "the options page")
                return False
            return state

        try:
            state = wait_until("the box ticked in a fresh page", probe, EXTENSION_TIMEOUT, self.check)
        except StepFailed as error:
            raise StepFailed(f"{error}; the page shows {seen[0]}") from error
        if not any(CONNECTION_NAME in row for row in state["databases"]):
            raise StepFailed(f"the options page's connected databases are {state['databases']}, "
                             f"without {CONNECTION_NAME!r}")

    def diagnose(self):
        """Pictures of the screen and of the page, and the programs' output."""
        with contextlib.suppress(Exception):
            self.desktop.shot("root", "failure-screen")
            print(f"browser_fill: the screen at the failure: {os.path.join(self.output, 'failure-screen.png')}")
        if self.browser is not None:
            with contextlib.suppress(Exception):
                picture = self.browser.command("WebDriver:TakeScreenshot", {"full": False})
                path = os.path.join(self.output, "failure-page.png")
                with open(path, "wb") as page:
                    page.write(base64.b64decode(picture))
                url = self.browser.command("WebDriver:GetCurrentURL")
                print(f"browser_fill: the page at the failure ({url}): {path}")
        with contextlib.suppress(Exception), open(os.path.join(self.output, "lockette.log"), encoding="utf-8") as log:
            print("browser_fill: Lockette's output:\n" + log.read()[-4000:])
        if self.browser is not None:
            with contextlib.suppress(Exception):
                lines = self.browser.console("native app")
                print("browser_fill: lockette-proxy's standard error (from Firefox's console):\n" +
                      ("\n".join(lines) if lines else "(nothing)"))
        if self.firefox is not None:
            print("browser_fill: Firefox's output:\n" + self.firefox.output())

    def stop(self):
        try:
            if self.browser is not None:
                self.browser.close()
        finally:
            try:
                if self.firefox is not None:
                    self.firefox.stop()
            finally:
                super().stop()


def serve_login_page():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), LoginPage)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run(lockette, cli, proxy, output):
    os.makedirs(output, exist_ok=True)
    for old in os.listdir(output):
        if old.endswith((".png", ".log")):
            os.remove(os.path.join(output, old))
    screen_folder = tempfile.mkdtemp(prefix="lockette-screen-")
    screen = server = fill = None
    started_at = time.monotonic()
    try:
        screen = VirtualScreen(screen_folder)
        os.environ.update(screen.environment())
        server = serve_login_page()
        fill = FillRun(lockette, cli, proxy, output, f"http://127.0.0.1:{server.server_address[1]}/")
        fill.scenario()
    except Exception as error:  # noqa: BLE001  every failure is reported with its step
        kind = "" if isinstance(error, StepFailed) else f"{type(error).__name__}: "
        step = fill.step_name if fill else "the virtual screen"
        print(f"browser_fill: FAILED {step}: {kind}{error}", flush=True)
        if fill is not None:
            fill.diagnose()
        return 1
    finally:
        if fill is not None:
            fill.stop()
        if server is not None:
            server.shutdown()
            server.server_close()
        if screen is not None:
            screen.stop()
        shutil.rmtree(screen_folder, ignore_errors=True)
    print(f"browser_fill: passed in {time.monotonic() - started_at:.0f} s; screenshots in {output}")
    return 0
