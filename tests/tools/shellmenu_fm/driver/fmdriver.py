#!/usr/bin/python3
"""Drives a GTK or Qt file manager as a user would, and reads what it shows through AT-SPI.

Keys and clicks go through xdotool, so the file manager sees a person's input; its menus are
read through the accessibility tree, so items are found by their role and the text they show,
wherever other software put them in the menu.

    import fmdriver
    fmdriver.start_accessibility_bus()
    profile = fmdriver.PROFILES["nemo"]
    process = fmdriver.FileManager.run(profile, "/tmp/files")
    fm = fmdriver.FileManager(profile)  # waits for it in the tree
    fm.wait_for_files(["a  b.txt", fmdriver.shown_name(b"bad\\xff.txt")])
    fm.select_all()
    menu = fm.open_context_menu()
    sub = menu.item("Quillon...").open()
    print(sub.texts())                # [('Rename to "x" etc.', True), ...]
    fmdriver.screenshot("/tmp/menu.png")
    sub.item('Rename to "x" etc.').activate()  # or .choose(), with the keyboard
    fm.quit()

Needs DISPLAY and DBUS_SESSION_BUS_ADDRESS of the session the file manager runs in, and
Debian's python3 (python3-gi, gir1.2-atspi-2.0), hence /usr/bin/python3 above rather than
whatever python3 comes first on PATH. As a command: fmdriver.py --help.
"""
import argparse
import json
import os
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import Optional

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

S = Atspi.StateType
MENU_ROLES = (Atspi.Role.MENU, Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM,
              Atspi.Role.RADIO_MENU_ITEM)
_NO_MENUS = (Atspi.Role.TABLE, Atspi.Role.TREE_TABLE, Atspi.Role.LIST, Atspi.Role.LAYERED_PANE)


@dataclass(frozen=True)
class Profile:
    app: str  # the application's name in the accessibility tree
    start: tuple  # command, to which the folder is added
    quit: tuple  # asks the running instance to quit
    list_view: Optional[str] = None  # keys that switch to a view whose items are in the tree
    env: tuple = ()  # (name, value) pairs for its environment
    menu_key: str = "shift+F10"  # opens the context menu of the selection


PROFILES = {
    # GTK 4 draws with OpenGL, which Xvfb has only in software: on a busy machine the folder
    # then stays at "Loading..." for half a minute and more. Its own drawing keeps up.
    "nautilus": Profile("org.gnome.Nautilus", ("nautilus",), ("nautilus", "-q"),
                        env=(("GSK_RENDERER", "cairo"),)),
    "nemo": Profile("nemo", ("nemo",), ("nemo", "--quit")),
    "caja": Profile("caja", ("caja", "--no-desktop"), ("caja", "-q")),
    # Its icon view puts no items in the tree; the detailed list does.
    "thunar": Profile("thunar", ("thunar",), ("thunar", "-q"), list_view="ctrl+2"),
    # Quits as Ctrl+Q does, through the service its process id names; a call that asks for no
    # reply it ignores. Qt offers its tree only when told to, and opens the menu on the Menu key
    # alone.
    "dolphin": Profile("dolphin", ("dolphin",),
                       ("dbus-send", "--session", "--print-reply", "--dest=org.kde.dolphin-{pid}",
                        "/dolphin/Dolphin_1", "org.kde.dolphin.MainWindow.quit"),
                       env=(("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"),), menu_key="Menu"),
}


_INVALID = " (invalid encoding)"


def shown_name(raw: bytes) -> str:
    """The name GLib displays for a file name, which need not be UTF-8."""
    try:
        return raw.decode()
    except UnicodeDecodeError:
        return raw.decode(errors="replace") + _INVALID


