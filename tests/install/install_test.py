#!/usr/bin/python3
"""Lockette installed into a prefix as the README does it, installed again over itself, and uninstalled.

    install_test.py CMAKE BUILD_DIR SOURCE_DIR APP_ID WITH_CLI

Installs BUILD_DIR staged under DESTDIR, as a package build does, and checks what the staged files name.
Then installs it into a temporary prefix whose path holds a blank, checks the layout, validates the menu
entry and the AppStream data with desktop-file-validate and appstreamcli, starts lockette-cli --help (when
WITH_CLI is 1) through its link in <prefix>/bin and completes a word with its bash completion, and starts lockette offscreen by the menu entry's Exec line
until it has created its vault, which must appear in <prefix>/lib/lockette/. Then it adds a lockette.ini and
a backup beside the vault, installs again and checks all three are unchanged byte for byte, uninstalls with
scripts/uninstall.sh and checks that everything the install put there is gone while the vault, the settings,
the backup and files of other programs stay. The build tree's own vault is left as it was throughout.
"""

import hashlib
import json
import os
import struct
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

VAULT = "LOCKETTE.DB3"
VAULT_TIMEOUT = 60.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(args, env, what, timeout=120):
    result = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=timeout)
    check(result.returncode == 0, f"{what} failed ({result.returncode}):\n{result.stdout}")
    return result.stdout


def digest(path):
    """The content of a file, or of every file below a folder, or None when it does not exist."""
    if os.path.isdir(path):
        return {os.path.relpath(os.path.join(folder, name), path): digest(os.path.join(folder, name))
                for folder, _, names in os.walk(path) for name in names}
    if not os.path.lexists(path):
        return None
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith(("#", "[")):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def exec_arguments(value):
    """Splits an Exec value into arguments the way a desktop does: first the string escapes, then the quoting."""
    text, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            text += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
            i += 2
        else:
            text += value[i]
            i += 1
    arguments, current, quoted, started, i = [], "", False, False, 0
    while i < len(text):
        c = text[i]
        if quoted and c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
            current += text[i + 1]
            i += 1
        elif c == '"':
            quoted, started = not quoted, True
        elif c == " " and not quoted:
            if started:
                arguments.append(current)
            current, started = "", False
        else:
            current += c
            started = True
        i += 1
    check(not quoted, f"Exec line has an unclosed quote: {value}")
    if started:
        arguments.append(current)
    return [argument.replace("%%", "%") for argument in arguments]


