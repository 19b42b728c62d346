#!/usr/bin/python3
# The rename menu used as a person uses it, inside a real file manager's own context menu, under a
# real X server with a window manager and a session bus of its own (label fm): files whose names a
# careless quoting would break are selected, "Quillon..." is found by its text, the live texts of
# its submenu are held against the host's own menu for the same files, "Rename to ..." is chosen,
# the names on disk are checked, and "Undo last Quillon rename" from the same menu gives them back.
# Usage: file_manager_tests.py MANAGER (nautilus, nemo, caja, thunar, dolphin); exits 77 when the
# file manager is not installed and SUITE_FM is not 1.

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "driver"))

BIN = os.environ["SUITE_BIN_DIR"]
HOST = os.path.join(BIN, "shellmenu")
SHOTS = os.environ.get("SUITE_SCREENSHOT_DIR", "")

# Blanks, quotes, a shell variable, non-ASCII letters and a byte that is not UTF-8.
NAMES = [b"$HOME.txt", b"a  b.txt", b"bad\xff.txt", "caf\u00e9 \u65e5\u672c.txt".encode(),
         b"it's \"q\".txt"]
NOT_UTF8 = b"bad\xff.txt"
# An underscore that a toolkit would take for a mnemonic mark.
GENERIC_NAME = "Trip_2026"

# What each file manager shows, as far as it differs: the name its summary line of --install
# gives it, whether it greys out a disabled item (Thunar 4.18 shows an extension's disabled items
# as enabled), whether its status bar shows the tip of the item pointed at, and whether it names a
# file whose name is not UTF-8 exactly (Dolphin's Qt 5 decodes such a name to U+FFFD, so that no
# extension of it can name the file).
MANAGERS = {
    "nautilus": ("GNOME Files", True, False, True),
    "nemo": ("Nemo", True, True, True),
    "caja": ("Caja", True, True, True),
    "thunar": ("Thunar", False, True, True),
    "dolphin": ("Dolphin", True, False, False),
}


def log(*parts):
    print(*parts, flush=True)


def wait(what, probe, timeout=30.0):
    deadline = time.monotonic() + timeout
    while not probe():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.2)


class Session:
    """A home, a session bus and a window manager of the test's own, torn down at the end."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="fm-test-")
        self.processes = []
        env = {"HOME": self.home}
        for name, sub in (("XDG_DATA_HOME", ".local/share"), ("XDG_CONFIG_HOME", ".config"),
                          ("XDG_STATE_HOME", ".local/state"), ("XDG_CACHE_HOME", ".cache"),
                          ("XDG_RUNTIME_DIR", "run")):
            env[name] = os.path.join(self.home, sub)
            os.makedirs(env[name], mode=0o700, exist_ok=True)
        os.environ.update(env)
        # The host first on PATH: Dolphin's adapter runs the shellmenu it finds there.
        os.environ["PATH"] = BIN + os.pathsep + os.environ["PATH"]
        os.environ.pop("NO_AT_BRIDGE", None)
        os.environ.pop("SESSION_MANAGER", None)
        # The bus starts after the home is set, so that what it starts (settings, metadata and
        # search services) writes into this home and no other.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        self.processes.append(bus)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.start(["openbox"])
        time.sleep(1)

    def start(self, argv, **popen):
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, **popen)
        self.processes.append(process)
        return process

    def services(self):
        """The menu services started for this home."""
        wanted = ("XDG_RUNTIME_DIR=" + os.environ["XDG_RUNTIME_DIR"]).encode()
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if f.read().split(b"\0")[1:2] != [b"--serve"]:
                        continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if wanted in f.read().split(b"\0"):
                        found.append(int(pid))
            except OSError:
                continue
        return found

    def close(self):
        for pid in self.services():
            os.kill(pid, signal.SIGKILL)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.home, ignore_errors=True)


def run(argv, **kw):
    result = subprocess.run(argv, capture_output=True, **kw)
    if result.returncode != 0:
        raise AssertionError("%s failed: %s" % (argv, result.stderr.decode(errors="replace")))
    return result.stdout


def host_submenu(paths):
    """The submenu's texts as the host itself prints them for these files."""
    printed = run([HOST, "--print", "--"] + paths).decode(errors="replace").splitlines()
    assert printed[0].startswith("Quillon...\t"), printed
    return [line[2:].split("\t")[0] for line in printed[1:] if line.startswith("  ")
            and line.strip() != "-"]