def wait_for(what, probe, timeout=30.0, interval=0.2):
    """probe()'s first true result; TimeoutError naming `what` when none comes in time."""
    deadline = time.monotonic() + timeout
    while True:
        # Lets libatspi take in the events that keep its view of the tree current.
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        try:
            result = probe()
        except GLib.Error:  # an object went away while we looked at it
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def start_accessibility_bus(timeout=10.0):
    """Makes sure the session has an accessibility bus, with accessibility turned on.

    A session bus with the usual service files starts at-spi-bus-launcher when asked for the
    bus; one without them gets the launcher started here."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(method, args=None, reply=None):
        return bus.call_sync("org.a11y.Bus", "/org/a11y/bus", *method, args,
                             GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, 5000)

    try:
        call(("org.a11y.Bus", "GetAddress"), reply="(s)")
    except GLib.Error:
        subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the accessibility bus",
                 lambda: call(("org.a11y.Bus", "GetAddress"), reply="(s)"), timeout)
    # Toolkits that look at it before they offer their tree (Qt, for one) read this.
    call(("org.freedesktop.DBus.Properties", "Set"),
         GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))))


def xdotool(*args):
    return subprocess.run(("xdotool",) + args, check=True, capture_output=True,
                          text=True).stdout


def keys(*names):
    """Types keys to the window that has the keyboard (or the open menu's grab)."""
    xdotool("key", "--clearmodifiers", "--delay", "100", *names)


def click(point):
    """Moves the pointer to the (x, y) point and clicks there. Not with --sync, which waits for
    ever when the pointer is there already; the server keeps the move before the click anyway."""
    xdotool("mousemove", str(point[0]), str(point[1]), "click", "1")


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)


# libatspi keeps what it has read of a tree, and events that would update it may not have come
# in yet; so every look starts afresh. (Turning its cache off with set_cache_mask instead makes
# some later calls hang.)
def _states(acc):
    acc.clear_cache()
    return acc.get_state_set()


def _walk(acc, path=(), skip=None):
    """The subtree in document order, each node with its path of child indexes."""
    acc.clear_cache()
    stack = [(acc, path)]
    while stack:
        node, where = stack.pop()
        yield node, where
        try:
            count = node.get_child_count()
        except GLib.Error:
            continue
        children = []
        for i in range(count):
            child = node.get_child_at_index(i)
            if child is not None and not (skip and skip(child)):
                children.append((child, where + (i,)))
        stack.extend(reversed(children))


