#!/usr/bin/python3
"""Autostart entries as GLib reads and writes them, for the tests of the Run key's entries.

  glib_autostart.py view FILE...     one line a file: "refused", or "starts" or "off", a tab and
                                     the command line; "starts" as a session decides it: not
                                     Hidden, not X-GNOME-Autostart-enabled=false, shown in this
                                     desktop
  glib_autostart.py turn-off FILE KEY  what a desktop's session settings write to stop an entry:
                                     KEY (Hidden, or X-GNOME-Autostart-enabled) set through
                                     GLib's key-file writer, the rest of the file kept
"""
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def view(path):
    try:
        info = Gio.DesktopAppInfo.new_from_filename(path)
    except TypeError:  # the constructor returned no entry
        info = None
    if info is None:
        return "refused"
    enabled = (not info.has_key("X-GNOME-Autostart-enabled")
               or info.get_boolean("X-GNOME-Autostart-enabled"))
    starts = not info.get_is_hidden() and enabled and info.get_show_in(None)
    return ("starts" if starts else "off") + "\t" + info.get_commandline()


def turn_off(path, key):
    entry = GLib.KeyFile()
    entry.load_from_file(path, GLib.KeyFileFlags.KEEP_COMMENTS |
                         GLib.KeyFileFlags.KEEP_TRANSLATIONS)
    entry.set_boolean(GLib.KEY_FILE_DESKTOP_GROUP, key, key == "Hidden")
    entry.save_to_file(path)


def main(argv):
    if len(argv) >= 2 and argv[1] == "view":
        for path in argv[2:]:
            print(view(path))
        return 0
    if len(argv) == 4 and argv[1] == "turn-off":
        turn_off(argv[2], argv[3])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