def names_on_disk(folder):
    return sorted(os.listdir(folder.encode()))


def answer_message_box(session):
    """The undo tells its outcome in a box, as no terminal shows it: read by a person, closed."""
    def box():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quillon$"],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None
    wait("the undo's message box", box)
    subprocess.run(["xdotool", "windowactivate", "--sync", box()], check=False)
    time.sleep(0.5)
    screenshot("undone")
    subprocess.run(["xdotool", "key", "Return"], check=True)
    wait("the message box to close", lambda: box() is None, 10)


def screenshot(step):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        subprocess.run(["import", "-window", "root",
                        os.path.join(SHOTS, "%s-%s.png" % (MANAGER, step))], check=False)


def main():
    label, greys_disabled, shows_tips, exact_names = MANAGERS[MANAGER]
    names = [n for n in NAMES if exact_names or n != NOT_UTF8]
    renamed = sorted("{} {:03}.txt".format(GENERIC_NAME, i + 1).encode() for i in range(len(names)))
    import fmdriver  # after the session exists: it connects to the session's buses
    profile = fmdriver.PROFILES[MANAGER]
    session = Session()
    try:
        installed = run([HOST, "--install"]).decode()
        assert label + ": the Quillon... submenu in its own context menu" in installed, installed
        run([os.path.join(BIN, "reg"), "add", r"HKCU\Software\Brindlework\Quillon", "/v",
             "GenericName", "/d", GENERIC_NAME, "/f"])
        folder = os.path.join(session.home, "files")
        os.makedirs(folder)
        for name in names:
            with open(os.path.join(folder.encode(), name), "wb") as f:
                f.write(name)
        paths = [os.path.join(folder.encode(), n) for n in names]
        log(MANAGER, "before:", names_on_disk(folder))

        fmdriver.start_accessibility_bus()
        session.processes.append(fmdriver.FileManager.run(profile, folder,
                                                          stdout=subprocess.DEVNULL))
        fm = fmdriver.FileManager(profile)
        fm.wait_for_files([fmdriver.shown_name(n) for n in names])
        fm.select_all()
        menu = fm.open_context_menu()
        quillon = menu.item("Quillon...")
        # Nothing to undo yet: the entry is greyed, or absent where the file manager cannot grey
        # an extension's item.
        undo = [text for text, _ in menu.texts() if text == "Undo last Quillon rename"]
        if greys_disabled:
            assert not menu.item("Undo last Quillon rename").sensitive, "the entry is not greyed"
        else:
            assert not undo, "an entry that would do nothing is offered"
        submenu = quillon.open()
        shown = submenu.texts()
        log(MANAGER, "submenu:", shown)
        expected = host_submenu(paths)
        assert [text for text, _ in shown] == expected, (shown, expected)
        assert 'Rename to "%s 001.txt" etc.' % GENERIC_NAME in expected, expected
        if greys_disabled:
            assert [s for _, s in shown] == [True] * (len(shown) - 1) + [False], shown
        if shows_tips:
            submenu.item("Rename...").highlight()
            wait("the tip in the status bar",
                 lambda: "Rename the selected file(s)" in fm.status_texts())
        screenshot("menu")
        submenu.item('Rename to "%s 001.txt" etc.' % GENERIC_NAME).activate()
        wait("the files to take their new names", lambda: names_on_disk(folder) == renamed)
        log(MANAGER, "renamed:", names_on_disk(folder))

        fm.wait_for_files([n.decode() for n in renamed])
        fm.select_all()
        menu = fm.open_context_menu()
        # The entry names the batch it would undo.
        undo = menu.item("Undo rename of %d files in files" % len(names))
        assert undo.sensitive, "a batch to undo, and the entry is greyed"
        screenshot("undo-menu")
        undo.activate()
        wait("the files to get their names back", lambda: names_on_disk(folder) == sorted(names))
        log(MANAGER, "after undo:", names_on_disk(folder))
        answer_message_box(session)
        fm.quit()
    finally:
        session.close()


if __name__ == "__main__":
    MANAGER = sys.argv[1]
    program = {"nautilus": "nautilus", "nemo": "nemo", "caja": "caja", "thunar": "thunar",
               "dolphin": "dolphin"}[MANAGER]
    if shutil.which(program) is None:
        if os.environ.get("SUITE_FM") == "1":
            sys.exit("%s is not installed" % program)
        print("%s is not installed: SUITE_FM=1 scripts/setup installs it" % program)
        sys.exit(77)
    main()