class FileManager:
    """One running file manager, found by its name in the accessibility tree."""

    def __init__(self, profile: Profile, timeout=60.0):
        self.profile = profile
        desktop = Atspi.get_desktop(0)

        def find():
            desktop.clear_cache()
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_name() == profile.app:
                    return app
            return None

        self.app = wait_for(f"{profile.app} in the accessibility tree", find, timeout)
        self.qt = self.app.get_toolkit_name() == "Qt"
        self.gtk4 = not self.qt and self.app.get_toolkit_version().startswith("4.")
        self.names = set()  # those wait_for_files last waited for
        if self.qt:
            # Qt leaves popups out of the application's children; only their events tell of
            # them, so the listening starts before any opens.
            self.popups = []
            self._listener = Atspi.EventListener.new(self._on_showing)
            self._listener.register("object:state-changed:showing")

    def _on_showing(self, event):
        try:
            popup = event.detail1 and event.source.get_role() == Atspi.Role.POPUP_MENU
        except GLib.Error:  # gone already
            return
        if popup and event.source not in self.popups:
            self.popups.append(event.source)

    @staticmethod
    def run(profile: Profile, folder, **popen):
        """Starts it on the folder (bytes or str), with its profile's environment."""
        env = dict(popen.pop("env", os.environ), **dict(profile.env))
        return subprocess.Popen(list(profile.start) + [folder], env=env, **popen)

    def quit(self):
        """Closes an open menu first: Thunar does not quit while one is open."""
        self.close_menu()
        pid = self.app.get_process_id()
        subprocess.run([arg.format(pid=pid) for arg in self.profile.quit], check=False,
                       stdout=subprocess.DEVNULL)

    # The file view.

    def window(self):
        """The X window of its frame: its largest, since menus and popovers have their own."""
        pid = str(self.app.get_process_id())
        ids = wait_for("its window", lambda: xdotool("search", "--onlyvisible", "--pid", pid)
                       .split())

        def area(wid):
            shell = dict(line.split("=") for line in
                         xdotool("getwindowgeometry", "--shell", wid).split())
            return int(shell["WIDTH"]) * int(shell["HEIGHT"])

        return max(ids, key=area)

    def _file_items(self, names):
        found = {}
        for node, _ in _walk(self.app, skip=lambda n: n.get_role() in MENU_ROLES):
            name = node.get_name()
            if name in names and name not in found:
                found[name] = node
        return found

    def wait_for_files(self, names, timeout=60.0):
        """Waits until the view shows an item with each of these names (see shown_name)."""
        if self.qt:  # Qt marks the bytes that are not UTF-8 as GLib does, but adds no note
            names = [n[:-len(_INVALID)] if n.endswith(_INVALID) and "\ufffd" in n else n
                     for n in names]
        self.names = names = set(names)
        if self.profile.list_view:
            xdotool("windowactivate", "--sync", self.window())
            keys(self.profile.list_view)

        def all_shown():
            found = self._file_items(names)
            return found if len(found) == len(names) else None

        return wait_for(f"the view to show {sorted(names)}", all_shown, timeout)

    def _point(self, acc):
        """The screen point at the middle of an object, None when it tells no extents."""
        component = acc.get_component_iface()
        if component is None:
            return None
        box = component.get_extents(Atspi.CoordType.SCREEN)
        if box.width <= 0 or box.height <= 0:
            return None
        x, y = box.x + box.width // 2, box.y + box.height // 2
        if self.gtk4:  # GTK 4.8 gives them from the window's corner, whatever was asked
            geometry = xdotool("getwindowgeometry", "--shell", self.window())
            origin = dict(line.split("=") for line in geometry.split())
            x, y = x + int(origin["X"]), y + int(origin["Y"])
        return x, y

    def select_all(self, names=None):
        """Clicks one of the named files (by default those last waited for) when it can be
        placed, so that the view has the keyboard: GTK 4 windows open with it elsewhere. Then
        presses Ctrl+A."""
        xdotool("windowactivate", "--sync", self.window())
        for node in self._file_items(self.names if names is None else set(names)).values():
            point = self._point(node)
            if point:
                click(point)
                break
        keys("ctrl+a")

    def status_texts(self):
        """The texts of its status bars (where GTK 3 file managers show an item's tip)."""
        return [node.get_name() for node, _ in _walk(self.app)
                if node.get_role() == Atspi.Role.STATUS_BAR]

    # Menus.

    def _popup(self):
        if self.qt:  # the first one still open is the context menu, the rest its submenus
            for menu in self.popups:
                try:
                    if _states(menu).contains(S.SHOWING):
                        return menu, ()
                except GLib.Error:  # closed and gone
                    pass
            return None
        if self.gtk4:  # a popover inside the window, not among the files or the places
            for node, where in _walk(self.app, skip=lambda n: n.get_role() in _NO_MENUS):
                if node.get_role() == Atspi.Role.MENU and _states(node).contains(S.VISIBLE):
                    return node, where
            return None
        self.app.clear_cache()
        for i in range(self.app.get_child_count()):  # a window of its own
            window = self.app.get_child_at_index(i)
            if (window is not None and window.get_role() == Atspi.Role.WINDOW
                    and _states(window).contains(S.SHOWING) and window.get_child_count()):
                menu = window.get_child_at_index(0)
                if menu is not None and menu.get_role() == Atspi.Role.MENU:
                    return menu, (i, 0)
        return None

    def open_context_menu(self, timeout=15.0, key=None):
        """Opens the context menu of the selection with the keyboard; its Menu. The key is
        pressed again while none opens: a view still busy with the folder may drop it."""
        xdotool("windowactivate", "--sync", self.window())
        if self.qt:
            # Qt keeps one object per action, tied to the first menu that asks for it, and drops
            # it from the tree when that menu goes. The window's own commands come back in each
            # new context menu, so the menu bar's lasting menus are made to ask first.
            for _ in _walk(self.app):
                pass
            self.popups.clear()
        deadline = time.monotonic() + timeout
        while True:
            keys(key or self.profile.menu_key)
            try:
                popup, _ = wait_for("the context menu", self._popup,
                                    min(3.0, max(0.0, deadline - time.monotonic())))
                break
            except TimeoutError:
                if time.monotonic() >= deadline:
                    raise
        if self.qt:
            return Menu(self, _qt_items(popup))
        if self.gtk4:
            return Menu(self, _Popover(popup).root_items())
        return Menu(self, _gtk3_items(popup))

    def menu_open(self):
        return self._popup() is not None

    def close_menu(self, presses=4):
        """Escape, once for each open level, until no menu is open."""
        for _ in range(presses):
            if not self.menu_open():
                return
            keys("Escape")
            time.sleep(0.2)


