# The rename menu as the file manager's own items, in GNOME Files, Nemo, Caja or Thunar: the same
# file in each one's extension folder, where the install step names the binding, the host and the
# shared core (quillon_menu.py). What differs between the bindings is the table below.

import importlib
import importlib.util
import os
import sys

import gi

BINDING = "@BINDING@"
HOST = "@HOST@"
CORE = "@CORE@"
# The package names both relative to this file's folder, for whatever prefix it is installed in.
_here = os.path.dirname(os.path.abspath(__file__))
HOST, CORE = (os.path.normpath(os.path.join(_here, p)) for p in (HOST, CORE))

# binding: (version, keyword of the tip, how a submenu is set, separator maker, whether it greys
# out a disabled item: Thunar shows an extension's disabled items as enabled)
SHAPES = {
    "Nautilus": ("4.0", "tip", "set_submenu", None, True),
    "Nemo": ("3.0", "tip", "set_submenu", "new_separator", True),
    "Caja": ("2.0", "tip", "set_submenu", None, True),
    "Thunarx": ("3.0", "tooltip", "set_menu", None, False),
}


def _load_core():
    name = "brindlework_quillon_menu"
    if name not in sys.modules:
        spec = importlib.util.spec_from_file_location(name, CORE)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        sys.modules[name] = module
    return sys.modules[name]


_version, _tip, _set_submenu, _separator, _greys = SHAPES[BINDING]
gi.require_version(BINDING, _version)
from gi.repository import GObject  # noqa: E402

_binding = importlib.import_module("gi.repository." + BINDING)
_core = _load_core()
_shape = _core.Shape(_binding, tip=_tip, set_submenu=_set_submenu,
                     separator=getattr(_binding.MenuItem, _separator) if _separator else None,
                     greys_disabled=_greys)


class QuillonMenuProvider(GObject.GObject, _binding.MenuProvider):
    def __init__(self):
        super().__init__()
        self._adapter = _core.Adapter(_shape, HOST)

    # GNOME Files passes the files alone; Nemo and Caja the window first.
    def get_file_items(self, *args):
        return self._adapter.items(args[-1])

    # Thunar's name for the same.
    def get_file_menu_items(self, window, files):
        return self._adapter.items(files)
