# The core that every Python file-manager adapter shares: asks the per-user menu service of the
# context-menu host for the menu of a selection (the protocol is written down in
# tools/shellmenu/MenuService.h), and runs the host for a chosen item. It holds no rule of the
# menu: texts, states and commands all come from the host. Standard library only, so that it
# loads in any file manager's interpreter; each adapter turns the answer into its own items.

import json
import os
import socket
import subprocess
import threading
import time

PROTOCOL = 1
# A file manager calls its extensions on its interface thread: never hold it longer than this.
WAIT_SECONDS = 0.1
# An answer a request finishes after that wait, for the next call with the same selection.
LATE_SECONDS = 3.0
# Some file managers ask again on every key press or selection change: an unchanged selection
# within this time gets the answer it got.
CACHE_SECONDS = 2.0
# The least time between two starts of a service that did not come to listen.
START_SECONDS = 5.0


def socket_path():
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    folder = runtime + "/brindlework" if runtime else "/tmp/brindlework-%d" % os.getuid()
    return folder + "/shellmenu.socket"


def _run(argv):
    """Starts a program with these arguments, never through a shell, and reaps it when it ends."""
    try:
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, close_fds=True,
                                   start_new_session=True)
    except OSError:
        return None
    threading.Thread(target=process.wait, daemon=True).start()
    return process


class MenuClient:
    def __init__(self, host):
        self.host = host
        self._lock = threading.Lock()
        self._cache = {}  # selection -> (when, answer)
        self._asking = {}  # selection -> the request in flight: (done, result)
        self._started = -START_SECONDS  # when the service was last started

    def menu(self, uris):
        """The service's answer for the selection, or None when it did not come in time."""
        key = tuple(uris)
        now = time.monotonic()
        with self._lock:
            self._cache = {k: v for k, v in self._cache.items() if now - v[0] < CACHE_SECONDS}
            if key in self._cache:
                return self._cache[key][1]
            # A selection asked for again while its answer is on its way waits for that one.
            done, result = self._asking.get(key) or (threading.Event(), {})
            first = key not in self._asking
            self._asking[key] = (done, result)
        if first:
            request = ("menu %d\n" % PROTOCOL + "".join(u + "\n" for u in uris) + "\n").encode()

            def ask():
                answer = self._ask(request, time.monotonic() + WAIT_SECONDS + LATE_SECONDS)
                with self._lock:
                    if answer is not None:
                        self._cache[key] = (time.monotonic(), answer)
                    del self._asking[key]
                result["answer"] = answer
                done.set()

            threading.Thread(target=ask, daemon=True).start()
        done.wait(WAIT_SECONDS)
        return result.get("answer")

    def forget(self):
        with self._lock:
            self._cache.clear()

    def _connect(self, deadline):
        path = socket_path()
        started = False
        while True:
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_CLOEXEC)
            try:
                connection.connect(path)
                with self._lock:
                    self._started = -START_SECONDS  # it listens: a later start may be needed
                return connection
            except OSError:
                connection.close()
            # Nothing listens: start the service, then wait for it to listen. A service that
            # does not come up is not started again at every key press.
            if not started:
                started = True
                with self._lock:
                    due = time.monotonic() - self._started >= START_SECONDS
                    if due:
                        self._started = time.monotonic()
                if due:
                    _run([self.host, "--serve"])
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.002)

    def _ask(self, request, deadline):
        connection = self._connect(deadline)
        if connection is None:
            return None
        try:
            with connection:
                connection.settimeout(max(deadline - time.monotonic(), 0.001))
                connection.sendall(request)
                chunks = []
                while True:
                    chunk = connection.recv(65536)
                    if not chunk:
                        break
                    chunks.append(chunk)
            answer = json.loads(b"".join(chunks).decode("utf-8"))
        except (OSError, ValueError):
            return None
        if not isinstance(answer, dict) or answer.get("version") != PROTOCOL or "error" in answer:
            return None
        return answer

    def invoke(self, item, uris):
        self.forget()
        _run([self.host, "--invoke", str(item["offset"]), "--handler", item["handler"], "--uris",
              "--"] + list(uris))

    def undo(self):
        self.forget()
        _run([self.host, "--undo"])

    def popup(self, uris):
        self.forget()
        _run([self.host, "--uris", "--"] + list(uris))


def file_uris(files):
    """The selection as file: URIs, or None when one of them is not a local file."""
    uris = [f.get_uri() for f in files]
    if not uris or any(not u.startswith("file://") for u in uris):
        return None
    return uris


class Shape:
    """How one binding makes its menu items: which keyword takes the tip, how a submenu is set, and
    how a label keeps an underscore from becoming a mnemonic mark."""

    def __init__(self, module, tip="tip", set_submenu="set_submenu", separator=None,
                 greys_disabled=True):
        self.module = module
        self.tip = tip
        self.set_submenu = set_submenu
        self.separator = separator  # makes a separator item from a name, where the binding can
        self.greys_disabled = greys_disabled

    def item(self, name, label, tip=None, sensitive=True):
        item = self.module.MenuItem(name=name, label=label.replace("_", "__"),
                                    **{self.tip: tip or ""})
        item.set_property("sensitive", sensitive)
        return item

    def submenu(self, item, children):
        menu = self.module.Menu()
        for child in children:
            menu.append_item(child)
        getattr(item, self.set_submenu)(menu)


class Adapter:
    """The items of one file manager for a selection, from the service's answer."""

    PREFIX = "BrindleworkQuillon::"

    def __init__(self, shape, host):
        self.shape = shape
        self.client = MenuClient(host)

    def items(self, files):
        uris = file_uris(files)
        if uris is None:
            return []
        answer = self.client.menu(uris)
        if answer is None or (not answer.get("items") and answer.get("problems")):
            # No answer in time, or the handlers failed: the host's own popup shows the menu, or
            # says why there is none.
            fallback = self.shape.item(self.PREFIX + "popup", "Quillon...")
            fallback.connect("activate", lambda *_: self.client.popup(uris))
            return [fallback]
        if not answer.get("items"):
            return []  # no handler for these files (nothing registered, or only folders)
        items = self._build(answer["items"], uris, "item")
        undo = answer.get("undo")
        # Nothing to undo shows as a greyed entry, or as none where the binding cannot grey it.
        if undo and (undo["enabled"] or self.shape.greys_disabled):
            items.append(self._undo(undo))
        return items

    def _undo(self, undo):
        item = self.shape.item(self.PREFIX + "undo", undo["text"], sensitive=undo["enabled"])
        item.connect("activate", lambda *_: self.client.undo())
        return item

    def _build(self, entries, uris, path):
        items = []
        for index, entry in enumerate(entries):
            name = "%s%s.%d" % (self.PREFIX, path, index)
            if entry["type"] == "separator":
                if self.shape.separator:
                    items.append(self.shape.separator(name))
                continue
            item = self.shape.item(name, entry["text"], entry.get("help"),
                                   entry.get("enabled", True))
            if entry["type"] == "submenu":
                self.shape.submenu(item, self._build(entry.get("items", []), uris,
                                                     "%s.%d" % (path, index)))
            elif entry.get("offset") is not None:
                item.connect("activate", lambda _item, e=entry: self.client.invoke(e, uris))
            items.append(item)
        return items
