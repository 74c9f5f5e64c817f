#!/usr/bin/python3
# A GtkTextView holding the text of the first argument, in a window of its
# own, published on the accessibility bus as "gtk-text-view": the control
# whose answers a reader's are compared with. It runs until it is ended.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    GLib.set_prgname("gtk-text-view")
    GLib.set_application_name("gtk-text-view")
    window = Gtk.Window(title="GtkTextView")
    window.set_default_size(1200, 400)
    view = Gtk.TextView()
    # One row per line: a reader's line is then the line, as it is in an
    # input wide enough for it.
    view.set_wrap_mode(Gtk.WrapMode.NONE)
    view.get_buffer().set_text(sys.argv[1] if len(sys.argv) > 1 else "")
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
