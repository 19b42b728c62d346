# The adapters' shared core against the real host: the service started on demand and again after a
# kill, an answer turned into items, and a host that never answers costing the file manager no
# more than the core's wait. The binding's item classes are stand-ins: they record what a file
# manager would be given.

import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "..", "tools", "shellmenu", "adapters", "quillon_menu.py")
HOST = os.path.join(os.environ["SUITE_BIN_DIR"], "shellmenu")

spec = importlib.util.spec_from_file_location("quillon_menu", SOURCE)
core = importlib.util.module_from_spec(spec)
spec.loader.exec_module(core)


class Item:
    def __init__(self, name, label, tip):
        self.name, self.label, self.tip = name, label, tip
        self.properties, self.handlers, self.children = {}, [], None

    def set_property(self, key, value):
        self.properties[key] = value

    def connect(self, signal_name, handler):
        self.handlers.append(handler)

    def set_submenu(self, menu):
        self.children = menu.items


class Menu:
    def __init__(self):
        self.items = []

    def append_item(self, item):
        self.items.append(item)


class Binding:
    MenuItem = Item
    Menu = Menu


class File:
    def __init__(self, path):
        self.path = path

    def get_uri(self):
        return "file://" + urllib.parse.quote(os.fsencode(self.path))


class CoreTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="adapter-core-")
        self.folder = os.path.join(self.home, "files")
        os.makedirs(self.folder)
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        self.env = {"HOME": self.home, "XDG_RUNTIME_DIR": runtime,
                    "XDG_DATA_HOME": os.path.join(self.home, "data"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "XDG_STATE_HOME": os.path.join(self.home, "state")}
        self.saved = {k: os.environ.get(k) for k in self.env}
        os.environ.update(self.env)
        subprocess.run([HOST, "--install"], check=True, stdout=subprocess.DEVNULL)
        self.adapter = core.Adapter(core.Shape(Binding), HOST)

    def tearDown(self):
        self.kill_service()
        for key, value in self.saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        shutil.rmtree(self.home, ignore_errors=True)

    def service_pid(self):
        """The service that runs for this test's runtime folder, if any."""
        wanted = ("XDG_RUNTIME_DIR=" + self.env["XDG_RUNTIME_DIR"]).encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if f.read().split(b"\0")[:2] != [HOST.encode(), b"--serve"]:
                        continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if wanted in f.read().split(b"\0"):
                        return int(pid)
            except OSError:
                continue
        return None

    def kill_service(self):
        pid = self.service_pid()
        if pid:
            os.kill(pid, signal.SIGKILL)
            time.sleep(0.1)

    def files(self, *names):
        for name in names:
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(name)
        return [File(os.path.join(self.folder, n)) for n in names]

    def items_in_time(self, files):
        # The first call may fall back while the service starts; the next gets its answer.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            items = self.adapter.items(files)
            if items and items[0].children is not None:
                return items
            self.adapter.client.forget()
            time.sleep(0.05)
        self.fail("the service never answered")

    def test_the_answer_becomes_the_file_managers_items(self):
        items = self.items_in_time(self.files("Holiday_1.jpg"))
        top, undo = items
        self.assertEqual(top.label, "Quillon...")
        self.assertEqual([c.label for c in top.children], [
            "Change extension...", "Rename...", 'Rename to "New name 001.jpg" ',
            'Next time rename to "Holiday <Counter>.*"', "Holiday__1.jpg (JPEG image)"])
        self.assertEqual([c.properties["sensitive"] for c in top.children],
                         [True, True, True, True, False])
        self.assertEqual(top.children[1].tip, "Rename the selected file(s)")
        self.assertEqual(top.children[4].handlers, [], "the information line runs nothing")
        self.assertEqual(undo.label, "Undo last Quillon rename")
        self.assertFalse(undo.properties["sensitive"], "nothing to undo yet")

    def test_a_killed_service_is_started_again_by_the_next_request(self):
        files = self.files("a.txt")
        self.items_in_time(files)
        first = self.service_pid()
        self.assertIsNotNone(first)
        self.kill_service()
        self.adapter.client.forget()
        self.items_in_time(files)
        self.assertNotIn(self.service_pid(), (None, first))

    def test_a_host_that_never_answers_costs_only_the_wait(self):
        # A host that never comes to listen, and says each time it is started.
        starts = os.path.join(self.home, "starts")
        host = os.path.join(self.home, "host")
        with open(host, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> '%s'\n" % starts)
        os.chmod(host, 0o755)
        silent = core.Adapter(core.Shape(Binding), host)
        files = self.files("a.txt")
        for _ in range(5):  # a file manager that asks at every key press
            started = time.monotonic()
            items = silent.items(files)
            self.assertLess(time.monotonic() - started, 1.0)
            self.assertEqual([i.label for i in items], ["Quillon..."])
            self.assertIsNone(items[0].children, "the plain entry that opens the host's popup")
        with open(starts) as f:
            self.assertEqual(f.read(), "--serve\n", "started again while it had just failed")

    def test_no_menu_for_files_that_are_not_local(self):
        class Remote:
            def get_uri(self):
                return "sftp://host/a.txt"
        self.assertEqual(self.adapter.items([Remote()]), [])


if __name__ == "__main__":
    unittest.main()