def start_until_vault(args, env, cwd, vault):
    """Starts the program, waits until its vault is written, then ends it."""
    log_path = os.path.join(cwd, "program-output.txt")
    with open(log_path, "w") as log:
        process = subprocess.Popen(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
    try:
        deadline = time.monotonic() + VAULT_TIMEOUT
        last_size = -1
        while time.monotonic() < deadline:
            if process.poll() is not None:
                with open(log_path) as log:
                    raise Failure(f"{args[0]} ended ({process.returncode}) before creating its vault:\n{log.read()}")
            if os.path.exists(vault) and not os.path.exists(vault + "-journal"):
                size = os.path.getsize(vault)
                if size > 0 and size == last_size:
                    return
                last_size = size
            time.sleep(0.25)
        raise Failure(f"no vault at {vault} {VAULT_TIMEOUT:.0f} s after starting {args[0]}")
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


def scenario(cmake, build, source, app_id, with_cli, top):
    prefix = os.path.join(top, "my prefix")
    program_dir = os.path.join(prefix, "lib", "lockette")
    vault = os.path.join(program_dir, VAULT)
    programs = ["lockette"] + (["lockette-cli"] if with_cli else [])
    elsewhere = os.path.join(top, "elsewhere")
    os.makedirs(elsewhere)
    env = dict(os.environ)
    for name, folder in {"HOME": "home", "XDG_CONFIG_HOME": "home/.config", "XDG_DATA_HOME": "home/.local/share",
                         "XDG_CACHE_HOME": "home/.cache", "XDG_RUNTIME_DIR": "runtime"}.items():
        env[name] = os.path.join(top, folder)
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    env["QT_QPA_PLATFORM"] = "offscreen"

    build_data = {name: digest(os.path.join(build, name)) for name in (VAULT, "lockette.ini", "Lockette")}

    # A package build stages the install under DESTDIR; nothing installed may name the staging folder.
    print("install: staged under DESTDIR")
    stage = os.path.join(top, "stage")
    run([cmake, "--install", build, "--prefix", "/usr"], dict(env, DESTDIR=stage), "cmake --install with DESTDIR")
    with open(os.path.join(stage, "usr", "lib", "lockette", "installed-files.txt")) as f:
        staged_list = sorted(line.strip() for line in f if line.strip())
    staged_files = sorted(os.path.relpath(os.path.join(folder, name), os.path.join(stage, "usr"))
                          for folder, _, names in os.walk(stage) for name in names)
    check(staged_list == staged_files,
          f"the staged list of installed files is {staged_list}, staged are {staged_files}")
    staged_entry = desktop_entry(os.path.join(stage, "usr", "share", "applications", app_id + ".desktop"))
    check(staged_entry.get("Exec") == "/usr/bin/lockette", f"the staged menu entry starts {staged_entry.get('Exec')}")
    check(os.path.realpath(os.path.join(stage, "usr", "bin", "lockette"))
          == os.path.join(os.path.realpath(stage), "usr", "lib", "lockette", "lockette"),
          "the staged link does not lead to the staged program")

    print("install: first install")
    run([cmake, "--install", build, "--prefix", prefix], env, "cmake --install")
    for program in programs:
        real = os.path.join(program_dir, program)
        link = os.path.join(prefix, "bin", program)
        check(os.path.isfile(real) and not os.path.islink(real) and os.access(real, os.X_OK),
              f"{real} is not an installed program")
        check(os.path.islink(link), f"{link} is not a link")
        check(not os.path.isabs(os.readlink(link)), f"{link} points at an absolute path, {os.readlink(link)}")
        check(os.path.realpath(link) == os.path.realpath(real), f"{link} does not lead to {real}")
    proxy = os.path.join(program_dir, "lockette-proxy")
    check(os.path.isfile(proxy) and os.access(proxy, os.X_OK), f"{proxy} is not an installed program")
    check(not os.path.lexists(os.path.join(prefix, "bin", "lockette-proxy")), "lockette-proxy got a link in bin/")
    # The installed proxy starts, and with no Lockette running answers the extension's first request.
    request = json.dumps({"action": "change-public-keys", "requestID": "1"}).encode()
    answer = subprocess.run([proxy], input=struct.pack("=I", len(request)) + request, env=env, capture_output=True,
                            timeout=30)
    check(answer.returncode == 0 and len(answer.stdout) > 4, f"the installed proxy answered {answer}")
    answer_json = json.loads(answer.stdout[4:])
    check(answer_json.get("errorCode") == "5" and answer_json.get("action") == "change-public-keys",
          f"the installed proxy answered {answer_json}")
    if not with_cli:
        check(not os.path.lexists(os.path.join(prefix, "bin", "lockette-cli")),
              "lockette-cli is installed although this build has none")
    check(not os.path.lexists(vault) and not os.path.lexists(os.path.join(program_dir, "lockette.ini")),
          "installing wrote a vault or lockette.ini")

    print("install: menu entry and AppStream data")
    desktop = os.path.join(prefix, "share", "applications", app_id + ".desktop")
    metainfo = os.path.join(prefix, "share", "metainfo", app_id + ".metainfo.xml")
    icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", app_id + ".svg")
    for path in (desktop, metainfo, icon):
        check(os.path.isfile(path), f"{path} is not installed")
    said = run(["desktop-file-validate", desktop], env, "desktop-file-validate")
    check(": error:" not in said and ": warning:" not in said, f"desktop-file-validate complains:\n{said}")
    run(["appstreamcli", "validate", "--no-net", metainfo], env, "appstreamcli validate")

    entry = desktop_entry(desktop)
    check(entry.get("Icon") == app_id, f"the menu entry's icon is {entry.get('Icon')}, not {app_id}")
    check(entry.get("Categories") == "Utility;Security;", f"categories: {entry.get('Categories')}")
    exec_line = exec_arguments(entry.get("Exec", ""))
    check(exec_line == [os.path.join(prefix, "bin", "lockette")], f"the menu entry starts {exec_line}")
    check(entry.get("TryExec") == exec_line[0], f"TryExec is {entry.get('TryExec')}")

    component = ET.parse(metainfo).getroot()
    check(component.findtext("id") == app_id, f"the AppStream id is {component.findtext('id')}")
    check(component.findtext("launchable") == app_id + ".desktop", "the AppStream data names another menu entry")
    provided = sorted(binary.text for binary in component.iter("binary"))
    check(provided == sorted(programs), f"the AppStream data provides {provided}, installed are {programs}")
    pictures = [image.text for image in component.iter("image")]
    check(pictures, "the AppStream data shows no screenshots")
    for url in pictures:
        check(url.startswith("https://") and "/docs/" in url, f"screenshot {url} is not a README picture")
        readme_picture = os.path.join(source, "docs", url.rsplit("/docs/", 1)[1])
        check(os.path.isfile(readme_picture), f"screenshot {url}: {readme_picture} does not exist")

    if with_cli:
        print("install: lockette-cli --help through its link")
        said = run([os.path.join(prefix, "bin", "lockette-cli"), "--help"], env, "lockette-cli --help", timeout=30)
        check(said.strip(), "lockette-cli --help printed nothing")
        page = os.path.join(prefix, "share", "man", "man1", "lockette-cli.1")
        check(os.path.isfile(page), "the lockette-cli manual page is not installed")
        with open(page, encoding="utf-8") as handle:
            manual = handle.read()
        # Every command the program's help lists is in the page, so the two cannot drift apart unseen.
        listed = [line.split()[0] for line in said.split("Commands:", 1)[-1].splitlines()
                  if line.startswith("  ") and line.strip()]
        check(listed, "lockette-cli --help lists no commands")
        for command in listed:
            # troff writes a command's hyphen as "\-".
            name = re.escape(command).replace("\\-", r"\\?-")
            check(re.search(rf'^\.(B|BR|BI) "?{name}[ "\n]', manual, re.MULTILINE),
                  f"the manual page does not describe '{command}'")
        print("install: lockette-cli's bash completion where bash-completion looks for it")
        completion = os.path.join(prefix, "share", "bash-completion", "completions", "lockette-cli")
        check(os.path.isfile(completion), f"{completion} is not installed")
        completed = run(["bash", "-c", 'source "$1" && complete -p lockette-cli && COMP_WORDS=("$2" exp) && '
                         'COMP_CWORD=1 && _lockette_cli && printf "%s\\n" "${COMPREPLY[@]}"',
                         "bash", completion, os.path.join(prefix, "bin", "lockette-cli")], env, "the bash completion")
        check(completed == "complete -F _lockette_cli lockette-cli\nexport\n",
              f"the installed completion completed 'exp' as:\n{completed}")
        if shutil.which("groff"):
            lint = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True,
                                  env=dict(env, LC_ALL="C.UTF-8"))
            check(lint.returncode == 0 and not lint.stderr.strip(),
                  f"groff finds fault with the manual page: {lint.stderr.strip()}")

    print("install: lockette started from the menu entry, offscreen")
    start_until_vault(exec_line, env, elsewhere, vault)
    for stray in (os.path.join(elsewhere, VAULT), os.path.join(prefix, "bin", VAULT)):
        check(not os.path.lexists(stray), f"a vault was created at {stray}")

    # What a user keeps beside the vault, and files of other programs in the same prefix.
    with open(os.path.join(program_dir, "lockette.ini"), "w") as f:
        f.write("[Mail]\nRecipient=me@example.com\n")
    os.makedirs(os.path.join(program_dir, "Lockette"))
    shutil.copyfile(vault, os.path.join(program_dir, "Lockette", "LOCKETTE_20261216_101500.DB3"))
    foreign = [os.path.join(prefix, "bin", "other-program"),
               os.path.join(prefix, "share", "applications", "other.desktop")]
    for path in foreign:
        with open(path, "w") as f:
            f.write("not Lockette's\n")
    kept_paths = [vault, os.path.join(program_dir, "lockette.ini"), os.path.join(program_dir, "Lockette")] + foreign
    kept = {path: digest(path) for path in kept_paths}

    print("install: installing again over it")
    run([cmake, "--install", build, "--prefix", prefix], env, "the second cmake --install")
    for path, before in kept.items():
        check(digest(path) == before, f"installing again changed {path}")
    check(os.path.realpath(os.path.join(prefix, "bin", "lockette"))
          == os.path.realpath(os.path.join(program_dir, "lockette")),
          "after installing again the link no longer leads to the program")

    if with_cli:
        print("install: browser host manifests")
        host = "org.keepassxc.keepassxc_browser.json"
        firefox = os.path.join(env["HOME"], ".mozilla", "native-messaging-hosts", host)
        chromium = os.path.join(env["XDG_CONFIG_HOME"], "chromium", "NativeMessagingHosts", host)
        chrome = os.path.join(env["XDG_CONFIG_HOME"], "google-chrome", "NativeMessagingHosts", host)
        others = {chromium: {"name": "org.keepassxc.keepassxc_browser", "path": "/usr/bin/keepassxc-proxy"},
                  chrome: {"name": "org.keepassxc.keepassxc_browser", "path": "/another/place/lockette-proxy"}}
        for path, manifest in others.items():
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                json.dump(manifest, f)
        others = {path: digest(path) for path in others}
        cli = os.path.join(prefix, "bin", "lockette-cli")
        run([cli, "browser", "enable", "--browser", "firefox"], env, "lockette-cli browser enable")
        run([cli, "browser", "enable", "--browser", "chromium", "--yes"], env, "lockette-cli browser enable --yes")
        for path in (firefox, chromium):
            with open(path) as f:
                named = json.load(f)["path"]
            check(named == os.path.realpath(proxy), f"{path} names {named}, not {proxy}")

    print("install: uninstalling")
    with open(os.path.join(build, "install_manifest.txt")) as f:
        installed = [line.rstrip("\n") for line in f if line.strip()]
    check(installed, "the install left no manifest")
    said = run(["bash", os.path.join(source, "scripts", "uninstall.sh"), prefix], env, "uninstall.sh")
    for path in installed:
        check(not os.path.lexists(path), f"uninstalling left {path}")
    for path, before in kept.items():
        check(digest(path) == before, f"uninstalling changed or removed {path}")
    check(program_dir in said and VAULT in said, f"uninstall.sh does not say where the vault stays:\n{said}")
    if with_cli:
        check(not os.path.lexists(firefox), f"uninstalling left the manifest {firefox}")
        # KeePassXC's manifest is back; another Lockette's stays.
        check(digest(chromium) == others[chromium] and not os.path.lexists(chromium + ".lockette-saved"),
              f"uninstalling did not put back the manifest it replaced at {chromium}")
        check(digest(chrome) == others[chrome], f"uninstalling changed a manifest it did not write, {chrome}")

    for name, before in build_data.items():
        check(digest(os.path.join(build, name)) == before, f"the build tree's {name} changed")


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    cmake, build, source, app_id, with_cli = sys.argv[1:]
    missing = [tool for tool in ("desktop-file-validate", "appstreamcli") if shutil.which(tool) is None]
    if missing:
        print("install: missing " + ", ".join(missing) + ": bash scripts/setup.sh installs them", file=sys.stderr)
        return 1
    top = tempfile.mkdtemp(prefix="lockette-install-")
    try:
        scenario(cmake, os.path.abspath(build), os.path.abspath(source), app_id, with_cli == "1", top)
    except Failure as failure:
        print(f"install: FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("install: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