def _gtk3_items(menu):
    """The items a GTK 3 menu shows: placeholders and tear-offs it hides are left out."""
    items = []
    for i in range(menu.get_child_count()):
        child = menu.get_child_at_index(i)
        if (child is not None and child.get_role() in MENU_ROLES
                and _states(child).contains(S.VISIBLE)):
            items.append(child)
    return items


def _qt_items(menu):
    """The items a Qt menu shows. An action in other menus too (the menu bar's) has one object
    in the tree, whose parent and states are those of the menu that first asked for it, so its
    states say nothing of this menu; only the menu's own items are left out when hidden."""
    items = []
    menu.clear_cache()
    for i in range(menu.get_child_count()):
        child = menu.get_child_at_index(i)
        if (child is not None and child.get_role() in MENU_ROLES
                and (child.get_parent() != menu or _states(child).contains(S.VISIBLE))):
            items.append(child)
    return items


class _Popover:
    """A GTK 4 popover menu, whose submenus are pages that slide in. A submenu's page starts
    with a back button named as the item that opens it; the items before all such pages are
    the top page's."""

    def __init__(self, popover):
        self.items = [(n, p) for n, p in _walk(popover) if n.get_role() in MENU_ROLES and p]

    def _page(self, opener):
        """(page path, back button) of the submenu that `opener`, an (item, path), opens."""
        name, opener_path = opener[0].get_name(), opener[1]
        for node, path in self.items:
            if path <= opener_path or node.get_name() != name:
                continue
            common = 0
            while (common < min(len(path), len(opener_path))
                   and opener_path[common] == path[common]):
                common += 1
            page = path[:common + 1]
            first = next(p for _, p in self.items if p[:len(page)] == page)
            if first == path:
                return page, node
        return None

    def _in(self, page):
        return [(n, p) for n, p in self.items if p[:len(page)] == page]

    def root_items(self):
        pages = [self._page(item) for item in self.items]
        inner = {p for page in pages if page for _, p in self._in(page[0])}
        return [n for n, p in self.items if p not in inner]

    def submenu(self, item):
        opener = next(entry for entry in self.items if entry[0] == item)
        page = self._page(opener)
        if page is None:
            return None
        return page, [n for n, _ in self._in(page[0]) if n != page[1]]


class Menu:
    """The items one menu shows, in their order."""

    def __init__(self, fm: FileManager, accessibles):
        self.fm = fm
        self.entries = [Item(fm, acc) for acc in accessibles]

    def texts(self):
        """(text, sensitive) for each item, as the menu shows them."""
        return [(item.text, item.sensitive) for item in self.entries]

    def item(self, text, roles=MENU_ROLES):
        """The item whose visible text is exactly `text` (and whose role is one of `roles`)."""
        found = [i for i in self.entries if i.text == text and i.acc.get_role() in roles]
        if len(found) != 1:
            raise LookupError(f"{len(found)} items {text!r} in {[t for t, _ in self.texts()]}")
        return found[0]


class Item:
    def __init__(self, fm: FileManager, acc):
        self.fm, self.acc = fm, acc
        self.text = acc.get_name()
        self.role = acc.get_role_name()

    @property
    def sensitive(self):
        return _states(self.acc).contains(S.SENSITIVE)

    def _highlighted(self):
        # GTK 3 marks the item under the menu's cursor selected; GTK 4 and Qt give it the focus.
        return _states(self.acc).contains(S.FOCUSED if self.fm.gtk4 or self.fm.qt
                                          else S.SELECTED)

    def _qt_submenu(self):
        """Its submenu, a child of the item, when that shows."""
        self.acc.clear_cache()
        for i in range(self.acc.get_child_count()):
            child = self.acc.get_child_at_index(i)
            if (child is not None and child.get_role() == Atspi.Role.POPUP_MENU
                    and _states(child).contains(S.SHOWING)):
                return child
        return None

    def open(self, timeout=10.0):
        """Opens its submenu with its accessible action, as a click would; that Menu."""
        if self.fm.qt:
            if not self._qt_submenu():  # on a shown one (the pointer's doing) the action hides it
                self.acc.do_action(0)
            return Menu(self.fm, _qt_items(wait_for(f"the submenu of {self.text!r}",
                                                    self._qt_submenu, timeout)))
        self.acc.do_action(0)
        if self.fm.gtk4:
            def page():
                popup = self.fm._popup()
                if popup is None:
                    return None
                popover = _Popover(popup[0])
                found = popover.submenu(self.acc)
                if found is None:
                    return None
                (_, back), items = found
                # The page is in view once the focus has moved into it.
                if any(_states(n).contains(S.FOCUSED) for n in items + [back]):
                    return items
                return None
            return Menu(self.fm, wait_for(f"the submenu of {self.text!r}", page, timeout))
        wait_for(f"the submenu of {self.text!r}",
                 lambda: any(_states(c).contains(S.SHOWING) for c in _gtk3_items(self.acc)),
                 timeout)
        return Menu(self.fm, _gtk3_items(self.acc))

    def activate(self, timeout=10.0):
        """Activates it with its accessible action ("click"), then waits for the menu to
        close; a disabled item leaves it open, which raises TimeoutError. A Qt item is clicked
        with the mouse, since its action runs the command but leaves the menu open; one that
        the menu bar shares has its place there, so after its action the menu is closed."""
        parent = self.acc.get_parent() if self.fm.qt else None
        point = None
        if parent is not None and _states(parent).contains(S.SHOWING):
            point = self.fm._point(self.acc)
        if point:
            click(point)
        else:
            self.acc.do_action(0)
            if self.fm.qt and self.sensitive:
                self.fm.close_menu()
        wait_for(f"the menu to close after {self.text!r}", lambda: not self.fm.menu_open(),
                 timeout)

    def highlight(self, key="Down", limit=40):
        """Moves the menu's cursor onto it with the arrow key, as a keyboard user does,
        checking after each press; disabled items are passed over, so they never get it."""
        for _ in range(limit):
            if self._highlighted():
                return
            keys(key)
            time.sleep(0.15)
        raise LookupError(f"{self.text!r} never got the menu's cursor")

    def choose(self, timeout=10.0):
        """Highlights it with the keyboard and presses Return."""
        self.highlight()
        keys("Return")
        wait_for(f"the menu to close after {self.text!r}", lambda: not self.fm.menu_open(),
                 timeout)


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Selects every file, opens the context menu, follows MENU... by the items'"
        " texts and prints the last menu's items as JSON lines [text, sensitive];"
        " with --activate, activates the last one instead.")
    parser.add_argument("manager", choices=sorted(PROFILES))
    parser.add_argument("path", nargs="*", metavar="MENU", help="item texts to follow")
    parser.add_argument("--files", nargs="*", default=[], help="names the view must show first")
    parser.add_argument("--activate", action="store_true")
    parser.add_argument("--screenshot", help="the screen, after the last menu opened")
    args = parser.parse_args(argv)

    start_accessibility_bus()
    fm = FileManager(PROFILES[args.manager])
    if args.files:
        fm.wait_for_files(args.files)
    fm.select_all()
    menu = fm.open_context_menu()
    path = args.path[:-1] if args.activate else args.path
    for text in path:
        menu = menu.item(text).open()
    if args.screenshot:
        screenshot(args.screenshot)
    if args.activate:
        menu.item(args.path[-1]).activate()
    else:
        for entry in menu.texts():
            print(json.dumps(entry, ensure_ascii=False))
        fm.close_menu()


if __name__ == "__main__":
    sys.exit(main())
